#include "web/failure.h"

#include <algorithm>

#include "core/translation.h"

namespace web {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// ", 3 tries" at the end, which the batch adds to the words of its last try.
std::string_view WithoutTries(std::string_view reason) {
    const std::size_t comma = reason.rfind(", ");
    if (comma == std::string_view::npos) return reason;
    std::string_view tail = reason.substr(comma + 2);
    const std::size_t digits = std::min(tail.find_first_not_of("0123456789"), tail.size());
    if (digits == 0 || tail.substr(digits) != " tries") return reason;
    return reason.substr(0, comma);
}

}  // namespace

Failure NoValuesFailure() { return {N_("no values in the reply"), "no-values"}; }

std::string CodeOfReason(std::string_view reason) {
    reason = WithoutTries(reason);
    struct Words {
        std::string_view words;
        bool prefix;  // the words begin the reason; else they are all of it
        const char* code;
    };
    static constexpr Words kWords[] = {
        {"no request was made", false, "no-request"},
        {"no connection to the proxy", true, "proxy-unreachable"},
        {"no connection within ", true, "connect-timeout"},
        {"no answer for ", true, "no-answer"},
        {"no whole reply within ", true, "slow-reply"},
        {"could not resolve host ", true, "unresolvable"},
        {"connection refused", false, "refused"},
        {"empty reply", false, "empty-reply"},
        {"reply cut short: ", true, "cut-short"},
        {"reply longer than ", true, "too-large"},
        {"no HTTP status", false, "no-status"},
        {"no values in the reply", false, "no-values"},
        {"proxy not found", false, "proxy-unresolvable"},
        {"proxy refused", false, "proxy-refused"},
        {"proxy asks for a password", false, "proxy-auth"},
        {"maximum (", true, "too-many-redirects"},
        {"not a QQ number (", true, "not-a-number"},
    };
    for (const Words& w : kWords)
        if (w.prefix ? StartsWith(reason, w.words) : reason == w.words) return w.code;
    if (StartsWith(reason, "HTTP ") && reason.size() == 8 &&
        std::all_of(reason.begin() + 5, reason.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "http-" + std::string(reason.substr(5));
    return "";
}

}  // namespace web
