// The service's days as the history window shows them: the ranges cut whole
// days of China time, a day without a lookup stays a gap, and the bars of a
// day stand together, a loss below the axis.

#include "app/history_window/service_days.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// 2026-12-13 00:00 in China (UTC+8): 2026-12-12T16:00Z.
constexpr long long kDec13 = 1'797'091'200'000;
constexpr long long kHour = 3'600'000, kDay = 24 * kHour;

history::Day DayOf(const std::string& number, long long day, std::optional<long long> gained) {
    history::Day d;
    d.number = number;
    d.startMs = history::ServiceDayStart(day);
    d.date = history::ServiceDate(day);
    d.viewsGained = gained;
    d.lookups = 1;
    return d;
}

}  // namespace

// A range is the newest lookup's service day and the whole days before it:
// 7 days seen at 10:00 in China on the 13th start at midnight on the 7th in
// China, and end where the 14th starts there.
TEST(ServiceDays, RangesCutWholeServiceDays) {
    ASSERT_EQ(history::ServiceDate(history::ServiceDayOf(kDec13)), "2026-12-13");
    const long long newest = kDec13 + 10 * kHour;
    struct Case {
        const char* name;
        app::Range range;
        int days;
    };
    const Case cases[] = {{"7 days", app::Range::kWeek, 7}, {"30 days", app::Range::kMonth, 30},
                          {"90 days", app::Range::kQuarter, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<app::TimeRange> range = app::RangeEndingAt(c.range, newest);
        ASSERT_TRUE(range);
        const long long first = kDec13 - (c.days - 1) * kDay;
        EXPECT_EQ(range->fromMs, first);
        EXPECT_EQ(range->toMs, kDec13 + kDay);
        EXPECT_FALSE(range->Contains(first - 1)) << "the day before the first";
        EXPECT_TRUE(range->Contains(first));
        EXPECT_TRUE(range->Contains(newest));
        EXPECT_TRUE(range->Contains(kDec13 + kDay - 1));
        EXPECT_FALSE(range->Contains(kDec13 + kDay)) << "the day after the newest's";
    }
    EXPECT_FALSE(app::RangeEndingAt(app::Range::kAll, newest)) << "all: nothing cut";
}

// Two numbers over four days: the 11th has no lookup of either (a gap, its
// slot empty), the 12th none of 54321's, the 13th a loss of 12345's and
// nothing gained by 54321: bars only where a gain is known, side by side by
// number inside their day's slot, the loss hanging below the axis and the
// zero a bar of no height on it.
TEST(ServiceDays, BarsStandByDayAndGapsStayGaps) {
    const long long d10 = history::ServiceDayOf(kDec13) - 3;
    const std::vector<std::string> numbers = {"12345", "54321"};
    const std::vector<history::Day> days = {
        DayOf("12345", d10, 40),     DayOf("54321", d10, 25), DayOf("99999", d10 + 1, 7),  // another number's: left out
        DayOf("12345", d10 + 2, std::nullopt),                // the day after a gap: nothing to gain from
        DayOf("12345", d10 + 3, -10), DayOf("54321", d10 + 3, 0),
    };
    const std::vector<app::DayOfNumbers> byDay = app::DaysOfNumbers(days, numbers);
    ASSERT_EQ(byDay.size(), 4u);
    const char* dates[] = {"2026-12-10", "2026-12-11", "2026-12-12", "2026-12-13"};
    for (std::size_t i = 0; i < byDay.size(); ++i) {
        SCOPED_TRACE(dates[i]);
        EXPECT_EQ(byDay[i].date, dates[i]);
        ASSERT_EQ(byDay[i].numbers.size(), 2u);
    }
    EXPECT_FALSE(byDay[1].numbers[0] || byDay[1].numbers[1]) << "the 11th: a gap";
    EXPECT_FALSE(byDay[2].numbers[1]);

    const app::Bars bars = app::LayOutBars(byDay, 100, 10, 400, 200);
    struct Want {
        std::size_t day, number;
        long long gained;
    };
    const Want want[] = {{0, 0, 40}, {0, 1, 25}, {3, 0, -10}, {3, 1, 0}};
    ASSERT_EQ(bars.bars.size(), std::size(want)) << "no bar for a gap, or for a day with nothing to gain from";
    EXPECT_LT(bars.values.from, -10 + 1);
    EXPECT_GT(bars.values.to, 40 - 1);
    EXPECT_DOUBLE_EQ(bars.slotWidth, 100);
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const app::Bar& b = bars.bars[i];
        SCOPED_TRACE("bar " + std::to_string(i));
        EXPECT_EQ(b.day, want[i].day);
        EXPECT_EQ(b.number, want[i].number);
        EXPECT_EQ(b.gained, want[i].gained);
        // Inside the middle four fifths of its day's slot, the numbers in their order.
        const double slot = 100 + static_cast<double>(b.day) * bars.slotWidth;
        EXPECT_GE(b.x, slot + 10 - 1e-9);
        EXPECT_LE(b.x + b.width, slot + 90 + 1e-9);
        EXPECT_NEAR(b.x, slot + 10 + static_cast<double>(b.number) * 40, 1e-9);
        EXPECT_NEAR(b.width, 40, 1e-9);
        if (b.gained > 0) {
            EXPECT_DOUBLE_EQ(b.bottom, bars.axisY);
            EXPECT_LT(b.top, bars.axisY);
        } else if (b.gained < 0) {
            EXPECT_DOUBLE_EQ(b.top, bars.axisY) << "a loss hangs from the axis";
            EXPECT_GT(b.bottom, bars.axisY);
        } else {
            EXPECT_DOUBLE_EQ(b.top, b.bottom);
        }
    }
    // The higher gain, the taller bar: 40 against 25 on the 10th.
    EXPECT_LT(bars.bars[0].top, bars.bars[1].top);
    EXPECT_TRUE(app::LayOutBars({}, 0, 0, 100, 100).bars.empty());
}
