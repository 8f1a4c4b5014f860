// Start to window shown, and memory with the window up: the program against
// the least wx program that shows a 308 x 420 window (GTK's OpenGL probe off, as
// Ziventa keeps it), on one private display.
//
// The moment a window is shown is the X server's own: a watcher listens for
// the map of a top-level window with the program's title (no polling, no
// process started per look). The two programs take turns, each started
// `starts` times, and the medians are compared, so that a slow stretch of the
// machine falls on both.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "tests/support/desktop_session.h"
#include "tests/support/proc_status.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Start {
    double ms = -1;         // -1: the window never showed
    long peakKib = 0;       // VmHWM with the window up
    long privateKib = 0;    // private clean + dirty pages with the window up
};

// Private_Clean + Private_Dirty of a process, in KiB.
long PrivateKib(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/smaps_rollup").c_str(), "r");
    if (!f) return -1;
    char line[256];
    long total = 0, value = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Private_Clean: %ld", &value) == 1 || std::sscanf(line, "Private_Dirty: %ld", &value) == 1)
            total += value;
    std::fclose(f);
    return total;
}

// Waits for the X server to map a top-level window titled `title`; false when
// none comes before the deadline.
bool WaitForMap(Display* x, const std::string& title, Clock::time_point deadline) {
    const int fd = ConnectionNumber(x);
    while (Clock::now() < deadline) {
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type != MapNotify) continue;
            char* name = nullptr;
            const bool ours = XFetchName(x, event.xmap.window, &name) && name && title == name;
            if (name) XFree(name);
            if (ours) return true;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
    }
    return false;
}

Start Measure(Display* x, const testsupport::DesktopSession& desktop, const std::string& program,
              const std::string& title, const std::map<std::string, std::string>& extra) {
    auto env = desktop.Environment();
    env.insert(extra.begin(), extra.end());
    XSync(x, True);  // forget events of earlier starts
    Start start;
    const auto t0 = Clock::now();
    const pid_t pid = testsupport::Spawn({program}, env, "/dev/null");
    if (WaitForMap(x, title, t0 + 20s)) {
        start.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::this_thread::sleep_for(500ms);  // settled on the screen
        start.peakKib = testsupport::StatusKib("VmHWM", pid);
        start.privateKib = PrivateKib(pid);
    } else {
        std::fprintf(stderr, "%s did not show its window within 20 s\n", program.c_str());
    }
    kill(pid, SIGTERM);
    testsupport::WaitExit(pid, 5s);
    return start;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary {
    double ms, peakMib, privateMib;
    int shown;
};

Summary Summarise(const std::vector<Start>& starts) {
    std::vector<double> ms, peak, priv;
    for (const Start& s : starts) {
        if (s.ms < 0) continue;
        ms.push_back(s.ms);
        peak.push_back(s.peakKib / 1024.0);
        priv.push_back(s.privateKib / 1024.0);
    }
    return {Median(ms), Median(peak), Median(priv), static_cast<int>(ms.size())};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ZIVENTA PEER_WINDOW [STARTS] [PEER_NAME] [PEER_TITLE]\n", argv[0]);
        return 2;
    }
    const int starts = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    const std::string peerName = argc > 4 ? argv[4] : "minimal wx window";
    // Another build of the program may be the peer: its window's title, and a data folder of its own.
    const std::string peerTitle = argc > 5 ? argv[5] : "Minimal window";
    testsupport::DesktopSession desktop(false);
    if (!desktop.Ok()) return 1;
    Display* x = XOpenDisplay(desktop.Display().c_str());
    if (!x) return 1;
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);

    const std::string data = "/tmp/ziventa-bench-data-" + std::to_string(getpid());
    std::vector<Start> ours, peer;
    for (int i = 0; i < starts; ++i) {
        // Turns alternate which program goes first.
        const auto one = [&] { ours.push_back(Measure(x, desktop, argv[1], "Ziventa  V1.0", {{"XDG_DATA_HOME", data}})); };
        // Ziventa keeps GTK from probing OpenGL as it starts; the peer does the
        // same, so that it stands for the toolkit's floor on any display.
        const auto other = [&] {
            peer.push_back(Measure(x, desktop, argv[2], peerTitle, {{"GDK_GL", "disable"}, {"XDG_DATA_HOME", data + "-peer"}}));
        };
        if (i % 2) {
            other();
            one();
        } else {
            one();
            other();
        }
    }
    XCloseDisplay(x);
    std::filesystem::remove_all(data);
    std::filesystem::remove_all(data + "-peer");

    const Summary a = Summarise(ours), b = Summarise(peer);
    std::printf("medians of %d starts each, taking turns (shown: ziventa %d, peer %d)\n", starts, a.shown, b.shown);
    const char* peerText = peerName.c_str();
    std::printf("start to window mapped: ziventa %.0f ms, %s %.0f ms\n", a.ms, peerText, b.ms);
    bench::AtMost("start to window mapped, against the peer", a.ms / b.ms, 1.3);
    std::printf("peak memory: ziventa %.1f MiB, %s %.1f MiB\n", a.peakMib, peerText, b.peakMib);
    bench::AtMost("peak memory, against the peer", a.peakMib / b.peakMib, 1.3);
    std::printf("private memory: ziventa %.1f MiB, %s %.1f MiB: %.2f x\n", a.privateMib, peerText, b.privateMib,
                a.privateMib / b.privateMib);
    // A start that showed no window leaves its median out: it is a miss of its own.
    if (a.shown < starts || b.shown < starts) ++bench::Misses();
    return bench::Verdict();
}
