/*
 * Turns stored lookups into chart data and lays out both axes, using integer and long double
 * arithmetic so 64-bit values neither wrap nor round. SeriesOf converts a whole lookup list at
 * once. ThinnedSeries takes lookups one at a time through Add and groups them into equal time
 * spans, which CloseSlot flushes, and Take returns either every lookup or the thinned set.
 * SinceStart, ThinToColumns and TimeScale reshape a series for drawing. TimeTicks and ValueAxisOf
 * pick round steps for the time and value axes.
 */
#include "app/history_window/chart_series.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <iterator>
#include <limits>
#include <optional>

#include "history/lookup_time.h"

namespace app {
namespace {

// Enough room for every value tick's arithmetic: a span of two 64-bit values,
// and a round step larger than any.
using Wide = __int128;
// The 64-bit range as wide values, so clamping to it can be compared without overflow.
constexpr Wide kLeastValue = std::numeric_limits<long long>::min();
constexpr Wide kMostValue = std::numeric_limits<long long>::max();

// Rounds down for negative values too, since division truncates toward zero: -7 with step 5 gives
// q = -1, -5 > -7, so q becomes -2 and the result is -10. Step must be positive.
Wide FloorTo(Wide value, Wide step) {
    Wide q = value / step;
    if (q * step > value) --q;
    return q * step;
}
// Mirror of FloorTo: 7 with step 5 gives q = 1, 5 < 7, so q becomes 2 and the result is 10; -7
// keeps q = -1 and gives -5.
Wide CeilTo(Wide value, Wide step) {
    Wide q = value / step;
    if (q * step < value) ++q;
    return q * step;
}

// 24 characters hold any long long with its sign; if to_chars fails the result is an empty string.
std::string Decimal(long long value) {
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, error == std::errc() ? end : text);
}

// A step of the time axis: a fixed length, or (months > 0) a number of
// calendar months, whose length here is only what picks the step.
struct TimeStep {
    // The step's length, used to choose the step and, when months is 0, as the spacing between
    // ticks.
    long long ms;
    int months;
    // The label format handed to history::LocalTimeText for this step.
    const char* format;
};
constexpr long long kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute, kDay = 24 * kHour;
// Approximate lengths: they only rank the month and year steps against the span, never place their
// ticks.
constexpr long long kMonth = 30 * kDay, kYear = 365 * kDay;
// Ordered by increasing length, which TimeTicks needs: it takes the first entry that leaves no
// more intervals than the width holds.
constexpr TimeStep kTimeSteps[] = {
    {kSecond, 0, "%H:%M:%S"},         {2 * kSecond, 0, "%H:%M:%S"},      {5 * kSecond, 0, "%H:%M:%S"},
    {10 * kSecond, 0, "%H:%M:%S"},    {15 * kSecond, 0, "%H:%M:%S"},     {30 * kSecond, 0, "%H:%M:%S"},
    {kMinute, 0, "%m-%d %H:%M"},      {2 * kMinute, 0, "%m-%d %H:%M"},   {5 * kMinute, 0, "%m-%d %H:%M"},
    {10 * kMinute, 0, "%m-%d %H:%M"}, {15 * kMinute, 0, "%m-%d %H:%M"},  {30 * kMinute, 0, "%m-%d %H:%M"},
    {kHour, 0, "%m-%d %H:%M"},        {2 * kHour, 0, "%m-%d %H:%M"},     {3 * kHour, 0, "%m-%d %H:%M"},
    {6 * kHour, 0, "%m-%d %H:%M"},    {12 * kHour, 0, "%m-%d %H:%M"},    {kDay, 0, "%m-%d"},
    {2 * kDay, 0, "%m-%d"},           {7 * kDay, 0, "%m-%d"},            {14 * kDay, 0, "%m-%d"},
    {kMonth, 1, "%Y-%m"},             {2 * kMonth, 2, "%Y-%m"},          {3 * kMonth, 3, "%Y-%m"},
    {6 * kMonth, 6, "%Y-%m"},         {kYear, 12, "%Y"},                 {2 * kYear, 24, "%Y"},
    {5 * kYear, 60, "%Y"},            {10 * kYear, 120, "%Y"},           {20 * kYear, 240, "%Y"},
    {50 * kYear, 600, "%Y"},          {100 * kYear, 1200, "%Y"},         {200 * kYear, 2400, "%Y"},
    {500 * kYear, 6000, "%Y"},        {1000 * kYear, 12000, "%Y"},       {2000 * kYear, 24000, "%Y"},
    {5000 * kYear, 60000, "%Y"},      {10000 * kYear, 120000, "%Y"},
};

// The first of each month whose number (counted from the year 0) is a
// multiple of the step's months, in local time, from fromMs to toMs.
void AddMonthTicks(std::vector<Tick>& ticks, long long fromMs, long long toMs, const std::tm& local, const TimeStep& step,
                   std::size_t cap) {
    // Month index from year 0: tm_year 126 and tm_mon 2 give 2026 * 12 + 2 = 24314, and a 3-month
    // step floors it to 24312, January of the same year.
    long long month = FloorTo((local.tm_year + 1900LL) * 12 + local.tm_mon, step.months);
    // The cap ends the loop on a long span, as do a failed mktime and passing toMs.
    for (; ticks.size() < cap; month += step.months) {
        std::tm first {};
        first.tm_year = static_cast<int>(FloorTo(month, 12) / 12 - 1900);
        // FloorTo keeps the month in 0..11 and the year right even for negative indices.
        first.tm_mon = static_cast<int>(month - FloorTo(month, 12));
        first.tm_mday = 1;
        // Lets mktime decide daylight saving for that date, so the tick lands on local midnight.
        first.tm_isdst = -1;
        const std::time_t seconds = mktime(&first);
        long long at = 0;
        if (seconds == static_cast<std::time_t>(-1) || __builtin_mul_overflow(static_cast<long long>(seconds), 1000LL, &at) ||
            at > toMs)
            break;
        // The first index was floored, so months starting before fromMs are stepped over rather
        // than shown.
        if (at >= fromMs) ticks.push_back({at, history::LocalTimeText(at, step.format)});
    }
}

}  // namespace

