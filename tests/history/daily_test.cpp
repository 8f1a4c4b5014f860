// The history by service day: cut at 16:00 UTC in every time zone, gains
// from the last value of each day, gaps and failures, the numbers' order, a
// range of whole days, and values and times at the edges of 64 bits.

#include "history/daily.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "history/lookup_time.h"
#include "tests/support/time_zone.h"

namespace fs = std::filesystem;
using history::Day;
using history::HistoryStore;
using history::Lookup;

namespace {

// An hour in milliseconds, 3,600,000, the unit every time in these tests is given in.
constexpr long long kHour = 60 * 60 * 1000;
// 2026-12-13 00:00 in China, 2026-12-12 16:00 UTC: the start of a service day.
constexpr long long kDec13 = 1'797'091'200'000LL;
// The library's own day length, so that kDec13 + n * kDay lands exactly at the start of the nth
// service day after 2026-12-13.
constexpr long long kDay = history::kDayMs;

class DaysTest : public ::testing::Test {
protected:
    // Named by process id, so that two test programs running at once each have a folder of their
    // own.
    fs::path folder = fs::temp_directory_path() / ("ziventa-days-" + std::to_string(getpid()));
    fs::path file = folder / "history.sqlite3";
    // Any folder left by an earlier run with the same process id is cleared, so every test starts
    // with no history file.
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The days of a history holding exactly these lookups.
    std::vector<Day> DaysOf(const std::vector<Lookup>& lookups, const std::vector<std::string>& numbers = {},
                            long long from = LLONG_MIN, long long to = LLONG_MAX) {
        // The file goes first, so that a test calling DaysOf several times sees only the lookups
        // of this call and none of the earlier ones.
        fs::remove(file);
        HistoryStore store(file.string());
        // Record gives how many lookups it kept; a shortfall is reported with the store's reason,
        // and the test goes on.
        EXPECT_EQ(store.Record(lookups), lookups.size()) << store.Problem();
        const auto days = store.Days(numbers, from, to);
        EXPECT_TRUE(days) << store.Problem();
        // On failure an empty list comes back, so that ExpectDays fails on the count rather than
        // reading an empty optional.
        return days ? *days : std::vector<Day>();
    }
};

// A lookup of "12345" that gave values: all-time views, today's visits, and
// a sunlight value that tells the lookups apart.
Lookup Seen(long long at, const std::string& views, const std::string& today = "1", const std::string& sun = "0",
            const std::string& number = "12345") {
    Lookup l;
    l.number = number;
    l.atMs = at;
    l.ok = true;
    // The order of values the days rely on: index 1 is all-time views, 2 today's visits, 3 the
    // sunlight value that ExpectDays reads.
    l.values = {"http://user.qzone.qq.com/" + number, views, today, sun, "2", "3", "4"};
    return l;
}

// A failure carries no values and leaves ok unset, so it can be counted on its day but never be
// that day's last.
Lookup Failed(long long at, const std::string& number = "12345") {
    Lookup l;
    l.number = number;
    l.atMs = at;
    l.error = "failed";
    l.reason = "HTTP 503";
    return l;
}

// What a test compares of a day.
struct Want {
    std::string date;
    std::optional<long long> gained, top;
    std::string lastSun;  // "" for no values that day
    long long lookups, failures;
};

// The size is asserted first, so the loop never indexes past either list; ASSERT_EQ returns from
// this helper only, and the test that called it goes on.
void ExpectDays(const std::vector<Day>& days, const std::vector<Want>& wanted) {
    ASSERT_EQ(days.size(), wanted.size());
    for (std::size_t i = 0; i < days.size(); ++i) {
        SCOPED_TRACE("day " + std::to_string(i) + " " + wanted[i].date);
        EXPECT_EQ(days[i].date, wanted[i].date);
        EXPECT_EQ(days[i].viewsGained, wanted[i].gained);
        EXPECT_EQ(days[i].topDayVisits, wanted[i].top);
        // at(3) is the sunlight value set by Seen, the quickest way to tell which lookup was a
        // day's last.
        EXPECT_EQ(days[i].last.empty() ? "" : days[i].last.at(3), wanted[i].lastSun);
        EXPECT_EQ(days[i].lookups, wanted[i].lookups);
        EXPECT_EQ(days[i].failures, wanted[i].failures);
    }
}

}  // namespace

