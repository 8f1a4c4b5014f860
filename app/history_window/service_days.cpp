/*
 * Groups per-number day records into a row of service days and lays those days out as grouped
 * bars. DaysOfNumbers gives each day one slot per selected number, in the order of the numbers,
 * and LayOutBars turns those slots into bar rectangles on a value axis shared by all the bars.
 */
#include "app/history_window/service_days.h"

#include <algorithm>
#include <map>
#include <utility>

namespace app {
namespace {

// Zero stands for kAll, which has no fixed length.
int DaysOf(Range range) {
    switch (range) {
        case Range::kWeek: return 7;
        case Range::kMonth: return 30;
        case Range::kQuarter: return 90;
        case Range::kAll: break;
    }
    return 0;
}

// Past this many days from the first to the last, only the days with a
// lookup get a place: a file spanning centuries (changed by hand) would
// otherwise ask for a slot a day.
constexpr long long kMostCalendarDays = 3660;

}  // namespace

std::optional<TimeRange> RangeEndingAt(Range range, long long newestMs) {
    const int days = DaysOf(range);
    if (days == 0) return std::nullopt;
    const long long last = history::ServiceDayOf(newestMs);
    // The range runs from the start of the first day to the start of the day after the newest. For
    // a week whose newest lookup falls on day 100, it runs from the start of day 94 to the start
    // of day 101.
    return TimeRange{history::ServiceDayStart(last - (days - 1)), history::ServiceDayStart(last + 1)};
}

std::vector<DayOfNumbers> DaysOfNumbers(const std::vector<history::Day>& days, const std::vector<std::string>& numbers) {
    std::map<long long, DayOfNumbers> byDay;
    for (const history::Day& d : days) {
        // A day of a number that is not selected is skipped. The slot index is the number's
        // position in numbers.
        const auto which = std::find(numbers.begin(), numbers.end(), d.number);
        if (which == numbers.end()) continue;
        const long long day = history::ServiceDayOf(d.startMs);
        DayOfNumbers& slot = byDay[day];
        slot.day = day;
        slot.numbers.resize(numbers.size());
        // A second record of the same number on the same day replaces the first.
        slot.numbers[static_cast<std::size_t>(which - numbers.begin())] = d;
    }
    std::vector<DayOfNumbers> out;
    if (byDay.empty()) return out;
    const long long first = byDay.begin()->first, last = byDay.rbegin()->first;
    const bool everyDay = last - first < kMostCalendarDays;
    for (long long day = first; day <= last; ++day) {
        auto found = byDay.find(day);
        if (found == byDay.end()) {
            if (!everyDay) {
                // upper_bound finds a later key here, because last is itself a key and day is
                // below it. After ++day the loop lands on that key.
                day = byDay.upper_bound(day)->first - 1;  // on to the next day with a lookup
                continue;
            }
            DayOfNumbers gap;
            gap.day = day;
            gap.numbers.resize(numbers.size());
            out.push_back(std::move(gap));
        } else {
            out.push_back(std::move(found->second));
        }
        out.back().date = history::ServiceDate(day);
    }
    return out;
}

Bars LayOutBars(const std::vector<DayOfNumbers>& days, double left, double top, double width, double height,
                int mostTicks) {
    Bars out;
    // Both start at 0, so the axis always includes zero even when every value is above or below
    // it.
    long long low = 0, high = 0;
    for (const DayOfNumbers& d : days)
        for (const std::optional<history::Day>& n : d.numbers)
            if (n && n->viewsGained) {
                low = std::min(low, *n->viewsGained);
                high = std::max(high, *n->viewsGained);
            }
    out.values = ValueAxisOf(low, high, mostTicks);
    const double bottom = top + height;
    out.axisY = out.values.Y(0, top, bottom);
    if (days.empty()) return out;
    out.slotWidth = width / static_cast<double>(days.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::size_t count = days[i].numbers.size();
        // The bars take the middle 80% of a slot, leaving 10% on each side. With 3 numbers and a
        // slot 30 wide, each bar is 8 wide and the third starts at 3 + 16 into its slot.
        const double group = out.slotWidth * 0.8, each = count ? group / static_cast<double>(count) : 0;
        for (std::size_t j = 0; j < count; ++j) {
            const std::optional<history::Day>& n = days[i].numbers[j];
            if (!n || !n->viewsGained) continue;  // a gap: no bar, not one of height 0
            const double y = out.values.Y(*n->viewsGained, top, bottom);
            out.bars.push_back({i, j, *n->viewsGained, left + static_cast<double>(i) * out.slotWidth + out.slotWidth * 0.1 +
                                                           static_cast<double>(j) * each,
                                each, std::min(y, out.axisY), std::max(y, out.axisY)});
        }
    }
    return out;
}

}  // namespace app
