// What a watched number's newest lookup tells against the ones before it,
// and the words of the notification: a table of lookups, read without a bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/change_waiter.h"
#include "app/shared/change_words.h"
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

TEST(ZoneChange, Table) {
    struct Case {
        const char* name;
        std::optional<Lookup> previous, lastWithValues;
        Lookup now;
        std::string line;  // "": nothing to tell
    };
    const Lookup base = Values(1, kBase);
    const Case cases[] = {
        {"first_lookup", std::nullopt, std::nullopt, Values(2, kBase), ""},
        {"first_lookup_fails", std::nullopt, std::nullopt, Failed(2, "HTTP 503"), ""},
        {"nothing_changed", base, base, Values(2, kBase), ""},
        {"the_address_alone_is_no_change", base, base,
         [] {
             Lookup l = Values(2, kBase);
             l.values[0] = "http://elsewhere";
             return l;
         }(),
         ""},
        {"views_and_today", base, base, Values(2, {"1271", "12", "7", "9", "8", "3"}),
         "12345: all-time views +37, today's visits 12"},
        {"every_value", base, base, Values(2, {"1200", "0", "8", "10", "6", "4"}),
         "12345: all-time views -34, today's visits 0, sunlight +1, love +1, rain-dew -2, level 4"},
        {"a_value_that_is_no_integer", base, base, Values(2, {"1,234", "56", "7", "9", "8", "3"}),
         "12345: all-time views 1,234"},
        {"a_difference_too_large", Values(1, {"-9223372036854775807", "56", "7", "9", "8", "3"}), std::nullopt,
         Values(2, {"9223372036854775807", "56", "7", "9", "8", "3"}), "12345: all-time views 9223372036854775807"},
        {"a_value_gone", base, base, Values(2, {"1234", "56", "7", "9", "8"}), "12345: level "},
        {"stopped", base, base, Failed(2, "HTTP 503, 3 tries"), "12345: gives no values now (HTTP 503, 3 tries)"},
        {"failed_after_a_failure", Failed(2, "HTTP 503"), base, Failed(3, "HTTP 404"), ""},
        {"again_the_same", Failed(2, "HTTP 503"), base, Values(3, kBase), "12345: gives values again"},
        {"again_changed", Failed(2, "HTTP 503"), base, Values(3, {"1240", "56", "7", "9", "8", "3"}),
         "12345: gives values again: all-time views +6"},
        {"again_with_none_before", Failed(2, "HTTP 503"), std::nullopt, Values(3, kBase), "12345: gives values again"},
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

// One notification for many: the count, a line each in their order, the action.
TEST(ZoneChange, ManyChangesAreOneNotification) {
    const Lookup base = Values(1, kBase);
    const auto one = notify::ChangeOf(base, base, Values(2, {"1235", "56", "7", "9", "8", "3"}));
    const auto two = notify::ChangeOf(base, base, Failed(2, "HTTP 503"));
    ASSERT_TRUE(one && two);
    const notify::Notification single = app::ChangesNotification({*one});
    EXPECT_EQ(single.summary, "A watched zone changed");
    EXPECT_EQ(single.body, "12345: all-time views +1");
    const notify::Notification both = app::ChangesNotification({*one, *two});
    EXPECT_EQ(both.summary, "2 watched zones changed");
    EXPECT_EQ(both.body, "12345: all-time views +1\n12345: gives no values now (HTTP 503)");
    EXPECT_EQ(both.actionLabel, "Show the history");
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
