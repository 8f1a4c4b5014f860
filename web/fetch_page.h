#pragma once
// Fetching a page over HTTP with browser-like default headers.

#include <span>
#include <string>

#include "core/text.h"
#include "platform/internet/internet.h"
#include "web/failure.h"

namespace web {

inline constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// The conversions FetchPage applies to a body (its last argument).
inline constexpr int kKeepBody = 0;       // the bytes as they came
inline constexpr int kBodyFromUtf8 = 1;   // UTF-8 made GBK
inline constexpr int kBodyFromBig5 = 2;   // Big5 made GBK, traditional characters simplified

// One request for address (an address without "http://" or "https://" gets
// "http://"), always as plain HTTP. method: empty or "GET", or "POST" with
// postData as the body; anything else is refused. proxy: empty or spaces for a
// direct connection, else host:port of an HTTP proxy. headers: extra lines, each
// ending in CRLF. conversion: kBodyFromUtf8 or kBodyFromBig5, anything else
// keeps the bytes. Cookies the reply sets are handed to the process's cookie store.
// The body, or the empty byte set when the request failed. Window events run
// before every read of the body.
core::ByteSet FetchPage(const core::Text& address, const core::Text& method = {}, const core::Text& proxy = {},
                        const core::Text& headers = {}, const core::Text& postData = {}, int conversion = 0);

// How a fetch ended, for whoever asks why (FetchPage and FetchPageText give
// the body alone).
struct FetchOutcome {
    platform::RequestOutcome request;  // request.sent is false when none was made
    bool bodyEmpty = true;
    std::size_t keptAtMost = 0;  // not 0: the body was longer than this, and the rest was not read

    // A whole reply with a 2xx status: what a statistics reply must be. A
    // reply cut short (fewer bytes than it promised, a broken chunk), an
    // error page and a request that never got an answer are not.
    bool WholeReply() const;
    // Why the reply is not a whole 2xx reply with a body, in a few English
    // words ("could not resolve host g.qzone.qq.com", "connection refused",
    // "no answer for 30 s", "HTTP 503", "empty reply", "proxy refused") and
    // as its code (failure.h); empty when it is one. A proxy's failure (one
    // that cannot be found, refuses, cannot be reached or asks for a
    // password) is its own, never the zone's. No password of a proxy's
    // address is ever in the words.
    Failure Why() const;
    std::string Reason() const;  // Why().reason
};

// Every shape a Reason takes, English, "%s" where a number or curl's words
// stand: what a reason is translated by where a person reads it.
std::span<const char* const> ReasonShapes();

struct Fetched {
    core::ByteSet body;
    FetchOutcome outcome;
};

// FetchPage and FetchPageText, with how the fetch ended.
Fetched FetchPageWithOutcome(const core::Text& address, const core::Text& method = {}, const core::Text& proxy = {},
                             const core::Text& headers = {}, const core::Text& postData = {}, int conversion = 0);
struct FetchedText {
    core::Text text;
    FetchOutcome outcome;
};
FetchedText FetchPageTextWithOutcome(const core::Text& address);

// A plain GET of address ("www..." gets "http://"), the body as text up to its
// first zero byte; the empty text on failure.
core::Text FetchPageText(const core::Text& address);

}  // namespace web
