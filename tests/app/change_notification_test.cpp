// What a watched number's newest lookup tells against the ones before it,
// and the words of the notification: a table of lookups, read without a bus.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

}  // namespace
