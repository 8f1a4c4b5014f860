#pragma once
// A real HTTP proxy for tests: Debian's tinyproxy, started as a child process
// with a configuration file of the test's own (a free port on 127.0.0.1,
// connections from 127.0.0.1 only, its own log file), stopped when the
// object goes. Nothing it is asked reaches beyond 127.0.0.1 in the tests.

#include <sys/types.h>

#include <string>

namespace testsupport {

class TinyProxy {
public:
    // user and password: the BasicAuth it asks for (a 407 without them); empty: none.
    explicit TinyProxy(const std::string& user = "", const std::string& password = "");
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    // False when tinyproxy is not installed or did not come up within 5 s.
    bool Running() const { return m_pid > 0; }
    int Port() const { return m_port; }
    // "127.0.0.1:port"
    std::string HostPort() const;
    // What it has logged so far: each request it took ("Request ...: GET http://...").
    std::string Log() const;
    // How many requests for url it has logged.
    int RequestsFor(const std::string& url) const;

    // A port on 127.0.0.1 that nothing listens on now.
    static int UnusedPort();

private:
    std::string m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace testsupport
