// FetchPage against the curl command line, fetching the same 64 MiB body from a
// local server in another process, in one run; and FetchPage's peak memory.

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/measure.h"
#include "core/text.h"
#include "web/fetch_page.h"

namespace {

constexpr std::size_t kBody = 64u << 20;

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

}  // namespace

int main() {
    int ready[2];
    if (pipe(ready) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        close(ready[0]);
        const std::string body(kBody, 'z');
        httplib::Server http;
        http.Get("/body", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/octet-stream");
        });
        const int port = http.bind_to_any_port("127.0.0.1");
        (void)!write(ready[1], &port, sizeof port);
        http.listen_after_bind();
        _exit(0);
    }
    close(ready[1]);
    int port = 0;
    if (read(ready[0], &port, sizeof port) != sizeof port) return 1;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/body";

    // Peak memory of one fetch, from a clean high-water mark.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS:");
    std::size_t got = web::FetchPage(core::Text(url)).View().size();
    const long peak = StatusKb("VmHWM:");
    std::printf("body %zu bytes; peak memory of the fetch %.1f MiB\n", got, (peak - before) / 1024.0);
    if (got != kBody) ++bench::Misses();
    bench::AtMost("peak memory of the fetch, against the body", (peak - before) * 1024.0 / kBody, 2);

    const double ours = bench::BestSeconds([&] { got = web::FetchPage(core::Text(url)).View().size(); }, 3);
    bench::Report("FetchPage, 64 MiB", kBody, ours);
    const std::string curl = "curl -s -o /dev/null " + url;
    const double peer = bench::BestSeconds([&] { bench::RunPeer(curl); }, 3);
    bench::Report("curl -s -o /dev/null, 64 MiB", kBody, peer);
    bench::AtLeast("throughput against curl", peer / ours, 0.8);
    // curl into /dev/null never holds the body; a fetch must. For scale, curl
    // keeping the same body in memory-backed storage:
    const std::string kept = "curl -s -o /dev/shm/ziventa-bench-body " + url;
    const double keeping = bench::BestSeconds([&] { bench::RunPeer(kept); }, 3);
    std::remove("/dev/shm/ziventa-bench-body");
    bench::Report("curl -s -o /dev/shm/file, 64 MiB", kBody, keeping);
    std::printf("throughput against curl keeping the body: %.2f\n", keeping / ours);

    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return bench::Verdict();
}
