// Start to window shown, and memory with the window up: the program against
// a peer, a wx program that shows a 308 x 420 window (GTK's OpenGL probe off, as
// Ziventa keeps it), on one private display.
//
// What each ratio is wanted at depends on the peer, so the command line says
// it. Against the least wx window the CJK captions (their font's file pages,
// its loading) decide both ratios: the window with the same controls is itself
// some 1.3 x of it. That one is the floor a window like ours is held to; the
// least window's ratios are printed for information.
//
// The moment a window is shown is the X server's own: a watcher listens for
// the map of a top-level window with the program's title (no polling, no
// process started per look). The two programs take turns, each started
// `starts` times, and the medians are compared, so that a slow stretch of the
// machine falls on both.

#include <X11/Xlib.h>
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
#include "bench/window_watch.h"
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

Start Measure(Display* x, const testsupport::DesktopSession& desktop, const std::string& program,
              const std::string& title, const std::map<std::string, std::string>& extra) {
    auto env = desktop.Environment();
    env.insert(extra.begin(), extra.end());
    XSync(x, True);  // forget events of earlier starts
    Start start;
    const auto t0 = Clock::now();
    const pid_t pid = testsupport::Spawn({program}, env, "/dev/null");
    if (bench::WaitForMap(x, title, t0 + 20s) != None) {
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

// A ratio wanted at most `atMost`, or, when that is 0, printed for information.
void Held(const char* what, double ratio, double atMost) {
    if (atMost > 0) bench::AtMost(what, ratio, atMost);
    else std::printf("%s: %.2f x (for information)\n", what, ratio);
}

}  // namespace

int main(int argc, char** argv) {
    // Wanted at most, against the peer; 0: printed for information only.
    double timeAtMost = 1.3, memoryAtMost = 1.3;
    std::vector<std::string> args;  // ZIVENTA PEER_WINDOW [STARTS] [PEER_NAME] [PEER_TITLE]
    bool usable = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) args.push_back(arg);
        else if (arg == "--for-information") timeAtMost = memoryAtMost = 0;
        else if (i + 1 < argc && arg == "--time-at-most") timeAtMost = std::atof(argv[++i]);
        else if (i + 1 < argc && arg == "--memory-at-most") memoryAtMost = std::atof(argv[++i]);
        else usable = false;
    }
    if (!usable || args.size() < 2) {
        std::fprintf(stderr,
                     "usage: %s [--for-information | --time-at-most X | --memory-at-most X] ZIVENTA PEER_WINDOW [STARTS] "
                     "[PEER_NAME] [PEER_TITLE]\n  X: the ratio wanted at most (1.3 unless given); with "
                     "--for-information the ratios are printed and none is wanted\n",
                     argv[0]);
        return 2;
    }
    const std::string& program = args[0];
    const std::string& peerProgram = args[1];
    const int starts = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : 15;
    const std::string peerName = args.size() > 3 ? args[3] : "minimal wx window";
    // Another build of the program may be the peer: its window's title, and a data folder of its own.
    const std::string peerTitle = args.size() > 4 ? args[4] : "Minimal window";
    testsupport::DesktopSession desktop(false);
    if (!desktop.Ok()) return 1;
    Display* x = XOpenDisplay(desktop.Display().c_str());
    if (!x) return 1;
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);

    const std::string data = "/tmp/ziventa-bench-data-" + std::to_string(getpid());
    std::vector<Start> ours, peer;
    for (int i = 0; i < starts; ++i) {
        // Turns alternate which program goes first.
        const auto one = [&] { ours.push_back(Measure(x, desktop, program, "Ziventa  V1.0", {{"XDG_DATA_HOME", data}})); };
        // Ziventa keeps GTK from probing OpenGL as it starts; the peer does the
        // same, so that it stands for the toolkit's floor on any display.
        const auto other = [&] {
            peer.push_back(Measure(x, desktop, peerProgram, peerTitle, {{"GDK_GL", "disable"}, {"XDG_DATA_HOME", data + "-peer"}}));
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
    Held("start to window mapped, against the peer", a.ms / b.ms, timeAtMost);
    std::printf("peak memory: ziventa %.1f MiB, %s %.1f MiB\n", a.peakMib, peerText, b.peakMib);
    Held("peak memory, against the peer", a.peakMib / b.peakMib, memoryAtMost);
    std::printf("private memory: ziventa %.1f MiB, %s %.1f MiB: %.2f x\n", a.privateMib, peerText, b.privateMib,
                a.privateMib / b.privateMib);
    // A start that showed no window leaves its median out: it is a miss of its own.
    if (a.shown < starts || b.shown < starts) ++bench::Misses();
    return bench::Verdict();
}
