// Servers that misbehave on purpose, against the whole fetch. Each row says
// what comes back, how the internet layer says the request ended (curl's code,
// which tells a time-out from a refused connection) and the bound it ends
// within. For the large replies, the peak memory counts from the fetch's start.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "core/text_ops.h"
#include "platform/internet/cookie_store.h"
#include "platform/internet/internet.h"
#include "platform/ui/user_interface.h"
#include "tests/support/proc_status.h"
#include "tests/support/raw_server.h"
#include "web/fetch_page.h"
#include "web/parallel_fetch.h"

using core::Text;
using testsupport::RawServer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kConnect = 2000ms;
constexpr auto kIdle = 1000ms;
constexpr auto kOverall = 3000ms;
// What a bound may run over: one turn of the engine and a loaded machine.
constexpr auto kSlack = 700ms;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // memory and pace are the sanitizer's, not ours
#else
constexpr bool kSanitized = false;
#endif

std::string Reply(const std::string& body, const std::string& extraHeaders = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

RawServer::Reply Answer(std::string bytes) {
    return [bytes](int fd, const std::string&) { RawServer::Send(fd, bytes); };
}

// Sends `head`, then one byte of `byte` every `every` until the client goes.
RawServer::Reply Drip(std::string head, std::chrono::milliseconds every) {
    return [head, every](int fd, const std::string&) {
        RawServer::Send(fd, head);
        for (int i = 0; i < 200 && !RawServer::PeerClosed(fd); ++i) {
            std::this_thread::sleep_for(every);
            RawServer::Send(fd, "x");
        }
    };
}

// Sends `head` (perhaps nothing), then resets the connection (RST, not FIN).
RawServer::Reply ResetAfter(std::string head) {
    return [head](int fd, const std::string&) {
        RawServer::Send(fd, head);
        std::this_thread::sleep_for(50ms);  // the client has read what came
        RawServer::ResetOnClose(fd);
    };
}

using Check = std::function<bool(const std::string&)>;
Check Is(std::string want) {
    return [want](const std::string& got) { return got == want; };
}
Check RunOfX() {
    return [](const std::string& got) { return !got.empty() && got.find_first_not_of('x') == std::string::npos; };
}

class NetworkFaultsTest : public ::testing::Test {
protected:
    platform::InternetTimeouts previous;
    void SetUp() override { previous = platform::SetInternetTimeouts({kConnect, kIdle, kOverall}); }
    void TearDown() override {
        platform::SetInternetTimeouts(previous);
        platform::SetConnectTo({});
    }
};

}  // namespace