// Failed lookups go only to failuresAtMs; a successful one adds a point only when the column
// exists and history::IntegerIn reads an integer from it, otherwise it is dropped.
ChartSeries SeriesOf(const std::vector<history::Lookup>& lookups, std::size_t valueIndex) {
    ChartSeries series;
    series.points.reserve(lookups.size());
    for (const history::Lookup& l : lookups) {
        // A time no lookup was made at: the file was changed.
        if (l.atMs < kEarliestChartedMs || l.atMs > kLatestChartedMs) continue;
        if (!l.ok) {
            series.failuresAtMs.push_back(l.atMs);
            continue;
        }
        // A lookup holding fewer values than valueIndex + 1 adds nothing.
        if (valueIndex >= l.values.size()) continue;
        if (const std::optional<long long> value = history::IntegerIn(l.values[valueIndex]))
            series.points.push_back({l.atMs, *value});
    }
    return series;
}

// toMs is raised to fromMs so the span is never negative, and at least one slot keeps the slot
// arithmetic defined.
ThinnedSeries::ThinnedSeries(long long fromMs, long long toMs, std::size_t slots)
    : m_fromMs(fromMs), m_toMs(std::max(fromMs, toMs)), m_slots(std::max<std::size_t>(1, slots)) {}

void ThinnedSeries::Add(long long atMs, bool ok, std::optional<long long> value) {
    // Lookups outside the range are not counted in m_added either.
    if (atMs < m_fromMs || atMs > m_toMs) return;
    // Both series are fed at once: m_every grows only while the count fits the slots, and Take
    // later picks one without a second pass.
    if (++m_added <= m_slots) {
        if (!ok) m_every.failuresAtMs.push_back(atMs);
        else if (value) m_every.points.push_back({atMs, *value});
    }
    // The span it falls in: the time across, in as many equal parts as there are spans.
    const long double share = (static_cast<long double>(atMs) - m_fromMs) / (static_cast<long double>(m_toMs) - m_fromMs + 1);
    const long long slot = std::clamp<long long>(static_cast<long long>(share * static_cast<long double>(m_slots)), 0,
                                                 static_cast<long long>(m_slots) - 1);
    // A change of span flushes the previous one, so each span closes once when lookups arrive
    // oldest first.
    if (slot != m_slot) {
        CloseSlot();
        m_slot = slot;
    }
    if (!ok) {
        // Only the span's first failure is kept.
        if (!m_failure) m_failure = atMs;
        return;
    }
    if (!value) return;
    // order is the point's position within its span, which CloseSlot uses to restore arrival
    // order.
    const Kept kept{m_inSlot++, {atMs, *value}};
    if (!m_first) m_first = kept;
    // Strict comparisons keep the earliest of equal lows or highs.
    if (!m_low || kept.point.value < m_low->point.value) m_low = kept;
    if (!m_high || kept.point.value > m_high->point.value) m_high = kept;
    m_last = kept;
}

