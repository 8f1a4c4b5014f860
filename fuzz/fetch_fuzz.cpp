// A whole fetch against a local server that answers with the input's bytes,
// then closes: status line, headers, body and their faults all come from the
// fuzzer. Every connection, whatever host a redirect names, goes to that
// server, and small bounds keep every run short. A reply that is framed
// beyond doubt must give back exactly the body the server sent.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <string>
#include <thread>

#include "core/text_ops.h"
#include "platform/ascii/ascii.h"
#include "platform/internet/internet.h"
#include "web/fetch_page.h"

namespace {

std::mutex g_mutex;
std::string g_reply;

// One connection at a time: read the request's headers, answer, close.
int StartServer() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0)
        std::abort();
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread([listener] {
        for (;;) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 1000) <= 0) break;
                const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(g_mutex);
                reply = g_reply;
            }
            for (std::size_t sent = 0; sent < reply.size();) {
                const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            close(fd);
        }
    }).detach();
    return ntohs(address.sin_port);
}

const std::string& Url() {
    static const std::string url = [] {
        const std::string port = std::to_string(StartServer());
        platform::SetConnectTo({"::127.0.0.1:" + port});
        platform::SetInternetTimeouts({std::chrono::milliseconds(500), std::chrono::milliseconds(200),
                                       std::chrono::milliseconds(1000)});
        return "http://fuzz.test:" + port + "/fuzz";
    }();
    return url;
}

// The body of a reply that is framed beyond doubt: a 200 status line, header
// lines of plain text with exactly one Content-Length, no Transfer-Encoding
// or Location, and exactly that many bytes after the blank line. Empty when
// the reply is anything else.
std::optional<std::string> WellFramedBody(std::string_view reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    if (end == std::string_view::npos || end > 16 * 1024) return std::nullopt;
    std::string_view head = reply.substr(0, end + 2);
    const std::string_view body = reply.substr(end + 4);
    const std::size_t eol = head.find("\r\n");
    const std::string_view status = head.substr(0, eol);
    if (!(status == "HTTP/1.1 200 OK" || status == "HTTP/1.0 200 OK")) return std::nullopt;
    head.remove_prefix(eol + 2);
    long long length = -1;
    while (!head.empty()) {
        const std::size_t next = head.find("\r\n");
        const std::string_view line = head.substr(0, next);
        head.remove_prefix(next + 2);
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
        for (char c : line.substr(0, colon))
            if (!platform::AsciiLetterOrDigit(c) && c != '-') return std::nullopt;
        for (char c : line.substr(colon + 1))
            if (c < 0x20 || c > 0x7E) return std::nullopt;
        const std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
        if (platform::EqualsNoCase(name, "transfer-encoding") || platform::EqualsNoCase(name, "location"))
            return std::nullopt;
        if (platform::EqualsNoCase(name, "content-length")) {
            if (length >= 0 || value.empty() || value.size() > 9) return std::nullopt;
            length = 0;
            for (char c : value) {
                if (!platform::AsciiDigit(c)) return std::nullopt;
                length = length * 10 + (c - '0');
            }
        }
    }
    if (length < 0 || static_cast<std::size_t>(length) != body.size()) return std::nullopt;
    return std::string(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& url = Url();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_reply.assign(reinterpret_cast<const char*>(data), size);
    }
    const core::ByteSet body = web::FetchPage(core::Text(url));
    // Redirects get the same answer again: no body is longer than one answer.
    if (static_cast<std::size_t>(body.Length()) > size) std::abort();
    // A reply framed beyond doubt comes back exactly as the server sent it.
    const std::optional<std::string> sent =
        WellFramedBody(std::string_view(reinterpret_cast<const char*>(data), size));
    if (sent && body.View() != *sent) std::abort();
    web::FetchPageText(core::Text(url));
    return 0;
}
