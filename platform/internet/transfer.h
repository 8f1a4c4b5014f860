#pragma once
// The one transfer engine under every request of the program: the lookup's
// synchronous requests (internet.h) and the browser box's background
// navigation both run on it.
//
// A Transfer owns its curl handles, its clocks and the body it has received.
// Its owner turns it (Turn) until it is done; nothing happens in between, so
// everything stays on the one thread. Three bounds end it, each as a time-out:
// connecting (name look-up and TCP connect), idleness (no byte at all for a
// while once connected; a transfer held back because its owner has not read
// yet is not idle) and the whole transfer. CancelAllTransfers ends every live
// transfer at its next turn.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/internet/curl_handles.h"
#include "platform/internet/transfer_bounds.h"

namespace platform {

class TransferEngine;

// How a transfer ended. code is curl's (CURLE_OK for a whole reply),
// status the final response's HTTP status (0 when none came).
struct TransferOutcome {
    CURLcode code = CURLE_OK;
    long status = 0;
    bool cut = false;  // the body reached the owner's cap and the rest was not read
    // A byte of the reply to the last request sent came (its whole status line
    // at least: curl hands over no part of a line). Without one, a failure to
    // send or receive is a connection that went before answering (a reset, a
    // closed keep-alive); with one, a reply cut short.
    bool replyBegan = false;
    TimedOut timedOut = TimedOut::No;
    std::chrono::milliseconds bound{0};  // the bound that ended it, when one did
    std::string error;                   // curl's own words for a failure, when it has some
    long osErrno = 0;                    // the system's error number behind a failed connection
    // The proxy the transfer went through, without the user's name and
    // password ("http://host:port"); "" for a direct connection.
    std::string proxy;
    // The final response's Retry-After as curl reads it (seconds, or an HTTP
    // date as seconds from now: below 0 once past); none when curl read
    // nothing, which is also what it makes of "0" and of words it cannot read.
    std::optional<std::chrono::seconds> retryAfter;
    explicit operator bool() const { return code == CURLE_OK; }
};

class Transfer {
public:
    struct Setup {
        std::string url;        // as curl takes it: scheme, host, port, escaped path
        std::string agent;
        // The proxy in curl's form ("http://host:port"); "" for the one the user
        // set (user_proxy.h), which is no proxy when the user set none.
        std::string proxy;
        std::vector<std::string> headers;  // sent as they are, one per line, without CRLF
        std::string verb = "GET";
        std::string postData;   // the body of a POST
        TransferBounds bounds;
        // At most this much of the body is kept; past it the transfer ends,
        // cut. 0: the owner takes the body as it comes (Take), and the
        // transfer is held back while more than a curl buffer waits unread.
        std::size_t keepAtMost = 0;
    };

    // A transfer on a connection set of its own; its owner turns it.
    explicit Transfer(Setup setup);
    // A transfer on the engine's connections, which the engine turns (with
    // every other transfer it runs) until it is done. The engine must outlive it.
    Transfer(Setup setup, TransferEngine& engine);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Lets curl work, then, when that brought nothing for the owner, waits
    // for the network for up to `wait`. For a transfer of its own only.
    void Turn(std::chrono::milliseconds wait);

    bool Done() const { return m_done; }
    const TransferOutcome& Outcome() const { return m_outcome; }
    // The final response's headers are in: the status line and header lines,
    // each ending in CRLF. Redirects that were followed and 1xx replies are not
    // part of them.
    bool HeadersIn() const { return m_headersIn; }
    const std::string& FinalHeaders() const { return m_finalHeaders; }
    // Bytes received and not yet taken.
    std::size_t Buffered() const { return m_body.size() - m_taken; }
    // Up to n bytes of the body, in order; 0 when none wait.
    std::size_t Take(char* out, std::size_t n);
    // All the body that waits, handed over without a copy.
    std::string TakeAll();

    // Ends the transfer at its next turn, failed as cancelled.
    void Cancel() { m_cancelled = true; }

    // The address the final response came from, after redirects.
    std::string EffectiveUrl() const;
    std::string ContentType() const;
    // What the final response's headers say the body holds; -1 when unsaid.
    long long ContentLength() const;
    // The HTTP status of the response received last; 0 before any.
    long Status() const;

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnConnected(void* self, char*, char*, int, int);
    bool Configure();
    void Start(CURLM* multi);
    // Ends the transfer when it is cancelled or one of its bounds has passed;
    // gives the time left until its next bound.
    std::chrono::milliseconds CheckBounds();
    CURLM* Multi() const { return m_engineMulti ? m_engineMulti : m_multi.get(); }
    void HeaderLine(std::string_view line);
    void BodyBytes(const char* data, std::size_t n, bool* hold);
    void ResponseHeadersEnded();
    void Finish(CURLcode code, TimedOut timedOut = TimedOut::No);
    void Resume();

    friend void CancelAllTransfers();
    friend class TransferEngine;

    Setup m_setup;
    CurlMulti m_multi;           // a transfer of its own: its connection set
    CURLM* m_engineMulti = nullptr;  // a transfer on an engine: the engine's
    TransferEngine* m_engine = nullptr;
    CurlList m_headers;    // these two outlive m_easy, which points at them
    CurlList m_connectTo;
    CurlEasy m_easy;
    bool m_added = false;  // m_easy is in m_multi

    std::string m_body;
    std::size_t m_taken = 0;
    std::string m_rawHeaders;    // of the response being received
    std::string m_finalHeaders;  // of the final response, once complete
    bool m_headersIn = false;
    bool m_sawLocation = false;
    bool m_paused = false;
    bool m_connected = false;
    bool m_cancelled = false;
    bool m_done = false;
    std::size_t m_delivered = 0;  // bytes of headers and body curl has handed over
    TransferOutcome m_outcome;
    char m_errorText[CURL_ERROR_SIZE] = {};  // curl writes its words for a failure here

    using Clock = std::chrono::steady_clock;
    Clock::time_point m_started;
    Clock::time_point m_lastByte;
};

// Ends every transfer in flight: each finishes, failed, at its next turn.
void CancelAllTransfers();

// Many transfers at once on one connection set (curl's multi handle):
// connections to a host are kept alive and used again by the next transfer
// to it. Each transfer keeps its own bounds; one Turn serves them all.
class TransferEngine {
public:
    TransferEngine();
    ~TransferEngine();
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    // Lets curl work on every transfer, ends those past a bound or cancelled,
    // then, when nothing came and none is done, waits for the network for up
    // to `wait`: with no transfer at all, it sleeps that long (or until WakeUp).
    void Turn(std::chrono::milliseconds wait);
    // Transfers on the engine that are not done yet.
    std::size_t Running() const;
    // Makes a Turn that waits return at once (from another thread too).
    void WakeUp();

private:
    friend class Transfer;
    CurlMulti m_multi;
    std::vector<Transfer*> m_transfers;
};

}  // namespace platform
