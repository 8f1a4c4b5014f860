// The history window of the program itself (ziventa --show-history NUMBER)
// over one number of 2,000,000 lookups (a lookup a minute for four years),
// beside the same over a history of two lookups: from the start to the
// window shown with its chart (mapped, then answering: charted), and the
// peak memory with it up. Each start is a process of its own, the two
// taking turns. Wanted: the big history within 1 s and 150 MiB.
//
// history_window_bench [ZIVENTA] [STARTS]

#include <X11/Xlib.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "bench/window_watch.h"
#include "history/history_store.h"
#include "tests/support/desktop_session.h"
#include "tests/support/proc_status.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr long long kBigLookups = 2'000'000;
constexpr long long kStartMs = 1'796'000'000'000LL, kMinuteMs = 60'000;
const std::string kNumber = "12345";

// One number looked up every minute, `count` times, one lookup in 53
// failed: the first kept by the store (which makes the file), the rest
// inserted by SQLite itself in one statement, as fast as it writes rows.
bool FillOneNumber(const std::string& path, long long count) {
    {
        history::HistoryStore store(path);
        history::Lookup first;
        first.number = kNumber;
        first.atMs = kStartMs;
        first.source = history::Source::Record;
        first.reason = "HTTP 503";
        if (store.Record({first}) != 1) {
            std::fprintf(stderr, "the history could not be written: %s\n", store.Problem().c_str());
            return false;
        }
    }
    sqlite3* db = nullptr;
    const auto ifOk = [](const std::string& value) { return "CASE WHEN n % 53 != 0 THEN " + value + " END, "; };
    const std::string fill =
        "WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < " + std::to_string(count - 1) +
        ") INSERT INTO lookups(number, at, source, ok, address, visitcount, dayvisit, sun, love, rain, level, reason)"
        " SELECT '" + kNumber + "', " + std::to_string(kStartMs) + " + n * " + std::to_string(kMinuteMs) +
        ", 'record', n % 53 != 0, " + ifOk("'http://user.qzone.qq.com/" + kNumber + "'") +
        ifOk("CAST(1000000 + n / 3 + n % 1440 AS TEXT)") + ifOk("CAST(n % 1440 / 7 AS TEXT)") + ifOk("'120'") +
        ifOk("'340'") + ifOk("'56'") + ifOk("'7'") + "CASE WHEN n % 53 = 0 THEN 'HTTP 503' END FROM i";
    const bool filled = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                        sqlite3_exec(db, ("BEGIN;" + fill + ";COMMIT").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!filled) std::fprintf(stderr, "the history could not be filled: %s\n", db ? sqlite3_errmsg(db) : "no connection");
    sqlite3_close_v2(db);
    return filled;
}