// The service's day starts at 16:00 UTC, whatever the zone the program runs in.
TEST_F(DaysTest, ADayIsCutAtMidnightInChinaInEveryTimeZone) {
    // Zones on both sides of UTC, as far apart as a day allows; each pass runs under one zone.
    for (const char* zone : {"UTC", "America/New_York", "Asia/Shanghai", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        testsupport::TimeZone tz(zone);
        // Traced: kDec13 - 1 is the last millisecond of 12-12. The other three fall on 12-13,
        // since midnight UTC (kDec13 + 8 h) lies inside that service day. So 12-13 has 3 lookups,
        // last "d", top max(1, 4, 5) = 5, and gain 16 - 10 = 6.
        const auto days = DaysOf({Seen(kDec13 - 1, "10", "7", "a"), Seen(kDec13, "12", "1", "b"),
                                  Seen(kDec13 + 8 * kHour - 1, "15", "4", "c"), Seen(kDec13 + 8 * kHour, "16", "5", "d")});
        ASSERT_EQ(days.size(), 2u);
        EXPECT_EQ(days[0].date, "2026-12-12");
        EXPECT_EQ(days[0].startMs, kDec13 - kDay);
        EXPECT_EQ(days[1].date, "2026-12-13");
        EXPECT_EQ(days[1].startMs, kDec13);
        ExpectDays(days, {{"2026-12-12", std::nullopt, 7, "a", 1, 0}, {"2026-12-13", 6, 5, "d", 3, 0}});
    }
}

TEST_F(DaysTest, WhatEachDayAddsUp) {
    struct Case {
        const char* name;
        std::vector<Lookup> lookups;
        std::vector<Want> wanted;
    };
    // In the first case 12-13 ends at 110 and 12-14 at 130, so 12-14 gains 20. Each top is the
    // day's largest today's count, max(5, 9) = 9 and max(3, 20) = 20. With 12-14 missing, 12-15
    // gains nothing, and 12-16 gains 151 - 150 = 1. Where "1,234" is no count, the next day gains
    // nothing, and 12-15 gains 1310 - 1300 = 10.
    const Case cases[] = {
        {"gain_from_the_last_of_each_day",
         {Seen(kDec13 + 1 * kHour, "100", "5", "a"), Seen(kDec13 + 20 * kHour, "110", "9", "b"),
          Seen(kDec13 + kDay + 2 * kHour, "112", "3", "c"), Seen(kDec13 + kDay + 23 * kHour, "130", "20", "d")},
         {{"2026-12-13", std::nullopt, 9, "b", 2, 0}, {"2026-12-14", 20, 20, "d", 2, 0}}},
        {"stored_out_of_order",
         {Seen(kDec13 + kDay + 23 * kHour, "130", "20", "d"), Seen(kDec13 + 20 * kHour, "110", "9", "b"),
          Seen(kDec13 + kDay + 2 * kHour, "112", "3", "c"), Seen(kDec13 + 1 * kHour, "100", "5", "a")},
         {{"2026-12-13", std::nullopt, 9, "b", 2, 0}, {"2026-12-14", 20, 20, "d", 2, 0}}},
        {"a_gap_is_no_zero",
         {Seen(kDec13, "100"), Seen(kDec13 + 2 * kDay, "150"), Seen(kDec13 + 3 * kDay, "151")},
         {{"2026-12-13", std::nullopt, 1, "0", 1, 0}, {"2026-12-15", std::nullopt, 1, "0", 1, 0},
          {"2026-12-16", 1, 1, "0", 1, 0}}},
        {"a_count_that_went_down_stays_negative",
         {Seen(kDec13, "200"), Seen(kDec13 + kDay, "150")},
         {{"2026-12-13", std::nullopt, 1, "0", 1, 0}, {"2026-12-14", -50, 1, "0", 1, 0}}},
        {"failures_counted_and_never_last",
         {Seen(kDec13, "10", "1", "a"), Failed(kDec13 + 1), Seen(kDec13 + kDay, "12", "2", "b"), Failed(kDec13 + kDay + 5),
          Failed(kDec13 + kDay + 6)},
         {{"2026-12-13", std::nullopt, 1, "a", 2, 1}, {"2026-12-14", 2, 2, "b", 3, 2}}},
        {"a_day_of_failures_only",
         {Seen(kDec13, "10"), Failed(kDec13 + kDay), Seen(kDec13 + 2 * kDay, "20")},
         {{"2026-12-13", std::nullopt, 1, "0", 1, 0}, {"2026-12-14", std::nullopt, std::nullopt, "", 1, 1},
          {"2026-12-15", std::nullopt, 1, "0", 1, 0}}},
        {"the_day_before_without_a_count",
         {Seen(kDec13, "1,234", "x", "a"), Seen(kDec13 + kDay, "1300", "", "b"), Seen(kDec13 + 2 * kDay, "1310", "3", "c")},
         {{"2026-12-13", std::nullopt, std::nullopt, "a", 1, 0}, {"2026-12-14", std::nullopt, std::nullopt, "b", 1, 0},
          {"2026-12-15", 10, 3, "c", 1, 0}}},
        {"the_last_count_of_a_day_even_when_its_newest_has_none",
         {Seen(kDec13, "100"), Seen(kDec13 + kDay, "105", "1", "a"), Seen(kDec13 + kDay + 1, "abc", "1", "b")},
         {{"2026-12-13", std::nullopt, 1, "0", 1, 0}, {"2026-12-14", 5, 1, "b", 2, 0}}},
        {"the_same_millisecond_goes_by_the_order_kept",
         {Seen(kDec13, "100"), Seen(kDec13 + kDay, "101", "1", "a"), Seen(kDec13 + kDay, "107", "1", "b")},
         {{"2026-12-13", std::nullopt, 1, "0", 1, 0}, {"2026-12-14", 7, 1, "b", 2, 0}}},
        {"edges_of_64_bits",
         {Seen(kDec13, "-9223372036854775808", "9223372036854775807"), Seen(kDec13 + kDay, "0", "-9223372036854775808"),
          Seen(kDec13 + 2 * kDay, "9223372036854775807"), Seen(kDec13 + 3 * kDay, "-1"),
          Seen(kDec13 + 4 * kDay, "9223372036854775807"), Seen(kDec13 + 5 * kDay, "9223372036854775808")},
         {{"2026-12-13", std::nullopt, LLONG_MAX, "0", 1, 0},
          {"2026-12-14", std::nullopt, LLONG_MIN, "0", 1, 0},  // 0 - LLONG_MIN does not fit
          {"2026-12-15", LLONG_MAX, 1, "0", 1, 0},
          {"2026-12-16", LLONG_MIN, 1, "0", 1, 0},            // -1 - LLONG_MAX fits exactly
          {"2026-12-17", std::nullopt, 1, "0", 1, 0},         // LLONG_MAX - (-1) does not
          {"2026-12-18", std::nullopt, 1, "0", 1, 0}}},       // 2^63 is no 64-bit count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a file of its own from DaysOf, so no case sees another's lookups.
        ExpectDays(DaysOf(c.lookups), c.wanted);
    }
}

TEST_F(DaysTest, NumbersComeInTheirOrderEachOnce) {
    const std::vector<Lookup> lookups = {Seen(kDec13, "1", "1", "0", "222"), Seen(kDec13 + 1, "5", "1", "0", "111"),
                                         Seen(kDec13 + kDay, "3", "1", "0", "222"), Seen(kDec13 + kDay, "9", "1", "0", "333")};
    const auto numbersOf = [](const std::vector<Day>& days) {
        std::string seen;
        // substr(8) keeps the day of the month of a "YYYY-MM-DD" date, enough here since all days
        // are in one month.
        for (const Day& d : days) seen += d.number + "@" + d.date.substr(8) + " ";
        return seen;
    };
    EXPECT_EQ(numbersOf(DaysOf(lookups)), "111@13 222@13 222@14 333@14 ");
    // With numbers asked for, days come in the order asked; "999" has no lookups and the second
    // "333" adds nothing.
    EXPECT_EQ(numbersOf(DaysOf(lookups, {"333", "222", "999", "333"})), "333@14 222@13 222@14 ");
    // One number's gains stay its own, each number's first day gains nothing.
    const auto days = DaysOf(lookups);
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[1].viewsGained, std::nullopt);
    // days[2] is 222 on the 14th: 3 - 1 = 2. The 5 of 111 on the 13th does not count as its day
    // before.
    EXPECT_EQ(days[2].viewsGained, 2);
    EXPECT_EQ(days[3].viewsGained, std::nullopt);
}

