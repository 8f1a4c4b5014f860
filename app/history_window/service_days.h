#pragma once
// What the history window shows of the service's days (history/daily.h: a day
// runs from midnight China time, UTC+8, whatever the user's time zone),
// worked out without the toolkit: the ranges the window offers (the last 7,
// 30 or 90 such days, or all), and the bars of the views gained each day,
// grouped by day when several numbers are shown.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/history_window/chart_series.h"
#include "history/history_store.h"

namespace app {

// A span of time in ms since 1970 (UTC): fromMs included, toMs not.
struct TimeRange {
    long long fromMs = 0, toMs = 0;
    bool Contains(long long atMs) const { return atMs >= fromMs && atMs < toMs; }
};

// What the window's range control offers: the last 7, 30 or 90 service days, or all.
enum class Range { kWeek, kMonth, kQuarter, kAll };
inline constexpr Range kRanges[] = {Range::kWeek, Range::kMonth, Range::kQuarter, Range::kAll};

// The whole service days of range that end with the day of newestMs: that day
// and the ones before it. None for all: nothing is cut.
std::optional<TimeRange> RangeEndingAt(Range range, long long newestMs);

// One service day of several numbers as the daily view shows it: what the
// store gave for each number that day, or none (no lookup that day: a gap).
struct DayOfNumbers {
    long long day = 0;  // history::ServiceDayOf's count
    std::string date;
    std::vector<std::optional<history::Day>> numbers;  // in the order of the numbers asked
};

// Every service day from the first that any of numbers has to the last, in
// order, each with the numbers' days where the store gave one: a day the store
// has none of shows as a gap, never as nothing gained. Days of other numbers
// are left out.
std::vector<DayOfNumbers> DaysOfNumbers(const std::vector<history::Day>& days, const std::vector<std::string>& numbers);

// A bar of the views gained on a day, in a plot's pixels: x and width across;
// top above bottom, the axis at one of them (a loss hangs below it).
struct Bar {
    std::size_t day = 0, number = 0;  // indexes into the days and into each day's numbers
    long long gained = 0;
    double x = 0, width = 0, top = 0, bottom = 0;
};
struct Bars {
    ValueAxis values;       // from the least to the most gained, 0 always inside
    std::vector<Bar> bars;  // day by day, number by number within a day
    double axisY = 0;       // the pixel row of 0
    double slotWidth = 0;   // each day's share of the width
};
// The bars of days over a plot (left, top, width, height in pixels): each day
// an equal slot, its numbers' bars side by side in the slot's middle four
// fifths; a number with no gain that day has no bar, and its place in the
// group stays empty. mostTicks: as ValueAxisOf's.
Bars LayOutBars(const std::vector<DayOfNumbers>& days, double left, double top, double width, double height,
                int mostTicks = 6);

}  // namespace app
