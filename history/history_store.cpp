#include "history/history_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "core/translation.h"
#include "platform/folders/user_folders.h"

namespace history {
namespace {

struct Step {
    const char* sql;
    bool marksOurs;  // its transaction also sets kApplicationId
};
// Steps from version i to i + 1, each run in one transaction; the count is
// the version this program writes. A file without our id is recognised by
// the SQL of these steps as SQLite keeps it: a step is never changed, only
// added.
constexpr Step kMigrations[] = {
    // A new file is marked ours together with its first tables (the value
    // columns are kValueColumns, written out as the first version wrote them).
    {"CREATE TABLE lookups("
     " id INTEGER PRIMARY KEY,"
     " number TEXT NOT NULL,"
     " at INTEGER NOT NULL,"
     " source TEXT NOT NULL,"
     " ok INTEGER NOT NULL,"
     " address TEXT, visitcount TEXT, dayvisit TEXT, sun TEXT, love TEXT, rain TEXT, level TEXT,"
     " error TEXT, reason TEXT);"
     "CREATE INDEX lookups_by_number ON lookups(number, at);",
     true},
    // The numbers a recording run looks up.
    {"CREATE TABLE watched(number TEXT PRIMARY KEY, since INTEGER NOT NULL);", false},
    // Files made before the id was set, once their tables showed them ours.
    {"", true},
    // A million lookups read fast: a number's days from the index alone
    // (time, failed or not, and the two values a day adds up), and every
    // lookup in the order of time without sorting them.
    {"CREATE INDEX lookups_by_day ON lookups(number, at, ok, visitcount, dayvisit);"
     "CREATE INDEX lookups_by_time ON lookups(at);",
     false},
    // The code of a failed lookup's reason (web/failure.h). Rows kept before
    // it have none: a reader works it out of the reason where it can.
    {"ALTER TABLE lookups ADD COLUMN code TEXT;", false},
    // Whether a change of a watched number's values is told on the desktop;
    // a number watched before is, as one watched from now on is by default.
    {"ALTER TABLE watched ADD COLUMN notify INTEGER NOT NULL DEFAULT 1;", false},
};
constexpr int kVersion = static_cast<int>(std::size(kMigrations));
// The versions written without kApplicationId: a file of one is ours when
// its tables are exactly those its steps made.
constexpr int kLastVersionWithoutId = 2;
// The oldest version whose tables this program reads as they are (in a file
// it may not bring up to date).
constexpr int kReadableFrom = 2;
constexpr int kBusyMs = 5000;
// Looks at a file without our id before it is refused (see Inspect).
constexpr int kLooks = 4;
constexpr const char* kForeign = N_("the file is a database of another program");

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

// The files (st_dev, st_ino) that stores of this process hold open. POSIX
// locks belong to the process: a descriptor of one of them opened and closed
// outside SQLite's own bookkeeping (the immutable look of Inspect) would drop
// the locks of the store that holds it. Such a file is known to be ours.
// Never destroyed: a store kept in a static of the program's closes after
// the statics of this file would have gone.
std::mutex& g_holding = *new std::mutex;  // also held while a store opens, so that no look overlaps a store's opening
std::multiset<std::pair<dev_t, ino_t>>& g_held = *new std::multiset<std::pair<dev_t, ino_t>>;

Source SourceOf(const std::string& name) {
    if (name == "query") return Source::Query;
    if (name == "record") return Source::Record;
    return Source::Window;
}

// SQLite's result code in plain words for the one message the user sees.
std::string Why(sqlite3* db, int code) {
    switch (code & 0xFF) {
        case SQLITE_NOTADB: return N_("the file is not a history database");
        case SQLITE_CORRUPT: return N_("the file is damaged");
        case SQLITE_FULL: return N_("no space is left on its device");
        case SQLITE_READONLY: return N_("the file cannot be written");
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return N_("another program has held it for more than 5 s");
        case SQLITE_CANTOPEN: return N_("the file cannot be opened (a folder, a symbolic link, or no access)");
        case SQLITE_PERM: return N_("no permission");
        default: break;
    }
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
}

std::string Text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// A lookup's columns as every query reads them and the insert writes them:
// number, at, then LookupColumns(): source, ok, the values, error, reason, code.
constexpr int kValueColumnCount = static_cast<int>(std::size(kValueColumns));
constexpr int kSourceAt = 2, kOkAt = 3, kValuesAt = 4, kErrorAt = kValuesAt + kValueColumnCount, kReasonAt = kErrorAt + 1;
constexpr int kCodeAt = kReasonAt + 1;
constexpr int kColumnsRead = kCodeAt + 1;

// "source, ok, address, visitcount, ..., error, reason, code"; a file of a
// version before the code column (read, not brought up to date) gives NULL
// in its place.
// `of`: the table's name and a dot, where a query joins tables.
std::string LookupColumns(bool codeColumn = true, const std::string& of = "") {
    std::string names = of + "source, " + of + "ok";
    for (const char* value : kValueColumns) names += ", " + of + value;
    return names + ", " + of + "error, " + of + "reason, " + (codeColumn ? of + "code" : std::string("NULL"));
}

// The lookup of a row that starts with number, time and LookupColumns().
Lookup LookupAt(sqlite3_stmt* s) {
    Lookup l;
    l.number = Text(s, 0);
    l.atMs = sqlite3_column_int64(s, 1);
    l.source = SourceOf(Text(s, kSourceAt));
    l.ok = sqlite3_column_int(s, kOkAt) != 0;
    if (l.ok)
        for (int i = 0; i < kValueColumnCount; ++i) l.values.push_back(Text(s, kValuesAt + i));
    l.error = Text(s, kErrorAt);
    l.reason = Text(s, kReasonAt);
    l.code = Text(s, kCodeAt);
    return l;
}

// The folder a path names its file in, as written ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ParentOf(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    const std::size_t slash = f.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : f.substr(0, slash);
}

// Why another user could put a file of theirs at the path, or change ours,
// through the folders on its way; empty when none could. The file's own
// folder must be the user's and shut to others; a folder above it may also
// be root's, and open to others only with the sticky bit (as /tmp), where no
// one removes or renames what is not theirs. Both the folders as written
// (with the symbolic links on the way) and those they lead to are looked at.
std::string FolderProblem(const std::string& path) {
    const uid_t me = geteuid();
    const auto above = [&](const std::string& folder, const struct stat& st) -> std::string {
        if (st.st_uid != me && st.st_uid != 0) {
            return S_ISLNK(st.st_mode) ? "the symbolic link " + folder + " on its way belongs to another user"
                                       : "the folder " + folder + " above it belongs to another user";
        }
        if (!S_ISLNK(st.st_mode) && (st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0)
            return "the folder " + folder + " above it can be changed by other users";
        return "";
    };
    const std::string folder = FolderOf(path);
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved) return "its folder " + folder + " cannot be reached (" + std::strerror(errno) + ")";
    const std::string real = resolved;
    std::free(resolved);

    struct stat st {};
    if (stat(real.c_str(), &st) != 0) return "its folder " + real + " cannot be reached (" + std::strerror(errno) + ")";
    if (st.st_uid != me) return "its folder " + real + " belongs to another user";
    if ((st.st_mode & 022) != 0) return "its folder " + real + " can be changed by other users";
    for (std::string f = real; f != "/";) {
        f = ParentOf(f);
        if (lstat(f.c_str(), &st) != 0) return "the folder " + f + " above it cannot be reached (" + std::strerror(errno) + ")";
        if (std::string why = above(f, st); !why.empty()) return why;
    }
    // The same folders as written: a symbolic link on the way sits in a folder
    // that the resolved ones need not include.
    std::string written = folder;
    if (written.front() != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (!cwd) return "its folder " + folder + " cannot be reached (" + std::strerror(errno) + ")";
        written = std::string(cwd) + "/" + written;
        std::free(cwd);
    }
    if (lstat(written.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (std::string why = above(written, st); !why.empty()) return why;
    }
    for (std::string f = written; f != "/";) {
        f = ParentOf(f);
        if (lstat(f.c_str(), &st) != 0) return "the folder " + f + " above it cannot be reached (" + std::strerror(errno) + ")";
        if (std::string why = above(f, st); !why.empty()) return why;
    }
    return "";
}

// The path as an SQLite URI that opens the file "immutable": read without a
// lock, without a journal or write-ahead log read or made beside it, and
// nothing ever written.
std::string ImmutableUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || (c == '/' && !(i == 1 && path[0] == '/'));
        if (plain) {
            uri += static_cast<char>(c);
        } else {  // "//" at the start would be read as the name of a host
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

enum class Kind {
    New,      // no tables, version 0: ours from its first step on
    Ours,     // our id, or (before the id) exactly the tables of its version
    Foreign,  // a database of another program: never touched
};

// sqlite_master's rows, each: type, name, tbl_name and the SQL quoted (NULL
// for an index SQLite makes itself).
using Schema = std::vector<std::vector<std::string>>;

int ReadSchema(sqlite3* db, Schema& schema) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, quote(sql) FROM sqlite_master ORDER BY type, name", -1,
                                  &raw, nullptr);
    Stmt s(raw);
    if (code == SQLITE_OK)
        while ((code = sqlite3_step(s.get())) == SQLITE_ROW)
            schema.push_back({Text(s.get(), 0), Text(s.get(), 1), Text(s.get(), 2), Text(s.get(), 3)});
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

// The tables our steps make up to version, as SQLite keeps them: made again
// in a database in memory.
int SchemaOf(int version, Schema& schema) {
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db db(raw);
    for (int v = 0; code == SQLITE_OK && v < version; ++v) code = sqlite3_exec(db.get(), kMigrations[v].sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK ? ReadSchema(db.get(), schema) : code;
}

// What the database is, by its id, version and tables. They are read in one
// snapshot: the caller's transaction, or a file opened immutable.
int Classify(sqlite3* db, Kind& kind, int& version) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db,
                                  "SELECT (SELECT user_version FROM pragma_user_version),"
                                  " (SELECT application_id FROM pragma_application_id)",
                                  -1, &raw, nullptr);
    Stmt s(raw);
    if (code == SQLITE_OK) code = sqlite3_step(s.get());
    if (code != SQLITE_ROW) return code;
    version = sqlite3_column_int(s.get(), 0);
    const int id = sqlite3_column_int(s.get(), 1);
    Schema schema;
    if ((code = ReadSchema(db, schema)) != SQLITE_OK) return code;
    if (version == 0) {
        kind = schema.empty() && (id == 0 || id == kApplicationId) ? Kind::New : Kind::Foreign;
    } else if (id == kApplicationId) {
        kind = Kind::Ours;
    } else if (id != 0 || version < 0 || version > kLastVersionWithoutId) {
        kind = Kind::Foreign;
    } else {
        Schema ours;
        if ((code = SchemaOf(version, ours)) != SQLITE_OK) return code;
        kind = schema == ours ? Kind::Ours : Kind::Foreign;
    }
    return SQLITE_OK;
}

}  // namespace

