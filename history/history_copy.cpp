#include "history/history_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/translation.h"
#include "history/file_checks.h"
#include "history/reasons.h"
#include "history/schema.h"
#include "history/sqlite_handles.h"

// The history moved with its user: a copy of it made while lookups go on,
// and other copies merged into it.

namespace history {
namespace {

// Pages copied between two looks at whether the copy is to go on (4 MiB of
// pages of 4 KiB): a signal ends it within a moment.
constexpr int kPagesAStep = 1024;

std::string SystemWhy(const char* shape, int error) { return core::Filled(shape, {std::strerror(error)}); }

// Puts what was written to a file, or a folder's entries, on the disk: the
// copy is there before it takes the place of what was at the path.
bool Sync(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// A file made beside another, removed with what SQLite makes beside it
// unless it was put in its place.
class FileBeside {
public:
    explicit FileBeside(const std::string& path) : m_path(path + ".XXXXXX") {
        const int fd = mkstemp(m_path.data());  // the user's alone from its first moment (0600)
        if (fd < 0) {
            m_error = errno;
            m_path.clear();
            return;
        }
        ::close(fd);
    }
    ~FileBeside() {
        if (m_path.empty()) return;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((m_path + suffix).c_str());
    }
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    const std::string& Path() const { return m_path; }
    int Error() const { return m_error; }
    // Takes the place of `to`; false (errno set) when it cannot.
    bool PutAt(const std::string& to) {
        if (std::rename(m_path.c_str(), to.c_str()) != 0) return false;
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
    int m_error = 0;
};

bool SourceHasColumn(sqlite3* db, const char* table, const char* column) {
    sqlite3_stmt* raw = nullptr;
    const int code = sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?", -1, &raw, nullptr);
    Stmt s(raw);
    if (code != SQLITE_OK) return false;
    sqlite3_bind_text(s.get(), 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(s.get(), 2, column, -1, SQLITE_STATIC);
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

bool SourceHasTable(sqlite3* db, const char* table) {
    sqlite3_stmt* raw = nullptr;
    const int code =
        sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &raw, nullptr);
    Stmt s(raw);
    if (code != SQLITE_OK) return false;
    sqlite3_bind_text(s.get(), 1, table, -1, SQLITE_STATIC);
    return sqlite3_step(s.get()) == SQLITE_ROW;
}

// A file to import, opened to be read in one snapshot (its transaction stays
// open until the merge ends). Empty when it is a whole history of this
// program's, of this version or an earlier one; else why it is refused.
std::string OpenSource(const std::string& path, dev_t historyDevice, ino_t historyInode, Db& db, int& version) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return N_("it is a folder");
    if (!S_ISREG(st.st_mode)) return N_("it is not a file");
    if (st.st_dev == historyDevice && st.st_ino == historyInode) return N_("it is this history itself");
    if (st.st_size == 0) return N_("the file is empty");
    // Without a log beside it the file alone is the whole of it: read
    // immutable, nothing made beside it. With one, through a connection that
    // reads the log and cannot write.
    sqlite3* raw = nullptr;
    int code = HasLog(path) ? sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr)
                            : sqlite3_open_v2(ImmutableUri(path).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                              nullptr);
    db.reset(raw);
    Kind kind = Kind::Foreign;
    if (code == SQLITE_OK) code = sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) code = Classify(db.get(), kind, version);
    if (code != SQLITE_OK) return Why(db.get(), code);
    if (kind == Kind::Foreign) return kForeign;
    if (kind == Kind::New) return N_("the file holds no history");
    if (version > kVersion)
        return core::Filled(kNewerUnread, {std::to_string(version)});
    // Every page read once: a damaged or cut file is refused before anything of it is merged.
    sqlite3_stmt* check = nullptr;
    code = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &check, nullptr);
    Stmt s(check);
    if (code == SQLITE_OK) code = sqlite3_step(s.get());
    if (code != SQLITE_ROW) return Why(db.get(), code);
    if (ColumnText(s.get(), 0) != "ok") return N_("the file is damaged");
    return "";
}

}  // namespace

