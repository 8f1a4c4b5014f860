#pragma once
// The stand-in for the zone's statistics service in tests and benchmarks: a
// loopback server that answers every request with the usual good reply, or
// with what a test asks for a uin. While it runs, this process's connections
// to the zone's hosts come to it (platform::SetConnectTo); a program in a
// ZoneNamespace, whose hosts file names 127.0.0.1 for them, finds it on port 80.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/raw_server.h"

namespace testsupport {

class StandInService {
public:
    // The values a uin gets unless its test says otherwise: the labels show
    // 1234, 56, 7, 9, 8, 3 (visits, today's visits, sun, love, rain, level).
    static constexpr const char* kUsualBody =
        "_Callback({\"visitcount\":1234,\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":3,});";

    // What a request gets, after `delay`: "HTTP/1.1 <status>", Content-Type
    // when `type` is set, Content-Length, `headers`, then the body. With a
    // `silence`, nothing at all: the connection is held until the client goes,
    // or that long has passed. Every member has its default, so a test names
    // only what differs ({.status = "503 Service Unavailable", .body = ""}).
    struct Reply {
        std::string status = "200 OK";
        std::string type{};     // empty: no Content-Type line
        std::string headers{};  // more header lines, each ending in "\r\n"
        std::string body = kUsualBody;
        std::chrono::milliseconds delay{0};
        std::chrono::seconds silence{0};
    };
    // A test's own way with a request, asked before any Reply: true when it
    // has answered (or chosen not to), false to leave the request to them.
    // `uin` is as the request line carries it (escapes kept; "" when it has
    // none); `seen` counts the requests for it, this one included. Runs on the
    // server's thread, one thread a connection, with no lock of the service held.
    using Handler = std::function<bool(int fd, const std::string& uin, int seen)>;

    // Listens on 127.0.0.1 at port (0: any free one).
    explicit StandInService(int port = 0);
    // The zone's hosts are no longer pointed anywhere (no test points them twice).
    ~StandInService();
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    int Port() const { return m_server.Port(); }
    // For every uin without a reply of its own.
    void AnswerAll(Reply reply);
    void Answer(const std::string& uin, Reply reply);
    // nullptr: none.
    void Handle(Handler handler);

    // Writes a reply to a connection as the service does, its delay or
    // silence included: for a Handler whose reply has the usual shape.
    static void Send(int fd, const Reply& reply);

    // Every request, whole, in the order they came.
    std::vector<std::string> Requests() const { return m_server.Requests(); }
    // The uins asked for, as the request lines carry them, in the order they came.
    std::vector<std::string> Asked() const;

private:
    void Serve(int fd, const std::string& request);

    mutable std::mutex m_mutex;
    Reply m_usual;
    std::map<std::string, Reply> m_replies;
    Handler m_handler;
    std::vector<std::string> m_asked;
    std::map<std::string, int> m_seen;
    RawServer m_server;  // last: its threads have ended before what they read goes
};

}  // namespace testsupport
