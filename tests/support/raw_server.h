#pragma once
// A loopback HTTP server that answers with whatever bytes a test gives it, for
// replies no ordinary server would send. It records every request it reads.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RawServer {
public:
    // reply(fd, request) writes the answer to the connection; the server then closes it.
    using Reply = std::function<void(int fd, const std::string& request)>;
    // Listens on 127.0.0.1 (or ::1) at port (0: any free port).
    explicit RawServer(Reply reply, int port = 0, bool ipv6 = false);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/") const;
    std::vector<std::string> Requests() const;

    // Writes all of data, ignoring a peer that has gone.
    static void Send(int fd, const std::string& data);
    // Waits until the peer closes the connection, at most `seconds`.
    static void WaitForPeerToClose(int fd, int seconds);
    // Makes the coming close a reset (RST) instead of an orderly end.
    static void ResetOnClose(int fd);
    // Whether the peer has closed the connection, without waiting.
    static bool PeerClosed(int fd);

private:
    void Serve();

    Reply m_reply;
    int m_listener = -1;
    int m_port = 0;
    bool m_ipv6 = false;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    // A thread for each connection, joined once it has ended: a client that
    // makes thousands of connections does not pile up thousands of threads.
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> m_workers;
    std::thread m_thread;
};

}  // namespace testsupport