// Filled in a child: the lookups pass through its memory, not this one's.
bool FillApart(const std::string& path, long long count) {
    const pid_t child = fork();
    if (child == 0) _exit(FillOneNumber(path, count) ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Opened {
    double ms = -1;    // -1: the window never showed, or never answered
    double cpuMs = 0;  // the program's user and system time until then: what a busy machine does not add to
    long peakKib = 0;  // VmHWM with the window up
};

// A process's user and system time so far, in ms.
double CpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t end = text.rfind(')');  // the name may hold spaces
    if (end == std::string::npos) return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::atof(field.c_str());
        if (i == 15) system = std::atof(field.c_str());
    }
    return (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The program started over the history in state/ziventa: the time until its
// history window is mapped and has answered, and its peak memory once settled.
Opened Open(Display* x, const testsupport::DesktopSession& desktop, const std::string& ziventa, const fs::path& state) {
    auto env = desktop.Environment();
    env["XDG_STATE_HOME"] = state.string();
    XSync(x, True);  // forget events of earlier starts
    Opened opened;
    const auto t0 = Clock::now();
    const pid_t pid = testsupport::Spawn({ziventa, "--show-history", kNumber}, env, "/dev/null");
    const Window shown = bench::WaitForMap(x, "Ziventa Lookup History", t0 + 60s);
    if (shown != None && bench::Answers(x, shown, t0 + 60s)) {
        opened.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        opened.cpuMs = CpuMs(pid);
        std::this_thread::sleep_for(500ms);  // painted and settled
        opened.peakKib = testsupport::StatusKib("VmHWM", pid);
    } else {
        std::fprintf(stderr, "the history window did not show and answer within 60 s\n");
    }
    kill(pid, SIGTERM);
    testsupport::WaitExit(pid, 5s);
    return opened;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 1e300;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Summary {
    double ms = 1e300, cpuMs = 1e300, peakMib = 1e300;
};

Summary Summarise(const std::vector<Opened>& runs) {
    std::vector<double> ms, cpu, peak;
    for (const Opened& o : runs) {
        if (o.ms < 0) return {};  // one that never showed is a miss
        ms.push_back(o.ms);
        cpu.push_back(o.cpuMs);
        peak.push_back(static_cast<double>(o.peakKib) / 1024);
    }
    return {Median(ms), Median(cpu), Median(peak)};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string ziventa = argc > 1 ? argv[1] : ZIVENTA_BINARY;
    const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    testsupport::DesktopSession desktop(false);
    if (!desktop.Ok()) {
        std::printf("skipped: no display could be had (Xvfb did not start)\n");
        return 0;
    }
    Display* x = XOpenDisplay(desktop.Display().c_str());
    if (!x) {
        std::printf("skipped: display %s cannot be opened\n", desktop.Display().c_str());
        return 0;
    }
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);

    const fs::path folder = fs::temp_directory_path() / ("ziventa-window-bench-" + std::to_string(getpid()));
    const fs::path big = folder / "big", small = folder / "small";
    for (const fs::path& state : {big, small}) {
        fs::create_directories(state / "ziventa");
        fs::permissions(state / "ziventa", fs::perms::owner_all, fs::perm_options::replace);
    }
    const auto filling = Clock::now();
    if (!FillApart((small / "ziventa" / "history.sqlite3").string(), 2) ||
        !FillApart((big / "ziventa" / "history.sqlite3").string(), kBigLookups))
        return 1;
    std::printf("%lld lookups of one number kept in %.1f s (%.0f MB)\n", kBigLookups,
                std::chrono::duration<double>(Clock::now() - filling).count(),
                static_cast<double>(fs::file_size(big / "ziventa" / "history.sqlite3")) / 1e6);

    std::vector<Opened> bigRuns, smallRuns;
    for (int i = 0; i < starts; ++i) {
        const auto one = [&] { bigRuns.push_back(Open(x, desktop, ziventa, big)); };
        const auto other = [&] { smallRuns.push_back(Open(x, desktop, ziventa, small)); };
        if (i % 2) {
            other();
            one();
        } else {
            one();
            other();
        }
    }
    XCloseDisplay(x);
    fs::remove_all(folder);

    const Summary a = Summarise(bigRuns), b = Summarise(smallRuns);
    std::printf("medians of %d starts each, taking turns\n", starts);
    std::printf("history window over 2 lookups: shown and charted in %.0f ms (%.0f ms CPU), peak memory %.1f MiB\n",
                b.ms, b.cpuMs, b.peakMib);
    std::printf("history window over %lld lookups of one number: shown and charted in %.0f ms (%.0f ms CPU), peak "
                "memory %.1f MiB\n",
                kBigLookups, a.ms, a.cpuMs, a.peakMib);
    std::printf("against the small history: %.2f x the time, %.2f x the memory\n", a.ms / b.ms, a.peakMib / b.peakMib);
    if (b.ms > 1e299) ++bench::Misses();  // the peer did not run
    bench::AtMost("opening over 2,000,000 lookups", a.ms, 1000, " ms");
    bench::AtMost("peak memory over 2,000,000 lookups", a.peakMib, 150, " MiB");
    return bench::Verdict();
}
