#include "web/fetch_page.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "core/text_ops.h"
#include "core/translation.h"
#include "core/user.h"
#include "platform/internet/internet.h"
#include "web/code_pages.h"
#include "web/cookie_hand_over.h"
#include "web/fetch_request.h"
#include "web/reply_body.h"

namespace web {

using core::ByteSet;
using core::Text;

namespace {

constexpr int kChunk = 512;

// The reasons a request ends without its page, in English, each a shape whose
// blanks (%s) a number or curl's own words fill. A person reads a reason in
// their language by its shape (batch::ShownReason); scripts read it as it is.
constexpr const char* kNoRequest = N_("no request was made");
constexpr const char* kNoConnectionS = N_("no connection within %s s");
constexpr const char* kNoConnectionMs = N_("no connection within %s ms");
constexpr const char* kNoAnswerS = N_("no answer for %s s");
constexpr const char* kNoAnswerMs = N_("no answer for %s ms");
constexpr const char* kNoWholeReplyS = N_("no whole reply within %s s");
constexpr const char* kNoWholeReplyMs = N_("no whole reply within %s ms");
constexpr const char* kRefused = N_("connection refused");
constexpr const char* kEmptyReply = N_("empty reply");
constexpr const char* kCutShort = N_("reply cut short: %s");
constexpr const char* kTransferFailed = N_("transfer failed (curl %s)");
constexpr const char* kNoStatus = N_("no HTTP status");
constexpr const char* kHttpStatus = N_("HTTP %s");
constexpr const char* kLongerThan = N_("reply longer than %s");
// The proxy's own failures, never the zone's.
constexpr const char* kProxyNotFound = N_("proxy not found");
constexpr const char* kNoProxyConnectionS = N_("no connection to the proxy within %s s");
constexpr const char* kNoProxyConnectionMs = N_("no connection to the proxy within %s ms");
constexpr const char* kNoProxyConnection = N_("no connection to the proxy");
constexpr const char* kProxyRefused = N_("proxy refused");
constexpr const char* kProxyAuth = N_("proxy asks for a password");
constexpr const char* kShapes[] = {
    kNoRequest, kNoConnectionS, kNoConnectionMs, kNoAnswerS, kNoAnswerMs, kNoWholeReplyS, kNoWholeReplyMs, kRefused,
    kEmptyReply, kCutShort, kTransferFailed, kNoStatus, kHttpStatus, kLongerThan, kProxyNotFound, kNoProxyConnectionS,
    kNoProxyConnectionMs, kNoProxyConnection, kProxyRefused, kProxyAuth};

// What the reply says its body will hold; 0 when it does not say.
std::size_t ExpectedBodySize(platform::HttpRequest& request) {
    char digits[32] = {};
    int length = sizeof digits - 1;
    if (!platform::HttpQueryInfo(request, platform::kHttpQueryContentLength, digits, &length)) return 0;
    return ReadReplySize(digits);
}

// The address that sent the final reply: after a redirect, not the one asked.
Text ReplyingUrl(platform::HttpRequest& request) {
    int length = 0;  // asked with no room, the call gives the room the address needs
    platform::InternetQueryOption(request, platform::kInternetOptionUrl, nullptr, &length);
    std::string url(static_cast<std::size_t>(std::max(length, 1)), '\0');
    if (!platform::InternetQueryOption(request, platform::kInternetOptionUrl, url.data(), &length)) return {};
    url.resize(static_cast<std::size_t>(length));
    return Text(url);
}

// "2 MiB", "21845 KiB", "1000 bytes": the largest unit that says bytes exactly.
std::string Size(std::size_t bytes) {
    if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

ByteSet Converted(ByteSet body, int conversion) {
    if (conversion == kBodyFromUtf8) return core::ToBytes(Utf8ToGb2312(core::ToText(std::move(body))));
    if (conversion == kBodyFromBig5) return core::ToBytes(Big5ToSimplified(core::ToText(std::move(body))));
    return body;
}

}  // namespace

Fetched FetchPageWithOutcome(const Text& address, const Text& method, const Text& proxy, const Text& headers,
                             const Text& postData, int conversion) {
    Fetched fetched;
    const PageRequest page = RequestFor(address, method, proxy, headers, postData);
    const platform::RequestDescription& parts = page.description;

    // Handles close in reverse order of opening, on every way out.
    platform::Internet internet =
        parts.proxy.empty()
            ? platform::InternetOpen(parts.agent.c_str(), platform::kInternetOpenTypeDirect, nullptr, nullptr, 0)
            : platform::InternetOpen(parts.agent.c_str(), platform::kInternetOpenTypeProxy,
                                     ("http=" + parts.proxy).c_str(), "", 0);
    if (!internet) return fetched;
    platform::Connection connection = platform::InternetConnect(*internet, parts.server.c_str(), parts.port, nullptr,
                                                                nullptr, platform::kInternetServiceHttp, 0);
    if (!connection) return fetched;
    // The request is opened before the method is examined.
    platform::Request request =
        platform::HttpOpenRequest(*connection, parts.verb.empty() ? nullptr : parts.verb.c_str(),
                                  parts.object.c_str(), "HTTP/1.1", nullptr, nullptr, platform::kInternetFlagReload);
    if (!request) return fetched;
    if (page.refused) return fetched;  // "get", "post" and every other verb: nothing is sent
    platform::HttpSendRequest(*request, parts.headers.data(), static_cast<int>(parts.headers.size()),
                              parts.body.empty() ? nullptr : parts.body.data(), static_cast<int>(parts.body.size()));

    ReplyBody body(ExpectedBodySize(*request));
    char chunk[kChunk];
    for (;;) {
        core::ProcessEvents();
        int count = 0;
        platform::InternetReadFile(*request, chunk, kChunk, &count);
        if (count <= 0) break;
        body.Append(chunk, static_cast<std::size_t>(count));
    }

    // Headers that do not fit leave the spaces: then no cookie is handed over.
    std::string raw(kRawHeaderSize, ' ');
    int length = kRawHeaderSize;
    platform::HttpQueryInfo(*request, platform::kHttpQueryRawHeadersCrlf, raw.data(), &length);
    const Text rawHeaders(std::string_view(raw.data(), raw.size()));
    const bool setsCookies = SetsCookies(rawHeaders);
    const Text cookieHost = setsCookies ? CookieHost(ReplyingUrl(*request), page.host) : Text();

    fetched.outcome.request = platform::HttpRequestOutcome(*request);
    request.reset();
    connection.reset();
    internet.reset();

    if (setsCookies) HandOverCookies(rawHeaders, cookieHost);
    fetched.body = Converted(body.Finish([] { core::ProcessEvents(); }), conversion);
    fetched.outcome.bodyEmpty = fetched.body.IsEmpty();
    return fetched;
}

ByteSet FetchPage(const Text& address, const Text& method, const Text& proxy, const Text& headers,
                  const Text& postData, int conversion) {
    return FetchPageWithOutcome(address, method, proxy, headers, postData, conversion).body;
}

FetchedText FetchPageTextWithOutcome(const Text& address) {
    Fetched fetched = FetchPageWithOutcome(TextAddress(address));
    // The body's block becomes the text: no copy.
    return {core::ToText(std::move(fetched.body)), std::move(fetched.outcome)};
}

Text FetchPageText(const Text& address) { return FetchPageTextWithOutcome(address).text; }

bool FetchOutcome::WholeReply() const {
    return request.sent && request.code == CURLE_OK && request.status >= 200 && request.status <= 299 && keptAtMost == 0;
}

std::string FetchOutcome::Reason() const { return Why().reason; }

namespace {

// curl's words with any "user:password@" after a "://" taken out: a proxy's
// address may carry the user's password, and the words go to the screen, the
// terminal and the history.
std::string WithoutPasswords(std::string words) {
    for (std::size_t at = words.find("://"); at != std::string::npos; at = words.find("://", at + 3)) {
        const std::size_t from = at + 3;
        const std::size_t end = words.find_first_of("/ \t'\"", from);
        const std::size_t sign = words.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (sign != std::string::npos && sign >= from) words.erase(from, sign + 1 - from);
    }
    return words;
}

// What a failed transfer's curl code says, in the shape of the rest: its
// words, "Could not resolve host: x" reading "could not resolve host x".
Failure CurlFailure(const platform::RequestOutcome& r) {
    std::string words = WithoutPasswords(r.error);
    if (const std::size_t colon = words.find("host: "); colon != std::string::npos) words.erase(colon + 4, 1);
    if (r.code == CURLE_COULDNT_CONNECT && r.osErrno == ECONNREFUSED) return {kRefused, "refused"};
    if (r.code == CURLE_GOT_NOTHING) return {kEmptyReply, "empty-reply"};  // curl: "Empty reply from server", no status line at all
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z' && (words.size() < 2 || words[1] < 'A' || words[1] > 'Z'))
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    // A reset or a failed read after part of the reply: whatever its status, it is cut short.
    const bool brokenOff = r.replyBegan && (r.code == CURLE_RECV_ERROR || r.code == CURLE_SEND_ERROR);
    if ((r.status >= 200 && r.status <= 299) || brokenOff) return {core::Filled(kCutShort, {words}), "cut-short"};
    const char* code = "failed";
    switch (r.code) {
        case CURLE_COULDNT_RESOLVE_HOST: code = "unresolvable"; break;
        case CURLE_COULDNT_CONNECT: code = "no-connection"; break;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR: code = "reset"; break;  // before any byte of the reply
        case CURLE_PARTIAL_FILE: code = "cut-short"; break;
        case CURLE_TOO_MANY_REDIRECTS: code = "too-many-redirects"; break;
        case CURLE_ABORTED_BY_CALLBACK: code = "cancelled"; break;
        case CURLE_UNSUPPORTED_PROTOCOL:  // a redirect to another scheme
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_WRITE_ERROR:  // headers larger than any reply the program can use
        case CURLE_HTTP_RETURNED_ERROR:
        case CURLE_RANGE_ERROR: code = "bad-reply"; break;
        default: break;
    }
    if (words.empty()) return {core::Filled(kTransferFailed, {std::to_string(static_cast<int>(r.code))}), code};
    return {words, code};
}

// A failure of the proxy in the way, which is not the zone's; none when the
// proxy did its part.
// tooSlow: the reason when no connection to it came within the bound, worded
// by the caller, who knows the bound's unit.
Failure ProxyFailure(const platform::RequestOutcome& r, const std::string& tooSlow) {
    if (r.code == CURLE_COULDNT_RESOLVE_PROXY) return {kProxyNotFound, "proxy-unresolvable"};
    if (r.proxy.empty()) return {};
    if (r.timedOut == platform::TimedOut::Connecting) return {tooSlow, "proxy-unreachable"};
    if (r.code == CURLE_COULDNT_CONNECT)
        return r.osErrno == ECONNREFUSED ? Failure{kProxyRefused, "proxy-refused"}
                                         : Failure{kNoProxyConnection, "proxy-unreachable"};
    // A plain HTTP request goes to the proxy whole, and its 407 comes back as
    // the reply; a tunnel's refusal is the CONNECT's status.
    if (r.status == 407) return {kProxyAuth, "proxy-auth"};
    return {};
}

}  // namespace

Failure FetchOutcome::Why() const {
    const platform::RequestOutcome& r = request;
    if (!r.sent) return {kNoRequest, "no-request"};
    // A bound in whole seconds, else in milliseconds.
    const auto within = [&](const char* inSeconds, const char* inMs) {
        const long long ms = r.bound.count();
        return ms % 1000 == 0 ? core::Filled(inSeconds, {std::to_string(ms / 1000)})
                              : core::Filled(inMs, {std::to_string(ms)});
    };
    if (Failure proxy = ProxyFailure(r, within(kNoProxyConnectionS, kNoProxyConnectionMs))) return proxy;
    switch (r.timedOut) {
        case platform::TimedOut::Connecting: return {within(kNoConnectionS, kNoConnectionMs), "connect-timeout"};
        case platform::TimedOut::Idle: return {within(kNoAnswerS, kNoAnswerMs), "no-answer"};
        case platform::TimedOut::Overall: return {within(kNoWholeReplyS, kNoWholeReplyMs), "slow-reply"};
        case platform::TimedOut::No: break;
    }
    if (r.code != CURLE_OK) return CurlFailure(r);
    if (r.status < 200 || r.status > 299) {
        if (r.status == 0) return {kNoStatus, "no-status"};
        return {core::Filled(kHttpStatus, {std::to_string(r.status)}), "http-" + std::to_string(r.status)};
    }
    if (keptAtMost > 0) return {core::Filled(kLongerThan, {Size(keptAtMost)}), "too-large"};
    if (bodyEmpty) return {kEmptyReply, "empty-reply"};
    return {};
}

std::span<const char* const> ReasonShapes() { return kShapes; }

}  // namespace web
