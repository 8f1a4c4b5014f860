#pragma once
// What a watched number's newest lookup says against the one before it: its
// values changed, it stopped giving values, or it gives them again. Nothing
// here is shown; the words are the program's (app/).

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
        Changed,  // values before and now, and some differ
        Stopped,  // values before, none now: `reason` says why
        Again,    // none before, values now; `values` against the last that gave them (may be empty)
    };
    std::string number;
    Kind kind = Kind::Changed;
    std::vector<ValueChange> values;  // in the columns' order
    std::string reason;
};

// The change `now` makes. previous: the number's newest lookup before it
// (with values or failed); lastWithValues: its newest one before it that gave
// values. None when nothing is to be told: no lookup before, the same six
// values, a failure after a failure.
std::optional<ZoneChange> ChangeOf(const std::optional<history::Lookup>& previous,
                                   const std::optional<history::Lookup>& lastWithValues, const history::Lookup& now);

// What a lookup of each number gave last before a run, so that what the run
// kept can be set against it.
struct Before {
    std::string number;
    std::optional<history::Lookup> previous, lastWithValues;
};
// The numbers' newest lookups as they stand in the store.
std::vector<Before> ReadBefore(history::HistoryStore& store, const std::vector<std::string>& numbers);
// The changes the lookups a run kept make against what `before` read (each
// number's newest of them), in the order of `before`.
std::vector<ZoneChange> ChangesOf(const std::vector<Before>& before, const std::vector<history::Lookup>& kept);

}  // namespace notify
