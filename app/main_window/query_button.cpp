#include "app/main_window/query_button.h"

#include <memory>
#include <optional>

#include "app/window_shared/settings.h"
#include "history/lookup_record.h"
#include "core/control_access.h"
#include "core/control_names.h"
#include "core/text_ops.h"
#include "core/translation.h"
#include "core/user.h"
#include "history/history_store.h"
#include "history/lookup_time.h"
#include "lookup/query_button_clicked.h"
#include "web/code_pages.h"

namespace app {
namespace {

constexpr const char* kHistoryUnavailable = "\xC0\xFA\xCA\xB7\xBC\xC7\xC2\xBC\xB2\xBB\xBF\xC9\xD3\xC3\xA3\xBA";  // 历史记录不可用：

HintSink g_sink;
ChangeSink g_changeSink;
std::string g_path;
std::unique_ptr<history::HistoryStore> g_store;
bool g_saidUnavailable = false;

// "12-11 20:15", local time.
std::string Moment(long long atMs) { return history::LocalTimeText(atMs, "%m-%d %H:%M"); }

// "Last 12-11 20:15: 1230, +4", or ", no change" when nothing changed; a
// lookup that failed since is told after it: " (12-12 10:00 lookup failed)".
// In the user's language, as the other texts the program adds to the window.
std::string Hint(long long atMs, const std::string& before, const std::string& now,
                 std::optional<long long> failedAtMs) {
    const std::optional<long long> a = history::IntegerIn(before), b = history::IntegerIn(now);
    long long change = 0;
    std::string hint;
    if (before == now)
        hint = core::Filled(core::Translated(N_("Last %s: %s, no change")), {Moment(atMs), before});
    // Two values a reply may make as large as it likes: no change when it has no size.
    else if (a && b && !__builtin_sub_overflow(*b, *a, &change))
        hint = core::Filled(core::Translated(N_("Last %s: %s, %s")),
                            {Moment(atMs), before, (change > 0 ? "+" : "") + std::to_string(change)});
    else
        hint = core::Filled(core::Translated(N_("Last %s: %s")), {Moment(atMs), before});
    if (failedAtMs) hint += core::Filled(core::Translated(N_(" (%s lookup failed)")), {Moment(*failedAtMs)});
    return hint;
}

// The number a lookup is filed under (GBK): as typed, without the spaces and
// tabs around it, which the lookup itself takes. No GBK character has a byte
// of either as its second.
core::Text FiledNumber(const core::Text& typed) {
    const std::string_view bytes = typed.View();
    const std::size_t first = bytes.find_first_not_of(" \t");
    if (first == std::string_view::npos) return core::Text(std::string());
    return core::Text(std::string(bytes.substr(first, bytes.find_last_not_of(" \t") + 1 - first)));
}

history::HistoryStore& Store() {
    if (!g_store) g_store = std::make_unique<history::HistoryStore>(KeptLookupsPath());
    return *g_store;
}

// Each value label's hint: against the previous lookup that gave values.
void GiveHints(const history::Lookup& record, const std::optional<history::Lookup>& previous,
               std::optional<long long> failedAtMs) {
    if (!g_sink) return;
    // values[0] is the address; the six values follow in the order the lookup gives them.
    for (std::size_t i = 0; i < lookup::kValueCount; ++i) {
        const std::size_t n = i + 1;
        const std::string hint = previous && n < previous->values.size() && n < record.values.size()
                                     ? Hint(previous->atMs, previous->values[n], record.values[n], failedAtMs)
                                     : std::string();
        g_sink(core::kZoneValues[i].label, hint);
    }
}

// The number as watched with its switch on: none when it is not, or when the history cannot say.
std::vector<history::WatchedNumber> WatchedAndTold(history::HistoryStore& store, const std::string& number) {
    for (const history::WatchedNumber& w : store.WatchList().value_or(std::vector<history::WatchedNumber>()))
        if (w.number == number && w.notify) return {w};
    return {};
}

}  // namespace

void SetHintSink(HintSink sink) { g_sink = std::move(sink); }

void SetChangeSink(ChangeSink sink) { g_changeSink = std::move(sink); }

std::string KeptLookupsPath() { return g_path.empty() ? history::HistoryStore::DefaultPath() : g_path; }

void KeepLookupsAt(const std::string& path) {
    g_path = path;
    g_store.reset();
    g_saidUnavailable = false;
}

void LookUpKeepAndHint() {
    const core::Text typed = core::GetControlText(core::kNumberBox, core::Property::Content);
    const lookup::LookupReport report = lookup::LookUpTypedNumber();
    if (report.end == lookup::LookupReport::End::Refused || report.end == lookup::LookupReport::End::Gone) return;
    if (!RememberLookups()) {
        if (g_sink)
            for (const core::ZoneValue& value : core::kZoneValues) g_sink(value.label, std::string());
        return;
    }

    const bool gaveValues = report.end == lookup::LookupReport::End::Values;
    const history::Lookup record = history::RecordOf(web::GbkToUtf8(FiledNumber(typed)), history::Source::Window,
                                                   gaveValues ? &report.values : nullptr, report.fetch.Why());
    // The previous lookup of this number with values, and the newest before
    // this one when that failed after it, read before this one is kept.
    history::HistoryStore& store = Store();
    const std::optional<history::Lookup> previous = store.LatestWithValues(record.number);
    const std::optional<history::Lookup> newest = store.Latest(record.number);
    std::optional<long long> failedAtMs;
    if (previous && newest && !newest->ok) failedAtMs = newest->atMs;
    // What a watched number's lookup tells, by the rules a recording run's follow.
    const std::vector<notify::Before> told =
        g_changeSink ? notify::ReadBefore(store, WatchedAndTold(store, record.number)) : std::vector<notify::Before>();
    const bool kept = store.Record({record}) == 1;

    if (gaveValues) GiveHints(record, previous, failedAtMs);
    if (kept && !told.empty())
        if (const std::vector<notify::ZoneChange> changes = notify::Told(store, told, {record}); !changes.empty())
            g_changeSink(changes);
    if (!kept && !g_saidUnavailable && core::HasControlStore()) {
        g_saidUnavailable = true;
        core::ShowMessageBox(core::ConcatText(kHistoryUnavailable, core::Text(store.Problem())));
    }
}

}  // namespace app