TEST_F(DaysTest, ARangeTakesTheWholeDaysItTouches) {
    std::vector<Lookup> lookups;
    for (int d = 0; d < 5; ++d)
        for (int h = 0; h < 24; h += 6) lookups.push_back(Seen(kDec13 + d * kDay + h * kHour, std::to_string(100 * d + h)));
    struct Case {
        const char* name;
        long long from, to;
        std::vector<std::string> dates;
    };
    // Traced "within_days": from 12-14 07:00 of the service day to one millisecond into 12-15.
    // Both days are touched, so both come whole. In "to_is_left_out", to is the very start of
    // 12-16, so 12-16 is not touched.
    const Case cases[] = {
        {"everything", LLONG_MIN, LLONG_MAX, {"2026-12-13", "2026-12-14", "2026-12-15", "2026-12-16", "2026-12-17"}},
        {"within_days", kDec13 + kDay + 7 * kHour, kDec13 + 2 * kDay + 1, {"2026-12-14", "2026-12-15"}},
        {"to_is_left_out", kDec13 + kDay, kDec13 + 3 * kDay, {"2026-12-14", "2026-12-15"}},
        {"from_the_beginning", LLONG_MIN, kDec13 + kDay, {"2026-12-13"}},
        {"to_the_end", kDec13 + 4 * kDay + 23 * kHour, LLONG_MAX, {"2026-12-17"}},
        {"empty", kDec13 + kDay, kDec13 + kDay, {}},
        {"backwards", kDec13 + 3 * kDay, kDec13, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto days = DaysOf(lookups, {}, c.from, c.to);
        std::vector<std::string> dates;
        for (const Day& d : days) dates.push_back(d.date);
        EXPECT_EQ(dates, c.dates);
        for (const Day& d : days) {
            // A range cutting into a day still shows all four of its lookups, not only those
            // inside from and to.
            EXPECT_EQ(d.lookups, 4);
            // The first day shown gains against the day before it, shown or not.
            if (d.date != "2026-12-13") {
                EXPECT_EQ(d.viewsGained, 100);
            }
        }
    }
}

TEST_F(DaysTest, TimesAtTheEdgesOf64Bits) {
    // LLONG_MIN and LLONG_MIN + 1 share a day. -1, 0 and 16 h - 1 share the day starting at
    // 1969-12-31 16:00 UTC. 16 h starts the next day, and LLONG_MAX is alone on its day.
    const auto days = DaysOf({Seen(LLONG_MIN, "1"), Seen(LLONG_MIN + 1, "2"), Seen(-1, "3"), Seen(0, "4"),
                              Seen(16 * kHour - 1, "5"), Seen(16 * kHour, "6"), Seen(LLONG_MAX, "7")});
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].date, "");  // long before the year 0
    EXPECT_EQ(days[0].startMs, LLONG_MIN);
    EXPECT_EQ(days[0].lookups, 2);
    EXPECT_EQ(days[1].date, "1970-01-01");  // 1969-12-31 16:00 UTC to 1970-01-01 16:00 UTC
    EXPECT_EQ(days[1].startMs, -8 * kHour);
    EXPECT_EQ(days[1].lookups, 3);
    // Its views, 5, are not compared with the 2 of days[0], which is no day before it, as a gap
    // gives no gain.
    EXPECT_EQ(days[1].viewsGained, std::nullopt);
    EXPECT_EQ(days[2].date, "1970-01-02");
    EXPECT_EQ(days[2].startMs, 16 * kHour);
    // 6 - 5 = 1, a day directly after the one before.
    EXPECT_EQ(days[2].viewsGained, 1);
    EXPECT_EQ(days[3].date, "");  // long after the year 9999
    EXPECT_EQ(days[3].lookups, 1);
    EXPECT_EQ(days[3].viewsGained, std::nullopt);
    EXPECT_EQ(history::ServiceDate(history::ServiceDayOf(kDec13 - 1)), "2026-12-12");
    // 8 hours, 28,800,000 ms, before midnight UTC of 0000-01-01, the first instant of that service
    // day.
    EXPECT_EQ(history::ServiceDate(history::ServiceDayOf(-62'167'248'000'000LL)), "0000-01-01");  // 0000-01-01 00:00 UTC+8
    // One millisecond before 10000-01-01 00:00 in UTC+8, the last instant with a four-digit year.
    EXPECT_EQ(history::ServiceDate(history::ServiceDayOf(253'402'271'999'999LL)), "9999-12-31");
}