struct HistoryStore::Found {
    dev_t device = 0;
    ino_t inode = 0;
    bool held = false;  // another store of this process holds it
};

const char* SourceName(Source source) {
    switch (source) {
        case Source::Window: return "window";
        case Source::Query: return "query";
        case Source::Record: return "record";
    }
    return "window";
}

std::optional<long long> IntegerIn(const std::string& value) {
    long long n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return n;
}

HistoryStore::HistoryStore(std::string path) : m_path(std::move(path)) {}

HistoryStore::~HistoryStore() {
    if (!m_db) return;
    // Closed as usual, its log folded in, while it is still the file at the path.
    if (!StillAtPath()) LetGo();
    std::lock_guard<std::mutex> lock(g_holding);
    if (m_db) g_held.erase(g_held.find({m_device, m_inode}));
    m_db.reset();
}

std::string HistoryStore::DefaultPath() {
    return platform::ProgramFolderOf(platform::UserFolder::State, true) + "/history.sqlite3";
}

bool HistoryStore::Fail(const std::string& why) {
    if (m_problem.empty()) m_problem = why;
    return false;
}

bool HistoryStore::FailWith(int code) { return Fail(Why(m_db.get(), code)); }

bool HistoryStore::Exec(const char* sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &error);
    sqlite3_free(error);
    if (code != SQLITE_OK) return Fail(Why(m_db.get(), code));
    return true;
}

