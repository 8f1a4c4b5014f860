#include "lookup/query_button_clicked.h"

#include <iterator>
#include <utility>

#include "core/control_access.h"
#include "core/control_names.h"
#include "core/text_ops.h"
#include "core/user.h"
#include "web/fetch_page.h"

namespace lookup {

using core::GetControlText;
using core::Property;
using core::SetControlText;
using core::Text;

namespace {

Text Content() { return GetControlText(core::kNumberBox, Property::Content); }

// The number of the newest lookup. A click while a reply is on its way starts
// a lookup nested in the waiting one; once the newer one has begun, the older
// one's reply is stale: the window shows the newest number's values only.
unsigned g_newestLookup = 0;

}  // namespace

LookupReport LookUpTypedNumber() {
    LookupReport report;
    // Read once: the box may change while the reply is on its way.
    const Text typed = Content();
    if (!IsQqNumber(typed)) {
        // Twice, on purpose: the second box comes up as the first is closed,
        // as the window has always answered a wrong number.
        core::ShowMessageBox(kBadNumberMessage);
        core::ShowMessageBox(kBadNumberMessage);
        return report;
    }

    const unsigned thisLookup = ++g_newestLookup;
    // Both addresses carry the content exactly as typed.
    SetControlText(core::kZoneLink, Property::WebAddress, UserPageAddress(typed));
    const Text statistics = StatisticsAddress(typed);
    SetControlText(core::kBrowserBox, Property::Url, statistics);

    // The address just built is fetched, not the one the browser box reports:
    // that one is still empty, or an earlier number's, until its page arrives.
    web::FetchedText fetched = web::FetchPageTextWithOutcome(statistics);
    report.fetch = std::move(fetched.outcome);
    const Text& reply = fetched.text;

    // The user may have closed the window while the reply was on its way, or
    // started a newer lookup.
    if (!core::HasControlStore() || thisLookup != g_newestLookup) {
        report.end = LookupReport::End::Gone;
        return report;
    }
    // An error page, a reply cut short or no reply at all holds no values:
    // cut like one, it would empty the labels without a word.
    if (!IsStatisticsReply(report.fetch, reply)) {
        core::ShowMessageBox(kNoZoneMessage);
        report.end = LookupReport::End::Failed;
        return report;
    }

    report.values = ValuesOf(typed, reply);
    for (std::size_t i = 0; i < kValueCount; ++i) SetControlText(core::kZoneValues[i].label, Property::Caption, report.values.values[i]);
    report.end = LookupReport::End::Values;
    return report;
}

void QueryButtonClicked() { LookUpTypedNumber(); }

}  // namespace lookup
