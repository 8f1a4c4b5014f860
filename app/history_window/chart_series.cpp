#include "app/history_window/chart_series.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cmath>
#include <ctime>
#include <iterator>

namespace app {
namespace {

constexpr long long kLatestMs = 253'402'300'799'999;  // the end of the year 9999

std::tm Local(long long atMs) {
    const std::time_t seconds = static_cast<std::time_t>(atMs / 1000);
    std::tm local {};
    localtime_r(&seconds, &local);
    return local;
}

std::string Format(long long atMs, const char* format) {
    const std::tm local = Local(atMs);
    char text[40];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

}  // namespace

ChartSeries SeriesOf(const std::vector<history::Lookup>& lookups, std::size_t valueIndex) {
    ChartSeries series;
    series.points.reserve(lookups.size());
    for (const history::Lookup& l : lookups) {
        if (l.atMs < 0 || l.atMs > kLatestMs) continue;  // a time no lookup was made at: the file was changed
        if (!l.ok) {
            series.failuresAtMs.push_back(l.atMs);
            continue;
        }
        if (valueIndex >= l.values.size()) continue;
        if (const std::optional<long long> value = history::IntegerIn(l.values[valueIndex]))
            series.points.push_back({l.atMs, static_cast<double>(*value)});
    }
    return series;
}

double TimeScale::X(long long atMs) const {
    const double span = static_cast<double>(std::max(1LL, toMs - fromMs));
    return left + static_cast<double>(atMs - fromMs) / span * width;
}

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
        std::sort(std::begin(chosen), std::end(chosen));
        const std::size_t* last = std::unique(std::begin(chosen), std::end(chosen));
        for (const std::size_t* c = chosen; c != last; ++c) kept.push_back(points[*c]);
        i = end;
    }
    return kept;
}

std::vector<Tick> TimeTicks(long long fromMs, long long toMs, double widthPx, double spacingPx) {
    constexpr long long kMinute = 60'000, kHour = 60 * kMinute, kDay = 24 * kHour;
    constexpr long long kSteps[] = {kMinute,     5 * kMinute, 15 * kMinute, 30 * kMinute, kHour,      3 * kHour,
                                    6 * kHour,   12 * kHour,  kDay,         2 * kDay,     7 * kDay,   14 * kDay,
                                    30 * kDay,   91 * kDay,   182 * kDay,   365 * kDay,   3650 * kDay};
    std::vector<Tick> ticks;
    if (toMs <= fromMs || widthPx <= 0) return ticks;
    const double most = std::max(1.0, widthPx / spacingPx);
    long long step = kSteps[std::size(kSteps) - 1];
    for (long long s : kSteps)
        if (static_cast<double>(toMs - fromMs) / static_cast<double>(s) <= most) {
            step = s;
            break;
        }
    // Round to the step in local time: days start at local midnight.
    const long long offset = static_cast<long long>(Local(fromMs).tm_gmtoff) * 1000;
    long long at = ((fromMs + offset + step - 1) / step) * step - offset;
    const char* format = step >= kDay ? "%m-%d" : "%m-%d %H:%M";
    if (step >= 365 * kDay) format = "%Y";
    for (; at <= toMs && ticks.size() < 1000; at += step) ticks.push_back({static_cast<double>(at), Format(at, format)});
    return ticks;
}

std::vector<Tick> ValueTicks(double& from, double& to, int most) {
    if (!(to > from)) {
        from -= 1;
        to += 1;
    }
    const double raw = (to - from) / std::max(1, most - 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = std::max(1.0, m * power);  // the values are integers
            break;
        }
    from = std::floor(from / step) * step;
    to = std::ceil(to / step) * step;
    std::vector<Tick> ticks;
    for (double v = from; v <= to + step / 2 && ticks.size() < 100; v += step) {
        char text[32];
        const auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<long long>(std::llround(v)));
        ticks.push_back({v, std::string(text, error == std::errc() ? end : text)});
    }
    return ticks;
}

std::string LocalTime(long long atMs) { return Format(atMs, "%Y-%m-%d %H:%M"); }

}  // namespace app
