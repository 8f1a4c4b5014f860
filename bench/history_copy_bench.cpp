// The history of a million lookups moved: --export-history against the
// sqlite3 tool's ".backup" of the same file, and --import-history into an
// empty history against sqlite3's own ATTACH and INSERT ... SELECT of the
// same rows into an empty history of the same tables; each pair in turn, the
// best of three runs each, and the memory the million add to each program's
// peak over a history of one lookup.
//
// history_copy_bench [ZIVENTA] [SQLITE3]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/million_lookups.h"
#include "bench/spawned_run.h"
#include "history/history_store.h"

namespace {

namespace fs = std::filesystem;
using bench::Ran;

// The best of `runs` of each of two commands, in turn, with `before` run
// ahead of each (untimed): a machine that gets busier meets both alike.
std::pair<Ran, Ran> InTurn(const std::vector<std::string>& ours, const std::vector<std::string>& peer,
                           const std::function<void()>& before, int runs = 3) {
    Ran bestOurs, bestPeer;
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            before();
            const Ran ran = bench::Run(side == 0 ? ours : peer);
            Ran& best = side == 0 ? bestOurs : bestPeer;
            if (!ran.ok) return {side == 0 ? ran : bestOurs, side == 1 ? ran : bestPeer};
            best.ok = true;
            best.seconds = std::min(best.seconds, ran.seconds);
            best.cpuSeconds = std::min(best.cpuSeconds, ran.cpuSeconds);
            best.peakKib = std::max(best.peakKib, ran.peakKib);
        }
    }
    return {bestOurs, bestPeer};
}

void Say(const char* what, const Ran& ran) {
    std::printf("%-52s %.2f s, %.2f s of CPU, %ld KiB at its peak\n", what, ran.seconds, ran.cpuSeconds, ran.peakKib);
}

// A history of one lookup, made by the program's own store: the file the
// small runs read, and (emptied) the file the peer's import fills.
bool OneLookup(const std::string& path) {
    history::HistoryStore store(path);
    history::Lookup one;
    one.number = bench::NumberOf(0);
    one.ok = true;
    one.values = {"", "1", "1", "1", "1", "1", "1"};
    if (store.Record({one}) == 1) return true;
    std::fprintf(stderr, "the history could not be written: %s\n", store.Problem().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string ziventa = argc > 1 ? argv[1] : ZIVENTA_BINARY;
    const std::string sqlite3 = argc > 2 ? argv[2] : "/usr/bin/sqlite3";
    const fs::path folder = fs::temp_directory_path() / ("ziventa-copy-bench-" + std::to_string(getpid()));
    const fs::path own = folder / "state" / "ziventa";
    fs::create_directories(own);
    fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    const std::string history = (own / "history.sqlite3").string(), million = (folder / "million.sqlite3").string();
    const std::string one = (folder / "one.sqlite3").string(), copy = (folder / "copy.sqlite3").string(),
                      peerCopy = (folder / "peer-copy.sqlite3").string(), empty = (folder / "empty.sqlite3").string();
    const auto removeHistory = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(history + suffix);
    };

    if (!OneLookup(one) || !bench::FillApart(million)) return 1;
    std::printf("%d lookups of %d numbers: %.0f MB\n", bench::kNumbers * bench::kHours, bench::kNumbers,
                static_cast<double>(fs::file_size(million)) / 1e6);
    // An empty history of the same tables, for the peer's import.
    if (!OneLookup(empty)) return 1;
    const std::string emptied = sqlite3 + " " + empty + " 'DELETE FROM lookups; DELETE FROM watched; VACUUM'";
    if (std::system(emptied.c_str()) != 0) return 1;

    // 1. The export: the million in the program's history, copied out.
    fs::copy_file(million, history);
    const auto [exported, backedUp] =
        InTurn({ziventa, "--export-history", copy}, {sqlite3, history, ".backup " + peerCopy}, [&] {
            fs::remove(copy);
            fs::remove(peerCopy);
        });
    Say("ziventa --export-history, a million lookups:", exported);
    Say("sqlite3 FILE \".backup OUT\", the same file:", backedUp);
    removeHistory();
    fs::copy_file(one, history);
    const Ran exportedOne = bench::Best({ziventa, "--export-history", copy});
    Say("ziventa --export-history, one lookup:", exportedOne);
    bench::AtMost("--export-history / sqlite3 .backup (wall time)", exported.seconds / backedUp.seconds, 1.5);
    std::printf("--export-history / sqlite3 .backup by CPU time: %.2f\n", exported.cpuSeconds / backedUp.cpuSeconds);
    bench::Wanted("memory the million add to --export-history's peak",
                  static_cast<double>(exported.peakKib - exportedOne.peakKib) / 1024, " MiB", false, 8, false);

    // 2. The import of the million into an empty history.
    const std::string peerInto = (folder / "peer-into.sqlite3").string();
    const auto [imported, inserted] = InTurn(
        {ziventa, "--import-history", million},
        {sqlite3, peerInto,
         "ATTACH '" + million + "' AS src; INSERT INTO lookups SELECT * FROM src.lookups; "
         "INSERT INTO watched SELECT * FROM src.watched;"},
        [&] {
            removeHistory();
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(peerInto + suffix);
            fs::copy_file(empty, peerInto);
        });
    Say("ziventa --import-history, a million into an empty history:", imported);
    Say("sqlite3 ATTACH + INSERT ... SELECT, the same rows:", inserted);
    // For information: the million again into the history that holds them,
    // each looked for and found (the merge row by row, its cache of 32 MiB).
    removeHistory();
    const Ran first = bench::Run({ziventa, "--import-history", million});
    const Ran again = first.ok ? bench::Best({ziventa, "--import-history", million}, 1) : first;
    Say("ziventa --import-history, the million again (all there):", again);
    removeHistory();
    const Ran importedOne = bench::Best({ziventa, "--import-history", one}, 1);
    Say("ziventa --import-history, one lookup:", importedOne);
    bench::AtMost("--import-history / sqlite3 INSERT ... SELECT (wall time)", imported.seconds / inserted.seconds, 2);
    std::printf("--import-history / sqlite3 INSERT ... SELECT by CPU time: %.2f\n", imported.cpuSeconds / inserted.cpuSeconds);
    bench::Wanted("memory the million add to --import-history's peak",
                  static_cast<double>(imported.peakKib - importedOne.peakKib) / 1024, " MiB", false, 8, false);

    fs::remove_all(folder);
    return bench::Verdict();
}