// m_low, m_high and m_last are set whenever m_first is. A span with one point has four copies of
// order 0, so it is emitted once.
void ThinnedSeries::CloseSlot() {
    if (m_first) {
        Kept chosen[] = {*m_first, *m_low, *m_high, *m_last};
        std::sort(std::begin(chosen), std::end(chosen), [](const Kept& a, const Kept& b) { return a.order < b.order; });
        for (std::size_t i = 0; i < std::size(chosen); ++i)
            if (i == 0 || chosen[i].order != chosen[i - 1].order) m_thinned.points.push_back(chosen[i].point);
    }
    if (m_failure) m_thinned.failuresAtMs.push_back(*m_failure);
    // Cleared so the next span starts from nothing.
    m_first = m_low = m_high = m_last = std::nullopt;
    m_failure = std::nullopt;
    m_inSlot = 0;
}

ChartSeries ThinnedSeries::Take() {
    // Flushes the last open span; resetting m_slot makes the next Add start a new span.
    CloseSlot();
    m_slot = -1;
    ChartSeries taken = m_added <= m_slots ? std::move(m_every) : std::move(m_thinned);
    // Leaves the object empty and reusable for another run of Add calls.
    m_every = m_thinned = ChartSeries();
    m_added = 0;
    return taken;
}

// Linear map: from 0 to 1000 with left 10 and width 200, time 500 maps to 110. The span is at
// least 1 ms, so equal ends never divide by zero.
double TimeScale::X(long long atMs) const {
    const long double span = std::max<long double>(1, static_cast<long double>(toMs) - fromMs);
    return static_cast<double>(left + (static_cast<long double>(atMs) - fromMs) / span * width);
}

ChartSeries SinceStart(ChartSeries series) {
    if (series.points.empty()) return series;
    const long long first = series.points.front().value;
    for (ChartPoint& p : series.points) {
        long long change = 0;
        // Saturates instead of wrapping: a value at the maximum less a first value at the minimum
        // becomes the maximum.
        if (__builtin_sub_overflow(p.value, first, &change))
            change = p.value > first ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
        p.value = change;
    }
    return series;
}

// Groups runs of consecutive points that share a floored column, so points must be in time order
// for each column to form one run.
std::vector<ChartPoint> ThinToColumns(const std::vector<ChartPoint>& points, const TimeScale& scale) {
    std::vector<ChartPoint> kept;
    std::size_t i = 0;
    while (i < points.size()) {
        const long long column = static_cast<long long>(std::floor(scale.X(points[i].atMs)));
        std::size_t end = i, low = i, high = i;
        while (end < points.size() && static_cast<long long>(std::floor(scale.X(points[end].atMs))) == column) {
            if (points[end].value < points[low].value) low = end;
            if (points[end].value > points[high].value) high = end;
            ++end;
        }
        std::size_t chosen[] = {i, low, high, end - 1};
        // Sorting and unique keep the chosen points in their original order, and drop an index
        // chosen twice, such as a lone point that is first, low, high and last.
        std::sort(std::begin(chosen), std::end(chosen));
        const std::size_t* last = std::unique(std::begin(chosen), std::end(chosen));
        for (const std::size_t* c = chosen; c != last; ++c) kept.push_back(points[*c]);
        i = end;
    }
    return kept;
}

