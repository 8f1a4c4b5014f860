// The history file as people treat it, with the real program: a disk that
// fills and gets room again, a disk that may only be read, a terminal closed
// under a run, and the history moved with its user (--export-history,
// --import-history) while other runs write to it. What was printed is kept,
// what was kept stays, and nothing says "damaged" of a sound file.
//
// Compiled with UTF-8 literals: it compares with what the program prints.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/command_line_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/zone_namespace.h"

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The first column of the first row a query gives, read by a connection of
// the test's own (read only); "(error: ...)" when it fails.
std::string Ask(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    std::string value = "(no row)";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        value = std::string("(error: ") + sqlite3_errmsg(db) + ")";
    } else if (const int code = sqlite3_step(s); code == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(s, 0);
        value = text ? reinterpret_cast<const char*>(text) : "NULL";
    } else if (code != SQLITE_DONE) {
        value = std::string("(error: ") + sqlite3_errmsg(db) + ")";
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

// Runs statements on a file with a connection of the test's own, as another
// program (or an earlier version of this one) would.
void Change(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Numbers from `first`, one a line.
std::string NumberLines(int first, int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += std::to_string(first + i) + "\n";
    return lines;
}

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

class HistoryFileTest : public CommandLineTest {
protected:
    fs::path own = state / "ziventa";  // the history's folder

    // The history's folder on a file system of its own, `size` large ("160k").
    void OnTmpfs(const std::string& size) {
        fs::create_directories(own);
        ASSERT_EQ(mount("tmpfs", own.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()), 0) << strerror(errno);
        mounted = true;
    }
    void TearDown() override {
        if (mounted) umount2(own.c_str(), MNT_DETACH);
        CommandLineTest::TearDown();
    }
    bool mounted = false;

    // What --history prints now, in CSV.
    std::string Csv() { return Run({"--history", "--format", "csv"}).out; }
};

}  // namespace

// A disk that fills while lookups are kept, then gets room again. The run
// whose lookups fit in the log but not in the file (its checkpoint cut
// short) keeps them, and the runs after it read the file with its log: none
// says the file is damaged. Once there is room every command reads and keeps
// again, with no step by the user.
TEST_F(HistoryFileTest, AFullDiskThenRoomAgainNeedsNoStep) {
    OnTmpfs("1m");
    ASSERT_EQ(Run({"--input", "/dev/stdin", "--quiet"}, NumberLines(100000, 300)).status, 0);
    const fs::path filler = own / "filler", log = history.string() + "-wal";
    const std::string seed = FileText(history);
    // Room left for a run's lookups, grown a page at a time until they fit in
    // the log and not in the file: the log stays behind, full of them.
    bool cut = false;
    std::size_t kept = 300;
    for (std::size_t room = 8192; room <= 256 * 1024 && !cut; room += 4096) {
        fs::remove(filler);
        fs::remove(log);
        std::ofstream(history, std::ios::binary | std::ios::trunc) << seed;
        struct statvfs disk {};
        ASSERT_EQ(statvfs(own.c_str(), &disk), 0);
        const std::size_t free = disk.f_bavail * disk.f_bsize;
        ASSERT_GT(free, room);
        std::ofstream(filler, std::ios::binary) << std::string(free - room, 'f');
        const Ran ran = Run({"--query", "-", "--quiet"}, NumberLines(200000, 100));
        std::error_code error;
        cut = ran.err.empty() && fs::file_size(log, error) > 0;
        if (ran.err.empty()) kept = 400;
    }
    ASSERT_TRUE(cut) << "no room found where the log takes a run's lookups and the file does not";
    for (int run = 0; run < 3; ++run) {
        const Ran full = Run({"--query", "12345"});
        EXPECT_EQ(full.err.find("damaged"), std::string::npos) << full.err;
        EXPECT_EQ(Run({"--history", "--format", "csv"}).err, "");
    }
    EXPECT_EQ(LineCount(Csv()), kept + 1) << "what fit is read back";

    fs::remove(filler);
    const Ran again = Run({"--query", "54321"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "") << "room again: the lookup is kept without a word";
    const std::string csv = Csv();
    EXPECT_NE(csv.find("\n54321,"), std::string::npos);
    EXPECT_EQ(Run({"--watch", "54321"}).status, 0);
    EXPECT_EQ(Run({"--watched"}).out, "54321\n");
    EXPECT_EQ(Ask(history, "PRAGMA integrity_check"), "ok");
}

// The history on a disk that may only be read (a read-only mount of its
// folder): what only reads works as ever; what writes says why it cannot.
TEST_F(HistoryFileTest, AReadOnlyDiskIsReadAndWhatWritesSaysWhy) {
    ASSERT_EQ(Run({"--query", "12345", "54321"}).status, 0);
    ASSERT_EQ(Run({"--watch", "12345"}).status, 0);
    const std::string lookups = Csv(), days = Run({"--history", "--daily"}).out;
    ASSERT_EQ(LineCount(lookups), 3u);
    ASSERT_EQ(mount(own.c_str(), own.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    mounted = true;
    ASSERT_EQ(mount(nullptr, own.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0) << strerror(errno);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const std::string cannot = "its disk can only be read";
    const Case cases[] = {
        {{"--history", "--format", "csv"}, 0, lookups, ""},
        {{"--history", "--daily"}, 0, days, ""},
        {{"--watched"}, 0, "12345\n", ""},
        {{"--query", "11111"}, 0, Values("11111"), "ziventa: the history is not available: " + cannot + "\n"},
        {{"--watch", "11111"}, 1, "", "ziventa: the history cannot be written: " + cannot + "\n"},
        {{"--record"}, 1, "", "ziventa: the history is not available: " + cannot + "\n"},
        {{"--import-history", history.string()}, 1, "", "ziventa: nothing was imported: " + cannot + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Ran ran = Run(c.args);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, c.err);
    }
    const fs::path copy = folder / "copy.sqlite3";
    const Ran exported = Run({"--export-history", copy.string()});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(Ask(copy, "SELECT count(*) FROM lookups"), "2");
}

// A terminal closed (SIGHUP), the quit key, a user's or an alarm's signal
// during a batch end it as SIGTERM does: the run says which signal ended it,
// and every line it printed is kept.
TEST_F(HistoryFileTest, EverySignalThatEndsARunKeepsWhatWasPrinted) {
    beforeReply = [] { std::this_thread::sleep_for(5ms); };
    for (const int signal : {SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove_all(state);
        const fs::path in = folder / "numbers", out = folder / "printed";
        fs::remove(out);
        std::ofstream(in) << NumberLines(200000, 5000);
        const pid_t pid = Start({"--input", in.string(), "--format", "csv", "--jobs", "4"}, "/dev/null", out.string(),
                                (folder / "err").string());
        for (int i = 0; i < 200 && LineCount(FileText(out)) < 100; ++i) std::this_thread::sleep_for(20ms);
        kill(pid, signal);
        EXPECT_EQ(WaitExit(pid, 10s), 128 + signal) << FileText(folder / "err") << Ask(history, "SELECT count(*) FROM lookups") << " " << Capture("ls -la " + (state / "ziventa").string());
        std::istringstream printed(FileText(out));
        std::set<std::string> kept;
        std::istringstream csv(Csv());
        for (std::string line; std::getline(csv, line);) kept.insert(line.substr(0, line.find(',')));
        std::size_t lines = 0, lost = 0;
        for (std::string line; std::getline(printed, line); ++lines)
            if (line.rfind("uin,", 0) != 0 && kept.count(line.substr(0, line.find(','))) == 0) ++lost;
        EXPECT_GE(lines, 100u);
        EXPECT_LT(lines, 5001u) << "the run ended before its last number";
        EXPECT_EQ(lost, 0u) << "of " << lines << " lines printed";
    }
}

// An export while four other runs record: a copy of one moment, whole
// (integrity_check), holding every lookup committed before it began and
// nothing that is not in the history; the program's own file (its id, no
// log beside it), the user's alone whatever the umask. A second export
// replaces the first whole; one ended by Ctrl+C leaves the one before.
TEST_F(HistoryFileTest, AnExportIsWholeWhileFourWritersWrite) {
    ASSERT_EQ(Run({"--query", "-", "--quiet", "--no-history"}, "12345\n").status, 0);
    ASSERT_EQ(Run({"--input", "/dev/stdin", "--quiet"}, NumberLines(300000, 3000)).status, 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < 4; ++w) {
        const fs::path in = folder / ("writer-" + std::to_string(w));
        std::ofstream(in) << NumberLines(400000 + 100000 * w, 20000);
        writers.push_back(Start({"--input", in.string(), "--jobs", "2", "--quiet"}, "/dev/null", "/dev/null", "/dev/null"));
    }
    std::this_thread::sleep_for(1s);  // they are writing
    const std::string committed = Ask(history, "SELECT max(id) FROM lookups");
    ASSERT_GT(std::stol(committed), 3000);
    const fs::path copy = folder / "copies" / "history-copy.sqlite3";
    fs::create_directories(copy.parent_path());
    const mode_t mask = umask(022);
    const Ran exported = Run({"--export-history", copy.string()});
    umask(mask);
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out + exported.err, "");
    EXPECT_EQ(Ask(copy, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Ask(copy, "PRAGMA application_id"), std::to_string(0x5A56544E));
    EXPECT_EQ(Ask(copy, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string inCopy = Ask(copy, "SELECT count(*) FROM lookups");
    EXPECT_GE(std::stol(inCopy), std::stol(committed)) << "every lookup committed before the export";
    EXPECT_EQ(Ask(copy, "SELECT max(id) FROM lookups"), inCopy) << "one moment: no lookup missing before the last";
    for (const pid_t w : writers) {
        kill(w, SIGTERM);
        WaitExit(w, 10s);
    }
    // Every lookup of the copy is the history's, column for column.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, ("ATTACH 'file:" + history.string() + "?mode=ro' AS h").c_str(), -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(s);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM (SELECT * FROM lookups EXCEPT SELECT * FROM h.lookups)", -1,
                                 &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(s, 0), 0);
    sqlite3_finalize(s);
    sqlite3_close(db);

    // Again over it: the new copy whole in its place; then one cut short by
    // Ctrl+C leaves that one, and nothing beside it.
    ASSERT_EQ(Run({"--query", "99999"}).status, 0);
    ASSERT_EQ(Run({"--export-history", copy.string()}).status, 0);
    const std::string lastCopy = FileText(copy);
    EXPECT_EQ(Ask(copy, "SELECT count(*) FROM lookups WHERE number = '99999'"), "1");
    bool cut = false;
    for (int delay = 0; delay < 200 && !cut; delay += 2) {
        const pid_t pid = Start({"--export-history", copy.string()}, "/dev/null", "/dev/null", "/dev/null");
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        kill(pid, SIGINT);
        const int status = WaitExit(pid, 10s);
        ASSERT_TRUE(status == 130 || status == 0) << status;
        cut = status == 130;
        if (cut) {
            EXPECT_EQ(FileText(copy), lastCopy) << "the copy before stays whole";
        }
    }
    EXPECT_TRUE(cut) << "no export was ever cut short";
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(copy.parent_path())) beside.push_back(entry.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"history-copy.sqlite3"});
}

// Another machine's history, a backup and a file of an earlier version are
// merged in, all or nothing: a lookup already here is kept once (an import
// done twice doubles nothing), watched numbers are joined and a number
// watched here keeps its switch. A file that is no history of ours, is
// newer, damaged, cut or empty is refused with its reason, and the history
// is left exactly as it was.
TEST_F(HistoryFileTest, ImportMergesOnceAndRefusesWhatIsNotAHistory) {
    ASSERT_EQ(Run({"--query", "11111", "22222"}).status, 0);
    ASSERT_EQ(Run({"--watch", "11111", "--no-notify"}).status, 0);
    const fs::path backup = folder / "backup.sqlite3";
    ASSERT_EQ(Run({"--export-history", backup.string()}).status, 0);

    const fs::path elsewhere = folder / "elsewhere", theirs = folder / "theirs.sqlite3";
    // Another machine's: the program run with a state folder of its own.
    const fs::path here = state;
    state = elsewhere;
    const bool made = Run({"--query", "22222", "33333"}).status == 0 && Run({"--watch", "11111", "33333"}).status == 0 &&
                      Run({"--watch", "33333", "--no-notify", "--visits-line", "500"}).status == 0 &&
                      Run({"--watch", "11111", "--views-line", "70"}).status == 0 &&
                      Run({"--export-history", theirs.string()}).status == 0;
    state = here;
    ASSERT_TRUE(made);
    // An earlier version's file: lookups and watched numbers, no id, no codes, no switch.
    const fs::path old = folder / "old.sqlite3";
    Change(old,
           "CREATE TABLE lookups( id INTEGER PRIMARY KEY, number TEXT NOT NULL, at INTEGER NOT NULL, source TEXT NOT NULL,"
           " ok INTEGER NOT NULL, address TEXT, visitcount TEXT, dayvisit TEXT, sun TEXT, love TEXT, rain TEXT, level TEXT,"
           " error TEXT, reason TEXT);"
           "CREATE INDEX lookups_by_number ON lookups(number, at);"
           "CREATE TABLE watched(number TEXT PRIMARY KEY, since INTEGER NOT NULL);"
           "INSERT INTO lookups(number, at, source, ok, error, reason) VALUES('44444', 1600000000000, 'record', 0,"
           " 'x', 'HTTP 503');"
           "INSERT INTO watched VALUES('44444', 1600000000000);"
           "PRAGMA user_version = 2;");

    // Refused, each with its reason.
    const fs::path foreign = folder / "foreign.sqlite3", newer = folder / "newer.sqlite3",
                   damaged = folder / "damaged.sqlite3", cut = folder / "cut.sqlite3", empty = folder / "empty.sqlite3";
    Change(foreign, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine');");
    fs::copy_file(theirs, newer);
    Change(newer, "PRAGMA user_version = 99;");
    // Many pages: one overwritten in the middle, or the file cut in half.
    const auto grown = [&](const fs::path& file) {
        fs::copy_file(backup, file);
        Change(file, "CREATE TABLE filler(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                     " INSERT INTO filler SELECT randomblob(200) FROM n;");
    };
    grown(damaged);
    {
        std::fstream bytes(damaged, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(static_cast<std::streamoff>(fs::file_size(damaged) / 2));
        bytes << std::string(8192, '\x5a');
    }
    grown(cut);
    fs::resize_file(cut, fs::file_size(cut) / 2);
    std::ofstream(empty).flush();
    const std::string before = FileText(history), csvBefore = Csv();
    struct Refusal {
        fs::path file;
        std::string why;
    };
    const Refusal refusals[] = {
        {foreign, "the file is a database of another program"},
        {newer, "a newer Ziventa wrote it (version 99): this version cannot read it"},
        {damaged, "the file is damaged"},
        {cut, "the file is damaged"},
        {empty, "the file is empty"},
        {folder / "elsewhere", "it is a folder"},
        {folder / "missing.sqlite3", "No such file or directory"},
        {history, "it is this history itself"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.file.filename().string());
        // With a good file beside it: all or nothing.
        const Ran ran = Run({"--import-history", theirs.string(), r.file.string()});
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, "ziventa: " + r.file.string() + " cannot be imported: " + r.why + "\nziventa: nothing was imported.\n");
        EXPECT_EQ(Csv(), csvBefore);
        EXPECT_EQ(FileText(history), before) << "the history's file as it was, byte for byte";
    }

    // Merged: once, however often.
    const Ran merged = Run({"--import-history", theirs.string(), backup.string(), old.string()});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.err, "");
    EXPECT_EQ(merged.out, theirs.string() + ": 2 lookups added, 0 already there, 1 watched number added\n" +
                              backup.string() + ": 0 lookups added, 2 already there\n" + old.string() +
                              ": 1 lookup added, 0 already there, 1 watched number added\n");
    const Ran twice = Run({"--import-history", theirs.string(), old.string()});
    EXPECT_EQ(twice.out, theirs.string() + ": 0 lookups added, 2 already there\n" + old.string() +
                             ": 0 lookups added, 1 already there\n");
    std::istringstream csv(Csv());
    std::vector<std::string> numbers;
    for (std::string line; std::getline(csv, line);) numbers.push_back(line.substr(0, line.find(',')));
    ASSERT_EQ(numbers.size(), 6u);
    EXPECT_EQ(numbers[1], "44444") << "oldest first, the earlier version's lookup of 2020";
    std::sort(numbers.begin() + 2, numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"uin", "44444", "11111", "22222", "22222", "33333"}))
        << "22222 looked up here and there is two lookups";
    EXPECT_EQ(Run({"--watched", "--format", "csv"}).out,
              "uin,notify,viewsLine,visitsLine\r\n11111,no,,\r\n33333,no,,500\r\n44444,yes,,\r\n")
        << "11111 keeps the switch and lines it has here; 33333 comes with its own";
    EXPECT_EQ(Ask(history, "PRAGMA integrity_check"), "ok");

    // A new machine: the backup into an empty history, twice in one go.
    state = folder / "new-machine";
    const Ran fresh = Run({"--import-history", backup.string(), backup.string()});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.out, backup.string() + ": 2 lookups added, 0 already there, 1 watched number added\n" +
                             backup.string() + ": 0 lookups added, 2 already there\n");
    EXPECT_EQ(Run({"--history", "--format", "csv"}).out, csvBefore) << "the lookups as they were kept";
    EXPECT_EQ(Run({"--watched", "--format", "csv"}).out, "uin,notify,viewsLine,visitsLine\r\n11111,no,,\r\n");
    EXPECT_EQ(Ask(state / "ziventa" / "history.sqlite3", "PRAGMA integrity_check"), "ok");
}

// An import killed half way (SIGKILL, no chance to tidy) keeps nothing of
// it: the history is the one before, whole.
TEST_F(HistoryFileTest, AnImportKilledHalfWayKeepsNothingOfIt) {
    ASSERT_EQ(Run({"--query", "11111"}).status, 0);
    const fs::path big = folder / "big.sqlite3";
    ASSERT_EQ(Run({"--export-history", big.string()}).status, 0);
    Change(big,
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000)"
           " INSERT INTO lookups(number, at, source, ok, address, visitcount, dayvisit, sun, love, rain, level)"
           " SELECT 10000 + i % 1000, 1700000000000 + i * 1000, 'record', 1, 'a', i, '5', '6', '7', '8', '9' FROM n;");
    const std::string csvBefore = Csv();
    const pid_t pid = Start({"--import-history", big.string()}, "/dev/null", "/dev/null", "/dev/null");
    const fs::path log = history.string() + "-wal";
    bool writing = false;
    for (int i = 0; i < 1000 && !writing; ++i) {
        std::error_code error;
        writing = fs::file_size(log, error) > (8u << 20);
        if (!writing) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(writing) << "the import never wrote 8 MiB";
    kill(pid, SIGKILL);
    EXPECT_EQ(WaitExit(pid, 10s), 128 + SIGKILL) << "the import had ended already";
    EXPECT_EQ(Csv(), csvBefore);
    EXPECT_EQ(Ask(history, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Ask(history, "SELECT count(*) FROM lookups"), "1");
}

int main(int argc, char** argv) {
    testsupport::ZoneNamespace zone(argc, argv, false);  // gtest's flags passed on inside
    if (!zone.Ok()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
