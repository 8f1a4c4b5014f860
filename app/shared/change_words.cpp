#include "app/shared/change_words.h"

#include <string>
#include <vector>

#include "app/shared/translated_text.h"
#include "batch/shown_text.h"
#include "core/zone_values.h"

namespace app {
namespace {

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }
wxString Wx(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// The value of a column of history::kValueColumns.
const core::ZoneValue& ValueAt(std::size_t column) { return core::kZoneValues[column - history::kFirstValueColumn]; }

wxString Values(const std::vector<notify::ValueChange>& values) {
    wxString text;
    for (const notify::ValueChange& v : values) {
        if (!text.empty()) text += _(", ");
        const core::ZoneValue& value = ValueAt(v.column);
        text += wxGetTranslation(wxString::FromUTF8(value.name)) + " ";
        if (v.difference && value.told == core::ChangeTold::ByHowMuch)
            text += (*v.difference > 0 ? "+" : "") + wxString::Format("%lld", *v.difference);
        else
            text += Wx(v.now);
    }
    return text;
}

}  // namespace

std::string ChangeLine(const notify::ZoneChange& change) {
    const wxString number = Wx(change.number);
    switch (change.kind) {
        case notify::ZoneChange::Kind::Changed:
            return Utf8(wxString::Format(_("%s: %s"), number, Values(change.values)));
        case notify::ZoneChange::Kind::Stopped:
            return Utf8(wxString::Format(_("%s: gives no values now (%s)"), number,
                                              Wx(batch::ShownReason(change.reason))));
        case notify::ZoneChange::Kind::Again:
            if (change.values.empty()) return Utf8(wxString::Format(_("%s: gives values again"), number));
            return Utf8(wxString::Format(_("%s: gives values again: %s"), number, Values(change.values)));
    }
    return {};
}

notify::Notification ChangesNotification(const std::vector<notify::ZoneChange>& changes) {
    notify::Notification n;
    n.summary = Utf8(wxString::Format(P_("A watched zone changed", "%zu watched zones changed", changes.size()),
                                      changes.size()));
    for (const notify::ZoneChange& change : changes) n.body += (n.body.empty() ? "" : "\n") + ChangeLine(change);
    n.actionLabel = Utf8(_("Show the history"));
    return n;
}

}  // namespace app