bool HistoryStore::StillAtPath() const {
    struct stat st {};
    return lstat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == m_device && st.st_ino == m_inode;
}

void HistoryStore::LetGo() {
    if (!m_db) return;
    // The last connection to close folds the log into the file; for a file
    // moved away that would write into whatever is at the path now.
    sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::lock_guard<std::mutex> lock(g_holding);
    g_held.erase(g_held.find({m_device, m_inode}));
    m_db.reset();
    m_checked = false;
}

bool HistoryStore::Open(bool forWriting) {
    if (m_db && !StillAtPath()) {
        // Replaced or removed since the last use: nothing more goes to the old
        // file, and the path is opened afresh, with every check.
        LetGo();
        m_tried = false;
        m_readOnly = false;
        m_problem.clear();
    }
    if (m_db) {
        if (!forWriting) return true;
        return !m_readOnly && CheckPages();  // opened for reading: checked before its first write
    }
    if (m_tried) return false;
    m_tried = true;
    Found found;
    {
        std::lock_guard<std::mutex> lock(g_holding);
        if (!Inspect(found) || !Connect(found)) return false;
    }
    const bool prepared = Prepare(forWriting);
    if (m_db) m_codeColumn = HasColumn("lookups", "code");
    return prepared;
}

bool HistoryStore::HasColumn(const char* table, const char* column) {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(m_db.get(), "SELECT 1 FROM pragma_table_info(?) WHERE name = ?", -1, &raw, nullptr);
    Stmt s(raw);
    if (code != SQLITE_OK) return false;
    sqlite3_bind_text(s.get(), 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(s.get(), 2, column, -1, SQLITE_STATIC);
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

bool HistoryStore::Inspect(Found& found) {
    if (const std::string why = FolderProblem(m_path); !why.empty()) return Fail(why);
    // A missing file is made here, the user's alone from its first moment (a
    // read makes it, as a write does).
    const int made = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made >= 0) ::close(made);
    struct stat st {};
    if (lstat(m_path.c_str(), &st) != 0) return Fail(std::string("the file cannot be opened (") + std::strerror(errno) + ")");
    if (S_ISLNK(st.st_mode)) return Fail(N_("a symbolic link stands at its path"));
    if (!S_ISREG(st.st_mode)) return Fail(N_("something else than a file stands at its path"));
    if (st.st_uid != geteuid()) return Fail(N_("the file belongs to another user"));
    found.device = st.st_dev;
    found.inode = st.st_ino;
    found.held = g_held.count({st.st_dev, st.st_ino}) > 0;
    bool isNew = st.st_size == 0;
    if (isNew) {
        // An empty file beside a log that is not: the log is another file's,
        // and SQLite would take its pages as this one's.
        struct stat log {};
        if (lstat((m_path + "-wal").c_str(), &log) == 0 && log.st_size > 0)
            return Fail(N_("an empty file beside the write-ahead log of another"));
    } else if (!found.held) {
        // Read without locks: a file another program of ours writes at this
        // moment may be read half old, half new. What would refuse it is seen
        // again a few times, a moment apart; what takes it for ours is checked
        // once more through the real connection.
        for (int look = 1;; ++look) {
            sqlite3* raw = nullptr;
            int code = sqlite3_open_v2(ImmutableUri(m_path).c_str(), &raw,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
            const Db db(raw);
            Kind kind = Kind::Foreign;
            int version = 0;
            if (code == SQLITE_OK) code = Classify(db.get(), kind, version);
            if (code == SQLITE_OK && kind != Kind::Foreign) {
                isNew = kind == Kind::New;
                break;
            }
            if (look == kLooks) return Fail(code != SQLITE_OK ? Why(db.get(), code) : kForeign);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The journal and the log SQLite makes beside the file take its mode: a
    // file made ours is the user's alone before they are made.
    if (isNew && chmod(m_path.c_str(), 0600) != 0)
        return Fail(std::string("the file cannot be made private (") + std::strerror(errno) + ")");
    return true;
}

bool HistoryStore::Connect(const Found& found) {
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(m_path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                               nullptr);
    if (code != SQLITE_OK && raw) {
        sqlite3_close_v2(raw);
        raw = nullptr;
        // A file we may only read is read.
        code = sqlite3_open_v2(m_path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                               nullptr);
        m_readOnly = code == SQLITE_OK;
    }
    m_db.reset(raw);
    if (code != SQLITE_OK) {
        const std::string why = Why(m_db.get(), code);
        m_db.reset();
        return Fail(why);
    }
    m_device = found.device;
    m_inode = found.inode;
    g_held.insert({m_device, m_inode});
    if (!StillAtPath()) {
        g_held.erase(g_held.find({m_device, m_inode}));
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        m_db.reset();
        return Fail(N_("the file was replaced while it was being opened"));
    }
    if (sqlite3_db_readonly(m_db.get(), "main") == 1) m_readOnly = true;
    sqlite3_busy_timeout(m_db.get(), kBusyMs);
    return true;
}

bool HistoryStore::CheckPages() {
    if (m_checked) return true;
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(m_db.get(), "PRAGMA quick_check", -1, &raw, nullptr);
    Stmt s(raw);
    if (code == SQLITE_OK) code = sqlite3_step(s.get());
    const std::string why = code != SQLITE_ROW ? Why(m_db.get(), code) : Text(s.get(), 0) != "ok" ? N_("the file is damaged") : "";
    s.reset();
    if (!why.empty()) {
        LetGo();
        return Fail(why);
    }
    m_checked = true;
    return true;
}

bool HistoryStore::Prepare(bool forWriting) {
    // Every page read once before anything is written: a damaged file shows
    // then, left as it is. A store that only reads does without (a second at
    // a million lookups): a damaged page it reads says so itself.
    if (forWriting && !CheckPages()) return false;
    // What the file is, seen now through the connection, its log included.
    Kind kind = Kind::Foreign;
    int version = 0;
    {
        int code = sqlite3_exec(m_db.get(), "BEGIN", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK) code = Classify(m_db.get(), kind, version);
        sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK || kind == Kind::Foreign) {
            const std::string why = code != SQLITE_OK ? Why(m_db.get(), code) : kForeign;
            LetGo();
            return Fail(why);
        }
    }
    if (version > kVersion) {
        m_readOnly = true;
        Fail("a newer Ziventa wrote it (version " + std::to_string(version) + "): it is read, not written");
        return !forWriting;
    }
    if (m_readOnly) {
        Fail(N_("the file cannot be written"));
        if (version >= kReadableFrom) return !forWriting;
        LetGo();
        return false;
    }
    // WAL is kept in the file once set: another program setting it at the same
    // moment is no failure.
    sqlite3_exec(m_db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (!Exec("PRAGMA synchronous=FULL")) {
        LetGo();
        return false;
    }
    // The steps up to this version in one transaction (one sync, however many
    // there are), what the file is read again inside it: two programs may
    // open a new file at once, and only one makes the steps.
    if (version < kVersion && !CheckPages()) return false;
    while (version < kVersion) {
        if (!Exec("BEGIN IMMEDIATE")) {
            LetGo();
            return false;
        }
        const int code = Classify(m_db.get(), kind, version);
        std::string why = code != SQLITE_OK ? Why(m_db.get(), code) : kind == Kind::Foreign ? kForeign : "";
        while (why.empty() && version < kVersion) {
            const Step& step = kMigrations[version];
            std::string sql = step.sql;
            if (step.marksOurs) sql += "PRAGMA application_id=" + std::to_string(kApplicationId) + ";";
            sql += "PRAGMA user_version=" + std::to_string(version + 1);
            char* error = nullptr;
            const int stepCode = sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &error);
            sqlite3_free(error);
            if (stepCode != SQLITE_OK) why = Why(m_db.get(), stepCode);
            else ++version;
        }
        if (why.empty()) {
            const int commit = sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr);
            if (commit != SQLITE_OK) why = Why(m_db.get(), commit);
        }
        if (!why.empty()) {
            sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            LetGo();
            return Fail(why);
        }
        EmptyLog();
    }
    if (version > kVersion) {  // a newer program brought it further meanwhile
        m_readOnly = true;
        Fail("a newer Ziventa wrote it (version " + std::to_string(version) + "): it is read, not written");
        return !forWriting;
    }
    return true;
}

void HistoryStore::EmptyLog() {
    // The log keeps nothing between uses: a file moved in at the path would
    // take the pages left in it for its own. A reader elsewhere makes this a
    // no-op, not worth a lookup's wait: the next write tries again. The pages
    // are copied first without the write lock (its syncs take the most time),
    // so that another writer waiting is not shut out by one that writes again
    // at once; the emptying then needs the lock only for a moment.
    sqlite3_busy_timeout(m_db.get(), 0);
    sqlite3_exec(m_db.get(), "PRAGMA wal_checkpoint(PASSIVE); PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db.get(), kBusyMs);
}

bool HistoryStore::Write(const std::function<int()>& statements) {
    if (!Open(true)) return Fail(N_("the history cannot be opened"));
    if (!Exec("BEGIN IMMEDIATE")) return false;
    int code = statements();
    if (code == SQLITE_OK || code == SQLITE_DONE) {
        code = sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
    if (code != SQLITE_OK && code != SQLITE_DONE) {
        m_lastFailure = code;
        // A failed COMMIT may leave the transaction open (a full disk, say).
        const std::string why = Why(m_db.get(), code);
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return Fail(why);
    }
    EmptyLog();
    return true;
}

bool HistoryStore::EachRow(const std::string& sql, const std::vector<std::string>& bound,
                           const std::function<bool(sqlite3_stmt*)>& row) {
    if (!Open(false)) return false;
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr);
    Stmt s(raw);
    for (std::size_t i = 0; code == SQLITE_OK && i < bound.size(); ++i)
        sqlite3_bind_text(s.get(), static_cast<int>(i) + 1, bound[i].data(), static_cast<int>(bound[i].size()),
                          SQLITE_TRANSIENT);
    if (code == SQLITE_OK)
        while ((code = sqlite3_step(s.get())) == SQLITE_ROW)
            if (!row(s.get())) return true;
    if (code != SQLITE_DONE) return Fail(Why(m_db.get(), code));
    return true;
}

std::size_t HistoryStore::Record(const std::vector<Lookup>& lookups) {
    if (Insert(lookups, 0, lookups.size())) return lookups.size();
    if ((m_lastFailure & 0xFF) != SQLITE_FULL) return 0;
    // A disk that cannot take them all: as many pieces as fit, so that a full
    // disk loses the lookups after the last piece it took, not all of them.
    std::size_t kept = 0;
    while (kept < lookups.size()) {
        const std::size_t end = std::min(lookups.size(), kept + kLookupsPerTransaction);
        if (!Insert(lookups, kept, end)) break;
        kept = end;
    }
    return kept;
}

bool HistoryStore::Insert(const std::vector<Lookup>& lookups, std::size_t from, std::size_t to) {
    return Write([&] {
        std::string sql = "INSERT INTO lookups(number, at, " + LookupColumns() + ") VALUES(?";
        for (int i = 1; i < kColumnsRead; ++i) sql += ",?";
        sql += ")";
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr);
        Stmt insert(raw);
        // Bound as blobs of text: a NUL or bytes that are not UTF-8 go in and
        // come out as they are. Not copied: the lookups outlive the statement.
        // Parameters count from 1, columns from 0.
        const auto bind = [&](int column, const std::string& text) {
            sqlite3_bind_text(insert.get(), column + 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        };
        for (std::size_t n = from; n < to; ++n) {
            if (code != SQLITE_OK && code != SQLITE_DONE) break;
            const Lookup& l = lookups[n];
            sqlite3_reset(insert.get());
            sqlite3_clear_bindings(insert.get());
            bind(0, l.number);
            sqlite3_bind_int64(insert.get(), 2, l.atMs);
            sqlite3_bind_text(insert.get(), kSourceAt + 1, SourceName(l.source), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert.get(), kOkAt + 1, l.ok ? 1 : 0);
            for (int i = 0; i < kValueColumnCount; ++i)
                if (l.ok && static_cast<std::size_t>(i) < l.values.size()) bind(kValuesAt + i, l.values[i]);
            if (!l.ok) {
                bind(kErrorAt, l.error);
                bind(kReasonAt, l.reason);
                bind(kCodeAt, l.code);
            }
            code = sqlite3_step(insert.get());
        }
        return code;
    });
}

bool HistoryStore::Change(const std::vector<std::string>& numbers, std::initializer_list<const char*> statements) {
    return Write([&] {
        int code = SQLITE_OK;
        const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch()).count();
        for (const char* sql : statements) {
            sqlite3_stmt* raw = nullptr;
            code = sqlite3_prepare_v2(m_db.get(), sql, -1, &raw, nullptr);
            Stmt s(raw);
            // A statement with a parameter runs for each number; one without, once.
            const std::size_t runs = std::strchr(sql, '?') ? numbers.size() : 1;
            for (std::size_t i = 0; i < runs && (code == SQLITE_OK || code == SQLITE_DONE); ++i) {
                sqlite3_reset(s.get());
                if (i < numbers.size())
                    sqlite3_bind_text(s.get(), 1, numbers[i].data(), static_cast<int>(numbers[i].size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(s.get(), 2, now);  // the time a number is watched from; no second parameter: ignored
                code = sqlite3_step(s.get());
            }
            if (code != SQLITE_OK && code != SQLITE_DONE) break;
        }
        return code;
    });
}

bool HistoryStore::Watch(const std::vector<std::string>& numbers, bool watched) {
    return watched ? Change(numbers, {"INSERT OR IGNORE INTO watched(number, since) VALUES(?, ?)"})
                   : Change(numbers, {"DELETE FROM watched WHERE number = ?"});
}

bool HistoryStore::Forget(const std::vector<std::string>& numbers) {
    return Change(numbers, {"DELETE FROM lookups WHERE number = ?", "DELETE FROM watched WHERE number = ?"});
}

bool HistoryStore::ForgetEverything() { return Change({}, {"DELETE FROM lookups", "DELETE FROM watched"}); }

bool HistoryStore::SetNotify(const std::vector<std::string>& numbers, bool notify) {
    return Change(numbers, {notify ? "UPDATE watched SET notify = 1 WHERE number = ?"
                                   : "UPDATE watched SET notify = 0 WHERE number = ?"});
}

std::optional<std::vector<WatchedNumber>> HistoryStore::WatchList() {
    std::vector<WatchedNumber> numbers;
    if (!EachRow("SELECT number, notify FROM watched ORDER BY number", {}, [&](sqlite3_stmt* s) {
            numbers.push_back({Text(s, 0), sqlite3_column_int(s, 1) != 0});
            return true;
        }))
        return std::nullopt;
    return numbers;
}

int HistoryStore::Version() { return kVersion; }

const char* HistoryStore::StepToVersion(int version) {
    return version >= 1 && version <= kVersion ? kMigrations[version - 1].sql : nullptr;
}

std::optional<std::vector<std::string>> HistoryStore::Watched() {
    std::vector<std::string> numbers;
    if (!EachRow("SELECT number FROM watched ORDER BY number", {}, [&](sqlite3_stmt* s) {
            numbers.push_back(Text(s, 0));
            return true;
        }))
        return std::nullopt;
    return numbers;
}

std::optional<std::vector<NumberSummary>> HistoryStore::Summaries() {
    // Each number's count from the index on (number, at) alone, and its
    // newest lookup through the same index: a row read a number, not every
    // row, however many lookups are kept.
    std::vector<NumberSummary> numbers;
    if (!Open(false)) return std::nullopt;  // which columns the file has, before the query names them
    const std::string columns = "l.number, l.at, " + LookupColumns(m_codeColumn, "l.");
    // A number only watched has a row of its own: no lookup, none counted.
    std::string none = "number, 0, NULL, 0";
    for (int i = kValuesAt; i < kColumnsRead; ++i) none += ", NULL";
    const bool read = EachRow(
        "SELECT " + columns + ", counted.n, counted.number IN (SELECT number FROM watched)"
        " FROM (SELECT number, count(*) AS n FROM lookups GROUP BY number) AS counted"
        " JOIN lookups AS l ON l.id = (SELECT id FROM lookups WHERE number = counted.number ORDER BY at DESC, id DESC LIMIT 1)"
        " UNION ALL SELECT " + none + ", 0, 1 FROM watched"
        " WHERE number NOT IN (SELECT number FROM lookups) ORDER BY 1",
        {}, [&](sqlite3_stmt* s) {
            NumberSummary n;
            n.last = LookupAt(s);
            n.number = n.last.number;
            n.lastAtMs = n.last.atMs;
            n.lookups = sqlite3_column_int64(s, kColumnsRead);
            n.watched = sqlite3_column_int(s, kColumnsRead + 1) != 0;
            numbers.push_back(std::move(n));
            return true;
        });
    if (!read) return std::nullopt;
    return numbers;
}

bool HistoryStore::EachLookup(const std::vector<std::string>& numbers, const std::function<bool(const Lookup&)>& each) {
    return Select(numbers, false, each);
}

std::optional<std::vector<Lookup>> HistoryStore::Read(const std::vector<std::string>& numbers) {
    std::vector<Lookup> rows;
    if (!EachLookup(numbers, [&](const Lookup& l) {
            rows.push_back(l);
            return true;
        }))
        return std::nullopt;
    return rows;
}

std::optional<Lookup> HistoryStore::LatestWithValues(const std::string& number) {
    std::optional<Lookup> latest;
    Select({number}, true, [&](const Lookup& l) {
        latest = l;
        return false;
    });
    return latest;
}

std::optional<Lookup> HistoryStore::Latest(const std::string& number) {
    if (!Open(false)) return std::nullopt;
    const std::string sql = "SELECT number, at, " + LookupColumns(m_codeColumn) +
                            " FROM lookups WHERE number = ? ORDER BY at DESC, id DESC LIMIT 1";
    std::optional<Lookup> latest;
    if (!EachRow(sql, {number}, [&](sqlite3_stmt* s) {
            latest = LookupAt(s);
            return true;
        }))
        return std::nullopt;
    return latest;
}

bool HistoryStore::Select(const std::vector<std::string>& numbers, bool latestWithValues,
                          const std::function<bool(const Lookup&)>& each) {
    if (!Open(false)) return false;
    std::string sql = "SELECT number, at, " + LookupColumns(m_codeColumn) + " FROM lookups";
    if (!numbers.empty()) {
        sql += " WHERE number IN (";
        for (std::size_t i = 0; i < numbers.size(); ++i) sql += i ? ",?" : "?";
        sql += ")";
    }
    // The index on (number, at) answers the latest one without reading the rest.
    if (latestWithValues) sql += std::string(numbers.empty() ? " WHERE" : " AND") + " ok = 1 ORDER BY at DESC, id DESC LIMIT 1";
    else sql += " ORDER BY at, id";
    return EachRow(sql, numbers, [&](sqlite3_stmt* s) { return each(LookupAt(s)); });
}

}  // namespace history
