#pragma once
// A history of a million lookups, as ten days and more of hourly recording of
// many zones would grow: 1,000 numbers looked up every hour for 1,000 hours.
// The benchmarks of the history window and of the history's days read it.

#include <cstdio>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace bench {

inline constexpr int kNumbers = 1'000, kHours = 1'000;
inline constexpr long long kHourMs = 60 * 60 * 1000;
inline constexpr long long kStartMs = 1'796'000'000'000LL;

inline std::string NumberOf(int n) { return std::to_string(100'000 + n); }

// Keeps the million lookups in the file at path: every hour each number
// looked up once, in the order a recording run keeps them; one lookup in 53
// failed. False (said on standard error) when they could not all be kept.
inline bool FillMillion(const std::string& path) {
    history::HistoryStore store(path);
    std::vector<history::Lookup> lookups;
    constexpr int kHoursAtOnce = 50;
    for (int hour = 0; hour < kHours; ++hour) {
        for (int n = 0; n < kNumbers; ++n) {
            history::Lookup l;
            l.number = NumberOf(n);
            l.atMs = kStartMs + hour * kHourMs + n * 20;
            l.source = history::Source::Record;
            l.ok = (hour * kNumbers + n) % 53 != 0;
            if (l.ok) {
                l.values = {"http://user.qzone.qq.com/" + l.number, std::to_string(1'000'000 + n * 1000 + hour * 7),
                            std::to_string(hour % 24 * 3 + n % 5), "120", "340", "56", "7"};
            } else {
                l.error = "\xE8\xAF\xA5\xE7\xA9\xBA\xE9\x97\xB4\xE7\xA6\x81\xE6\xAD\xA2\xE8\xAE\xBF\xE9\x97\xAE";  // 该空间禁止访问 (UTF-8)
                l.reason = "HTTP 503";
            }
            lookups.push_back(std::move(l));
        }
        if ((hour + 1) % kHoursAtOnce == 0) {
            if (store.Record(lookups) != lookups.size()) {
                std::fprintf(stderr, "the history could not be written: %s\n", store.Problem().c_str());
                return false;
            }
            lookups.clear();
        }
    }
    return true;
}

}  // namespace bench
