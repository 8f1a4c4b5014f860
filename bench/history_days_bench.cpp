// The history at a million lookups (1,000 numbers looked up every hour for
// 1,000 hours, as ten days of recording of many zones would grow): one
// number's days, --history --daily of every number, and --history of every
// lookup against the sqlite3 command-line tool printing the same rows as CSV
// from the same file, by time and by peak memory.
//
// history_days_bench [ZIVENTA] [SQLITE3]

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "history/history_store.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kNumbers = 1'000, kHours = 1'000;
constexpr long long kHourMs = 60 * 60 * 1000;
constexpr long long kStartMs = 1'796'000'000'000LL;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string NumberOf(int n) { return std::to_string(100'000 + n); }

// The history file the benchmark reads: every hour each number looked up
// once, in the order a recording run keeps them; one lookup in 53 failed.
bool Fill(const std::string& path) {
    history::HistoryStore store(path);
    std::vector<history::Lookup> lookups;
    constexpr int kHoursAtOnce = 50;
    for (int hour = 0; hour < kHours; ++hour) {
        for (int n = 0; n < kNumbers; ++n) {
            history::Lookup l;
            l.number = NumberOf(n);
            l.atMs = kStartMs + hour * kHourMs + n * 20;
            l.source = history::Source::Record;
            l.ok = (hour * kNumbers + n) % 53 != 0;
            if (l.ok) {
                l.values = {"http://user.qzone.qq.com/" + l.number, std::to_string(1'000'000 + n * 1000 + hour * 7),
                            std::to_string(hour % 24 * 3 + n % 5), "120", "340", "56", "7"};
            } else {
                l.error = "\xE8\xAF\xA5\xE7\xA9\xBA\xE9\x97\xB4\xE7\xA6\x81\xE6\xAD\xA2\xE8\xAE\xBF\xE9\x97\xAE";  // 该空间禁止访问 (UTF-8)
                l.reason = "HTTP 503";
            }
            lookups.push_back(std::move(l));
        }
        if ((hour + 1) % kHoursAtOnce == 0) {
            if (store.Record(lookups) != lookups.size()) {
                std::fprintf(stderr, "the history could not be written: %s\n", store.Problem().c_str());
                return false;
            }
            lookups.clear();
        }
    }
    return true;
}

struct Ran {
    double seconds = 1e300;  // wall time; infinity when it did not run
    long peakKib = 0;
    bool ok = false;
};

// Runs a program with its standard output to /dev/null; its wall time and peak memory.
Ran Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Ran ran;
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage used {};
        if (wait4(pid, &status, 0, &used) == pid) {
            ran.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            ran.peakKib = used.ru_maxrss;
            ran.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    if (!ran.ok) {
        std::fprintf(stderr, "did not run to its end: %s\n", args[0].c_str());
        ran.seconds = 1e300;
    }
    return ran;
}

// The best of a few runs by time, with the peak memory of that run.
Ran Best(const std::vector<std::string>& args, int runs = 3) {
    Ran best;
    for (int i = 0; i < runs; ++i) {
        const Ran ran = Run(args);
        if (!ran.ok) return ran;
        if (ran.seconds < best.seconds) best = ran;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string ziventa = argc > 1 ? argv[1] : ZIVENTA_BINARY;
    const std::string sqlite3 = argc > 2 ? argv[2] : "/usr/bin/sqlite3";
    const fs::path folder = fs::temp_directory_path() / ("ziventa-days-bench-" + std::to_string(getpid()));
    fs::create_directories(folder / "state" / "ziventa");
    fs::permissions(folder / "state" / "ziventa", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    const std::string file = (folder / "state" / "ziventa" / "history.sqlite3").string();

    const auto filling = Clock::now();
    if (!Fill(file)) return 1;
    std::printf("%d lookups of %d numbers kept in %.1f s (%.0f MB)\n", kNumbers * kHours, kNumbers,
                std::chrono::duration<double>(Clock::now() - filling).count(), static_cast<double>(fs::file_size(file)) / 1e6);

    // 1. One number's days, as the daily view asks for them: a store of its
    // own, the file opened first, then the days asked for again and again.
    {
        history::HistoryStore store(file);
        const auto first = Clock::now();
        const auto opened = store.Days({NumberOf(500)});
        const double firstMs = Ms(Clock::now() - first);
        if (!opened) {
            std::fprintf(stderr, "the history cannot be read: %s\n", store.Problem().c_str());
            return 1;
        }
        std::vector<double> times;
        std::size_t days = 0;
        for (int i = 0; i < 30; ++i) {
            const auto start = Clock::now();
            days = store.Days({NumberOf(i * 33)})->size();
            times.push_back(Ms(Clock::now() - start));
        }
        std::printf("one number's %zu days: %.1f ms with the file's opening, median of %zu after: %.2f ms\n", days, firstMs,
                    times.size(), Median(times));
        bench::AtMost("one number's days, the file opened", firstMs, 50, " ms");
        bench::AtMost("one number's days", Median(times), 50, " ms");
    }

    // 2. --history --daily of every number.
    const Ran daily = Best({ziventa, "--history", "--daily", "--format", "csv"});
    std::printf("ziventa --history --daily --format csv, every number (%d days): %.2f s, %ld KiB at its peak\n",
                kNumbers * (kHours / 24 + 2), daily.seconds, daily.peakKib);
    bench::Wanted("--history --daily of every number", daily.seconds, " s", false, 2);

    // 3. --history of every lookup against sqlite3 printing the same rows
    // (the same columns, the time as ISO 8601) as CSV.
    std::string columns = "number AS uin, strftime('%Y-%m-%dT%H:%M:%fZ', at / 1000.0, 'unixepoch') AS at, source";
    for (const char* value : history::kValueColumns) columns += std::string(", ") + value;
    columns += ", error, reason";
    const Ran ours = Best({ziventa, "--history", "--format", "csv"});
    const Ran peer = Best({sqlite3, "-readonly", "-csv", "-header", file,
                           "SELECT " + columns + " FROM lookups ORDER BY at, id"});
    const double lookups = static_cast<double>(kNumbers) * kHours;
    std::printf("ziventa --history --format csv: %.2f s (%.0f lookups/s), %ld KiB at its peak\n", ours.seconds,
                lookups / ours.seconds, ours.peakKib);
    std::printf("sqlite3 -csv, the same rows:     %.2f s (%.0f lookups/s), %ld KiB at its peak\n", peer.seconds,
                lookups / peer.seconds, peer.peakKib);
    bench::AtLeast("--history's speed / sqlite3's", peer.seconds / ours.seconds, 0.8);
    bench::AtMost("--history's peak memory / sqlite3's", static_cast<double>(ours.peakKib) / static_cast<double>(peer.peakKib),
                  1.5);

    fs::remove_all(folder);
    return bench::Verdict();
}
