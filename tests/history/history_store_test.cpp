// The history file: what goes in comes out, and whatever is wrong with the
// file, nothing is written to it and the store says why. Files of other
// programs, folders other users can change, a file replaced under an open
// store and a full disk each have a table of their own.

#include "history/history_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using history::HistoryStore;
using history::Lookup;

namespace {

class HistoryTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("ziventa-history-" + std::to_string(getpid()));
    fs::path file = folder / "history.sqlite3";
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
};

Lookup Values(const std::string& number, long long at, std::vector<std::string> values) {
    Lookup l;
    l.number = number;
    l.atMs = at;
    l.ok = true;
    l.values = std::move(values);
    return l;
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Lookup Numbered(int i) {
    const std::string number = std::to_string(20000 + i);
    return Values(number, i, {"http://user.qzone.qq.com/" + number, "1234567", "89", "1000", "2000", "3000", "40"});
}

std::vector<Lookup> Numbered(int from, int count) {
    std::vector<Lookup> lookups;
    for (int i = from; i < from + count; ++i) lookups.push_back(Numbered(i));
    return lookups;
}

// The umask of a test, put back however the test ends.
class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : m_previous(umask(mask)) {}
    ~UmaskGuard() { umask(m_previous); }
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    mode_t m_previous;
};

constexpr uid_t kNobody = 65534;

// Runs body in a child as uid and gid 65534 with no other groups; gives its
// exit code, -1 when the identity cannot be taken (not root).
int AsNobody(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
            setresuid(kNobody, kNobody, kNobody) != 0)
            _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return -2;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// A database made with SQLite alone, as another program (or an earlier
