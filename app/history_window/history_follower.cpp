#include "app/history_window/history_follower.h"

#include <gio/gio.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <utility>

namespace app {
namespace {

// A write-ahead log's commits come in bursts (a --record of forty numbers is
// forty transactions): one look this long after the first, in ms, for all.
constexpr unsigned kSettleMs = 150;
// Without a file monitor: a look this often, in seconds.
constexpr unsigned kFallbackSeconds = 3;

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

struct FollowerCallbacks {
    static void Event(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent, gpointer self) {
        static_cast<HistoryFollower*>(self)->Stirred(file, other);
    }
    static gboolean Settled(gpointer self) {
        static_cast<HistoryFollower*>(self)->Settled();
        return G_SOURCE_REMOVE;
    }
    static gboolean Fallback(gpointer self) {
        auto* follower = static_cast<HistoryFollower*>(self);
        if (follower->Changed()) follower->m_changed();
        return G_SOURCE_CONTINUE;
    }
};

HistoryFollower::HistoryFollower(std::string path, std::function<void()> changed)
    : m_path(std::move(path)), m_name(BaseName(m_path)), m_changed(std::move(changed)) {
    Changed();  // what there is now: the window has just read it
    GFile* folder = g_file_new_for_path(Folder(m_path).c_str());
    m_monitor = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(folder);
    if (m_monitor) {
        g_signal_connect(m_monitor, "changed", G_CALLBACK(FollowerCallbacks::Event), this);
    } else {
        m_fallback = g_timeout_add_seconds(kFallbackSeconds, FollowerCallbacks::Fallback, this);
    }
}

HistoryFollower::~HistoryFollower() {
    if (m_monitor) {
        g_signal_handlers_disconnect_by_data(m_monitor, this);
        g_file_monitor_cancel(m_monitor);
        g_object_unref(m_monitor);
    }
    if (m_settling) g_source_remove(m_settling);
    if (m_fallback) g_source_remove(m_fallback);
    CloseDatabase();
}

bool HistoryFollower::Ours(void* file) const {
    if (!file) return false;
    char* name = g_file_get_basename(static_cast<GFile*>(file));
    const bool ours = name && (m_name == name || m_name + "-wal" == name);
    g_free(name);
    return ours;
}

void HistoryFollower::Stirred(void* file, void* other) {
    if (!Ours(file) && !Ours(other)) return;
    if (m_settling) return;  // a look is coming: it sees this change too
    m_settling = g_timeout_add(kSettleMs, FollowerCallbacks::Settled, this);
}

void HistoryFollower::Settled() {
    m_settling = 0;
    if (Changed()) m_changed();
}

void HistoryFollower::CloseDatabase() {
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool HistoryFollower::Changed() {
    struct stat st {};
    if (lstat(m_path.c_str(), &st) != 0) {
        CloseDatabase();
        const bool was = std::exchange(m_present, false);
        m_version.reset();
        return was;
    }
    bool changed = !std::exchange(m_present, true);
    // Written by a hand other than SQLite's (a backup copied back over it):
    // no commit is counted, but its size or times moved.
    const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const std::array<long long, 3> state = {static_cast<long long>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
    if (std::exchange(m_state, state) != state) changed = true;
    if (m_db && st.st_ino != m_inode) {  // another file in its place
        CloseDatabase();
        changed = true;
    }
    if (!m_db) {
        // Read only and never made: the store decides what the file is, this only asks what changed.
        if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK)
            CloseDatabase();
        m_inode = st.st_ino;
    }
    // Changes whenever another connection commits, in this process or another.
    std::optional<long long> version;
    sqlite3_stmt* statement = nullptr;
    if (m_db && sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        version = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    if (version != m_version) changed = true;
    m_version = version;
    return changed;
}

}  // namespace app