// --history's "at", worked out without the C library's calendar.
TEST(IsoTime, Table) {
    // The table holds the first and last millisecond that can be written, with an empty string one
    // millisecond outside either end. 2000-02-29 checks a leap day in a year divisible by 400.
    const std::pair<long long, const char*> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {kDec13, "2026-12-12T16:00:00.000Z"},
        {951'782'400'000LL, "2000-02-29T00:00:00.000Z"},
        {253'402'300'799'999LL, "9999-12-31T23:59:59.999Z"},
        {253'402'300'800'000LL, ""},
        {-62'167'219'200'000LL, "0000-01-01T00:00:00.000Z"},
        {-62'167'219'200'001LL, ""},
        {LLONG_MIN, ""},
        {LLONG_MAX, ""},
    };
    for (const auto& [at, want] : cases) {
        SCOPED_TRACE(at);
        EXPECT_EQ(history::IsoTime(at), want);
    }
}

TEST_F(DaysTest, EachDayStopsWhenAskedAndAnUnreadableFileSaysWhy) {
    {
        HistoryStore store(file.string());
        ASSERT_EQ(store.Record({Seen(kDec13, "1"), Seen(kDec13 + kDay, "2"), Seen(kDec13 + 2 * kDay, "3")}), 3u);
        int seen = 0;
        // The callback gives true for the first day and false for the second, so two of the three
        // days are handed over and EachDay still reports success.
        EXPECT_TRUE(store.EachDay({}, LLONG_MIN, LLONG_MAX, [&](const Day&) { return ++seen < 2; }));
        EXPECT_EQ(seen, 2);
    }
    fs::remove(file);
    // A folder where the database file should be, so opening it fails and Problem has to say why.
    fs::create_directories(file);  // a folder at its path
    HistoryStore store(file.string());
    EXPECT_FALSE(store.Days({}));
    EXPECT_FALSE(store.Problem().empty());
}
