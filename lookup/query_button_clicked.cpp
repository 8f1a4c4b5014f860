#include "lookup/query_button_clicked.h"

#include <iterator>
#include <utility>

#include "core/control_access.h"
#include "core/control_names.h"
#include "core/text_ops.h"
#include "core/user.h"
#include "lookup/extract_between.h"
#include "web/fetch_page.h"

namespace lookup {

using core::GetControlText;
using core::Property;
using core::SetControlText;
using core::Text;

namespace {

constexpr int kSmallestNumber = 10000;
constexpr const char* kBadNumber = "\xC7\xEB\xCA\xE4\xC8\xEB\xD5\xFD\xC8\xB7\xB5\xC4QQ\xBA\xC5\xC2\xEB";  // 请输入正确的QQ号码
constexpr const char* kNoZone = "\xB8\xC3\xBF\xD5\xBC\xE4\xBD\xFB\xD6\xB9\xB7\xC3\xCE\xCA\xBB\xF2\xCE\xB4\xBF\xAA\xCD\xA8\xBF\xD5\xBC\xE4\xA3\xAC\xBF\xC9\xD2\xD4\xB6\xE0\xB3\xA2\xCA\xD4\xBC\xB8\xB4\xCE\xA3\xA1";  // 该空间禁止访问或未开通空间，可以多尝试几次！

Text Content() { return GetControlText(core::kNumberBox, Property::Content); }

// The number of the newest lookup. A click while a reply is on its way starts
// a lookup nested in the waiting one; once the newer one has begun, the older
// one's reply is stale: the window shows the newest number's values only.
unsigned g_newestLookup = 0;

}  // namespace

LookupReport LookUpTypedNumber() {
    LookupReport report;
    if (core::ToInteger(Content()) < kSmallestNumber) {
        // Twice, on purpose: the second box comes up as the first is closed,
        // as the window has always answered a wrong number.
        core::ShowMessageBox(kBadNumber);
        core::ShowMessageBox(kBadNumber);
        return report;
    }

    const unsigned thisLookup = ++g_newestLookup;
    // Both addresses carry the content exactly as typed.
    SetControlText(core::kZoneLink, Property::WebAddress, core::ConcatText(kUserPagePrefix, Content()));
    const Text statistics = core::ConcatText(kStatisticsPrefix, Content());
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
    if (reply.IsEmpty() || !report.fetch.WholeReply()) {
        core::ShowMessageBox(kNoZone);
        report.end = LookupReport::End::Failed;
        return report;
    }

    // Each value: what stands between its key (in quotes, with a colon) and the next ",".
    Text found[std::size(kValues)];
    for (std::size_t i = 0; i < std::size(kValues); ++i)
        found[i] = ExtractBetween(reply, core::ConcatText("\"", kValues[i].key, "\":"), ",");
    for (std::size_t i : kWriteOrder) SetControlText(kValues[i].label, Property::Caption, found[i]);
    report.end = LookupReport::End::Values;
    return report;
}

void QueryButtonClicked() { LookUpTypedNumber(); }

}  // namespace lookup
