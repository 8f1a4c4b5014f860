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
#include "bench/million_lookups.h"
#include "bench/spawned_run.h"
#include "history/history_store.h"

extern char** environ;

namespace {

using bench::kHours;
using bench::kNumbers;
using bench::NumberOf;
using bench::Best;
using bench::FillApart;
using bench::Ran;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

    // What the program itself takes, over a history of a single lookup.
    {
        history::HistoryStore store(file);
        history::Lookup one;
        one.number = NumberOf(0);
        one.ok = true;
        one.values = {"", "1", "1", "1", "1", "1", "1"};
        if (store.Record({one}) != 1) {
            std::fprintf(stderr, "the history could not be written: %s\n", store.Problem().c_str());
            return 1;
        }
    }
    const Ran small = Best({ziventa, "--history", "--format", "csv"});
    fs::remove(file);

    const auto filling = Clock::now();
    if (!FillApart(file)) return 1;
    std::printf("%d lookups of %d numbers kept in %.1f s (%.0f MB)\n", kNumbers * kHours, kNumbers,
                std::chrono::duration<double>(Clock::now() - filling).count(), static_cast<double>(fs::file_size(file)) / 1e6);

    // 1. --history --daily of every number.
    const Ran daily = Best({ziventa, "--history", "--daily", "--format", "csv"});
    std::printf("ziventa --history --daily --format csv, every number (%d days): %.2f s (%.2f s of CPU), %ld KiB at its peak\n",
                kNumbers * (kHours / 24 + 1), daily.seconds, daily.cpuSeconds, daily.peakKib);
    // The work's own time: on a machine others share, the wall clock counts their turns too.
    bench::Wanted("--history --daily of every number (CPU time)", daily.cpuSeconds, " s", false, 2);

    // 2. --history of every lookup against sqlite3 printing the same rows
    // (the same columns, the time as ISO 8601) as CSV. On a machine others
    // share, the wall time is theirs as much as ours: the ratio wanted is of
    // the CPU time, the wall time's is shown beside it.
    std::string columns = "number AS uin, strftime('%Y-%m-%dT%H:%M:%fZ', at / 1000.0, 'unixepoch') AS at, source";
    for (const char* value : history::kValueColumns) columns += std::string(", ") + value;
    columns += ", error, reason";
    const Ran ours = Best({ziventa, "--history", "--format", "csv"});
    const Ran peer = Best({sqlite3, "-readonly", "-csv", "-header", file,
                           "SELECT " + columns + " FROM lookups ORDER BY at, id"});
    const double lookups = static_cast<double>(kNumbers) * kHours;
    std::printf("ziventa --history --format csv: %.2f s, %.2f s of CPU (%.0f lookups/s), %ld KiB at its peak (%ld KiB over one lookup)\n",
                ours.seconds, ours.cpuSeconds, lookups / ours.cpuSeconds, ours.peakKib, small.peakKib);
    std::printf("sqlite3 -csv, the same rows:     %.2f s, %.2f s of CPU (%.0f lookups/s), %ld KiB at its peak\n", peer.seconds,
                peer.cpuSeconds, lookups / peer.cpuSeconds, peer.peakKib);
    std::printf("--history's speed / sqlite3's by the wall clock: %.2f\n", peer.seconds / ours.seconds);
    bench::AtLeast("--history's speed / sqlite3's (CPU time)", peer.cpuSeconds / ours.cpuSeconds, 0.8);
    // Flat memory: the million lookups add no more to the program's peak
    // than they add to sqlite3's (its page cache), give or take 4 MiB.
    const double added = static_cast<double>(ours.peakKib - small.peakKib);
    std::printf("sqlite3's peak over the million: %ld KiB; the program's own start (wx, GTK, ICU) is the rest\n", peer.peakKib);
    bench::Wanted("memory the million lookups add to --history's peak", added / 1024, " MiB", false, 4, false);

    // 3. One number's days, as the daily view asks for them: a store of its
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

    fs::remove_all(folder);
    return bench::Verdict();
}