// version of this one) would leave it.
void MakeDatabase(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The names of a table's columns, in order, read by a connection of the test's own.
std::vector<std::string> ColumnsOf(const fs::path& path, const char* table) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    std::vector<std::string> names;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &s, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(s, 1, table, -1, SQLITE_STATIC);
        while (sqlite3_step(s) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return names;
}

// An integer pragma of the file, read by a connection of the test's own.
long long PragmaOf(const fs::path& path, const char* pragma) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    long long value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, (std::string("PRAGMA ") + pragma).c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

// What another program sees at the path: Python's sqlite3 (the system's
// SQLite, in a process of its own) says integrity_check's verdict, then each
// number kept, oldest first, one a line.
std::string SeenElsewhere(const fs::path& path) {
    const std::string command =
        "/usr/bin/python3 -c 'import sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "print(db.execute(\"PRAGMA integrity_check\").fetchone()[0])\n"
        "for (n,) in db.execute(\"SELECT number FROM lookups ORDER BY at, id\"): print(n)' " +
        path.string() + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The SQL our first two versions wrote, as SQLite keeps it: a file of theirs
// carries no id and is known by exactly these tables.
constexpr const char* kFirstVersionTables =
    "CREATE TABLE lookups( id INTEGER PRIMARY KEY, number TEXT NOT NULL, at INTEGER NOT NULL, source TEXT NOT NULL,"
    " ok INTEGER NOT NULL, address TEXT, visitcount TEXT, dayvisit TEXT, sun TEXT, love TEXT, rain TEXT, level TEXT,"
    " error TEXT, reason TEXT);"
    "CREATE INDEX lookups_by_number ON lookups(number, at);";
constexpr const char* kSecondVersionTable = "CREATE TABLE watched(number TEXT PRIMARY KEY, since INTEGER NOT NULL);";

}  // namespace

TEST_F(HistoryTest, WhatGoesInComesOutOldestFirst) {
    const std::string kilobyte(1024, 'k');
    const std::string nul("a\0b", 3), notUtf8("\xB8\xDF"), injection("'); DROP TABLE lookups; --");
    {
        HistoryStore store(file.string());
        ASSERT_EQ(store.Record({Values("12345", 2000, {"http://user.qzone.qq.com/12345", "\"quoted\"", nul, notUtf8,
                                                         injection, kilobyte, "3"})}),
                  1u)
            << store.Problem();
        Lookup failed;
        failed.number = injection;
        failed.atMs = 1000;
        failed.source = history::Source::Query;
        failed.error = "该空间禁止访问或未开通空间";
        failed.reason = "HTTP 503, 3 tries";
        failed.code = "http-503";
        ASSERT_EQ(store.Record({failed, Values("54321", 3000, {"a", "1", "2", "3", "4", "5", "6"})}), 2u);
    }
    HistoryStore again(file.string());
    const auto all = again.Read();
    ASSERT_TRUE(all) << again.Problem();
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[0].number, injection) << "oldest first";
    EXPECT_FALSE((*all)[0].ok);
    EXPECT_EQ((*all)[0].source, history::Source::Query);
    EXPECT_EQ((*all)[0].reason, "HTTP 503, 3 tries");
    EXPECT_EQ((*all)[0].code, "http-503");
    EXPECT_EQ((*all)[1].code, "") << "a lookup with values has no code";
    EXPECT_EQ((*all)[1].values,
              (std::vector<std::string>{"http://user.qzone.qq.com/12345", "\"quoted\"", nul, notUtf8, injection, kilobyte, "3"}));
    const auto one = again.Read({"54321"});
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ((*one)[0].atMs, 3000);
    EXPECT_EQ(again.Problem(), "");
}

// A file the store makes, or finds empty (left by a program that was
// stopped, say), is made the user's alone before SQLite makes its journals.
TEST_F(HistoryTest, TheFileAndItsJournalsAreTheUsersAlone) {
    const UmaskGuard mask(022);
    struct Case {
        const char* name;
        bool emptyFileFirst;
    };
    for (const Case& c : {Case{"made_by_the_store", false}, Case{"an_empty_file_found", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.emptyFileFirst) {
            std::ofstream{file};
            ASSERT_EQ(fs::file_size(file), 0u);
            ASSERT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0644));
        }
        HistoryStore store(file.string());
        ASSERT_EQ(store.Record({Values("12345", 1, {"a", "1", "2", "3", "4", "5", "6"})}), 1u) << store.Problem();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            struct stat st {};
            ASSERT_EQ(stat((file.string() + suffix).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
    }
}

// Each broken file: nothing recorded, a reason given, the file as it was.
TEST_F(HistoryTest, ABrokenFileIsLeftAsItWasAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string why = "";   // what Problem says, or a piece of it; "" when any reason will do
        bool asNobody = false;  // the store runs as another user (root writes whatever a mode says)
    };
    const auto newer = [](const fs::path& path) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        const std::string sql = "CREATE TABLE lookups(x); PRAGMA user_version=99; PRAGMA application_id=" +
                                std::to_string(history::kApplicationId);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    };
    const Case cases[] = {
        {"not_a_database", [](const fs::path& p) { std::ofstream(p) << std::string(5000, 'z'); },
         "the file is not a history database"},
        {"damaged",
         [&](const fs::path& p) {
             {
                 HistoryStore store(p.string());  // closed (and its journal folded in) before the damage
                 store.Record({Values("1", 1, {"a", "b", "c", "d", "e", "f", "g"})});
             }
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(100);
             f << std::string(3000, '\xff');
         }},
        // A page among thousands of lookups, which opening and recording would
        // not read: the check of every page at the opening finds it.
        {"damaged_in_the_middle",
         [&](const fs::path& p) {
             {
                 HistoryStore store(p.string());
                 ASSERT_EQ(store.Record(Numbered(0, 4000)), 4000u) << store.Problem();
             }
             const std::uintmax_t pages = fs::file_size(p) / 4096;
             ASSERT_GT(pages, 20u);
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(static_cast<std::streamoff>(pages / 2 * 4096));
             f << std::string(4096, '\x5a');
         },
         "the file is damaged"},
        {"another_programs_database",
         [](const fs::path& p) {
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE mine(a); INSERT INTO mine VALUES(1);", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "another program"},
        {"newer_version", newer, "newer"},
        {"read_only",
         [](const fs::path& p) {
             {
                 HistoryStore store(p.string());
                 store.Record({Values("1", 1, {"a", "b", "c", "d", "e", "f", "g"})});
             }
             fs::permissions(p, fs::perms::owner_read);
             ASSERT_EQ(chown(p.parent_path().c_str(), kNobody, kNobody), 0);
             ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
         },
         "cannot be written", true},
        {"a_folder", [](const fs::path& p) { fs::create_directories(p / "inside"); }},
        // The log of a file no longer there: SQLite would read its pages into the empty one.
        {"an_empty_file_beside_another_files_log",
         [](const fs::path& p) {
             {
                 HistoryStore store(p.string() + ".old");
                 store.Record({Values("1", 1, {"a", "b", "c", "d", "e", "f", "g"})});
             }
             std::ofstream(p.string() + "-wal") << std::string(5000, 'w');
             std::ofstream{p};
         },
         "write-ahead log"},
        {"a_symbolic_link",
         [](const fs::path& p) {
             HistoryStore store((p.string() + ".target"));
             store.Record({Values("1", 1, {"a", "b", "c", "d", "e", "f", "g"})});
             fs::create_symlink(p.string() + ".target", p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.make(file);
        // WAL files SQLite leaves beside a database are part of it too.
        const std::string before = fs::is_regular_file(file) ? Bytes(file) : std::string();
        const std::string targetBefore = fs::exists(file.string() + ".target") ? Bytes(file.string() + ".target") : "";
        const auto refused = [&]() -> int {
            HistoryStore store(file.string());
            if (store.Record({Values("12345", 5, {"a", "1", "2", "3", "4", "5", "6"})}) != 0) return 1;
            if (store.Record({Values("12345", 6, {"a", "1", "2", "3", "4", "5", "6"})}) != 0) return 6;  // nor later
            if (store.Problem().empty()) return 2;
            if (store.Problem().find(c.why) == std::string::npos) {
                std::fprintf(stderr, "the reason given: %s\n", store.Problem().c_str());
                return 3;
            }
            if (fs::is_regular_file(fs::symlink_status(file)) && Bytes(file) != before) return 4;
            if (!targetBefore.empty() && Bytes(file.string() + ".target") != targetBefore) return 5;
            return 0;
        };
        if (c.asNobody) {
            const int code = AsNobody(refused);
            if (code == -1) GTEST_SKIP() << "needs root to run a store as another user";
            EXPECT_EQ(code, 0);
        } else {
            EXPECT_EQ(refused(), 0);
        }
    }
}

TEST_F(HistoryTest, ANewerVersionIsReadNeverWritten) {
    {
        HistoryStore store(file.string());
        ASSERT_TRUE(store.Record({Values("12345", 1, {"a", "1", "2", "3", "4", "5", "6"})}));
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(HistoryStore::Version() + 1)).c_str(), nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    const std::string before = Bytes(file);
    HistoryStore store(file.string());
    const auto rows = store.Read();
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 1u);
    EXPECT_EQ(store.Record({Values("54321", 2, {"a", "1", "2", "3", "4", "5", "6"})}), 0u);
    EXPECT_NE(store.Problem().find("newer"), std::string::npos) << store.Problem();
    EXPECT_EQ(Bytes(file), before);
}

// Two programs record at once (the window and a query, say): all is kept.
TEST_F(HistoryTest, TwoProgramsRecordingAtOnceKeepEverything) {
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        if (children[c] == 0) {
            HistoryStore store(file.string());
            for (int i = 0; i < 500; ++i)
                if (store.Record({Values(std::to_string(c * 1000 + i), i, {"a", "1", "2", "3", "4", "5", "6"})}) != 1) {
                    std::fprintf(stderr, "child %d: %s\n", c, store.Problem().c_str());
                    _exit(1);
                }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HistoryStore store(file.string());
    const auto rows = store.Read();
    ASSERT_TRUE(rows) << store.Problem();
    EXPECT_EQ(rows->size(), 1000u);
}

namespace {

// Runs body in a child with a mount namespace of its own, a small tmpfs on
// folder; gives its exit code, or -1 when namespaces are not to be had (not root).
int InTinyFileSystem(const fs::path& folder, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0) _exit(100);
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(100);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=96k,mode=0700") != 0) _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return -2;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

}  // namespace

// No space left, and a file system that may only be read: the lookup's
// record fails with the reason, and what was there stays.
TEST_F(HistoryTest, NoSpaceAndAReadOnlyFileSystemSayWhy) {
    const int full = InTinyFileSystem(folder, [&] {
        HistoryStore store(file.string());
        if (store.Record({Values("1", 1, {"a", "b", "c", "d", "e", "f", "g"})}) != 1) return 10;
        // Fill what is left of the file system.
        { std::ofstream filler(folder / "filler"); filler << std::string(200 * 1024, 'f'); }
        std::string before = Bytes(file);  // as the last lookup kept left it
        bool recorded = true;
        for (int i = 0; i < 50 && recorded; ++i) {
            recorded = store.Record({Values("2", 2, {std::string(4000, 'v'), "b", "c", "d", "e", "f", "g"})}) == 1;
            if (recorded) before = Bytes(file);
        }
        if (recorded) return 11;
        if (store.Problem().find("no space") == std::string::npos) return 12;
        if (Bytes(file) != before) return 14;
        HistoryStore reader(file.string());
        const auto rows = reader.Read({"1"});
        return rows && rows->size() == 1 ? 0 : 13;
    });
    if (full == -1) GTEST_SKIP() << "needs a mount namespace (root)";
    EXPECT_EQ(full, 0);

    const int readOnly = InTinyFileSystem(folder, [&] {
        {
            HistoryStore store(file.string());
            if (store.Record({Values("1", 1, {"a", "b", "c", "d", "e", "f", "g"})}) != 1) return 20;
        }
        const std::string before = Bytes(file);
        if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 21;
        HistoryStore store(file.string());
        if (store.Record({Values("2", 2, {"a", "b", "c", "d", "e", "f", "g"})}) != 0) return 22;
        if (store.Problem().empty()) return 23;
        return Bytes(file) == before ? 0 : 24;
    });
    EXPECT_EQ(readOnly, 0);
}

// The version this program writes, whatever steps come after those a test
// knows: the one a new file gets.
static long long NewFileVersion(const fs::path& folder) {
    const fs::path fresh = folder / "fresh" / "history.sqlite3";
    fs::create_directories(fresh.parent_path());
    fs::permissions(fresh.parent_path(), fs::perms(0700));
    {
        HistoryStore store(fresh.string());
        if (!store.Watched()) return -1;
    }
    const long long version = PragmaOf(fresh, "user_version");
    fs::remove_all(fresh.parent_path());
    return version;
}

// A file written by an earlier version (lookups only; then watched numbers
// too) keeps its lookups, learns to watch numbers and is marked ours, each
// step raising its version by one.
// The names of the indexes a file has, in order, read by a connection of the test's own.
static std::string IndexesOf(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    std::string names;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name", -1,
                           &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW) names += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) + " ";
    sqlite3_finalize(s);
    sqlite3_close(db);
    return names;
}

TEST_F(HistoryTest, AFileOfAnEarlierVersionIsBroughtUpToDate) {
    struct Case {
        const char* name;
        std::string tables;
        int version;
        bool withId;
    };
    const std::string id = "PRAGMA application_id=" + std::to_string(history::kApplicationId) + ";";
    const std::string twoLookups =
        "INSERT INTO lookups(number, at, source, ok, visitcount) VALUES('12345', 5, 'window', 1, '77');"
        "INSERT INTO lookups(number, at, source, ok, visitcount) VALUES('12345', 86400005, 'record', 1, '80');";
    const Case cases[] = {
        {"new", "", 0, false},
        {"first_version", kFirstVersionTables + twoLookups, 1, false},
        {"first_version_with_our_id", kFirstVersionTables + twoLookups + id, 1, true},
        {"second_version", std::string(kFirstVersionTables) + kSecondVersionTable + twoLookups, 2, false},
        {"third_version", std::string(kFirstVersionTables) + kSecondVersionTable + twoLookups + id, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        MakeDatabase(file, "PRAGMA journal_mode=WAL;" + c.tables + "PRAGMA user_version=" + std::to_string(c.version));
        ASSERT_EQ(PragmaOf(file, "application_id"), c.withId ? history::kApplicationId : 0);

        HistoryStore store(file.string());
        ASSERT_TRUE(store.Watch({"54321"}, true)) << store.Problem();
        const auto rows = store.Read();
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), c.version == 0 ? 0u : 2u);
        if (c.version > 0) {
            EXPECT_EQ((*rows)[0].values[1], "77");
        }
        EXPECT_EQ(store.Watched(), std::vector<std::string>{"54321"});
        EXPECT_EQ(PragmaOf(file, "user_version"), NewFileVersion(folder));
        EXPECT_EQ(PragmaOf(file, "application_id"), history::kApplicationId);
        // The days are read from the index the last step made, the whole history by time from the other.
        EXPECT_EQ(IndexesOf(file), "lookups_by_day lookups_by_number lookups_by_time ");
        const auto days = store.Days();
        ASSERT_TRUE(days) << store.Problem();
        ASSERT_EQ(days->size(), c.version == 0 ? 0u : 2u);
        if (c.version > 0) {
            EXPECT_EQ(days->back().viewsGained, 3);
        }
    }
}

// A file of the third version, before failed lookups kept a code: brought up
// to date it gains the column last, its rows keep their reasons without a
// code, and new rows keep theirs; read where it cannot be written, it is read
// as it is, the codes empty, and left byte for byte.
TEST_F(HistoryTest, AFileBeforeCodesKeepsItsReasonsAndGainsTheColumn) {
    const std::string third = std::string(kFirstVersionTables) + kSecondVersionTable +
                              "INSERT INTO lookups(number, at, source, ok, error, reason) VALUES"
                              " ('50300', 5, 'record', 0, 'e', 'HTTP 503, 3 tries'), ('40400', 6, 'query', 0, 'e', 'HTTP 404');"
                              "PRAGMA application_id=" + std::to_string(history::kApplicationId) + "; PRAGMA user_version=3;";
    const auto codes = [](const std::vector<Lookup>& rows) {
        std::vector<std::string> out;
        for (const Lookup& l : rows) out.push_back(l.number + ":" + l.reason + ":" + l.code);
        return out;
    };

    const int readOnly = InTinyFileSystem(folder, [&] {
        MakeDatabase(file, third);
        const std::string before = Bytes(file);
        if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 21;
        HistoryStore store(file.string());
        const auto rows = store.Read();
        if (!rows) return 22;
        if (codes(*rows) != std::vector<std::string>{"50300:HTTP 503, 3 tries:", "40400:HTTP 404:"}) return 23;
        const auto summaries = store.Summaries();
        if (!summaries || summaries->size() != 2 || (*summaries)[0].last.reason != "HTTP 404") return 24;
        return Bytes(file) == before ? 0 : 25;
    });
    if (readOnly == -1) GTEST_SKIP() << "needs a mount namespace (root)";
    EXPECT_EQ(readOnly, 0);

    MakeDatabase(file, third);
    HistoryStore store(file.string());
    Lookup failed;
    failed.number = "50300";
    failed.atMs = 7;
    failed.source = history::Source::Query;
    failed.error = "e";
    failed.reason = "proxy asks for a password";
    failed.code = "proxy-auth";
    ASSERT_EQ(store.Record({failed}), 1u) << store.Problem();
    const auto rows = store.Read();
    ASSERT_TRUE(rows) << store.Problem();
    EXPECT_EQ(codes(*rows), (std::vector<std::string>{"50300:HTTP 503, 3 tries:", "40400:HTTP 404:",
                                                      "50300:proxy asks for a password:proxy-auth"}));
    const auto latest = store.Latest("50300");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->code, "proxy-auth");
    const std::vector<std::string> columns = ColumnsOf(file, "lookups");
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(std::count(columns.begin(), columns.end(), "code"), 1);
    EXPECT_GT(std::find(columns.begin(), columns.end(), "code") - std::find(columns.begin(), columns.end(), "reason"), 0)
        << "after reason: the earlier columns keep their places";
    EXPECT_EQ(PragmaOf(file, "user_version"), NewFileVersion(folder));
}

// A file of every earlier version that has watched numbers, made by the
// steps up to it, is brought up to date with its numbers still watched and
// each told of by default; the switch then holds for one number alone.
TEST_F(HistoryTest, EveryEarlierVersionKeepsItsWatchedNumbersNotifying) {
    ASSERT_GE(HistoryStore::Version(), 2);
    for (int version = 2; version < HistoryStore::Version(); ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::string sql;
        for (int step = 1; step <= version; ++step) sql += HistoryStore::StepToVersion(step);
        // Marked ours as a file of that version is, with or without the id.
        MakeDatabase(file, sql + "INSERT INTO watched(number, since) VALUES('12345', 5), ('54321', 6);"
                                 "PRAGMA application_id=" + std::to_string(history::kApplicationId) +
                                 "; PRAGMA user_version=" + std::to_string(version));

        HistoryStore store(file.string());
        const auto watched = [](const char* number, bool notify) { return history::WatchedNumber{number, notify, {}, {}, {}}; };
        const std::vector<history::WatchedNumber> both = {watched("12345", true), watched("54321", true)};
        EXPECT_EQ(store.WatchList(), both) << store.Problem();
        EXPECT_EQ(PragmaOf(file, "user_version"), HistoryStore::Version());
        ASSERT_TRUE(store.SetNotify({"54321", "99999"}, false)) << store.Problem();
        const std::vector<history::WatchedNumber> one = {watched("12345", true), watched("54321", false)};
        EXPECT_EQ(store.WatchList(), one);
        // Watched again, a number keeps its switch; a new one notifies.
        ASSERT_TRUE(store.Watch({"54321", "77777"}, true));
        const std::vector<history::WatchedNumber> three = {watched("12345", true), watched("54321", false),
                                                           watched("77777", true)};
        EXPECT_EQ(store.WatchList(), three);
        EXPECT_EQ(store.Watched(), (std::vector<std::string>{"12345", "54321", "77777"}));
    }
}

// A database of another program, whatever its version says, is never
// written, never switched to WAL, never given a table and never read from;
// each use says why.
TEST_F(HistoryTest, AnotherProgramsDatabaseIsNeverTouched) {
    struct Case {
        const char* name;
        std::string sql;
    };
    const std::string ours = std::string(kFirstVersionTables) + kSecondVersionTable;
    const std::string kOneLookup = "INSERT INTO lookups(number, at, source, ok) VALUES('1', 1, 'window', 1);";
    const Case cases[] = {
        {"version_1_with_a_table_of_its_own", "CREATE TABLE notes(a); INSERT INTO notes VALUES(1); PRAGMA user_version=1;"},
        {"version_2_with_a_table_of_its_own", "CREATE TABLE notes(a); INSERT INTO notes VALUES(1); PRAGMA user_version=2;"},
        {"in_wal_mode", "PRAGMA journal_mode=WAL; CREATE TABLE notes(a); PRAGMA user_version=1;"},
        {"our_tables_and_one_more", ours + kOneLookup + "CREATE TABLE notes(a); PRAGMA user_version=2;"},
        {"our_first_tables_written_otherwise",
         "CREATE TABLE lookups(id INTEGER PRIMARY KEY, number TEXT NOT NULL, at INTEGER NOT NULL, source TEXT NOT NULL,"
         " ok INTEGER NOT NULL, address TEXT, visitcount TEXT, dayvisit TEXT, sun TEXT, love TEXT, rain TEXT,"
         " level TEXT, error TEXT, reason TEXT);"
         "CREATE INDEX lookups_by_number ON lookups(number, at); PRAGMA user_version=1;"},
        {"our_tables_with_another_id", ours + kOneLookup + "PRAGMA user_version=2; PRAGMA application_id=1234;"},
        {"another_id_and_nothing_else", "PRAGMA application_id=1234;"},
        {"our_tables_at_a_version_that_has_our_id", ours + kOneLookup + "PRAGMA user_version=3;"},
        {"our_latest_tables_without_our_id",
         ours + kOneLookup +
             "CREATE INDEX lookups_by_day ON lookups(number, at, ok, visitcount, dayvisit);"
             "CREATE INDEX lookups_by_time ON lookups(at); PRAGMA user_version=4;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        MakeDatabase(file, c.sql);
        fs::permissions(file, fs::perms(0644));
        const std::string before = Bytes(file);
        ASSERT_FALSE(before.empty());
        ASSERT_FALSE(fs::exists(file.string() + "-wal"));

        const std::string why = "the file is a database of another program";
        {
            HistoryStore store(file.string());
            EXPECT_FALSE(store.Read()) << "read nothing of it";
            EXPECT_EQ(store.Problem(), why);
        }
        {
            HistoryStore store(file.string());
            std::size_t handed = 0;
            EXPECT_FALSE(store.EachLookup({}, [&](const Lookup&) { return ++handed > 0; }));
            EXPECT_EQ(handed, 0u);
            EXPECT_EQ(store.Problem(), why);
        }
        {
            HistoryStore store(file.string());
            EXPECT_FALSE(store.Watch({"12345"}, true));
            EXPECT_EQ(store.Problem(), why);
        }
        {
            HistoryStore store(file.string());
            EXPECT_EQ(store.Record({Values("12345", 5, {"a", "1", "2", "3", "4", "5", "6"})}), 0u);
            EXPECT_EQ(store.Problem(), why);
            EXPECT_EQ(store.Record({Values("12345", 6, {"a", "1", "2", "3", "4", "5", "6"})}), 0u) << "nor later";
        }
        EXPECT_TRUE(Bytes(file) == before) << "the file changed";
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0644));
        for (const char* beside : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(file.string() + beside)) << beside;
    }
}

// The list of numbers: each with its count and newest lookup, watched ones
// without lookups too; watching, unwatching and forgetting.
TEST_F(HistoryTest, NumbersAreSummedUpWatchedAndForgotten) {
    HistoryStore store(file.string());
    Lookup failed;
    failed.number = "12345";
    failed.atMs = 30;
    failed.error = "no zone";
    failed.reason = "HTTP 404";
    ASSERT_TRUE(store.Record({Values("12345", 10, {"a", "1", "2", "3", "4", "5", "6"}), failed,
                              Values("12345", 20, {"a", "7", "2", "3", "4", "5", "6"}),
                              Values("88888", 5, {"b", "9", "9", "9", "9", "9", "9"})}));
    ASSERT_TRUE(store.Watch({"12345", "10001", "10001"}, true));

    auto numbers = store.Summaries();
    ASSERT_TRUE(numbers) << store.Problem();
    ASSERT_EQ(numbers->size(), 3u);
    EXPECT_EQ((*numbers)[0].number, "10001");
    EXPECT_EQ((*numbers)[0].lookups, 0);
    EXPECT_TRUE((*numbers)[0].watched);
    EXPECT_EQ((*numbers)[1].number, "12345");
    EXPECT_EQ((*numbers)[1].lookups, 3);
    EXPECT_EQ((*numbers)[1].lastAtMs, 30);
    EXPECT_FALSE((*numbers)[1].last.ok);
    EXPECT_EQ((*numbers)[1].last.reason, "HTTP 404");
    EXPECT_TRUE((*numbers)[1].watched);
    EXPECT_EQ((*numbers)[2].last.values[1], "9");
    EXPECT_FALSE((*numbers)[2].watched);
    // The newest lookup is the failure at 30; the newest with values, which a
    // hint compares with, the one at 20.
    EXPECT_EQ(store.Latest("12345")->atMs, 30);
    EXPECT_EQ(store.LatestWithValues("12345")->atMs, 20);
    EXPECT_EQ(store.LatestWithValues("12345")->values[1], "7");
    EXPECT_FALSE(store.LatestWithValues("10001")) << "watched, never looked up";

    ASSERT_TRUE(store.Watch({"10001"}, false));
    EXPECT_EQ(store.Watched(), std::vector<std::string>{"12345"});
    ASSERT_TRUE(store.Forget({"12345"}));
    EXPECT_EQ(store.Read()->size(), 1u);
    EXPECT_TRUE(store.Watched()->empty());
    ASSERT_TRUE(store.Forget({}));
    EXPECT_EQ(store.Read()->size(), 1u);
    ASSERT_TRUE(store.ForgetEverything());
    EXPECT_TRUE(store.Read()->empty());
    EXPECT_TRUE(store.Summaries()->empty());
}

// Tables of another program that are still only in the log beside the file
// (its program stopped before folding them in): the first look, at the file
// alone, cannot see them; the connection sees them before anything is written.
TEST_F(HistoryTest, AnotherProgramsTablesStillInTheLogAreSeenToo) {
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        const std::string sql = "PRAGMA journal_mode=WAL;" + std::string(kFirstVersionTables) + kSecondVersionTable +
                                "PRAGMA user_version=2; PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint=0;"
                                "CREATE TABLE notes(a); INSERT INTO notes VALUES(1);";
        const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        _exit(code == SQLITE_OK ? 0 : 1);  // not closed: the log stays as it is
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(fs::file_size(file.string() + "-wal"), 0u);
    const std::string before = Bytes(file), logBefore = Bytes(file.string() + "-wal");

    HistoryStore store(file.string());
    EXPECT_EQ(store.Record({Values("12345", 5, {"a", "1", "2", "3", "4", "5", "6"})}), 0u);
    EXPECT_EQ(store.Problem(), "the file is a database of another program");
    EXPECT_FALSE(store.Read());
    EXPECT_TRUE(Bytes(file) == before) << "the file changed";
    EXPECT_TRUE(Bytes(file.string() + "-wal") == logBefore) << "the log changed";
}

// Someone else must not plant a history or change ours: a folder on the way
// that another user owns or may write, or a file of another user's, and the
// store is not used at all; nothing is made, read or written.
TEST_F(HistoryTest, OtherUsersCannotPlantOrChangeTheHistory) {
    struct Case {
        const char* name;
        const char* at;  // the file's folder, below the test's folder
        std::function<void(const fs::path& folder)> make;
        std::function<std::string(const fs::path& folder)> why;
    };
    const auto mode = [](const fs::path& p, mode_t m) { ASSERT_EQ(chmod(p.c_str(), m), 0); };
    const auto ownedByNobody = [](const fs::path& p) { ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0); };
    const Case cases[] = {
        {"its_folder_belongs_to_another_user", "", [&](const fs::path& f) { ownedByNobody(f); },
         [](const fs::path& f) { return "its folder " + f.string() + " belongs to another user"; }},
        {"its_folder_open_to_everyone", "", [&](const fs::path& f) { mode(f, 0777); },
         [](const fs::path& f) { return "its folder " + f.string() + " can be changed by other users"; }},
        {"its_folder_open_to_its_group", "", [&](const fs::path& f) { mode(f, 0770); },
         [](const fs::path& f) { return "its folder " + f.string() + " can be changed by other users"; }},
        {"its_folder_sticky_but_open_to_everyone", "", [&](const fs::path& f) { mode(f, 01777); },
         [](const fs::path& f) { return "its folder " + f.string() + " can be changed by other users"; }},
        {"the_file_belongs_to_another_user", "",
         [&](const fs::path& f) {
             {
                 HistoryStore store((f / "history.sqlite3").string());
                 ASSERT_EQ(store.Record({Values("1", 1, {"a", "b", "c", "d", "e", "f", "g"})}), 1u);
             }
             ownedByNobody(f / "history.sqlite3");
         },
         [](const fs::path&) { return std::string("the file belongs to another user"); }},
        {"a_folder_above_open_to_everyone", "inner",
         [&](const fs::path& f) {
             fs::create_directory(f / "inner");
             mode(f, 0777);
         },
         [](const fs::path& f) { return "the folder " + f.string() + " above it can be changed by other users"; }},
        {"a_folder_above_belongs_to_another_user", "inner",
         [&](const fs::path& f) {
             fs::create_directory(f / "inner");
             ownedByNobody(f);
         },
         [](const fs::path& f) { return "the folder " + f.string() + " above it belongs to another user"; }},
        {"a_symbolic_link_to_a_folder_open_to_everyone", "link",
         [&](const fs::path& f) {
             fs::create_directory(f / "open");
             mode(f / "open", 0777);
             fs::create_directory_symlink(f / "open", f / "link");
         },
         [](const fs::path& f) { return "its folder " + (f / "open").string() + " can be changed by other users"; }},
        {"a_symbolic_link_of_another_user_on_the_way", "link",
         [&](const fs::path& f) {
             fs::create_directory(f / "real");
             fs::create_directory_symlink(f / "real", f / "link");
             ASSERT_EQ(lchown((f / "link").c_str(), kNobody, kNobody), 0);
         },
         [](const fs::path& f) { return "the symbolic link " + (f / "link").string() + " on its way belongs to another user"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.make(folder);
        const fs::path path = folder / c.at / "history.sqlite3";
        const bool existed = fs::exists(path);
        const std::string before = existed ? Bytes(path) : std::string();
        {
            HistoryStore store(path.string());
            EXPECT_FALSE(store.Read());
            EXPECT_EQ(store.Problem(), c.why(folder));
        }
        {
            HistoryStore store(path.string());
            EXPECT_EQ(store.Record({Values("12345", 5, {"a", "1", "2", "3", "4", "5", "6"})}), 0u);
            EXPECT_EQ(store.Problem(), c.why(folder));
        }
        EXPECT_EQ(fs::exists(path), existed);
        if (existed) {
            EXPECT_TRUE(Bytes(path) == before) << "the file changed";
        }
        for (const char* beside : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(path.string() + beside)) << beside;
    }

    // Above its folder, the sticky bit (as /tmp has) keeps others from moving
    // what is not theirs: such a folder is fine.
    fs::remove_all(folder);
    fs::create_directories(folder / "inner");
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    {
        HistoryStore store((folder / "inner" / "history.sqlite3").string());
        EXPECT_EQ(store.Record({Values("12345", 5, {"a", "1", "2", "3", "4", "5", "6"})}), 1u) << store.Problem();
    }

    // Another user, for real: a folder root owns (its group may write) holds
    // a file that user owns and could use were it not for the folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        HistoryStore store(file.string());
        ASSERT_EQ(store.Record({Values("1", 1, {"a", "b", "c", "d", "e", "f", "g"})}), 1u);
    }
    ASSERT_EQ(chown(folder.c_str(), 0, kNobody), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    const std::string before = Bytes(file);
    const int code = AsNobody([&] {
        HistoryStore store(file.string());
        if (store.Read()) return 1;
        if (store.Problem() != "its folder " + folder.string() + " belongs to another user") {
            std::fprintf(stderr, "the reason given: %s\n", store.Problem().c_str());
            return 2;
        }
        HistoryStore writer(file.string());
        return writer.Record({Values("2", 2, {"a", "b", "c", "d", "e", "f", "g"})}) == 0 ? 0 : 3;
    });
    if (code == -1) GTEST_SKIP() << "needs root to run a store as another user";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Bytes(file) == before) << "the file changed";
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
}

// The default folder is made the user's alone when it is missing, and one
// that others may write is left as it is (and refused), never quietly repaired.
TEST_F(HistoryTest, TheDefaultFolderIsMadePrivateNeverRepaired) {
    // GLib reads XDG_STATE_HOME once a process: each case in a child of its own.
    const auto inChild = [](const std::function<int()>& body) {
        const pid_t child = fork();
        if (child == 0) _exit(body());
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    };
    const fs::path open = folder / "open";
    fs::create_directories(open / "ziventa");
    ASSERT_EQ(chmod((open / "ziventa").c_str(), 0777), 0);
    EXPECT_EQ(inChild([&] {
                  setenv("XDG_STATE_HOME", open.c_str(), 1);
                  const std::string path = HistoryStore::DefaultPath();
                  if (path != (open / "ziventa" / "history.sqlite3").string()) return 1;
                  struct stat st {};
                  if (stat((open / "ziventa").c_str(), &st) != 0 || (st.st_mode & 07777) != 0777) return 2;
                  HistoryStore store(path);
                  if (store.Record({Values("1", 1, {"a", "b", "c", "d", "e", "f", "g"})}) != 0) return 3;
                  return store.Problem().find("can be changed by other users") != std::string::npos ? 0 : 4;
              }),
              0);
    EXPECT_FALSE(fs::exists(open / "ziventa" / "history.sqlite3"));

    const fs::path fresh = folder / "fresh";
    EXPECT_EQ(inChild([&] {
                  const UmaskGuard mask(0);
                  setenv("XDG_STATE_HOME", fresh.c_str(), 1);
                  HistoryStore store(HistoryStore::DefaultPath());
                  return store.Record({Values("1", 1, {"a", "b", "c", "d", "e", "f", "g"})}) == 1 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(fs::status(fresh / "ziventa").permissions() & fs::perms::all, fs::perms(0700));
}

// A file replaced at the path while a store holds it (another history moved
// in, a backup copy moved back) is never damaged: another program opening the
// path finds it whole with exactly its own rows, and the store's next lookup
// goes into it. Nor when the store's program is killed after the move, and
// the next program to open the path is the first (SQLite then reads what it
// finds in the log beside the file).
TEST_F(HistoryTest, AFileReplacedWhileOpenIsNeverDamaged) {
    enum class Then { RecordAgain, KillTheStore };
    struct Case {
        const char* name;
        bool backupOfItself;  // else another store's file
        Then then;
    };
    const Case cases[] = {
        {"another_history_moved_in", false, Then::RecordAgain},
        {"a_backup_moved_back", true, Then::RecordAgain},
        {"another_history_moved_in_then_the_store_killed", false, Then::KillTheStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path other = folder / "other.sqlite3";
        std::string expected = "ok\n";
        if (c.then == Then::KillTheStore) {
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            const pid_t child = fork();
            if (child == 0) {
                HistoryStore store(file.string());
                const char done = store.Record(Numbered(0, 150)) == 150 ? 'y' : 'n';
                if (write(ready[1], &done, 1) != 1) _exit(1);
                pause();  // holding the file, until killed
                _exit(0);
            }
            char done = 0;
            ASSERT_EQ(read(ready[0], &done, 1), 1);
            close(ready[0]);
            close(ready[1]);
            ASSERT_EQ(done, 'y');
            {
                HistoryStore another(other.string());
                ASSERT_EQ(another.Record(Numbered(100, 2)), 2u) << another.Problem();
            }
            ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            EXPECT_EQ(SeenElsewhere(file), expected + "20100\n20101\n");
            continue;
        }
        HistoryStore store(file.string());
        ASSERT_EQ(store.Record(Numbered(0, 3)), 3u) << store.Problem();
        if (c.backupOfItself) {
            // Copied by another process: a descriptor of the file opened and
            // closed here would drop the store's locks with it.
            const pid_t child = fork();
            if (child == 0) _exit(fs::copy_file(file, other) ? 0 : 1);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            expected += "20000\n20001\n20002\n";
            ASSERT_EQ(store.Record(Numbered(10, 150)), 150u);  // after the backup: lost with the old file
        } else {
            HistoryStore another(other.string());
            ASSERT_EQ(another.Record(Numbered(100, 2)), 2u) << another.Problem();
            expected += "20100\n20101\n";
        }
        ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);

        EXPECT_EQ(SeenElsewhere(file), expected);
        ASSERT_EQ(store.Record({Numbered(500)}), 1u) << store.Problem();
        EXPECT_EQ(SeenElsewhere(file), expected + "20500\n");
        const auto rows = store.Read();
        ASSERT_TRUE(rows) << store.Problem();
        EXPECT_EQ(rows->size(), static_cast<std::size_t>(std::count(expected.begin(), expected.end(), '\n')));
    }
}

// A backup copied back over the open file with cp, which writes into the
// same file (its inode kept): the store reads the file afresh before its
// next use, so that it neither takes the sound copy for damaged nor writes a
// page it read before the copy back into it. Every restored row stays,
// whatever comes next.
TEST_F(HistoryTest, ABackupCopiedBackOverTheOpenFileIsReadAfresh) {
    enum class Then { Read, Record, Forget };
    const auto cp = [](const fs::path& from, const fs::path& to) {
        // Another process's copy: a descriptor of the file opened and closed
        // here would drop the store's locks with it.
        return std::system(("cp " + from.string() + " " + to.string()).c_str()) == 0;
    };
    for (const Then then : {Then::Read, Then::Record, Then::Forget}) {
        SCOPED_TRACE(static_cast<int>(then));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path backup = folder / "backup.sqlite3";
        HistoryStore store(file.string());
        ASSERT_EQ(store.Record(Numbered(0, 3)), 3u) << store.Problem();
        ASSERT_TRUE(cp(file, backup));
        // After the backup: pages enough that the store's cache holds much the copy has not.
        ASSERT_EQ(store.Record(Numbered(10, 300)), 300u);
        ASSERT_EQ(store.Read()->size(), 303u);
        struct stat before {}, after {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        ASSERT_TRUE(cp(backup, file));
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        ASSERT_EQ(before.st_ino, after.st_ino) << "cp writes into the file it finds";
        switch (then) {
            case Then::Read: {
                const auto rows = store.Read();
                ASSERT_TRUE(rows) << store.Problem();
                ASSERT_EQ(rows->size(), 3u);
                EXPECT_EQ((*rows)[2].number, "20002");
                break;
            }
            case Then::Record:
                ASSERT_EQ(store.Record({Numbered(500)}), 1u) << store.Problem();
                EXPECT_EQ(SeenElsewhere(file), "ok\n20000\n20001\n20002\n20500\n");
                break;
            case Then::Forget:
                ASSERT_TRUE(store.Forget({"20001"})) << store.Problem();
                EXPECT_EQ(SeenElsewhere(file), "ok\n20000\n20002\n");
                break;
        }
        EXPECT_EQ(store.Problem(), "");
    }
}

// A full disk keeps the lookups that fitted: the first ones, whole pieces of
// them, the file whole, and the count given is what is read back.
TEST_F(HistoryTest, AFullDiskKeepsTheLookupsThatFit) {
    const int result = InTinyFileSystem(folder, [&] {
        const std::vector<Lookup> lookups = Numbered(0, 1500);
        HistoryStore store(file.string());
        const std::size_t kept = store.Record(lookups);
        std::fprintf(stderr, "kept %zu of %zu: %s\n", kept, lookups.size(), store.Problem().c_str());
        if (kept == 0) return 10;
        if (kept >= lookups.size()) return 11;
        if (store.Problem().find("no space") == std::string::npos) return 12;
        const auto rows = HistoryStore(file.string()).Read();
        if (!rows || rows->size() != kept) return 13;
        for (std::size_t i = 0; i < kept; ++i)
            if ((*rows)[i].number != lookups[i].number) return 14;
        sqlite3* db = nullptr;
        sqlite3_stmt* check = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        const bool whole = sqlite3_step(check) == SQLITE_ROW &&
                           std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
        sqlite3_finalize(check);
        sqlite3_close(db);
        return whole ? 0 : 15;
    });
    if (result == -1) GTEST_SKIP() << "needs a mount namespace (root)";
    EXPECT_EQ(result, 0);
}

// Lookups are handed over one at a time, oldest first, and the reading stops
// when asked; a history that cannot be read says why.
TEST_F(HistoryTest, EachLookupHandsThemOverAndStopsWhenAsked) {
    HistoryStore store(file.string());
    ASSERT_EQ(store.Record({Numbered(3), Numbered(1), Numbered(2), Numbered(1), Numbered(0)}), 5u);
    std::vector<std::string> seen;
    EXPECT_TRUE(store.EachLookup({}, [&](const Lookup& l) {
        seen.push_back(l.number);
        return seen.size() < 3;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"20000", "20001", "20001"}));
    seen.clear();
    EXPECT_TRUE(store.EachLookup({"20001", "20003"}, [&](const Lookup& l) {
        seen.push_back(l.number);
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"20001", "20001", "20003"}));
    EXPECT_EQ(store.Read()->size(), 5u) << "a stop leaves the store as it was";
    EXPECT_EQ(store.Problem(), "");

    std::ofstream(folder / "not.sqlite3") << std::string(5000, 'z');
    HistoryStore broken((folder / "not.sqlite3").string());
    EXPECT_FALSE(broken.EachLookup({}, [](const Lookup&) { return true; }));
    EXPECT_EQ(broken.Problem(), "the file is not a history database");
}

// What a chart reads: the span of a number's times, and one value of each
// lookup in the order of time (whatever order they were kept in), failures
// with no value; both within the times asked, their ends included.
TEST_F(HistoryTest, AChartReadsOneValueInTheOrderOfTime) {
    HistoryStore store(file.string());
    Lookup failed;
    failed.number = "12345";
    failed.atMs = 150;
    failed.reason = "HTTP 503";
    ASSERT_EQ(store.Record({Values("12345", 300, {"", "1300", "32", "33", "34", "35", "36"}),
                            Values("12345", 100, {"", "1100", "12", "13", "14", "15", "16"}), failed,
                            Values("88888", 50, {"", "5", "5", "5", "5", "5", "5"}),
                            Values("12345", 200, {"", "1,200", "22", "23", "24", "25", "26"})}),
              5u);
    EXPECT_EQ(store.Span("12345"), std::make_pair(100LL, 300LL));
    EXPECT_EQ(store.Span("12345", 120, 200), std::make_pair(150LL, 200LL));
    EXPECT_EQ(store.Span("12345", 301, 400), std::nullopt);
    EXPECT_EQ(store.Span("54321"), std::nullopt);
    EXPECT_EQ(store.Problem(), "");

    struct Case {
        std::size_t valueIndex;
        long long from, to;
        std::string seen;  // time, ok, value; each
    };
    const Case cases[] = {
        {1, LLONG_MIN, LLONG_MAX, "100+1100 150- 200+1,200 300+1300 "},
        {4, LLONG_MIN, LLONG_MAX, "100+14 150- 200+24 300+34 "},
        {6, 150, 200, "150- 200+26 "},
        {2, 301, LLONG_MAX, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valueIndex);
        std::string seen;
        EXPECT_TRUE(store.EachValue("12345", c.valueIndex, c.from, c.to, [&](long long at, bool ok, std::string_view value) {
            seen += std::to_string(at) + (ok ? "+" : "-") + std::string(value) + " ";
            return true;
        }));
        EXPECT_EQ(seen, c.seen);
    }
    int handed = 0;
    EXPECT_TRUE(store.EachValue("12345", 1, LLONG_MIN, LLONG_MAX, [&](long long, bool, std::string_view) { return ++handed < 2; }));
    EXPECT_EQ(handed, 2) << "stopped when asked";

    std::ofstream(folder / "not.sqlite3") << std::string(5000, 'z');
    HistoryStore broken((folder / "not.sqlite3").string());
    EXPECT_FALSE(broken.EachValue("12345", 1, LLONG_MIN, LLONG_MAX, [](long long, bool, std::string_view) { return true; }));
    EXPECT_EQ(broken.Span("12345"), std::nullopt);
    EXPECT_EQ(broken.Problem(), "the file is not a history database");
}

namespace {

// The connections SQLite opens while a ConnectionHook lives, with their file
// and whether they may write; the store's own is the last that may.
struct Opened {
    sqlite3* db;
    std::string file;
    bool readOnly;
};
std::vector<Opened> g_opened;

int Remember(sqlite3* db, char**, const sqlite3_api_routines*) {
    const char* name = sqlite3_db_filename(db, "main");
    g_opened.push_back({db, name ? name : "", sqlite3_db_readonly(db, "main") == 1});
    return SQLITE_OK;
}

class ConnectionHook {
public:
    ConnectionHook() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Remember)); }
    ~ConnectionHook() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Remember));
        g_opened.clear();
    }
    ConnectionHook(const ConnectionHook&) = delete;
    ConnectionHook& operator=(const ConnectionHook&) = delete;

    static sqlite3* WriterOf(const fs::path& file) {
        for (auto o = g_opened.rbegin(); o != g_opened.rend(); ++o)
            if (o->file == file.string() && !o->readOnly) return o->db;
        return nullptr;
    }
};

std::string Ask(sqlite3* db, const char* pragma) {
    sqlite3_stmt* s = nullptr;
    std::string value = "(none)";
    if (sqlite3_prepare_v2(db, pragma, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return value;
}

}  // namespace

// What the store's connection was told: every commit synced (FULL), the log
// kept in WAL, the 5 s wait for another writer back after the log was
// emptied, and the log empty between uses.
TEST_F(HistoryTest, TheConnectionSyncsEveryCommitAndEmptiesItsLog) {
    const ConnectionHook hook;
    HistoryStore store(file.string());
    ASSERT_EQ(store.Record(Numbered(0, 250)), 250u) << store.Problem();
    sqlite3* db = ConnectionHook::WriterOf(file);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(Ask(db, "PRAGMA synchronous"), "2");
    EXPECT_EQ(Ask(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Ask(db, "PRAGMA busy_timeout"), "5000");
    EXPECT_EQ(fs::file_size(file.string() + "-wal"), 0u);
    ASSERT_TRUE(store.Watch({"12345"}, true));
    EXPECT_EQ(fs::file_size(file.string() + "-wal"), 0u);
}
