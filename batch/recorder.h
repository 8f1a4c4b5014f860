#pragma once
// The lookups of a batch, kept in the history on a thread of their own: a
// transaction twice a second, so that the disk's syncs never hold up the
// lookups in flight, and a lookup printed more than a second ago is kept even
// if the program is killed.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"

namespace batch {

class Recorder {
public:
    // store: used by this recorder's thread alone until Finish has returned.
    // keepKept: what was kept is also held for Kept (a few lookups: a recording run's).
    explicit Recorder(history::HistoryStore& store, bool keepKept = false);
    ~Recorder();  // Finish, when it was not called
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Add(history::Lookup lookup);
    // Keeps what waits, then ends the thread.
    void Finish();

    // Why the history failed, the first time it did (once; none after).
    std::optional<std::string> TakeProblem();
    std::size_t Recorded() const;
    std::size_t NotRecorded() const;
    // The lookups kept, in the order they were; once Finish has returned.
    std::vector<history::Lookup> TakeKept();

private:
    void Run();

    history::HistoryStore& m_store;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<history::Lookup> m_waiting;
    const bool m_keepKept;
    std::vector<history::Lookup> m_kept;
    bool m_finishing = false;
    bool m_failed = false;  // the history failed: what comes later is counted, not kept
    std::optional<std::string> m_problem;
    std::size_t m_recorded = 0, m_notRecorded = 0;
    std::thread m_thread;
};

}  // namespace batch
