#include "history/file_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/translation.h"
#include "history/sqlite_handles.h"

namespace history {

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

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}


namespace {

std::string ParentOf(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    const std::size_t slash = f.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : f.substr(0, slash);
}

}  // namespace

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
std::string FileUri(const std::string& path) {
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
    return uri;
}

std::string ImmutableUri(const std::string& path) { return FileUri(path) + "?immutable=1"; }

// What the file alone is, opened immutable (see ImmutableUri).
int LookAlone(const std::string& path, Kind& kind, int& version) {
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(ImmutableUri(path).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                               nullptr);
    const Db db(raw);
    if (code == SQLITE_OK) code = Classify(db.get(), kind, version);
    return code;
}

// What the file is with its write-ahead log, through a connection that
// cannot write: it reads the log, and may make the index of the log's pages
// beside them, but never changes the file or the log.
int LookWithLog(const std::string& path, Kind& kind, int& version) {
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    const Db db(raw);
    if (code == SQLITE_OK) code = sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) {
        code = Classify(db.get(), kind, version);
        sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);
    }
    return code;
}

// Whether a write-ahead log with pages in it lies beside the file.
bool HasLog(const std::string& path) {
    struct stat log {};
    return lstat((path + "-wal").c_str(), &log) == 0 && S_ISREG(log.st_mode) && log.st_size > 0;
}

}  // namespace history
