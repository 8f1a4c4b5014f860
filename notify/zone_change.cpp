#include "notify/zone_change.h"

#include <algorithm>
#include <iterator>

namespace notify {
namespace {

// values[0] is the address, which says nothing of a change.
constexpr std::size_t kColumns = std::size(history::kValueColumns);

std::vector<ValueChange> Differences(const history::Lookup& before, const history::Lookup& now) {
    std::vector<ValueChange> changes;
    for (std::size_t c = history::kFirstValueColumn; c < kColumns; ++c) {
        const std::string was = c < before.values.size() ? before.values[c] : std::string();
        const std::string is = c < now.values.size() ? now.values[c] : std::string();
        if (was == is) continue;
        ValueChange change{c, was, is, std::nullopt};
        const std::optional<long long> a = history::IntegerIn(was), b = history::IntegerIn(is);
        long long difference = 0;
        // A reply may make a value as large as it likes: no difference when it has no size.
        if (a && b && !__builtin_sub_overflow(*b, *a, &difference)) change.difference = difference;
        changes.push_back(std::move(change));
    }
    return changes;
}

}  // namespace

std::optional<ZoneChange> ChangeOf(const std::optional<history::Lookup>& previous,
                                   const std::optional<history::Lookup>& lastWithValues, const history::Lookup& now) {
    if (!previous) return std::nullopt;  // a first lookup is no change
    ZoneChange change;
    change.number = now.number;
    if (previous->ok && now.ok) {
        change.values = Differences(*previous, now);
        if (change.values.empty()) return std::nullopt;
        change.kind = ZoneChange::Kind::Changed;
    } else if (previous->ok) {
        change.kind = ZoneChange::Kind::Stopped;
        change.reason = now.reason.empty() ? now.error : now.reason;
    } else if (now.ok) {
        change.kind = ZoneChange::Kind::Again;
        if (lastWithValues) change.values = Differences(*lastWithValues, now);
    } else {
        return std::nullopt;
    }
    return change;
}

std::vector<Before> ReadBefore(history::HistoryStore& store, const std::vector<std::string>& numbers) {
    std::vector<Before> before;
    for (const std::string& number : numbers) before.push_back({number, store.Latest(number), store.LatestWithValues(number)});
    return before;
}

std::vector<ZoneChange> ChangesOf(const std::vector<Before>& before, const std::vector<history::Lookup>& kept) {
    std::vector<ZoneChange> changes;
    for (const Before& b : before) {
        const auto newest = std::find_if(kept.rbegin(), kept.rend(),
                                         [&](const history::Lookup& lookup) { return lookup.number == b.number; });
        if (newest == kept.rend()) continue;  // nothing kept of it
        if (std::optional<ZoneChange> change = ChangeOf(b.previous, b.lastWithValues, *newest))
            changes.push_back(std::move(*change));
    }
    return changes;
}

}  // namespace notify
