#pragma once
// Why a lookup gave no values, twice: in a few English words for a person
// ("HTTP 503", "no answer for 30 s") and as a code a script can match, which
// never changes for a kind of failure ("http-503", "no-answer"). Both are
// made together, where the kind is found (FetchOutcome::Why), and both go
// to the command line's lines and the history.
//
// The codes: no-request, connect-timeout, no-answer, slow-reply,
// unresolvable, refused, no-connection, reset, empty-reply, cut-short,
// too-large, no-status, http-NNN (the status), too-many-redirects,
// bad-reply, cancelled, failed, proxy-unresolvable, proxy-refused,
// proxy-unreachable, proxy-auth; after a whole reply, no-values; and,
// for a number the lookup refuses before asking, not-a-number.

#include <string>
#include <string_view>

namespace web {

struct Failure {
    std::string reason;  // English words, UTF-8 (ASCII); empty: no failure
    std::string code;    // lower-case letters, digits and "-"
    explicit operator bool() const { return !reason.empty(); }
};

// A whole 2xx reply in which the lookup found none of its values.
Failure NoValuesFailure();

// The code of a reason worded as Why words it, a ", N tries" after it
// allowed: for lookups kept before codes were. "" for words that do not
// say the kind for certain (curl's own, say).
std::string CodeOfReason(std::string_view reason);

}  // namespace web
