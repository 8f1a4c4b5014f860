// What the chart draws, before any drawing: the series of one value, thinned
// to what a pixel column shows, and the ticks of both axes.

#include "app/history_window/chart_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "tests/support/time_zone.h"

using app::ChartPoint;

namespace {

constexpr long long kLeast = std::numeric_limits<long long>::min(), kMost = std::numeric_limits<long long>::max();

history::Lookup Looked(long long at, std::vector<std::string> values) {
    history::Lookup l;
    l.atMs = at;
    l.ok = true;
    l.values = std::move(values);
    return l;
}

}  // namespace

// Only integers are charted (a label may hold anything a reply put there);
// failures are kept apart, at their times.
TEST(ChartSeries, IntegersAreChartedAndFailuresKeptApart) {
    history::Lookup failed;
    failed.atMs = 3;
    const std::vector<history::Lookup> lookups = {
        Looked(1, {"a", "12", "x"}), Looked(2, {"a", "1,234"}), failed, Looked(4, {"a", ""}),
        Looked(5, {"a", "-7"}),      Looked(6, {"a", "99999999999"}), Looked(7, {"a"}),
    };
    const app::ChartSeries series = app::SeriesOf(lookups, 1);
    ASSERT_EQ(series.points.size(), 3u);
    EXPECT_EQ(series.points[0].atMs, 1);
    EXPECT_EQ(series.points[0].value, 12);
    EXPECT_EQ(series.points[1].value, -7);
    EXPECT_EQ(series.points[2].value, 99999999999.0);
    EXPECT_EQ(series.failuresAtMs, std::vector<long long>{3});
}

