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
constexpr const char* kShapes[] = {kNoRequest,      kNoConnectionS,  kNoConnectionMs, kNoAnswerS,  kNoAnswerMs,
                                   kNoWholeReplyS,  kNoWholeReplyMs, kRefused,        kEmptyReply, kCutShort,
                                   kTransferFailed, kNoStatus,       kHttpStatus,     kLongerThan};

// shape with its blank filled.
std::string Filled(const char* shape, const std::string& blank) {
    std::string text = shape;
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, blank);
    return text;
}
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

std::string FetchOutcome::Reason() const {
    const platform::RequestOutcome& r = request;
    if (!r.sent) return kNoRequest;
    // A bound in whole seconds, else in milliseconds.
    const auto within = [&](const char* inSeconds, const char* inMs) {
        const long long ms = r.bound.count();
        return ms % 1000 == 0 ? Filled(inSeconds, std::to_string(ms / 1000)) : Filled(inMs, std::to_string(ms));
    };
    switch (r.timedOut) {
        case platform::TimedOut::Connecting: return within(kNoConnectionS, kNoConnectionMs);
        case platform::TimedOut::Idle: return within(kNoAnswerS, kNoAnswerMs);
        case platform::TimedOut::Overall: return within(kNoWholeReplyS, kNoWholeReplyMs);
        case platform::TimedOut::No: break;
    }
    if (r.code != CURLE_OK) {
        // curl's own words, in the shape of the rest: "Could not resolve host: x" reads "could not resolve host x".
        std::string words = r.error;
        if (const std::size_t colon = words.find("host: "); colon != std::string::npos) words.erase(colon + 4, 1);
        if (r.code == CURLE_COULDNT_CONNECT && r.osErrno == ECONNREFUSED) return kRefused;
        if (r.code == CURLE_GOT_NOTHING) return kEmptyReply;  // curl: "Empty reply from server", no status line at all
        if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z' && (words.size() < 2 || words[1] < 'A' || words[1] > 'Z'))
            words[0] = static_cast<char>(words[0] - 'A' + 'a');
        // A reset or a failed read after part of the reply: whatever its status, it is cut short.
        const bool brokenOff = r.replyBegan && (r.code == CURLE_RECV_ERROR || r.code == CURLE_SEND_ERROR);
        if ((r.status >= 200 && r.status <= 299) || brokenOff) return Filled(kCutShort, words);
        return words.empty() ? Filled(kTransferFailed, std::to_string(static_cast<int>(r.code))) : words;
    }
    if (r.status < 200 || r.status > 299)
        return r.status == 0 ? kNoStatus : Filled(kHttpStatus, std::to_string(r.status));
    if (keptAtMost > 0) return Filled(kLongerThan, Size(keptAtMost));
    if (bodyEmpty) return kEmptyReply;
    return {};
}

std::span<const char* const> ReasonShapes() { return kShapes; }

}  // namespace web
