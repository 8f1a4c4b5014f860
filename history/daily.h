#pragma once
// The history by day: what a number gained each day and its best day.
//
// Days are the service's days, not the user's: "today's visits" (dayvisit)
// starts again at midnight in China (UTC+8, no daylight saving), so a day
// runs from 16:00 UTC to 16:00 UTC the next, in whatever time zone the
// program runs.

#include <optional>
#include <string>
#include <vector>

namespace history {

// One number's lookups of one service day.
struct Day {
    std::string number;
    std::string date;       // "2026-12-13": the service's day; "" outside the years 0000 to 9999
    long long startMs = 0;  // that day's 00:00 in UTC+8, ms since 1970 (UTC); clamped to 64 bits at their edges
    // The last all-time views (visitcount) of this day minus the last of the
    // calendar day before: each the newest lookup of its day whose visitcount
    // is an integer. None when either day has no such value (a day without
    // lookups is a gap, not a zero) or when the difference does not fit in 64
    // bits. A count that went down stays negative.
    std::optional<long long> viewsGained;
    std::optional<long long> topDayVisits;  // the day's highest "today's visits" (dayvisit) that is an integer
    // The values (kValueColumns' order) of the day's newest lookup that gave
    // values; empty when none of the day's lookups did.
    std::vector<std::string> last;
    long long lookups = 0, failures = 0;
};

inline constexpr long long kDayMs = 24LL * 60 * 60 * 1000;
// The service's clock ahead of UTC: China Standard Time, UTC+8 all year.
inline constexpr long long kServiceOffsetMs = 8LL * 60 * 60 * 1000;

// The service day a time falls on, counted from 1970-01-01 (its own day 0);
// every 64-bit time has one.
long long ServiceDayOf(long long atMs);
// That day's 00:00 in UTC+8 as ms since 1970 (UTC), clamped to the 64 bits
// where it lies beyond them.
long long ServiceDayStart(long long day);
// "2026-12-13"; "" for a day outside the years 0000 to 9999.
std::string ServiceDate(long long day);

}  // namespace history
