#pragma once
// What the history window's chart draws, worked out without the toolkit: one
// value of a number over time, thinned to what a pixel column can show, and
// the ticks of its two axes.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace app {

struct ChartPoint {
    long long atMs = 0;
    long long value = 0;  // exactly as stored: a double would lose what lies past 2^53
};

struct ChartSeries {
    std::vector<ChartPoint> points;        // oldest first: the lookups whose value is an integer
    std::vector<long long> failuresAtMs;   // the lookups that gave no values
};

// One line of a chart of several: the number it is of (UTF-8), and its series.
struct NamedSeries {
    std::string name;
    ChartSeries series;
};

// The times a chart has room for: from 1970 to the end of the year 9999. A
// lookup at another time (a file changed by hand) is left out.
inline constexpr long long kEarliestChartedMs = 0, kLatestChartedMs = 253'402'300'799'999;

// The value at `valueIndex` (1 to 6: visitcount ... level in history::kValueColumns)
// of each lookup, oldest first. Lookups whose time lies before 1970 or after
// the year 9999 (a file changed by hand) are left out.
ChartSeries SeriesOf(const std::vector<history::Lookup>& lookups, std::size_t valueIndex);

// The series with each value less the first one's: its change since the
// first point (0 there), which lets lines of very different sizes be compared.
// A change past the 64-bit range stops at its end.
ChartSeries SinceStart(ChartSeries series);

// A number's lookups, handed over oldest first, folded into what a chart of
// `slots` equal spans of time from fromMs to toMs (both included) draws: of
// the values in each span, the first, the lowest, the highest and the last,
// in the order they came, and its first failure; each a lookup as it was,
// which the chart reads out as it is. Lookups before fromMs or after toMs
// are left out. While they are no more than the spans, every one is kept,
// as SeriesOf keeps them. Memory stays the spans' however many there are.
class ThinnedSeries {
public:
    ThinnedSeries(long long fromMs, long long toMs, std::size_t slots);
    // value: the lookup's value, when it is an integer (history::IntegerIn).
    void Add(long long atMs, bool ok, std::optional<long long> value);
    // What was added, thinned when it was more than the spans; the series is then empty.
    ChartSeries Take();

private:
    struct Kept {
        std::size_t order = 0;  // the how-manieth of its span's points
        ChartPoint point;
    };
    void CloseSlot();

    long long m_fromMs, m_toMs;
    std::size_t m_slots;
    std::size_t m_added = 0;
    ChartSeries m_every;   // every lookup while they fit
    ChartSeries m_thinned;
    long long m_slot = -1;  // the span of the points below; -1 before the first
    std::size_t m_inSlot = 0;
    std::optional<Kept> m_first, m_low, m_high, m_last;
    std::optional<long long> m_failure;
};

// Maps times to pixel columns [left, left + width) and keeps, of the points
// falling in each column, the first, the lowest, the highest and the last, in
// the order they came: the line drawn through them looks as the whole line
// would, at a few points a column however many there are.
struct TimeScale {
    long long fromMs = 0, toMs = 1;
    double left = 0, width = 1;
    double X(long long atMs) const;
};
std::vector<ChartPoint> ThinToColumns(const std::vector<ChartPoint>& points, const TimeScale& scale);

struct Tick {
    long long at = 0;   // a time in ms, or a value
    std::string label;  // UTF-8
};
// Time ticks at a round step (seconds to thousands of years) in local time,
// at most one per `spacing` pixels and never more than a few hundred whatever
// the span; labelled "20:15:30", "12-11 20:15", "12-11", "2026-12" or "2026"
// by the step. Months and years start on the calendar's first day.
std::vector<Tick> TimeTicks(long long fromMs, long long toMs, double widthPx, double spacingPx = 90);

// The value axis from `from` to `to` (the values widened to the nearest ticks
// outside them, but never past the 64-bit range), with at most `most` ticks
// at 1, 2 or 5 times a power of ten. Worked out in integers: values at the
// edges of 64 bits neither wrap nor round.
struct ValueAxis {
    long long from = 0, to = 1;
    std::vector<Tick> ticks;
    // The pixel row of value on a plot whose rows run from top to bottom
    // (inclusive): `to` at top, `from` at bottom.
    double Y(long long value, double top, double bottom) const;
};
ValueAxis ValueAxisOf(long long low, long long high, int most = 6);

// "2026-12-11 20:15" in local time.
std::string LocalTime(long long atMs);

}  // namespace app