bool HistoryStore::Export(const std::string& to, const std::function<bool()>& goOn) {
    if (!Open(false)) return false;
    struct stat st {};
    if (stat(to.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Fail(N_("a folder stands at the copy's path"));
        if (st.st_dev == m_device && st.st_ino == m_inode) return Fail(N_("the copy's path is the history itself"));
    }
    FileBeside copy(to);
    if (copy.Path().empty()) return Fail(SystemWhy(kCopyNotMade, copy.Error()));
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(copy.Path().c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    Db target(raw);
    // The copy is nobody's until it is whole and synced: no journal, no sync of its own.
    if (code == SQLITE_OK)
        code = sqlite3_exec(target.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return Fail(Why(target.get(), code));

    // One snapshot of the history for the whole copy: other programs' commits
    // go on meanwhile, into the log, and are not in the copy.
    if (!Exec("BEGIN") || !Exec("SELECT count(*) FROM sqlite_master")) {
        Exec("ROLLBACK");
        return false;
    }
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", m_db.get(), "main");
    bool cancelled = false;
    if (!backup) {
        code = sqlite3_errcode(target.get());
    } else {
        while ((code = sqlite3_backup_step(backup, kPagesAStep)) == SQLITE_OK || code == SQLITE_BUSY ||
               code == SQLITE_LOCKED) {
            if (goOn && !goOn()) {
                cancelled = true;
                break;
            }
            if (code != SQLITE_OK) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const int finished = sqlite3_backup_finish(backup);
        if (code == SQLITE_DONE) code = finished;
    }
    sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr);
    if (cancelled) return Fail(N_("the copy was cut short"));
    if (code != SQLITE_OK && code != SQLITE_DONE) return Fail(Why(target.get(), code));
    // The history's own pages say WAL: the copy is one file, whole without a log.
    sqlite3_stmt* mode = nullptr;
    code = sqlite3_prepare_v2(target.get(), "PRAGMA journal_mode=DELETE", -1, &mode, nullptr);
    Stmt setMode(mode);
    if (code == SQLITE_OK) code = sqlite3_step(setMode.get());
    if (code != SQLITE_ROW || ColumnText(setMode.get(), 0) != "delete") return Fail(Why(target.get(), code));
    setMode.reset();
    target.reset();
    if (!Sync(copy.Path(), O_NOFOLLOW)) return Fail(SystemWhy(kCopyNotWritten, errno));
    if (!copy.PutAt(to)) return Fail(SystemWhy(kCopyNotPut, errno));
    Sync(FolderOf(to), O_DIRECTORY);
    return true;
}

bool HistoryStore::Import(const std::vector<std::string>& files, std::vector<ImportedFile>& each) {
    each.clear();
    if (!Open(true)) return Fail(N_("the history cannot be opened"));
    // Every file looked at before anything is merged: one refused, none is.
    std::vector<Db> sources(files.size());
    std::vector<int> versions(files.size(), 0);
    bool refused = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ImportedFile file;
        file.path = files[i];
        file.refused = OpenSource(files[i], m_device, m_inode, sources[i], versions[i]);
        refused = refused || !file.refused.empty();
        each.push_back(std::move(file));
    }
    if (refused) return Fail(N_("a file was refused"));
    // Into a history without lookups, a file of this version is copied table
    // by table, index by index (SQLite's own transfer into an empty table of
    // the same shape), not row by row: a new machine's import takes about
    // what copying the file takes.
    bool whole = false;
    if (!files.empty() && versions.front() == kVersion &&
        EachRow("SELECT NOT EXISTS (SELECT 1 FROM lookups)", {},
                [&](sqlite3_stmt* s) { return (whole = sqlite3_column_int(s, 0) != 0), false; })) {
        const std::string uri = HasLog(files.front()) ? FileUri(files.front()) + "?mode=ro" : ImmutableUri(files.front());
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(m_db.get(), "ATTACH ?1 AS incoming", -1, &raw, nullptr);
        Stmt attach(raw);
        if (code == SQLITE_OK) code = sqlite3_bind_text(attach.get(), 1, uri.c_str(), -1, SQLITE_TRANSIENT);
        if (code == SQLITE_OK) code = sqlite3_step(attach.get());
        whole = whole && code == SQLITE_DONE;
    }
    // The pages a merge row by row goes back to (the indexes' leaves of every
    // number) in memory, not written out and read again: a cache of 32 MiB
    // that does not grow with the files.
    const bool rowByRow = !whole || files.size() > 1;
    if (rowByRow) Exec("PRAGMA cache_size = -32768");
    const bool merged = Write([&] {
        int code = SQLITE_OK;
        for (std::size_t i = 0; i < sources.size() && code == SQLITE_OK; ++i)
            code = i == 0 && whole ? CopyWhole(each[i]) : MergeFrom(sources[i].get(), each[i]);
        return code;
    });
    if (rowByRow) Exec("PRAGMA cache_size = -2000");
    if (whole) Exec("DETACH incoming");
    if (!merged)
        for (ImportedFile& file : each) file.added = file.alreadyThere = file.watchedAdded = 0;
    return merged;
}

int HistoryStore::CopyWhole(ImportedFile& counts) {
    int code = sqlite3_exec(m_db.get(), "INSERT INTO main.lookups SELECT * FROM incoming.lookups", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) return code;
    counts.added = static_cast<std::size_t>(sqlite3_changes(m_db.get()));
    code = sqlite3_exec(m_db.get(), "INSERT OR IGNORE INTO main.watched SELECT * FROM incoming.watched", nullptr, nullptr,
                        nullptr);
    counts.watchedAdded = static_cast<std::size_t>(sqlite3_changes(m_db.get()));
    return code;
}

int HistoryStore::MergeFrom(sqlite3* source, ImportedFile& counts) {
    // The source's lookups in the order they were made, each inserted unless
    // the same lookup is here already (found through the index on number and time).
    const std::string columns = LookupColumns();
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(
        source, ("SELECT number, at, " + LookupColumns(SourceHasColumn(source, "lookups", "code")) + " FROM lookups ORDER BY at, id").c_str(),
        -1, &raw, nullptr);
    Stmt read(raw);
    // A probe, then a plain insert of one row: an insert that reads the table
    // too would keep a journal of its own for every row.
    std::string probe = "SELECT 1 FROM lookups WHERE number = ?1 AND at = ?2";
    // Every column of the lookup but its code, which an earlier version did not keep.
    std::vector<std::string> compared = {"source", "ok"};
    for (const char* value : kValueColumns) compared.emplace_back(value);
    compared.emplace_back("error");
    compared.emplace_back("reason");
    for (std::size_t i = 0; i < compared.size(); ++i)
        probe += " AND " + compared[i] + " IS ?" + std::to_string(kSourceAt + 1 + static_cast<int>(i));
    // Only what was here before this file: two alike in one file are two lookups.
    probe += " AND id <= ?" + std::to_string(kCodeAt + 1) + " LIMIT 1";
    long long before = 0;
    if (code == SQLITE_OK)
        code = sqlite3_exec(
            m_db.get(), "SELECT coalesce(max(id), 0) FROM lookups",
            [](void* out, int, char** value, char**) { return *static_cast<long long*>(out) = std::atoll(value[0]), 0; },
            &before, nullptr);
    if (code == SQLITE_OK) code = sqlite3_prepare_v2(m_db.get(), probe.c_str(), -1, &raw, nullptr);
    Stmt found(raw);
    std::string sql = "INSERT INTO lookups(number, at, " + columns + ") VALUES(?1";
    for (int i = 2; i <= kColumnsRead; ++i) sql += ", ?" + std::to_string(i);
    sql += ")";
    if (code == SQLITE_OK) code = sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &raw, nullptr);
    Stmt insert(raw);
    while (code == SQLITE_OK && (code = sqlite3_step(read.get())) == SQLITE_ROW) {
        sqlite3_reset(found.get());
        for (int i = 0; i < kCodeAt; ++i) sqlite3_bind_value(found.get(), i + 1, sqlite3_column_value(read.get(), i));
        sqlite3_bind_int64(found.get(), kCodeAt + 1, before);
        code = sqlite3_step(found.get());
        if (code == SQLITE_ROW) {
            ++counts.alreadyThere;
            code = SQLITE_OK;
            continue;
        }
        if (code != SQLITE_DONE) break;
        sqlite3_reset(insert.get());
        for (int i = 0; i < kColumnsRead; ++i) sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(read.get(), i));
        code = sqlite3_step(insert.get());
        if (code == SQLITE_DONE) {
            code = SQLITE_OK;
            ++counts.added;
        }
    }
    if (code != SQLITE_DONE && code != SQLITE_OK) return code;
    if (!SourceHasTable(source, "watched")) return SQLITE_OK;
    // Numbers watched here keep their switch and lines; those watched only
    // there come with theirs (an earlier version's: notified, no lines).
    const std::string notify = SourceHasColumn(source, "watched", "notify") ? "notify" : "1";
    const std::string lines = SourceHasColumn(source, "watched", "views_line") ? "views_line, views_from, visits_line"
                                                                                : "NULL, NULL, NULL";
    code = sqlite3_prepare_v2(source, ("SELECT number, since, " + notify + ", " + lines + " FROM watched").c_str(), -1,
                              &raw, nullptr);
    read.reset(raw);
    if (code == SQLITE_OK)
        code = sqlite3_prepare_v2(m_db.get(),
                                  "INSERT OR IGNORE INTO watched(number, since, notify, views_line, views_from, visits_line)"
                                  " VALUES(?, ?, ?, ?, ?, ?)",
                                  -1, &raw, nullptr);
    insert.reset(raw);
    while (code == SQLITE_OK && (code = sqlite3_step(read.get())) == SQLITE_ROW) {
        sqlite3_reset(insert.get());
        for (int i = 0; i < 6; ++i) sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(read.get(), i));
        code = sqlite3_step(insert.get());
        if (code == SQLITE_DONE) {
            code = SQLITE_OK;
            if (sqlite3_changes(m_db.get()) > 0) ++counts.watchedAdded;
        }
    }
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

}  // namespace history
