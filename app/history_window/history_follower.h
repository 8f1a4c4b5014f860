#pragma once
// Follows the history file while a window shows it: a file monitor on its
// folder wakes it when the file or its write-ahead log changes (another
// process's --record or --watch, a second window, an import), and SQLite's
// data_version says whether anything was committed since it last looked; a
// file written over by another hand (a backup copied back) shows in its size
// and times. Nothing runs
// while nothing changes.

#include <sys/types.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

struct sqlite3;
typedef struct _GFileMonitor GFileMonitor;

namespace app {

class HistoryFollower {
public:
    // changed: run on the main loop once a change has settled (a burst of
    // commits is told once). Nothing is opened or made at path.
    HistoryFollower(std::string path, std::function<void()> changed);
    ~HistoryFollower();
    HistoryFollower(const HistoryFollower&) = delete;
    HistoryFollower& operator=(const HistoryFollower&) = delete;

    // False when no file monitor could be made: a look every few seconds instead.
    bool Monitoring() const { return m_monitor != nullptr; }

private:
    friend struct FollowerCallbacks;  // GLib's, with its own types
    void Stirred(void* file, void* other);
    void Settled();
    bool Ours(void* file) const;
    // Whether anything changed since the last look; the first look only notes.
    bool Changed();
    void CloseDatabase();

    std::string m_path, m_name;
    std::function<void()> m_changed;
    GFileMonitor* m_monitor = nullptr;
    unsigned m_settling = 0;   // the pending look's GLib source; 0 for none
    unsigned m_fallback = 0;
    sqlite3* m_db = nullptr;   // read only, on the file as it was when opened
    ino_t m_inode = 0;
    bool m_present = false;
    std::optional<long long> m_version;
    std::array<long long, 3> m_state{};  // the file's size and times at the last look
};

}  // namespace app