// 50,000 points over 500 columns: at most four a column, in time order, and
// the line keeps its first, last, highest and lowest points; a few points
// come through untouched.
TEST(ChartSeries, ThinningKeepsWhatAColumnShows) {
    std::mt19937 random(7);
    std::vector<ChartPoint> points;
    for (long long i = 0; i < 50'000; ++i) points.push_back({i * 1000, static_cast<long long>(random() % 1000)});
    points[31'337].value = 5000;  // one spike
    points[12'345].value = -5000;
    const app::TimeScale scale{0, 49'999'000, 40, 500};
    const std::vector<ChartPoint> kept = app::ThinToColumns(points, scale);
    EXPECT_LE(kept.size(), 4u * 501);
    EXPECT_GT(kept.size(), 500u);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [](auto& a, auto& b) { return a.atMs < b.atMs; }));
    EXPECT_EQ(kept.front().atMs, points.front().atMs);
    EXPECT_EQ(kept.back().atMs, points.back().atMs);
    const auto [low, high] = std::minmax_element(kept.begin(), kept.end(), [](auto& a, auto& b) { return a.value < b.value; });
    EXPECT_EQ(high->value, 5000);
    EXPECT_EQ(low->value, -5000);

    const std::vector<ChartPoint> few = {{0, 1}, {500, 3}, {1000, 2}};
    const std::vector<ChartPoint> same = app::ThinToColumns(few, app::TimeScale{0, 1000, 0, 300});
    ASSERT_EQ(same.size(), 3u);
    EXPECT_EQ(same[1].value, 3);
    EXPECT_TRUE(app::ThinToColumns({}, scale).empty());
}

// What the chart reads of a number, one lookup at a time: with no more
// lookups than spans, each as SeriesOf keeps it, however close together; with
// more, no more than four points and one failure a span, and of each span's
// values its first, lowest, highest and last, each a lookup as it was.
TEST(ChartSeries, ThinnedAsReadKeepsEveryLookupThatFits) {
    history::Lookup failed;
    failed.atMs = 1'000'004;
    // Seven in one millisecond's reach and one far off: fewer than the spans, all kept.
    const std::vector<history::Lookup> lookups = {
        Looked(1'000'000, {"a", "5"}), Looked(1'000'001, {"a", "9"}),   Looked(1'000'002, {"a", "1"}),
        Looked(1'000'003, {"a", "7"}), failed,                          Looked(1'000'005, {"a", "1,234"}),
        Looked(1'000'006, {"a", "3"}), Looked(9'000'000, {"a", "-2"}),
    };
    app::ThinnedSeries thinned(1'000'000, 9'000'000, 8);
    for (const history::Lookup& l : lookups)
        thinned.Add(l.atMs, l.ok, l.ok ? history::IntegerIn(l.values[1]) : std::nullopt);
    const app::ChartSeries expected = app::SeriesOf(lookups, 1), got = thinned.Take();
    ASSERT_EQ(got.points.size(), expected.points.size());
    for (std::size_t i = 0; i < got.points.size(); ++i) {
        EXPECT_EQ(got.points[i].atMs, expected.points[i].atMs);
        EXPECT_EQ(got.points[i].value, expected.points[i].value);
    }
    EXPECT_EQ(got.failuresAtMs, expected.failuresAtMs);
    // Those before the start or after the end are none of the chart's.
    app::ThinnedSeries cut(1'000'001, 1'000'005, 8);
    for (const history::Lookup& l : lookups) cut.Add(l.atMs, l.ok, l.ok ? history::IntegerIn(l.values[1]) : std::nullopt);
    const app::ChartSeries inside = cut.Take();
    ASSERT_EQ(inside.points.size(), 3u);
    EXPECT_EQ(inside.points.front().atMs, 1'000'001);
    EXPECT_EQ(inside.points.back().atMs, 1'000'003);
    EXPECT_EQ(inside.failuresAtMs, std::vector<long long>{1'000'004});
}

TEST(ChartSeries, ThinnedAsReadKeepsWhatEachSpanShows) {
    // 200,000 lookups a minute apart over 500 spans: one failed in 37 (none in
    // some spans), values at random with a spike up and one down.
    constexpr long long kCount = 200'000, kMinute = 60'000, kFrom = 1'700'000'000'000;
    constexpr std::size_t kSlots = 500;
    std::mt19937 random(11);
    struct Read {
        long long at;
        bool ok;
        long long value;
    };
    std::vector<Read> reads;
    for (long long i = 0; i < kCount; ++i) {
        const bool ok = i % 37 != 0 || (i / 400) % 3 == 0;  // some spans without a failure
        reads.push_back({kFrom + i * kMinute, ok, static_cast<long long>(random() % 100'000)});
    }
    reads[123'457].value = 9'000'000;
    reads[77'777].value = -9'000'000;
    const long long to = reads.back().at;
    app::ThinnedSeries thinned(kFrom, to, kSlots);
    for (const Read& r : reads) thinned.Add(r.at, r.ok, r.ok ? std::optional(r.value) : std::nullopt);
    const app::ChartSeries got = thinned.Take();

    // Each span as worked out here, with what it holds of the lookups and of the thinned series.
    const auto slot = [&](long long at) {
        return static_cast<std::size_t>((static_cast<long double>(at) - kFrom) / (static_cast<long double>(to) - kFrom + 1) * kSlots);
    };
    struct Span {
        std::vector<ChartPoint> all, kept;
        std::size_t failures = 0, failuresKept = 0;
    };
    std::vector<Span> spans(kSlots);
    for (const Read& r : reads) {
        if (r.ok) spans[slot(r.at)].all.push_back({r.at, r.value});
        else ++spans[slot(r.at)].failures;
    }
    for (const ChartPoint& p : got.points) spans[slot(p.atMs)].kept.push_back(p);
    for (long long at : got.failuresAtMs) {
        ++spans[slot(at)].failuresKept;
        const auto failure = std::find_if(reads.begin(), reads.end(), [&](const Read& r) { return r.at == at; });
        ASSERT_NE(failure, reads.end());
        EXPECT_FALSE(failure->ok) << "a failure is marked where one was";
    }
    EXPECT_TRUE(std::is_sorted(got.points.begin(), got.points.end(), [](auto& a, auto& b) { return a.atMs < b.atMs; }));
    EXPECT_TRUE(std::is_sorted(got.failuresAtMs.begin(), got.failuresAtMs.end()));
    for (std::size_t i = 0; i < kSlots; ++i) {
        SCOPED_TRACE("span " + std::to_string(i));
        const Span& s = spans[i];
        ASSERT_FALSE(s.all.empty());
        ASSERT_LE(s.kept.size(), 4u);
        EXPECT_EQ(s.failuresKept, s.failures > 0 ? 1u : 0u);
        // Every point kept is a lookup as it was: its time and its value.
        for (const ChartPoint& p : s.kept)
            EXPECT_EQ(p.value, reads[static_cast<std::size_t>((p.atMs - kFrom) / kMinute)].value) << p.atMs;
        const auto has = [&](const ChartPoint& p) {
            return std::any_of(s.kept.begin(), s.kept.end(), [&](const ChartPoint& k) { return k.atMs == p.atMs; });
        };
        const auto byValue = [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; };
        EXPECT_TRUE(has(s.all.front())) << "the first";
        EXPECT_TRUE(has(s.all.back())) << "the last";
        EXPECT_TRUE(has(*std::min_element(s.all.begin(), s.all.end(), byValue))) << "the lowest";
        EXPECT_TRUE(has(*std::max_element(s.all.begin(), s.all.end(), byValue))) << "the highest";
    }
    const auto [low, high] =
        std::minmax_element(got.points.begin(), got.points.end(), [](auto& a, auto& b) { return a.value < b.value; });
    EXPECT_EQ(high->value, 9'000'000);
    EXPECT_EQ(low->value, -9'000'000);
}

// Ticks: a round step for the span (days start at local midnight), labels by
// the step, never more than the width allows; value ticks at 1, 2 or 5 times a
// power of ten around the values.
TEST(ChartSeries, TicksAtRoundSteps) {
    const testsupport::TimeZone shanghai("Asia/Shanghai");
    const long long day = 86'400'000, hour = 3'600'000;
    const long long start = 1'765'900'800'000;  // 2025-12-17 00:00 in Shanghai
    const auto days = app::TimeTicks(start + 5 * hour, start + 30 * day, 600, 90);
    ASSERT_FALSE(days.empty());
    EXPECT_LE(days.size(), 600u / 90 + 1);
    EXPECT_EQ(days.front().label.size(), 5u) << days.front().label;  // "12-18"
    EXPECT_EQ(static_cast<long long>(days.front().at) % day, 16 * hour) << "local midnight";
    for (const auto& t : days) EXPECT_TRUE(t.at >= start + 5 * hour && t.at <= start + 30 * day);

    const auto hours = app::TimeTicks(start, start + 6 * hour, 600, 90);
    ASSERT_FALSE(hours.empty());
    EXPECT_EQ(hours.front().label, "12-17 00:00");
    EXPECT_TRUE(app::TimeTicks(start, start, 600).empty());

    struct Case {
        long long from, to, wantFrom, wantTo;
    };
    for (const Case c : {Case{0, 97, 0, 100}, Case{1234, 1276, 1230, 1280}, Case{5, 5, 4, 6}, Case{-3, 12, -5, 15}}) {
        const app::ValueAxis axis = app::ValueAxisOf(c.from, c.to);
        EXPECT_EQ(axis.from, c.wantFrom) << c.from << ".." << c.to;
        EXPECT_EQ(axis.to, c.wantTo) << c.from << ".." << c.to;
        ASSERT_FALSE(axis.ticks.empty());
        EXPECT_LE(axis.ticks.size(), 6u);
        EXPECT_EQ(axis.ticks.front().at, axis.from);
        EXPECT_EQ(axis.ticks.back().at, axis.to);
    }
}


// Values at the edges of 64 bits, and past what a double holds exactly, are
// charted as stored.
TEST(ChartSeries, ValuesAreKeptExactly) {
    const std::vector<history::Lookup> lookups = {
        Looked(1, {"a", "9007199254740993"}), Looked(2, {"a", "9223372036854775807"}),
        Looked(3, {"a", "-9223372036854775808"}), Looked(4, {"a", "9223372036854775808"}),  // past 64 bits: no integer
    };
    const app::ChartSeries series = app::SeriesOf(lookups, 1);
    ASSERT_EQ(series.points.size(), 3u);
    EXPECT_EQ(series.points[0].value, 9'007'199'254'740'993);
    EXPECT_EQ(series.points[1].value, kMost);
    EXPECT_EQ(series.points[2].value, kLeast);
}

// However long the span, the time axis has no more ticks than its width
// holds, in order, inside the span, each labelled with its own time.
TEST(ChartSeries, TimeTicksStayCountable) {
    const testsupport::TimeZone shanghai("Asia/Shanghai");
    const long long second = 1000, minute = 60 * second, day = 86'400'000;
    const long long start = 1'765'900'800'000;  // 2025-12-17 00:00 in Shanghai
    const long long kLatest = 253'402'300'799'999;  // the end of the year 9999
    struct Case {
        const char* name;
        long long from, to;
        std::size_t least;  // ticks at the least
        std::size_t labelSize;  // at 600 pixels; 0: any
    };
    const Case cases[] = {
        {"forty seconds", start + 10 * second, start + 50 * second, 2, 8},      // "00:00:20"
        {"seven minutes", start + 5 * second, start + 7 * minute, 2, 11},       // "12-17 00:05"
        {"three hundred days", start, start + 300 * day, 2, 7},                // "2026-03"
        {"thirty years", start, start + 30 * 365 * day, 2, 4},                 // "2030"
        {"1970 to 9999", 0, kLatest, 2, 0},  // "10000" too: its first hour is in the span east of Greenwich
        {"beyond any calendar", kLeast, kMost, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const double width : {90.0, 600.0, 4000.0}) {
            SCOPED_TRACE(width);
            const std::vector<app::Tick> ticks = app::TimeTicks(c.from, c.to, width, 90);
            EXPECT_LE(ticks.size(), static_cast<std::size_t>(width / 90) + 1);
            if (width >= 600) {
                EXPECT_GE(ticks.size(), c.least);
            }
            for (std::size_t i = 0; i < ticks.size(); ++i) {
                EXPECT_GE(ticks[i].at, c.from);
                EXPECT_LE(ticks[i].at, c.to);
                if (i > 0) {
                    EXPECT_GT(ticks[i].at, ticks[i - 1].at);
                }
                if (c.labelSize && width == 600) {
                    EXPECT_EQ(ticks[i].label.size(), c.labelSize) << ticks[i].label;
                }
            }
        }
    }
    // Years start on the first of January, local time: 2000, not 1999-12-31's year.
    const std::vector<app::Tick> years = app::TimeTicks(0, kLatest, 600, 90);
    ASSERT_GE(years.size(), 2u);
    for (const app::Tick& t : years) {
        SCOPED_TRACE(t.label);
        EXPECT_EQ(app::LocalTime(t.at), t.label + "-01-01 00:00");
    }
}

// The value axis in integers: a value at either edge of 64 bits gets ticks
// that neither wrap nor round, inside the axis, which holds every value and
// maps them onto the plot, never off it.
TEST(ChartSeries, ValueAxisAtTheEdgesOf64Bits) {
    struct Case {
        const char* name;
        long long low, high;
    };
    const Case cases[] = {
        {"the largest alone", kMost, kMost},
        {"the least alone", kLeast, kLeast},
        {"both edges", kLeast, kMost},
        {"just under the largest", kMost - 10, kMost},
        {"past a double's integers", 9'007'199'254'740'993, 9'007'199'254'740'999},
        {"small", -3, 12},
        {"one value", 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int most : {2, 3, 6, 12}) {
            SCOPED_TRACE(most);
            const app::ValueAxis axis = app::ValueAxisOf(c.low, c.high, most);
            EXPECT_LE(axis.from, c.low);
            EXPECT_GE(axis.to, c.high);
            EXPECT_LT(axis.from, axis.to);
            EXPECT_LE(axis.ticks.size(), static_cast<std::size_t>(most));
            EXPECT_GE(axis.ticks.size(), 1u);
            for (std::size_t i = 0; i < axis.ticks.size(); ++i) {
                const app::Tick& t = axis.ticks[i];
                EXPECT_EQ(t.label, std::to_string(t.at)) << "a label is its tick's value";
                EXPECT_GE(t.at, axis.from);
                EXPECT_LE(t.at, axis.to);
                if (i > 0) {
                    EXPECT_GT(t.at, axis.ticks[i - 1].at);
                }
            }
            // A plot from row 10 to row 110.
            EXPECT_DOUBLE_EQ(axis.Y(axis.to, 10, 110), 10);
            EXPECT_DOUBLE_EQ(axis.Y(axis.from, 10, 110), 110);
            const double low = axis.Y(c.low, 10, 110), high = axis.Y(c.high, 10, 110);
            EXPECT_GE(high, 10);
            EXPECT_LE(low, 110);
            EXPECT_LE(high, low) << "the larger value higher up";
        }
    }
    // Both edges: the values span the whole plot.
    const app::ValueAxis whole = app::ValueAxisOf(kLeast, kMost, 6);
    EXPECT_DOUBLE_EQ(whole.Y(kMost, 0, 100), 0);
    EXPECT_DOUBLE_EQ(whole.Y(kLeast, 0, 100), 100);
    EXPECT_NEAR(whole.Y(0, 0, 100), 50, 0.01);
}
