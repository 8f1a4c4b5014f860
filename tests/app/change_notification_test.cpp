// What a watched number's newest lookup tells against the ones before it,
// and the words of the notification: a table of lookups, read without a bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/change_waiter.h"
#include "app/shared/change_words.h"
#include "history/daily.h"
#include "notify/zone_change.h"

namespace {

using history::Lookup;

// A lookup of 12345 at atMs with the six values (the address before them), or failed with reason.
Lookup Values(long long atMs, std::vector<std::string> six) {
    Lookup l;
    l.number = "12345";
    l.atMs = atMs;
    l.ok = true;
    l.values = {"http://user.qzone.qq.com/12345"};
    l.values.insert(l.values.end(), six.begin(), six.end());
    return l;
}
Lookup Failed(long long atMs, std::string reason) {
    Lookup l;
    l.number = "12345";
    l.atMs = atMs;
    l.error = "error";
    l.reason = std::move(reason);
    return l;
}

const std::vector<std::string> kBase = {"1234", "56", "7", "9", "8", "3"};

// Told at once: a stop, a coming back, a level; nothing else a lookup moves.
TEST(ZoneChange, WhatIsToldAtOnce) {
    struct Case {
        const char* name;
        std::optional<Lookup> previous, lastWithValues;
        Lookup now;
        std::string line;  // "": nothing to tell
    };
    const Lookup base = Values(1, kBase);
    const Case cases[] = {
        {"first_lookup", std::nullopt, std::nullopt, Values(2, {"1234", "56", "7", "9", "8", "4"}), ""},
        {"first_lookup_fails", std::nullopt, std::nullopt, Failed(2, "HTTP 503"), ""},
        {"nothing_changed", base, base, Values(2, kBase), ""},
        {"views_and_visits_move_all_day", base, base, Values(2, {"1271", "99", "8", "10", "6", "3"}), ""},
        {"the_level", base, base, Values(2, {"1300", "0", "8", "10", "6", "4"}), "12345: level 4"},
        {"a_level_gone", base, base, Values(2, {"1234", "56", "7", "9", "8"}), "12345: level "},
        {"stopped", base, base, Failed(2, "HTTP 503, 3 tries"), "12345: gives no values now (HTTP 503, 3 tries)"},
        {"failed_after_a_failure", Failed(2, "HTTP 503"), base, Failed(3, "HTTP 404"), ""},
        {"again_the_same", Failed(2, "HTTP 503"), base, Values(3, kBase), "12345: gives values again"},
        {"again_changed", Failed(2, "HTTP 503"), base, Values(3, {"1240", "0", "7", "9", "8", "3"}),
         "12345: gives values again: all-time views +6, today's visits 0"},
        {"again_with_none_before", Failed(2, "HTTP 503"), std::nullopt, Values(3, kBase), "12345: gives values again"},
        {"again_with_a_difference_too_large", Failed(2, "HTTP 503"), Values(1, {"-9223372036854775807", "56", "7", "9", "8", "3"}),
         Values(3, {"9223372036854775807", "56", "7", "9", "8", "3"}), "12345: gives values again: all-time views 9223372036854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<notify::ZoneChange> change = notify::ChangeOf(c.previous, c.lastWithValues, c.now);
        EXPECT_EQ(change.has_value(), !c.line.empty());
        if (change) {
            EXPECT_EQ(app::ChangeLine(*change), c.line);
        }
    }
}

// A day's word: its views gained, the best of the days around it when it is,
// the other counts that moved; nothing when its gain is not known.
TEST(ZoneChange, TheWordOnADay) {
    const long long today = 20800;  // a service day
    // Days ending with the day before today, oldest first: gains and sunlight.
    const auto daysOf = [&](std::vector<std::optional<long long>> gains, std::vector<std::string> lastSun) {
        std::vector<history::Day> days;
        for (std::size_t i = 0; i < gains.size(); ++i) {
            history::Day d;
            d.number = "12345";
            const long long day = today - static_cast<long long>(gains.size() - i);
            d.startMs = history::ServiceDayStart(day);
            d.date = history::ServiceDate(day);
            d.viewsGained = gains[i];
            if (i < lastSun.size() && !lastSun[i].empty())
                d.last = {"http://user.qzone.qq.com/12345", "1000", "5", lastSun[i], "9", "8", "3"};
            days.push_back(d);
        }
        return days;
    };
    const std::vector<std::optional<long long>> month(29, 20);
    auto withYesterday = [&](std::optional<long long> gain) {
        auto gains = month;
        gains.push_back(gain);
        return gains;
    };
    struct Case {
        const char* name;
        std::vector<history::Day> days;
        long long told;  // the day told
        std::string line;
    };
    const Case cases[] = {
        {"the_best_of_thirty", daysOf(withYesterday(137), {}), today - 1, "12345: +137 views yesterday, the best day in 30"},
        {"an_ordinary_day", daysOf(withYesterday(12), {}), today - 1, "12345: +12 views yesterday"},
        {"a_tie_is_still_the_best", daysOf(withYesterday(20), {}), today - 1, "12345: +20 views yesterday, the best day in 30"},
        {"too_few_days_to_say", daysOf({5, 9, 137}, {}), today - 1, "12345: +137 views yesterday"},
        {"one_view", daysOf({1}, {}), today - 1, "12345: +1 view yesterday"},
        {"a_count_that_went_down", daysOf({-3}, {}), today - 1, "12345: -3 views yesterday"},
        {"an_earlier_day", daysOf({20, 50, std::nullopt}, {}), today - 2, "12345: +50 views on " + history::ServiceDate(today - 2)},
        {"with_sunlight", daysOf({20, 50}, {"7", "9"}), today - 1, "12345: +50 views yesterday; sunlight +2"},
        {"sunlight_alone", daysOf({20, std::nullopt}, {"7", "9"}), today - 1, "12345 yesterday: sunlight +2"},
        {"gain_not_known", daysOf({20, std::nullopt}, {"7", "7"}), today - 1, ""},
        {"no_such_day", daysOf({20}, {}), today - 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<notify::ZoneChange> word = notify::DayOf("12345", c.days, c.told, today);
        EXPECT_EQ(word ? app::ChangeLine(*word) : std::string(), c.line);
    }
}

// The owner's lines: views gained since last told reach the line (counted
// afresh from each word), today's visits pass theirs once a day.
TEST(ZoneChange, TheOwnersLines) {
    const long long day = history::kDayMs;
    const auto lookup = [](long long atMs, const char* views, const char* visits) {
        return Values(atMs, {views, visits, "7", "9", "8", "3"});
    };
    struct Case {
        const char* name;
        history::WatchedNumber watch;
        std::optional<Lookup> lastWithValues;
        Lookup now;
        std::vector<std::string> lines;
        std::optional<long long> viewsFrom;  // where the views line counts from afterwards, when it changes
    };
    const Case cases[] = {
        {"no_lines", {"12345", true, {}, {}, {}}, lookup(1, "1000", "5"), lookup(2, "9000", "900"), {}, {}},
        {"views_short_of_the_line", {"12345", true, 1000, 5000, {}}, {}, lookup(2, "5999", "5"), {}, {}},
        {"views_reach_the_line", {"12345", true, 1000, 5000, {}}, {}, lookup(2, "6024", "5"),
         {"12345: +1024 views since last told, past your line of 1000"}, 6024},
        {"views_counted_from_the_first_seen", {"12345", true, 1000, {}, {}}, {}, lookup(2, "6024", "5"), {}, 6024},
        {"views_that_went_down_count_from_there", {"12345", true, 1000, 5000, {}}, {}, lookup(2, "10", "5"), {}, 10},
        {"views_that_are_no_integer", {"12345", true, 1000, 5000, {}}, {}, lookup(2, "9,999", "5"), {}, {}},
        {"a_failed_lookup", {"12345", true, 1000, 5000, 10}, {}, Failed(2, "HTTP 503"), {}, {}},
        {"visits_pass", {"12345", true, {}, {}, 500}, lookup(10, "1", "499"), lookup(20, "1", "512"),
         {"12345: 512 visits today, past your line of 500"}, {}},
        {"visits_passed_earlier_that_day", {"12345", true, {}, {}, 500}, lookup(10, "1", "500"), lookup(20, "1", "600"), {}, {}},
        {"visits_passed_the_day_before", {"12345", true, {}, {}, 500}, lookup(10, "1", "900"), lookup(day + 10, "1", "500"),
         {"12345: 500 visits today, past your line of 500"}, {}},
        {"visits_short", {"12345", true, {}, {}, 500}, {}, lookup(20, "1", "499"), {}, {}},
        {"both", {"12345", true, 10, 0, 500}, {}, lookup(20, "10", "500"),
         {"12345: +10 views since last told, past your line of 10", "12345: 500 visits today, past your line of 500"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const notify::LineWords words = notify::LinesOf(c.watch, c.lastWithValues, c.now);
        std::vector<std::string> lines;
        for (const notify::ZoneChange& word : words.told) lines.push_back(app::ChangeLine(word));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(words.viewsFrom, c.viewsFrom);
    }
}

// One notification for many: the count of zones, a line each in their order, the action.
TEST(ZoneChange, ManyChangesAreOneNotification) {
    const Lookup base = Values(1, kBase);
    const auto one = notify::ChangeOf(base, base, Values(2, {"1235", "56", "7", "9", "8", "4"}));
    const auto two = notify::ChangeOf(base, base, Failed(2, "HTTP 503"));
    ASSERT_TRUE(one && two);
    const notify::Notification single = app::ChangesNotification({*one});
    EXPECT_EQ(single.summary, "A watched zone changed");
    EXPECT_EQ(single.body, "12345: level 4");
    notify::ZoneChange other = *two;
    other.number = "54321";
    const notify::Notification both = app::ChangesNotification({*one, other});
    EXPECT_EQ(both.summary, "2 watched zones changed");
    EXPECT_EQ(both.body, "12345: level 4\n54321: gives no values now (HTTP 503)");
    EXPECT_EQ(both.actionLabel, "Show the history");
    // Two words of one zone are one zone.
    EXPECT_EQ(app::ChangesNotification({*one, *two}).summary, "A watched zone changed");
    EXPECT_EQ(app::NumbersTold({*one, other, *two}), (std::vector<std::string>{"12345", "54321"}));
}

// However many numbers changed and however long their values, the
// notification is shortened, never dropped: ten lines at most, the last
// saying how many more; a long line cut where a character ends.
TEST(ZoneChange, ALongNotificationIsShortened) {
    const Lookup base = Values(1, kBase);
    std::vector<notify::ZoneChange> changes;
    for (int i = 0; i < 50; ++i) {
        Lookup now = Values(2, {"1234", "56", "7", "9", "8", std::string(1024, 'x') + "\xE7\xBA\xA7"});
        now.number = std::to_string(10000 + i);
        const auto change = notify::ChangeOf(base, base, now);
        ASSERT_TRUE(change);
        changes.push_back(*change);
    }
    const notify::Notification n = app::ChangesNotification(changes);
    EXPECT_EQ(n.summary, "50 watched zones changed");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= n.body.size();) {
        const std::size_t end = std::min(n.body.find('\n', start), n.body.size());
        lines.push_back(n.body.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), app::kLinesShown);
    EXPECT_EQ(lines.back(), "and 41 more");
    EXPECT_EQ(lines.front().rfind("10000: ", 0), 0u) << lines.front();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), app::kLineBytes);
        EXPECT_EQ(lines[i].substr(lines[i].size() - 3), "\xE2\x80\xA6") << lines[i];
    }
    // Cut where a character ends: a line of three-byte characters stays whole.
    changes.resize(1);
    changes[0].values[0].now = std::string(150, 'a');
    for (int i = 0; i < 100; ++i) changes[0].values[0].now += "\xE7\xBA\xA7";
    const std::string body = app::ChangesNotification(changes).body;
    ASSERT_LE(body.size(), app::kLineBytes);
    ASSERT_EQ(body.substr(body.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(body.substr(body.size() - 6, 3), "\xE7\xBA\xA7") << body;
}

// What the waiter is handed on its standard input comes back as it was, lines
// and all; what is not such a hand-over is refused.
TEST(ChangeWaiter, TheHandOverComesBackWhole) {
    const notify::Notification n{"2 watched zones changed", "12345: level 4\n-4294957296: gives values again",
                                 "Show the history"};
    const std::vector<std::string> numbers = {"12345", "-4294957296"};
    notify::Notification read;
    std::vector<std::string> readNumbers;
    ASSERT_TRUE(app::UnpackChanges(app::PackedChanges(n, numbers), read, readNumbers));
    EXPECT_EQ(read.summary, n.summary);
    EXPECT_EQ(read.body, n.body);
    EXPECT_EQ(read.actionLabel, n.actionLabel);
    EXPECT_EQ(readNumbers, numbers);
    const std::string refused[] = {"", std::string("summary\0body\0", 13), std::string("a\0b\0c\0d", 7),
                                   std::string(app::kLargestHandOver + 1, '\0')};
    for (const std::string& bytes : refused) EXPECT_FALSE(app::UnpackChanges(bytes, read, readNumbers)) << bytes.size();
    // A NUL inside a text would end it early: none is handed over.
    ASSERT_TRUE(app::UnpackChanges(app::PackedChanges({std::string("a\0b", 3), "", ""}, {}), read, readNumbers));
    EXPECT_EQ(read.summary, "ab");
}

}  // namespace
