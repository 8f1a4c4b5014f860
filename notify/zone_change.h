#pragma once
// What a watched number's newest lookup tells on the desktop. Told at once: it
// stopped giving values, it gives them again, its level changed. Its views,
// once a day: the first lookup after a service day ended tells what that day
// gained. And the lines its owner drew: views gained since they were last
// told, today's visits past a line. A zone that is simply visited says nothing
// more. Nothing here is shown; the words are the program's (app/).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace notify {

// One of the six values that is not what it was.
struct ValueChange {
    std::size_t column = 0;  // 1 to 6: the index in history::kValueColumns
    std::string before, now;  // as the labels show them (UTF-8)
    // now - before, when both show an integer and the difference has a size.
    std::optional<long long> difference;
    bool operator==(const ValueChange&) const = default;
};

struct ZoneChange {
    enum class Kind {
        Changed,     // its level is not what it was: `values` holds it
        Stopped,     // values before, none now: `reason` says why
        Again,       // none before, values now; `values` against the last that gave them (may be empty)
        Day,         // a service day ended: what it gained
        ViewsLine,   // the views gained since last told (`amount`) reached `line`
        VisitsLine,  // today's visits (`amount`) passed `line`
    };
    std::string number;
    Kind kind = Kind::Changed;
    std::vector<ValueChange> values;  // Day: the other counts that moved that day
    std::string reason;
    // Day: the service day ("2026-12-13"), whether it is the day before the
    // lookup's, its views gained, and of how many days with a gain known (30
    // at most) it was the best; 0: not the best, or too few days to say.
    std::string date;
    bool yesterday = false;
    std::optional<long long> viewsGained;
    int bestOf = 0;
    long long amount = 0, line = 0;
};

// A day is "the best in N" only among at least this many days with a gain known.
inline constexpr int kFewestDaysForBest = 7;
// The days a best day is the best of.
inline constexpr int kBestDayWindow = 30;

// What is told at once of `now`. previous: the number's newest lookup before
// it (with values or failed); lastWithValues: its newest one before it that
// gave values. None when nothing is to be told at once: no lookup before, the
// same level, a failure after a failure.
std::optional<ZoneChange> ChangeOf(const std::optional<history::Lookup>& previous,
                                   const std::optional<history::Lookup>& lastWithValues, const history::Lookup& now);

// The word on service day `day` from a number's days (oldest first, those of
// the kBestDayWindow days that end with it), told on `today`; none when the
// day's gain is not known (a day without lookups before it) and no other
// count moved.
std::optional<ZoneChange> DayOf(const std::string& number, const std::vector<history::Day>& days, long long day,
                                long long today);

// The words of a watched number's lines on `now`, and the views its views
// line counts from afterwards when that is to change.
struct LineWords {
    std::vector<ZoneChange> told;
    std::optional<long long> viewsFrom;
};
LineWords LinesOf(const history::WatchedNumber& watch, const std::optional<history::Lookup>& lastWithValues,
                  const history::Lookup& now);

// What the store held of a watched number before a run, so that what the run
// kept can be set against it.
struct Before {
    history::WatchedNumber watch;
    std::optional<history::Lookup> previous, lastWithValues;
};
std::vector<Before> ReadBefore(history::HistoryStore& store, const std::vector<history::WatchedNumber>& watched);
// What the lookups a run kept tell against `before` (each number's newest of
// them), in the order of `before`, a number's words together. Keeps in the
// store where a views line counts from.
std::vector<ZoneChange> Told(history::HistoryStore& store, const std::vector<Before>& before,
                             const std::vector<history::Lookup>& kept);

}  // namespace notify