std::vector<Tick> TimeTicks(long long fromMs, long long toMs, double widthPx, double spacingPx) {
    std::vector<Tick> ticks;
    // Returns no ticks for an empty or reversed span, or for a width or spacing that is not
    // positive (NaN included).
    if (toMs <= fromMs || !(widthPx > 0) || !(spacingPx > 0)) return ticks;
    // The intervals the width holds: 900 px at 90 px spacing gives 10.
    const double most = std::max(1.0, std::floor(widthPx / spacingPx));
    // However long the span: the largest step, and never more ticks than the width holds.
    const std::size_t cap = static_cast<std::size_t>(most) + 1;
    const long double span = static_cast<long double>(toMs) - fromMs;
    const TimeStep* step = &kTimeSteps[std::size(kTimeSteps) - 1];
    // With a one-hour span and 10 intervals, 5 minutes gives 12 intervals, too many, and 10
    // minutes gives 6, so it is chosen.
    for (const TimeStep& s : kTimeSteps)
        if (span / s.ms <= most) {
            step = &s;
            break;
        }

    const std::optional<std::tm> local = history::LocalCalendar(fromMs);
    if (!local) return ticks;  // no calendar has a day for it
    if (step->months == 0) {
        // Round to the step in local time: days start at local midnight.
        const long long offset = static_cast<long long>(local->tm_gmtoff) * 1000;
        // Shifts into local time, rounds up to the step and shifts back, so a daily step starts at
        // the first local midnight at or after fromMs. Wide keeps the sum from overflowing.
        const Wide first = CeilTo(static_cast<Wide>(fromMs) + offset, step->ms) - offset;
        for (Wide at = first; at <= toMs && ticks.size() < cap; at += step->ms) {
            const long long t = static_cast<long long>(at);
            ticks.push_back({t, history::LocalTimeText(t, step->format)});
        }
    } else {
        AddMonthTicks(ticks, fromMs, toMs, *local, *step, cap);
    }
    // A step too long for the span to hold one: its start, named as the step would.
    if (ticks.empty()) ticks.push_back({fromMs, history::LocalTimeText(fromMs, step->format)});
    return ticks;
}


ValueAxis ValueAxisOf(long long low, long long high, int most) {
    if (low > high) std::swap(low, high);
    most = std::max(1, most);
    Wide lo = low, hi = high;
    // Equal values get a nonzero span; at the edges both move inward, so low = high = the maximum
    // becomes maximum - 2 to maximum.
    if (lo == hi) {  // one value: a step either side, inside the 64 bits
        --lo;
        ++hi;
        if (lo < kLeastValue) lo = kLeastValue, hi = lo + 2;
        if (hi > kMostValue) hi = kMostValue, lo = hi - 2;
    }
    ValueAxis axis;
    // The least round step that keeps the ticks to `most`; one past 2^64 leaves at most one.
    for (Wide power = 1;; power *= 10)
        for (int m : {1, 2, 5}) {
            // Tries 1, 2, 5, 10, 20 and so on. Low 3, high 47, most 6: step 5 gives 0..50 with 11
            // ticks, step 10 gives 0..50 with 6, so 10 wins.
            const Wide step = m * power;
            const Wide from = std::max(FloorTo(lo, step), kLeastValue), to = std::min(CeilTo(hi, step), kMostValue);
            // The ticks come from the clamped ends, so every tick fits in a long long.
            const Wide first = CeilTo(from, step), last = FloorTo(to, step);
            const Wide count = last >= first ? (last - first) / step + 1 : 0;
            if (count > most) continue;
            // The axis spans the widened range, not only the data.
            axis.from = static_cast<long long>(from);
            axis.to = static_cast<long long>(to);
            for (Wide at = first; at <= last; at += step)
                axis.ticks.push_back({static_cast<long long>(at), Decimal(static_cast<long long>(at))});
            return axis;
        }
}

double ValueAxis::Y(long long value, double top, double bottom) const {
    // long double holds every 64-bit integer exactly, and the span of two.
    const long double span = static_cast<long double>(to) - from;
    const long double share = span > 0 ? (static_cast<long double>(to) - value) / span : 0.5L;
    return static_cast<double>(top + std::clamp<long double>(share, 0, 1) * (bottom - top));
}

std::string LocalTime(long long atMs) { return history::LocalTimeText(atMs, "%Y-%m-%d %H:%M"); }

}  // namespace app