TEST_F(NetworkFaultsTest, EachFaultEndsWithinItsBoundAndSaysWhy) {
    const std::string fullHeaders = "HTTP/1.1 200 OK\r\n\r\n";
    std::string manyHeaders;
    for (int i = 0; i < 400; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(900, 'h') + "\r\n";
    struct Row {
        const char* name;
        RawServer::Reply reply;
        Check body;
        CURLcode code;
        std::chrono::milliseconds within;
    };
    const Row rows[] = {
        {"silence", [](int fd, const std::string&) { RawServer::WaitForPeerToClose(fd, 10); }, Is(""),
         CURLE_OPERATION_TIMEDOUT, kIdle},
        {"stall_after_headers",
         [](int fd, const std::string&) {
             RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
             RawServer::WaitForPeerToClose(fd, 10);
         },
         Is("ab"), CURLE_OPERATION_TIMEDOUT, kIdle},
        // Never idle for a whole idle bound: only the overall bound ends it.
        {"drip_below_the_idle_bound", Drip(fullHeaders, 700ms), RunOfX(), CURLE_OPERATION_TIMEDOUT, kOverall},
        {"drip_fast", Drip(fullHeaders, 20ms), RunOfX(), CURLE_OPERATION_TIMEDOUT, kOverall},
        {"short_body", Answer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), Is("abc"), CURLE_PARTIAL_FILE, 1s},
        {"reset_mid_body",
         [](int fd, const std::string&) {
             RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
             std::this_thread::sleep_for(100ms);
             RawServer::ResetOnClose(fd);
         },
         Is("abc"), CURLE_RECV_ERROR, 1s},
        {"bad_chunk_size",
         Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nZZ\r\nnope\r\n0\r\n\r\n"), Is("abc"),
         CURLE_RECV_ERROR, 1s},
        {"headers_over_256_KiB", Answer("HTTP/1.1 200 OK\r\n" + manyHeaders + "Content-Length: 2\r\n\r\nok"), Is(""),
         CURLE_WRITE_ERROR, 1s},
        {"one_header_line_of_200_KiB",
         Answer("HTTP/1.1 200 OK\r\nX-Big: " + std::string(200 * 1024, 'b') + "\r\nContent-Length: 2\r\n\r\nok"), Is(""),
         CURLE_OUT_OF_MEMORY, 1s},
        {"status_line_of_garbage", Answer("\x01\x02\x03 nonsense\r\n\r\n"), Is("\x01\x02\x03 nonsense\r\n\r\n"),
         CURLE_OK, 1s},
        {"nul_and_byte_26_in_body", Answer(Reply(std::string("a\0b\x1a" "c", 5))), Is(std::string("a\0b\x1a" "c", 5)),
         CURLE_OK, 1s},
        // Not asked for, so never decoded: the bytes come back as they were sent.
        {"gzip_body", Answer(Reply("\x1f\x8b\x08\x00gz", "Content-Encoding: gzip\r\n")), Is("\x1f\x8b\x08\x00gz"),
         CURLE_OK, 1s},
        {"interim_replies_then_the_answer",
         Answer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + Reply("ok")), Is("ok"),
         CURLE_OK, 1s},
        {"redirect_loop",
         [](int fd, const std::string& request) {
             RawServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: " + request.substr(4, request.find(' ', 4) - 4) +
                                     "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
         },
         Is(""), CURLE_TOO_MANY_REDIRECTS, 2s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawServer server(row.reply);
        const auto start = Clock::now();
        const web::Fetched fetched = web::FetchPageWithOutcome(Text(server.Url("/x")));
        const core::ByteSet& body = fetched.body;
        const auto took = Clock::now() - start;
        EXPECT_TRUE(row.body(std::string(body.View()))) << "got " << body.View().substr(0, 80);
        EXPECT_EQ(fetched.outcome.request.code, row.code) << fetched.outcome.request.error;
        EXPECT_LT(took, row.within + kSlack);
        // A time-out comes at its bound, not before it.
        if (row.code == CURLE_OPERATION_TIMEDOUT) {
            EXPECT_GE(took, row.within);
        }
    }
}

