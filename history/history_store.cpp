#include "history/history_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "core/translation.h"
#include "history/file_checks.h"
#include "history/reasons.h"
#include "history/schema.h"
#include "history/sqlite_handles.h"
#include "platform/folders/user_folders.h"

// The store's connection to its file: opened when first needed, after the
// file was looked at, checked before its first write, let go of when the file
// at the path is no longer the one it read; and the transactions every write
// goes through. What the file holds is asked in history_queries.cpp.

namespace history {
namespace {

constexpr int kBusyMs = 5000;
// A failed opening is tried again at a use this long after it, in ms, at the earliest.
constexpr long long kRetryMs = 1000;
// Looks at a file without our id before it is refused (see Inspect).
constexpr int kLooks = 4;

// The files (st_dev, st_ino) that stores of this process hold open. POSIX
// locks belong to the process: a descriptor of one of them opened and closed
// outside SQLite's own bookkeeping (the immutable look of Inspect) would drop
// the locks of the store that holds it. Such a file is known to be ours.
// Never destroyed: a store kept in a static of the program's closes after
// the statics of this file would have gone.
std::mutex& g_holding = *new std::mutex;  // also held while a store opens, so that no look overlaps a store's opening
std::multiset<std::pair<dev_t, ino_t>>& g_held = *new std::multiset<std::pair<dev_t, ino_t>>;

}  // namespace

struct HistoryStore::Found {
    dev_t device = 0;
    ino_t inode = 0;
    bool held = false;  // another store of this process holds it
};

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

void HistoryStore::Stand(const std::string& why) {
    m_standing = why;
    m_problem = why;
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
    if (m_db && !StillFits()) {
        // Replaced, removed or written over since the last use: nothing more
        // goes through the old connection, and the path is opened afresh,
        // with every check.
        LetGo();
        m_tried = false;
    }
    if (m_db) {
        m_problem = m_standing;
        if (!forWriting) return true;
        return !m_readOnly && CheckPages();  // opened for reading: checked before its first write
    }
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch()).count();
    if (m_tried && now - m_triedAtMs < kRetryMs) return false;
    m_tried = true;
    m_triedAtMs = now;
    m_problem.clear();
    m_standing.clear();
    m_readOnly = false;
    Found found;
    {
        std::lock_guard<std::mutex> lock(g_holding);
        if (!Inspect(found) || !Connect(found)) return false;
    }
    const bool prepared = Prepare(forWriting);
    if (m_db) {
        m_codeColumn = HasColumn("lookups", "code");
        NoteFileState();
    }
    return prepared;
}

