#include "history/history_store.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstring>
#include <iterator>

namespace history {
namespace {

// Steps from version i to i + 1, each run in one transaction; the count is
// the version this program writes.
constexpr const char* kMigrations[] = {
    "CREATE TABLE lookups("
    " id INTEGER PRIMARY KEY,"
    " number TEXT NOT NULL,"
    " at INTEGER NOT NULL,"
    " source TEXT NOT NULL,"
    " ok INTEGER NOT NULL,"
    " address TEXT, visitcount TEXT, dayvisit TEXT, sun TEXT, love TEXT, rain TEXT, level TEXT,"
    " error TEXT, reason TEXT);"
    "CREATE INDEX lookups_by_number ON lookups(number, at);",
    // The numbers a recording run looks up.
    "CREATE TABLE watched(number TEXT PRIMARY KEY, since INTEGER NOT NULL);",
};
constexpr int kVersion = static_cast<int>(std::size(kMigrations));
constexpr int kBusyMs = 5000;

struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

const char* SourceName(Source source) {
    switch (source) {
        case Source::Window: return "window";
        case Source::Query: return "query";
        case Source::Record: return "record";
    }
    return "window";
}

Source SourceOf(const std::string& name) {
    if (name == "query") return Source::Query;
    if (name == "record") return Source::Record;
    return Source::Window;
}

// SQLite's result code in plain words for the one message the user sees.
std::string Why(sqlite3* db, int code) {
    switch (code & 0xFF) {
        case SQLITE_NOTADB: return "the file is not a history database";
        case SQLITE_CORRUPT: return "the file is damaged";
        case SQLITE_FULL: return "no space is left on its device";
        case SQLITE_READONLY: return "the file cannot be written";
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "another program has held it for more than 5 s";
        case SQLITE_CANTOPEN: return "the file cannot be opened (a folder, a symbolic link, or no access)";
        case SQLITE_PERM: return "no permission";
        default: break;
    }
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
}

std::string Text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

}  // namespace

HistoryStore::HistoryStore(std::string path) : m_path(std::move(path)) {}
HistoryStore::~HistoryStore() = default;

std::string HistoryStore::DefaultPath() {
    const char* state = g_get_user_state_dir();
    gchar* folder = g_path_is_absolute(state) ? g_build_filename(state, "ziventa", nullptr)
                                              : g_build_filename(g_get_home_dir(), ".local", "state", "ziventa", nullptr);
    g_mkdir_with_parents(folder, 0700);
    std::string path = std::string(folder) + "/history.sqlite3";
    g_free(folder);
    return path;
}

int HistoryStore::ReadVersion() {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(m_db.get(), "PRAGMA user_version", -1, &raw, nullptr);
    Stmt s(raw);
    if (code == SQLITE_OK) code = sqlite3_step(s.get());
    return code == SQLITE_ROW ? sqlite3_column_int(s.get(), 0) : -1;
}

bool HistoryStore::Fail(const std::string& why) {
    if (m_problem.empty()) m_problem = why;
    return false;
}

bool HistoryStore::Exec(const char* sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (code != SQLITE_OK) return Fail(Why(m_db.get(), code));
    return true;
}

bool HistoryStore::Open(bool forWriting) {
    if (m_db) return !forWriting || !m_readOnly;
    if (m_tried) return false;
    m_tried = true;

    struct stat before {};
    const bool existed = lstat(m_path.c_str(), &before) == 0;
    if (existed && !S_ISREG(before.st_mode)) {
        return Fail(S_ISLNK(before.st_mode) ? "a symbolic link stands at its path" : "something else than a file stands at its path");
    }
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(m_path.c_str(), &raw,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                               nullptr);
    if (code != SQLITE_OK && raw) {
        sqlite3_close_v2(raw);
        raw = nullptr;
        // A file we may only read is read.
        code = sqlite3_open_v2(m_path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
        m_readOnly = code == SQLITE_OK;
    }
    m_db.reset(raw);
    if (code != SQLITE_OK) {
        const std::string why = Why(m_db.get(), code);
        m_db.reset();
        return Fail(why);
    }
    if (sqlite3_db_readonly(m_db.get(), "main") == 1) m_readOnly = true;
    sqlite3_busy_timeout(m_db.get(), kBusyMs);
    // The database and the journal files SQLite makes beside it (which take
    // the database's mode) are the user's alone, whatever the umask.
    if (!existed) chmod(m_path.c_str(), 0600);

    // Which version wrote it, and whether it is ours at all: read together, in
    // one snapshot, since another program may be making a new file ours meanwhile.
    int version = 0, tables = 0;
    {
        sqlite3_stmt* raw = nullptr;
        code = sqlite3_prepare_v2(m_db.get(),
                                  "SELECT (SELECT user_version FROM pragma_user_version),"
                                  " (SELECT count(*) FROM sqlite_master)",
                                  -1, &raw, nullptr);
        Stmt s(raw);
        if (code == SQLITE_OK) code = sqlite3_step(s.get());
        if (code != SQLITE_ROW) return Fail(Why(m_db.get(), code));
        version = sqlite3_column_int(s.get(), 0);
        tables = sqlite3_column_int(s.get(), 1);
    }
    // Every page read once: a damaged file shows now, before anything is written to it.
    {
        sqlite3_stmt* raw = nullptr;
        code = sqlite3_prepare_v2(m_db.get(), "PRAGMA quick_check", -1, &raw, nullptr);
        Stmt s(raw);
        if (code == SQLITE_OK) code = sqlite3_step(s.get());
        if (code != SQLITE_ROW) return Fail(Why(m_db.get(), code));
        if (Text(s.get(), 0) != "ok") return Fail("the file is damaged");
    }
    if (version == 0 && tables > 0) {
        m_readOnly = true;
        return Fail("the file is a database of another program");
    }
    if (version > kVersion) {
        m_readOnly = true;
        Fail("a newer Ziventa wrote it (version " + std::to_string(version) + "): it is read, not written");
        return !forWriting;
    }
    if (m_readOnly) {
        Fail("the file cannot be written");
        return !forWriting && version == kVersion;
    }
    // WAL is kept in the file once set: another program setting it at the same
    // moment is no failure.
    sqlite3_exec(m_db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (!Exec("PRAGMA synchronous=FULL")) return false;
    // Each step in a transaction of its own, the version read again inside it:
    // two programs may open a new file at once, and only one makes each step.
    while (version < kVersion) {
        if (!Exec("BEGIN IMMEDIATE")) return false;
        version = ReadVersion();
        if (version < 0 || version > kVersion) {
            Exec("ROLLBACK");
            return Fail("the file's version cannot be read");
        }
        if (version < kVersion) {
            const std::string sql = std::string(kMigrations[version]) + "PRAGMA user_version=" + std::to_string(version + 1);
            if (!Exec(sql.c_str())) {
                Exec("ROLLBACK");
                return false;
            }
            ++version;
        }
        if (!Exec("COMMIT")) return false;
    }
    return true;
}

bool HistoryStore::Record(const std::vector<Lookup>& lookups) {
    if (!Open(true)) return Fail("the history cannot be opened");
    if (m_readOnly) return false;
    if (!Exec("BEGIN IMMEDIATE")) return false;
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(m_db.get(),
                                  "INSERT INTO lookups(number, at, source, ok, address, visitcount, dayvisit, sun, love,"
                                  " rain, level, error, reason) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)",
                                  -1, &raw, nullptr);
    Stmt insert(raw);
    for (const Lookup& l : lookups) {
        if (code != SQLITE_OK) break;
        sqlite3_reset(insert.get());
        sqlite3_clear_bindings(insert.get());
        // Bound as blobs of text: a NUL or bytes that are not UTF-8 go in and come out as they are.
        const auto bind = [&](int i, const std::string& text) {
            sqlite3_bind_text(insert.get(), i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        };
        bind(1, l.number);
        sqlite3_bind_int64(insert.get(), 2, l.atMs);
        sqlite3_bind_text(insert.get(), 3, SourceName(l.source), -1, SQLITE_STATIC);
        sqlite3_bind_int(insert.get(), 4, l.ok ? 1 : 0);
        for (std::size_t i = 0; i < std::size(kValueColumns); ++i)
            if (l.ok && i < l.values.size()) bind(5 + static_cast<int>(i), l.values[i]);
        if (!l.ok) {
            bind(12, l.error);
            bind(13, l.reason);
        }
        code = sqlite3_step(insert.get());
        if (code == SQLITE_DONE) code = SQLITE_OK;
    }
    insert.reset();
    if (code != SQLITE_OK) {
        const std::string why = Why(m_db.get(), code);
        Exec("ROLLBACK");
        return Fail(why);
    }
    return Exec("COMMIT");
}

bool HistoryStore::Change(const std::vector<std::string>& numbers, const char* sql, const char* sqlAfter) {
    if (!Open(true)) return Fail("the history cannot be opened");
    if (m_readOnly) return false;
    if (!Exec("BEGIN IMMEDIATE")) return false;
    int code = SQLITE_OK;
    for (const char* each : {sql, sqlAfter}) {
        if (!each) continue;
        sqlite3_stmt* raw = nullptr;
        code = sqlite3_prepare_v2(m_db.get(), each, -1, &raw, nullptr);
        Stmt s(raw);
        const long long now = static_cast<long long>(g_get_real_time() / 1000);
        for (const std::string& number : numbers) {
            if (code != SQLITE_OK) break;
            sqlite3_reset(s.get());
            sqlite3_bind_text(s.get(), 1, number.data(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(s.get(), 2, now);  // the time a number is watched from; no second parameter: ignored
            code = sqlite3_step(s.get());
            if (code == SQLITE_DONE) code = SQLITE_OK;
        }
        if (numbers.empty() && code == SQLITE_OK && !std::strchr(each, '?')) {  // a statement for every number
            code = sqlite3_step(s.get());
            if (code == SQLITE_DONE) code = SQLITE_OK;
        }
        if (code != SQLITE_OK) break;
    }
    if (code != SQLITE_OK) {
        const std::string why = Why(m_db.get(), code);
        Exec("ROLLBACK");
        return Fail(why);
    }
    return Exec("COMMIT");
}

bool HistoryStore::Watch(const std::vector<std::string>& numbers, bool watched) {
    return watched ? Change(numbers, "INSERT OR IGNORE INTO watched(number, since) VALUES(?, ?)")
                   : Change(numbers, "DELETE FROM watched WHERE number = ?");
}

bool HistoryStore::Forget(const std::vector<std::string>& numbers) {
    return Change(numbers, "DELETE FROM lookups WHERE number = ?", "DELETE FROM watched WHERE number = ?");
}

bool HistoryStore::ForgetEverything() { return Change({}, "DELETE FROM lookups", "DELETE FROM watched"); }

std::optional<std::vector<std::string>> HistoryStore::Watched() {
    if (!Open(false)) return std::nullopt;
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(m_db.get(), "SELECT number FROM watched ORDER BY number", -1, &raw, nullptr);
    Stmt s(raw);
    std::vector<std::string> numbers;
    if (code == SQLITE_OK) code = SQLITE_ROW;
    while (code == SQLITE_ROW && (code = sqlite3_step(s.get())) == SQLITE_ROW) numbers.push_back(Text(s.get(), 0));
    if (code != SQLITE_DONE) {
        Fail(Why(m_db.get(), code));
        return std::nullopt;
    }
    return numbers;
}

std::optional<std::vector<NumberSummary>> HistoryStore::Summaries() {
    if (!Open(false)) return std::nullopt;
    // SQLite takes the bare columns of a max() aggregate from the row that has
    // the maximum: the newest lookup of each number, read along the index.
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(
        m_db.get(),
        "SELECT number, count(*), max(at), source, ok, address, visitcount, dayvisit, sun, love, rain, level, error,"
        " reason, number IN (SELECT number FROM watched) FROM lookups GROUP BY number"
        " UNION ALL SELECT number, 0, 0, NULL, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1 FROM watched"
        " WHERE number NOT IN (SELECT number FROM lookups) ORDER BY 1",
        -1, &raw, nullptr);
    Stmt s(raw);
    std::vector<NumberSummary> numbers;
    if (code == SQLITE_OK) code = SQLITE_ROW;
    while (code == SQLITE_ROW && (code = sqlite3_step(s.get())) == SQLITE_ROW) {
        NumberSummary n;
        n.number = Text(s.get(), 0);
        n.lookups = sqlite3_column_int64(s.get(), 1);
        n.lastAtMs = sqlite3_column_int64(s.get(), 2);
        n.last.number = n.number;
        n.last.atMs = n.lastAtMs;
        n.last.source = SourceOf(Text(s.get(), 3));
        n.last.ok = sqlite3_column_int(s.get(), 4) != 0;
        if (n.last.ok)
            for (int i = 0; i < static_cast<int>(std::size(kValueColumns)); ++i) n.last.values.push_back(Text(s.get(), 5 + i));
        n.last.error = Text(s.get(), 12);
        n.last.reason = Text(s.get(), 13);
        n.watched = sqlite3_column_int(s.get(), 14) != 0;
        numbers.push_back(std::move(n));
    }
    if (code != SQLITE_DONE) {
        Fail(Why(m_db.get(), code));
        return std::nullopt;
    }
    return numbers;
}

std::optional<std::vector<Lookup>> HistoryStore::Read(const std::vector<std::string>& numbers) {
    return Select(numbers, false);
}

std::optional<Lookup> HistoryStore::LatestWithValues(const std::string& number) {
    const auto rows = Select({number}, true);
    if (!rows || rows->empty()) return std::nullopt;
    return rows->front();
}

std::optional<std::vector<Lookup>> HistoryStore::Select(const std::vector<std::string>& numbers, bool latestWithValues) {
    if (!Open(false)) return std::nullopt;
    std::string sql = "SELECT number, at, source, ok, address, visitcount, dayvisit, sun, love, rain, level, error,"
                      " reason FROM lookups";
    if (!numbers.empty()) {
        sql += " WHERE number IN (";
        for (std::size_t i = 0; i < numbers.size(); ++i) sql += i ? ",?" : "?";
        sql += ")";
    }
    // The index on (number, at) answers the latest one without reading the rest.
    if (latestWithValues) sql += std::string(numbers.empty() ? " WHERE" : " AND") + " ok = 1 ORDER BY at DESC, id DESC LIMIT 1";
    else sql += " ORDER BY at, id";
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr);
    Stmt select(raw);
    if (code != SQLITE_OK) {
        Fail(Why(m_db.get(), code));
        return std::nullopt;
    }
    for (std::size_t i = 0; i < numbers.size(); ++i)
        sqlite3_bind_text(select.get(), static_cast<int>(i) + 1, numbers[i].data(), static_cast<int>(numbers[i].size()),
                          SQLITE_TRANSIENT);
    std::vector<Lookup> rows;
    while ((code = sqlite3_step(select.get())) == SQLITE_ROW) {
        Lookup l;
        l.number = Text(select.get(), 0);
        l.atMs = sqlite3_column_int64(select.get(), 1);
        l.source = SourceOf(Text(select.get(), 2));
        l.ok = sqlite3_column_int(select.get(), 3) != 0;
        if (l.ok)
            for (int i = 0; i < static_cast<int>(std::size(kValueColumns)); ++i) l.values.push_back(Text(select.get(), 4 + i));
        l.error = Text(select.get(), 11);
        l.reason = Text(select.get(), 12);
        rows.push_back(std::move(l));
    }
    if (code != SQLITE_DONE) {
        Fail(Why(m_db.get(), code));
        return std::nullopt;
    }
    return rows;
}

}  // namespace history
