#pragma once
// An HTTP client in the shape of the program's internet functions (open,
// connect, open request, send, read, query raw headers, set cookie, close),
// over libcurl. Handles are owners: closing one is letting it go.
//
// Every request of the process shares one cookie store: cookies that replies
// set, and cookies given to InternetSetCookie, go out with later requests to
// their host. All calls belong to one thread. While a call waits for the
// network it runs the still-waiting hook about every 50 ms, so the caller's
// window can repaint and answer; the hook may start other requests.
// Every request runs on the transfer engine (transfer.h), with its bounds.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/internet/transfer_bounds.h"

namespace platform {

inline constexpr unsigned kInternetOpenTypeDirect = 1;
inline constexpr unsigned kInternetOpenTypeProxy = 3;
inline constexpr unsigned kInternetServiceHttp = 3;
inline constexpr unsigned kInternetFlagReload = 0x80000000;
inline constexpr unsigned kHttpQueryContentLength = 5;
inline constexpr unsigned kHttpQueryStatusCode = 19;
inline constexpr unsigned kHttpQueryRawHeadersCrlf = 22;
inline constexpr unsigned kInternetOptionUrl = 34;

using InternetTimeouts = TransferBounds;
// Time-outs for requests opened from now on; gives the previous ones.
InternetTimeouts SetInternetTimeouts(InternetTimeouts timeouts);
// Connections to one host:port go to another instead ("host:port:other:port",
// as curl's --connect-to): what a test uses so that a program that names real
// hosts talks to a local server. Names and Host headers stay as they were.
void SetConnectTo(const std::vector<std::string>& mappings);
// Run about every 50 ms while a call waits; gives the previous hook.
std::function<void()> SetStillWaitingHook(std::function<void()> hook);
// Ends every request and background transfer in flight, as failed: a waiting
// call returns at once (what closing the window does).
void CancelInternetTransfers();

// One request, described whole: the internet functions are handed it a part
// at a time (InternetOpen the agent and proxy, InternetConnect the server and
// port, HttpOpenRequest the verb and object, HttpSendRequest the header block
// and body), each handle carrying the parts given so far, and HttpSendRequest
// runs it; a caller that runs many at once hands it whole to its transfer
// engine (parallel_requests.h). Either way it is sent alike.
struct RequestDescription {
    std::string agent;
    std::string proxy;    // host:port of an HTTP proxy; empty: the one the user set, if any (user_proxy.h)
    std::string server;   // a host name; user information or a ":port" in it go unused (port decides)
    int port = 80;        // 0 is 80
    std::string verb;     // empty is GET
    std::string object;   // the path and query as written: bytes a URL cannot hold are escaped when sent
    std::string headers;  // the header block, CRLF-separated lines, sent as they are
    std::string body;     // sent with a POST only
};

class InternetSession;
class InternetConnection;
class HttpRequest;
// Closing a handle: what letting an owner go does.
struct InternetCloseHandle {
    void operator()(InternetSession* handle) const;
    void operator()(InternetConnection* handle) const;
    void operator()(HttpRequest* handle) const;
};
using Internet = std::unique_ptr<InternetSession, InternetCloseHandle>;
using Connection = std::unique_ptr<InternetConnection, InternetCloseHandle>;
using Request = std::unique_ptr<HttpRequest, InternetCloseHandle>;

// proxy: with kInternetOpenTypeProxy, "http=" then host:port. Direct access
// goes through the proxy the user set, as other programs of the desktop do
// (the environment's variables, else the desktop's setting: user_proxy.h),
// and straight to the server when none is set. Null on failure.
Internet InternetOpen(const char* agent, unsigned accessType, const char* proxy, const char* bypass, unsigned flags);
// server: a host name, possibly followed by ":" and a port (the port argument
// decides); port 0 is 80. Null on failure.
Connection InternetConnect(InternetSession& internet, const char* server, int port, const char* user,
                           const char* password, unsigned service, unsigned flags);
// verb: null is GET. Plain HTTP, never a cache. Null on failure.
Request HttpOpenRequest(InternetConnection& connection, const char* verb, const char* object, const char* version,
                        const char* referrer, const char* const* acceptTypes, unsigned flags);
// Sends the header block as it is (CRLF-separated lines) and the optional body;
// returns once the final response's headers are in. False when none came.
bool HttpSendRequest(HttpRequest& request, const char* headers, int headersLength, const void* optional,
                     int optionalLength);
// Up to toRead bytes of the body into buffer; *read is 0 at the end of the
// body and on failure (false then).
bool InternetReadFile(HttpRequest& request, void* buffer, int toRead, int* read);
// kHttpQueryRawHeadersCrlf: the final response's status line and header lines,
// each ending in CRLF, NUL-terminated. kHttpQueryContentLength: the length its
// headers give the body, in decimal. kHttpQueryStatusCode: its status, in
// decimal. False when the answer does not fit *length bytes (then *length is
// the size needed) or there is none.
bool HttpQueryInfo(HttpRequest& request, unsigned level, char* buffer, int* length);
// kInternetOptionUrl: the address the final response came from, after
// redirects, NUL-terminated. False as for HttpQueryInfo.
bool InternetQueryOption(HttpRequest& request, unsigned option, char* buffer, int* length);

// How a request ended, for whoever asks why: curl's result code (CURLE_OK
// for a whole reply; CURLE_OPERATION_TIMEDOUT a time-out, CURLE_COULDNT_CONNECT
// no connection, CURLE_COULDNT_RESOLVE_HOST a host that does not resolve,
// CURLE_ABORTED_BY_CALLBACK cancelled, ...) with curl's own words, the final
// HTTP status (0 when none came), which bound ended it, and the address that
// answered. Each request keeps its own: nothing is shared between requests in
// flight.
struct RequestOutcome {
    bool sent = false;  // false: the request was never sent (so nothing else here says anything)
    CURLcode code = CURLE_OK;
    std::string error;  // curl's words, empty for a whole reply
    long osErrno = 0;   // the system's error number behind a failed connection (ECONNREFUSED, ...)
    // The proxy in the way, without the user's name and password
    // ("http://host:port"): a failure to connect was the proxy's. "" direct.
    std::string proxy;
    long status = 0;
    // A byte of the reply came (its whole status line at least): a failure after it
    // cut the reply short; one before it left the request unanswered.
    bool replyBegan = false;
    TimedOut timedOut = TimedOut::No;
    std::chrono::milliseconds bound{0};
    std::string answeredBy;  // the address of the final response, after redirects
    // What the final response's Retry-After asks, as curl reads it (a number
    // of seconds or an HTTP date), in seconds from now: below 0 for a date
    // already past. None without one, and for one curl cannot read or "0".
    std::optional<std::chrono::seconds> retryAfter;
};
RequestOutcome HttpRequestOutcome(const HttpRequest& request);

// Stores a cookie for the host of url ("http://host..."); data is the value,
// optionally followed by "; " and attributes (path, domain, expires, max-age).
// A cookie whose domain is not that host or a parent of it that is not a
// public suffix is refused, as a browser refuses it (cookie_store.h).
bool InternetSetCookie(const char* url, const char* name, const char* data);

// A GET that runs while its owner goes on with other work: each Advance does
// what the network allows without waiting. Redirects are followed, and the
// process's cookie store is used both ways. Letting it go cancels it.
// At most keepAtMost bytes of the body are kept: a longer one ends the
// transfer there, and Cut() says so.
class BackgroundTransfer {
public:
    BackgroundTransfer(const std::string& address, const std::string& agent, std::size_t keepAtMost);
    ~BackgroundTransfer();
    BackgroundTransfer(const BackgroundTransfer&) = delete;
    BackgroundTransfer& operator=(const BackgroundTransfer&) = delete;

    // True once the transfer has finished, well or not.
    bool Advance();
    bool Succeeded() const;
    bool Cut() const;
    // The body, handed over once the transfer has finished.
    std::string TakeBody();
    // Where the document came from after redirects; the address asked for until then.
    std::string Location() const;
    std::string ContentType() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace platform
