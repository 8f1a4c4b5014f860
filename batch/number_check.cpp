#include "batch/number_check.h"

#include <algorithm>

#include "batch/reasons.h"
#include "batch/shown_text.h"
#include "core/text_ops.h"
#include "lookup/statistics_reply.h"
#include "platform/text/national_language.h"
#include "web/code_pages.h"

namespace batch {

CheckedNumber CheckNumber(const GivenNumber& number) {
    const std::string& given = number.given;
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (number.tooLong) return {{}, Filled(kLineTooLong, {std::to_string(NumberSource::kMostLine)})};
    if (given.find('\0') != std::string::npos) return {{}, kHoldsNul};
    if (std::any_of(given.begin(), given.end(), control)) return {{}, kHoldsControl};
    if (!platform::IsUtf8(given)) return {{}, kNotUtf8};
    core::Text typed = web::Utf8ToGb2312(core::Text(given));
    if (web::GbkToUtf8(typed) != given) return {{}, kNotGbk};
    // The window's rule decides; the reason says which part of it: nothing
    // given, no digits where a number starts, or a number below the least.
    if (!lookup::IsQqNumber(typed)) {
        const bool blank = std::all_of(given.begin(), given.end(), [](char c) { return c == ' '; });
        return {{}, blank ? kEmpty : core::StartsWithInteger(typed) ? kTooSmall : kNoNumber};
    }
    return {std::move(typed), {}};
}

}  // namespace batch