HistoryStore::FileState HistoryStore::StateOf(const struct stat& st) {
    const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return {st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

bool HistoryStore::StillFits() {
    struct stat st {};
    if (lstat(m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m_device || st.st_ino != m_inode)
        return false;
    if (StateOf(st) == m_seen) return true;
    // Written since the last use. By another connection (its commits are
    // counted): the connection sees the log move and reads afresh. By any
    // other hand (a copy written over the file keeps its identity): the pages
    // the connection holds are no longer the file's, and must not be written back.
    const long long version = DataVersion();
    if (version < 0 || version == m_dataVersion) return false;
    m_seen = StateOf(st);
    m_dataVersion = version;
    return true;
}

void HistoryStore::NoteFileState() {
    // The count first: a commit between the two is then seen as a change
    // SQLite made, at worst, never missed.
    m_dataVersion = DataVersion();
    struct stat st {};
    m_seen = lstat(m_path.c_str(), &st) == 0 ? StateOf(st) : FileState{};
}

long long HistoryStore::DataVersion() {
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(m_db.get(), "PRAGMA data_version", -1, &raw, nullptr);
    Stmt s(raw);
    if (code == SQLITE_OK) code = sqlite3_step(s.get());
    return code == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : -1;
}

std::string HistoryStore::ReadOnlyReason() const {
    const std::string folder = FolderOf(m_path);
    struct statvfs disk {};
    if (statvfs(folder.c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0) return N_("its disk can only be read");
    if (access(m_path.c_str(), W_OK) != 0) return N_("the file cannot be written");
    if (access(folder.c_str(), W_OK) != 0) return N_("its folder cannot be written");
    return N_("the file cannot be written");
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
            Kind kind = Kind::Foreign;
            int version = 0;
            int code = LookAlone(m_path, kind, version);
            // The file alone may be half way through taking its log's pages (a
            // checkpoint that a full disk cut short): what it is, is what it is
            // with the log.
            if ((code != SQLITE_OK || kind == Kind::Foreign) && HasLog(m_path)) code = LookWithLog(m_path, kind, version);
            if (code == SQLITE_OK && kind != Kind::Foreign) {
                isNew = kind == Kind::New;
                break;
            }
            if (look == kLooks) return Fail(code != SQLITE_OK ? Why(nullptr, code) : kForeign);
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
    // Opened by its URI, so that a file attached to the connection (an
    // import's) can be opened for reading alone.
    const std::string uri = FileUri(m_path);
    int code = sqlite3_open_v2(uri.c_str(), &raw,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI, nullptr);
    if (code != SQLITE_OK && raw) {
        sqlite3_close_v2(raw);
        raw = nullptr;
        // A file we may only read is read.
        code = sqlite3_open_v2(uri.c_str(), &raw,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI, nullptr);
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
    // A file kept in WAL mode is read through an index of its log made beside
    // it; where none can be made (a read-only disk, a folder that cannot be
    // written) and the log holds no page, the file alone is the whole history:
    // it is read as it is, and never written.
    if (m_readOnly && sqlite3_exec(m_db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
                          SQLITE_CANTOPEN &&
        !HasLog(m_path) && access(FolderOf(m_path).c_str(), W_OK) != 0) {
        sqlite3_db_config(m_db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        m_db.reset();
        code = sqlite3_open_v2(ImmutableUri(m_path).c_str(), &raw,
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX, nullptr);
        m_db.reset(raw);
        if (code != SQLITE_OK) {
            const std::string why = Why(m_db.get(), code);
            g_held.erase(g_held.find({m_device, m_inode}));
            m_db.reset();
            return Fail(why);
        }
    }
    return true;
}

bool HistoryStore::CheckPages() {
    if (m_checked) return true;
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(m_db.get(), "PRAGMA quick_check", -1, &raw, nullptr);
    Stmt s(raw);
    if (code == SQLITE_OK) code = sqlite3_step(s.get());
    const std::string why = code != SQLITE_ROW ? Why(m_db.get(), code) : ColumnText(s.get(), 0) != "ok" ? N_("the file is damaged") : "";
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
        Stand(core::Filled(kNewerReadOnly, {std::to_string(version)}));
        return !forWriting;
    }
    if (m_readOnly) {
        Stand(ReadOnlyReason());
        if (version >= kReadableFrom) return !forWriting;
        LetGo();
        return false;
    }
    // WAL is kept in the file once set: another program setting it at the same
    // moment is no failure.
    sqlite3_exec(m_db.get(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // A page cache of 1 MiB rather than SQLite's 2: a run of a hundred
    // thousand lookups writes every page once and reads none back.
    if (!Exec("PRAGMA synchronous=FULL") || !Exec("PRAGMA cache_size=-1024")) {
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
        Stand(core::Filled(kNewerReadOnly, {std::to_string(version)}));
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
    NoteFileState();
    return true;
}

bool HistoryStore::EachRow(const std::string& sql, const std::vector<std::string>& bound,
                           const std::function<bool(sqlite3_stmt*)>& row) {
    return EachBoundRow(sql, [&](sqlite3_stmt* s) {
        for (std::size_t i = 0; i < bound.size(); ++i)
            sqlite3_bind_text(s, static_cast<int>(i) + 1, bound[i].data(), static_cast<int>(bound[i].size()),
                              SQLITE_TRANSIENT);
    }, row);
}

bool HistoryStore::EachBoundRow(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind,
                                const std::function<bool(sqlite3_stmt*)>& row) {
    if (!Open(false)) return false;
    // The connection's lock held for the whole query: each call of SQLite's
    // then takes it again at no cost, which at a million rows is most of
    // their reading. Nothing else runs on the connection meanwhile anyway.
    struct Held {
        sqlite3_mutex* mutex;
        explicit Held(sqlite3_mutex* m) : mutex(m) { sqlite3_mutex_enter(mutex); }
        ~Held() { sqlite3_mutex_leave(mutex); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    } held(sqlite3_db_mutex(m_db.get()));
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr);
    Stmt s(raw);
    if (code == SQLITE_OK) bind(s.get());
    if (code == SQLITE_OK)
        while ((code = sqlite3_step(s.get())) == SQLITE_ROW)
            if (!row(s.get())) return true;
    if (code != SQLITE_DONE) return Fail(Why(m_db.get(), code));
    return true;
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

bool HistoryStore::SetEach(const std::vector<std::string>& numbers, const char* sql,
                           const std::function<void(sqlite3_stmt*, std::size_t)>& bind) {
    return Write([&] {
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(m_db.get(), sql, -1, &raw, nullptr);
        Stmt s(raw);
        for (std::size_t i = 0; i < numbers.size() && code == SQLITE_OK; ++i) {
            sqlite3_reset(s.get());
            sqlite3_clear_bindings(s.get());
            sqlite3_bind_text(s.get(), 1, numbers[i].data(), static_cast<int>(numbers[i].size()), SQLITE_TRANSIENT);
            bind(s.get(), i);
            code = sqlite3_step(s.get());
            if (code == SQLITE_DONE) code = SQLITE_OK;
        }
        return code;
    });
}

int HistoryStore::Version() { return kVersion; }

const char* HistoryStore::StepToVersion(int version) {
    return version >= 1 && version <= kVersion ? kMigrations[version - 1].sql : nullptr;
}

}  // namespace history
