#include "app/shared/change_words.h"

#include <string>
#include <vector>

#include "app/shared/translated_text.h"
#include "batch/shown_text.h"
#include "core/zone_values.h"

namespace app {
namespace {

// The value of a column of history::kValueColumns.
const core::ZoneValue& ValueAt(std::size_t column) { return core::kZoneValues[column - history::kFirstValueColumn]; }

std::string Values(const std::vector<notify::ValueChange>& values) {
    std::string text;
    for (const notify::ValueChange& v : values) {
        if (!text.empty()) text += _(", ");
        const core::ZoneValue& value = ValueAt(v.column);
        text += Translated(value.name) + " ";
        if (v.difference && value.told == core::ChangeTold::ByHowMuch)
            text += (*v.difference > 0 ? "+" : "") + std::to_string(*v.difference);
        else
            text += v.now;
    }
    return text;
}

// A line cut at kLineBytes, where a character ends, with "…" in place of the rest.
std::string Shortened(std::string line) {
    if (line.size() <= kLineBytes) return line;
    std::size_t end = kLineBytes - 3;  // room for the ellipsis
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    line.resize(end);
    return line + "\xE2\x80\xA6";
}

}  // namespace

std::string ChangeLine(const notify::ZoneChange& change) {
    const char* number = change.number.c_str();
    switch (change.kind) {
        case notify::ZoneChange::Kind::Changed:
            return Printed(_("%s: %s"), number, Values(change.values).c_str());
        case notify::ZoneChange::Kind::Stopped:
            return Printed(_("%s: gives no values now (%s)"), number, batch::ShownReason(change.reason).c_str());
        case notify::ZoneChange::Kind::Again:
            if (change.values.empty()) return Printed(_("%s: gives values again"), number);
            return Printed(_("%s: gives values again: %s"), number, Values(change.values).c_str());
    }
    return {};
}

notify::Notification ChangesNotification(const std::vector<notify::ZoneChange>& changes) {
    notify::Notification n;
    n.summary = Printed(P_("A watched zone changed", "%zu watched zones changed", changes.size()), changes.size());
    const std::size_t shown = changes.size() > kLinesShown ? kLinesShown - 1 : changes.size();
    for (std::size_t i = 0; i < shown; ++i) n.body += (i == 0 ? "" : "\n") + Shortened(ChangeLine(changes[i]));
    if (shown < changes.size())
        n.body += "\n" + Printed(P_("and %zu more", "and %zu more", changes.size() - shown), changes.size() - shown);
    n.actionLabel = _("Show the history");
    return n;
}

}  // namespace app