// Why a fetch gave no statistics reply, in the words --query prints and as
// the code scripts match: each way a reply can fail, and a whole one that has
// no reason; the batch's road (ParallelFetch) says the same. A reason whose
// words say the kind for certain gives its code back (what a lookup kept
// before codes shows); curl's own words give none.
TEST_F(NetworkFaultsTest, EachEndHasItsReasonAndCode) {
    std::string manyHeaders;
    for (int i = 0; i < 400; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": " + std::string(900, 'h') + "\r\n";
    struct Row {
        const char* name;
        RawServer::Reply reply;
        const char* reason;
        const char* code;
        bool wordsTellTheCode;
    };
    const Row rows[] = {
        {"whole", Answer(Reply("ok")), "", "", false},
        {"silence", [](int fd, const std::string&) { RawServer::WaitForPeerToClose(fd, 10); }, "no answer for 1 s",
         "no-answer", true},
        {"drip_below_the_idle_bound", Drip("HTTP/1.1 200 OK\r\n\r\n", 700ms), "no whole reply within 3 s", "slow-reply",
         true},
        {"server_error", Answer("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy"), "HTTP 503",
         "http-503", true},
        {"not_found", Answer("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"), "HTTP 404", "http-404", true},
        {"too_many_requests", Answer("HTTP/1.1 429 Slow Down\r\nContent-Length: 0\r\n\r\n"), "HTTP 429", "http-429",
         true},
        {"a_407_without_a_proxy", Answer("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"),
         "HTTP 407", "http-407", true},
        {"empty_body", Answer(Reply("")), "empty reply", "empty-reply", true},
        {"closed_without_a_word", [](int, const std::string&) {}, "empty reply", "empty-reply", true},
        {"short_body", Answer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"),
         "reply cut short: transfer closed with 7 bytes remaining to read", "cut-short", true},
        {"bad_chunk", Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nZZ\r\n"),
         "reply cut short: illegal or missing hexadecimal sequence in chunked-encoding", "cut-short", true},
        {"redirect_loop",
         [](int fd, const std::string& request) {
             RawServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: " + request.substr(4, request.find(' ', 4) - 4) +
                                     "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
         },
         "maximum (20) redirects followed", "too-many-redirects", true},
        {"redirect_to_another_scheme", Answer("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n"),
         nullptr, "bad-reply", false},
        {"reset_before_any_reply", ResetAfter(""), "recv failure: Connection reset by peer", "reset", false},
        {"reset_after_the_headers", ResetAfter("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"),
         "reply cut short: recv failure: Connection reset by peer", "cut-short", true},
        {"reset_inside_an_error_page", ResetAfter("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 10\r\n\r\nbu"),
         "reply cut short: recv failure: Connection reset by peer", "cut-short", true},
        // Under a 2xx status: what came is cut short, whatever cut it.
        {"headers_over_256_KiB", Answer("HTTP/1.1 200 OK\r\n" + manyHeaders + "Content-Length: 2\r\n\r\nok"), nullptr,
         "cut-short", true},
        {"headers_over_256_KiB_of_an_error_page",
         Answer("HTTP/1.1 500 Oops\r\n" + manyHeaders + "Content-Length: 2\r\n\r\nok"), nullptr, "bad-reply", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawServer server(row.reply);
        const web::Fetched fetched = web::FetchPageWithOutcome(Text(server.Url("/x")));
        const web::Failure failure = fetched.outcome.Why();
        if (row.reason) {
            EXPECT_EQ(failure.reason, row.reason);
        }
        EXPECT_EQ(failure.code, row.code) << failure.reason;
        EXPECT_EQ(fetched.outcome.Reason(), failure.reason);
        if (row.reason) {
            EXPECT_EQ(fetched.outcome.WholeReply(), std::string(row.reason).empty() || row.name == std::string("empty_body"));
            EXPECT_EQ(fetched.outcome.request.answeredBy, server.Url("/x"));
        }
        EXPECT_EQ(web::CodeOfReason(failure.reason), row.wordsTellTheCode ? failure.code : "");
        EXPECT_EQ(web::CodeOfReason(failure.reason + ", 3 tries"), row.wordsTellTheCode ? failure.code : "");

        web::ParallelFetch parallel;
        parallel.Start(1, Text(server.Url("/x")));
        std::optional<web::FetchOutcome> second;
        for (const auto start = Clock::now(); !second && Clock::now() - start < 10s;)
            for (web::ParallelFetch::Done& done : parallel.Turn(50ms)) second = done.fetched.outcome;
        ASSERT_TRUE(second);
        EXPECT_EQ(second->Why().reason, failure.reason);
        EXPECT_EQ(second->Why().code, failure.code);
    }
    int closedPort = 0;
    {
        RawServer gone(Answer(""));
        closedPort = gone.Port();
    }
    const web::Failure refused = web::FetchPageWithOutcome(Text("127.0.0.1:" + std::to_string(closedPort) + "/")).outcome.Why();
    EXPECT_EQ(refused.reason, "connection refused");
    EXPECT_EQ(refused.code, "refused");
    EXPECT_EQ(web::CodeOfReason(refused.reason), "refused");
    const web::Failure notSent = web::FetchOutcome{}.Why();
    EXPECT_EQ(notSent.reason, "no request was made");
    EXPECT_EQ(notSent.code, "no-request");
}

// A lookup kept before codes were shows the code its words say for certain,
// and none for words that could mean more than one kind.
TEST(FetchOutcomeReason, AStoredReasonGivesTheCodeItSaysForCertain) {
    struct Row { const char* reason; const char* code; };
    const Row rows[] = {
        {"HTTP 503", "http-503"}, {"HTTP 503, 3 tries", "http-503"}, {"HTTP 404, 12 tries", "http-404"},
        {"HTTP 5030", ""}, {"HTTP 50", ""}, {"HTTP abc", ""}, {"http 503", ""},
        {"no answer for 30 s", "no-answer"}, {"no answer for 30 s, 2 tries", "no-answer"},
        {"no connection within 60 s", "connect-timeout"}, {"no whole reply within 120 s", "slow-reply"},
        {"could not resolve host g.qzone.qq.com", "unresolvable"}, {"connection refused", "refused"},
        {"connection refused, 3 tries", "refused"}, {"empty reply, 3 tries", "empty-reply"},
        {"reply cut short: transferred a partial file", "cut-short"}, {"reply longer than 64 MiB", "too-large"},
        {"no HTTP status", "no-status"}, {"no values in the reply", "no-values"},
        {"no request was made", "no-request"}, {"maximum (20) redirects followed", "too-many-redirects"},
        {"proxy refused", "proxy-refused"}, {"proxy asks for a password", "proxy-auth"},
        {"proxy not found", "proxy-unresolvable"}, {"no connection to the proxy within 60 s", "proxy-unreachable"},
        {"not a QQ number (the smallest is 10000)", "not-a-number"},
        {"recv failure: Connection reset by peer", ""}, {"weird server reply", ""}, {"", ""},
        {"empty reply, tries", ""}, {"connection refused, 3 tries, 3 tries", ""}, {"empty reply, x tries", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(web::CodeOfReason(row.reason), row.code);
    }
}

// Whether a byte of the reply came before the end: what tells a connection
// that went before answering (which may pass) from a reply cut short. After
// a redirect, only the last request's reply counts.
TEST_F(NetworkFaultsTest, EachEndSaysWhetherTheReplyBegan) {
    struct Row {
        const char* name;
        RawServer::Reply reply;
        CURLcode code;
        bool replyBegan;
    };
    const Row rows[] = {
        {"whole", Answer(Reply("ok")), CURLE_OK, true},
        {"closed_without_a_word", [](int, const std::string&) {}, CURLE_GOT_NOTHING, false},
        {"silence", [](int fd, const std::string&) { RawServer::WaitForPeerToClose(fd, 10); }, CURLE_OPERATION_TIMEDOUT,
         false},
        {"reset_before_any_reply", ResetAfter(""), CURLE_RECV_ERROR, false},
        // curl hands over whole header lines only: part of the first is as good as nothing.
        {"reset_inside_the_status_line", ResetAfter("HTTP/1.1 2"), CURLE_RECV_ERROR, false},
        {"reset_after_the_status_line", ResetAfter("HTTP/1.1 200 OK\r\n"), CURLE_RECV_ERROR, true},
        {"reset_after_the_headers", ResetAfter("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"), CURLE_RECV_ERROR, true},
        {"reset_mid_body", ResetAfter("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), CURLE_RECV_ERROR, true},
        {"redirect_then_reset_before_any_reply",
         [](int fd, const std::string& request) {
             if (request.rfind("GET /x ", 0) == 0)
                 return RawServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: /y\r\nConnection: close\r\n"
                                            "Content-Length: 0\r\n\r\n");
             ResetAfter("")(fd, request);
         },
         CURLE_RECV_ERROR, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawServer server(row.reply);
        const web::Fetched fetched = web::FetchPageWithOutcome(Text(server.Url("/x")));
        EXPECT_EQ(fetched.outcome.request.code, row.code) << fetched.outcome.request.error;
        EXPECT_EQ(fetched.outcome.request.replyBegan, row.replyBegan);
    }
    int closedPort = 0;
    {
        RawServer gone(Answer(""));
        closedPort = gone.Port();
    }
    const web::Fetched refused = web::FetchPageWithOutcome(Text("127.0.0.1:" + std::to_string(closedPort) + "/"));
    EXPECT_EQ(refused.outcome.request.code, CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(refused.outcome.request.replyBegan);
}

// A body past its cap is said in the largest unit that gives the cap exactly.
TEST(FetchOutcomeReason, TheCapIsSaidInTheUnitThatFitsIt) {
    struct Row {
        std::size_t cap;
        const char* reason;
    };
    const Row rows[] = {
        {64u << 20, "reply longer than 64 MiB"}, {2u << 20, "reply longer than 2 MiB"},
        {(64u << 20) / 3 / 1024 * 1024, "reply longer than 21845 KiB"}, {1536u << 10, "reply longer than 1536 KiB"},
        {1u << 10, "reply longer than 1 KiB"}, {1000, "reply longer than 1000 bytes"}, {1, "reply longer than 1 byte"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        web::FetchOutcome outcome;
        outcome.request.sent = true;
        outcome.request.status = 200;
        outcome.bodyEmpty = false;
        outcome.keptAtMost = row.cap;
        EXPECT_EQ(outcome.Reason(), row.reason);
        EXPECT_EQ(outcome.Why().code, "too-large");
        EXPECT_EQ(web::CodeOfReason(row.reason), "too-large");
        EXPECT_FALSE(outcome.WholeReply());
    }
}

// A kept-alive connection the server drops as the next request goes out:
// curl tries that request again on a new connection by itself. The reason of
// how the fetch then ends is that end's, not the dropped connection's (curl
// keeps only its first words, so the end is told in general words).
TEST_F(NetworkFaultsTest, AConnectionDroppedOnReuseLeavesNoReasonBehind) {
    struct Row {
        const char* name;
        RawServer::Reply then;  // what the new connections get
        CURLcode code;
        const char* reason;
    };
    const Row rows[] = {
        {"then_a_short_body", Answer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), CURLE_PARTIAL_FILE,
         "reply cut short: transferred a partial file"},
        {"then_a_redirect_loop",
         Answer("HTTP/1.1 302 Found\r\nLocation: /x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"),
         CURLE_TOO_MANY_REDIRECTS, "maximum (20) redirects followed"},
        {"then_a_whole_reply", Answer(Reply("fine")), CURLE_OK, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<int> connections{0};
        RawServer server([&](int fd, const std::string& request) {
            if (++connections > 1) return row.then(fd, request);
            RawServer::Send(fd, Reply("ok"));  // kept alive
            char buffer[4096];
            pollfd next{fd, POLLIN, 0};
            if (poll(&next, 1, 2000) > 0) recv(fd, buffer, sizeof buffer, 0);  // the next request: dropped
            RawServer::ResetOnClose(fd);
        });
        web::ParallelFetch fetch;
        const auto fetched = [&](std::uint64_t ticket) {
            fetch.Start(ticket, Text(server.Url("/x")));
            for (const auto start = Clock::now(); Clock::now() - start < 5s;) {
                std::vector<web::ParallelFetch::Done> done = fetch.Turn(50ms);
                if (!done.empty()) return done.front().fetched.outcome;
            }
            return web::FetchOutcome{};
        };
        EXPECT_EQ(fetched(1).Reason(), "");
        const web::FetchOutcome second = fetched(2);
        EXPECT_GE(connections.load(), 2) << "the second request went out on the kept connection, then on a new one";
        EXPECT_EQ(second.request.code, row.code);
        EXPECT_EQ(second.Reason(), row.reason);
    }
}

TEST_F(NetworkFaultsTest, RedirectsLeadOnlyToHttpAndHttps) {
    for (const char* target : {"ftp://127.0.0.1/x", "file:///etc/passwd", "gopher://127.0.0.1/", "dict://127.0.0.1/d",
                               "ldap://127.0.0.1/", "telnet://127.0.0.1/", "scp://127.0.0.1/x", "smb://127.0.0.1/s",
                               "mailto:a@b.test", "data:text/plain,hi"}) {
        SCOPED_TRACE(target);
        RawServer server(Answer("HTTP/1.1 302 Found\r\nLocation: " + std::string(target) + "\r\nContent-Length: 4\r\n\r\nmove"));
        const web::Fetched fetched = web::FetchPageWithOutcome(Text(server.Url("/")));
        EXPECT_TRUE(fetched.body.IsNull());
        EXPECT_EQ(fetched.outcome.request.code, CURLE_UNSUPPORTED_PROTOCOL);
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

TEST_F(NetworkFaultsTest, ConnectingHasItsOwnBoundNotTheIdleOne) {
    // A listener whose queue is full: the next connection is never completed.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(s);
    }
    std::this_thread::sleep_for(100ms);

    platform::SetInternetTimeouts({1500ms, 300ms, 10s});
    const auto start = Clock::now();
    const web::Fetched fetched = web::FetchPageWithOutcome(Text("127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
    const auto took = Clock::now() - start;
    EXPECT_TRUE(fetched.body.IsNull());
    EXPECT_EQ(fetched.outcome.request.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(fetched.outcome.request.timedOut, platform::TimedOut::Connecting);
    EXPECT_EQ(fetched.outcome.Reason(), "no connection within 1500 ms");
    EXPECT_EQ(fetched.outcome.Why().code, "connect-timeout") << "a script tells it from a server that never answers";
    EXPECT_GT(took, 1200ms) << "the idle bound does not cut connecting short";
    EXPECT_LT(took, 1500ms + kSlack);
    for (int s : fillers) close(s);
    close(listener);

    // Nobody listening is told apart from a time-out.
    int closedPort = 0;
    {
        RawServer gone(Answer(""));
        closedPort = gone.Port();
    }
    const web::Fetched refused = web::FetchPageWithOutcome(Text("127.0.0.1:" + std::to_string(closedPort) + "/"));
    EXPECT_TRUE(refused.body.IsNull());
    EXPECT_EQ(refused.outcome.request.code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(refused.outcome.Reason(), "connection refused");
    EXPECT_EQ(refused.outcome.Why().code, "refused");
}

TEST_F(NetworkFaultsTest, AnIpv6LiteralHostIsReached) {
    RawServer server(Answer(Reply("six")), 0, true);
    platform::Internet internet =
        platform::InternetOpen("agent", platform::kInternetOpenTypeDirect, nullptr, nullptr, 0);
    ASSERT_TRUE(internet);
    platform::Connection connection = platform::InternetConnect(*internet, "[::1]", server.Port(), nullptr, nullptr,
                                                                platform::kInternetServiceHttp, 0);
    ASSERT_TRUE(connection);
    platform::Request request =
        platform::HttpOpenRequest(*connection, nullptr, "/v6", "HTTP/1.1", nullptr, nullptr, 0);
    ASSERT_TRUE(request);
    ASSERT_TRUE(platform::HttpSendRequest(*request, "", 0, nullptr, 0));
    char buffer[16] = {};
    int count = 0;
    platform::InternetReadFile(*request, buffer, sizeof buffer, &count);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "six");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("\r\nHost: [::1]:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
}

// Cookies set by one site go to that site, or to the parent domain it names,
// never to another site or a whole public suffix; after a redirect they are
// filed under the host that sent them.
TEST_F(NetworkFaultsTest, CookiesStayWithTheSiteThatSetThem) {
    platform::ClearCookieStore();
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> seen;  // host -> Cookie headers
    RawServer server([&](int fd, const std::string& request) {
        const std::size_t h = request.find("\r\nHost: ") + 8;
        const std::string host = request.substr(h, request.find_first_of(":\r", h) - h);
        const std::size_t c = request.find("\r\nCookie: ");
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen[host].push_back(c == std::string::npos ? "" : request.substr(c + 10, request.find("\r\n", c + 10) - c - 10));
        }
        if (request.rfind("GET /set ", 0) == 0) {
            RawServer::Send(fd, Reply("set", "Set-Cookie: other=1; domain=other.test\r\n"
                                             "Set-Cookie: suffix=1; domain=.test\r\n"
                                             "Set-Cookie: parent=1; domain=zone.test\r\n"
                                             "Set-Cookie: hostonly=1\r\n"
                                             "Set-Cookie: forever=1; max-age=9223372036854775807\r\n"
                                             "Set-Cookie: tab=a\tb\r\n"));
        } else if (request.rfind("GET /hop ", 0) == 0) {
            RawServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: http://other.test/final\r\nContent-Length: 0\r\n\r\n");
        } else if (request.rfind("GET /final ", 0) == 0) {
            RawServer::Send(fd, Reply("final", "Set-Cookie: landed=1\r\n"));
        } else {
            RawServer::Send(fd, Reply("seen"));
        }
    });
    const std::string port = std::to_string(server.Port());
    platform::SetConnectTo({"zone.test:80:127.0.0.1:" + port, "www.zone.test:80:127.0.0.1:" + port,
                            "other.test:80:127.0.0.1:" + port, "else.test:80:127.0.0.1:" + port});

    EXPECT_EQ(web::FetchPage(Text("http://zone.test/set")).View(), "set");
    EXPECT_EQ(web::FetchPage(Text("http://zone.test/hop")).View(), "final");
    for (const char* host : {"zone.test", "www.zone.test", "other.test", "else.test"})
        web::FetchPage(Text(std::string("http://") + host + "/see"));

    std::lock_guard<std::mutex> lock(mutex);
    for (const char* host : {"zone.test", "www.zone.test", "other.test", "else.test"})
        ASSERT_FALSE(seen[host].empty()) << host << " was never asked";
    const auto has = [&](const std::string& host, const std::string& cookie) {
        const std::string& sent = seen[host].back();
        return (" " + sent + ";").find(" " + cookie + ";") != std::string::npos;
    };
    EXPECT_TRUE(has("zone.test", "parent=1"));
    EXPECT_TRUE(has("zone.test", "hostonly=1"));
    EXPECT_TRUE(has("zone.test", "forever=1")) << "a huge max-age is a long life, not an overflow";
    EXPECT_FALSE(has("zone.test", "landed=1")) << "filed under the host that sent it";
    EXPECT_TRUE(has("www.zone.test", "parent=1"));
    EXPECT_FALSE(has("www.zone.test", "hostonly=1"));
    EXPECT_TRUE(has("other.test", "landed=1"));
    EXPECT_EQ(seen["other.test"].back(), "landed=1") << "nothing planted by zone.test";
    EXPECT_EQ(seen["else.test"].back(), "") << "no cookie for a whole public suffix";
    EXPECT_FALSE(platform::StoreSendsCookie("zone.test", "tab"));
}

namespace {

// Counts the gaps between two turns of the event pump while a fetch runs.
struct PumpClock : platform::UserInterface {
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    platform::MessageBoxButton ShowMessageBox(std::string_view, std::string_view, unsigned) override {
        return platform::MessageBoxButton::Ok;
    }
    void ProcessEvents() override { Tick(); }
    void Tick() {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    }
};

struct BigFetch {
    long long size = -1;
    long peakKib = 0;  // above what the process held before the fetch
    long long longestGapMs = 0;
    int code = -1;
};

// Fetches address as text here; the peak counts from the start of the fetch
// (the kernel's high-water mark is reset for it) and the text is released
// before the next row.
BigFetch Fetch(const std::string& address) {
    PumpClock clock;
    platform::UserInterface* previous = platform::InstallUserInterface(&clock);
    std::ofstream("/proc/self/clear_refs") << "5";
    BigFetch result;
    const long before = testsupport::StatusKib("VmRSS");
    clock.last = Clock::now();
    {
        const web::FetchedText fetched = web::FetchPageTextWithOutcome(Text(address));
        clock.Tick();
        result.size = fetched.text.Length();
        result.peakKib = testsupport::StatusKib("VmHWM") - before;
        result.code = fetched.outcome.request.code;
    }
    result.longestGapMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock.longest).count();
    platform::InstallUserInterface(previous);
    return result;
}

}  // namespace

TEST_F(NetworkFaultsTest, A100MiBReplyCostsAboutItsSizeAndTheWindowKeepsItsTurns) {
    platform::SetInternetTimeouts({kConnect, 5s, 60s});
    constexpr std::size_t kSize = 100u << 20;
    const std::string block(64 * 1024, 'z');
    const auto stream = [&](int fd, bool chunked) {
        for (std::size_t sent = 0; sent < kSize; sent += block.size()) {
            if (chunked) {
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", block.size());
                RawServer::Send(fd, size + block + "\r\n");
            } else {
                RawServer::Send(fd, block);
            }
        }
        if (chunked) RawServer::Send(fd, "0\r\n\r\n");
    };
    struct Row {
        const char* name;
        RawServer::Reply reply;
    };
    const Row rows[] = {
        {"content_length",
         [&](int fd, const std::string&) {
             RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n");
             stream(fd, false);
         }},
        {"until_close",
         [&](int fd, const std::string&) {
             RawServer::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
             stream(fd, false);
         }},
        {"chunked",
         [&](int fd, const std::string&) {
             RawServer::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
             stream(fd, true);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawServer server(row.reply);
        const BigFetch got = Fetch(server.Url("/big"));
        EXPECT_EQ(got.size, static_cast<long long>(kSize));
        EXPECT_EQ(got.code, CURLE_OK);
        if (kSanitized) continue;
        EXPECT_LT(got.peakKib, static_cast<long>(kSize / 1024 * 3 / 2)) << "peak " << got.peakKib << " KiB";
        EXPECT_LT(got.longestGapMs, 100) << "the longest time without a turn of the event pump";
    }
}
