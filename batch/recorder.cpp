#include "batch/recorder.h"

#include <algorithm>
#include <utility>

namespace batch {
namespace {

// Transactions start on a fixed beat, whatever each takes: a lookup waits
// at most one beat to be taken and its transaction's time to be kept, well
// within the second a killed program may lose.
constexpr std::chrono::milliseconds kRecordEvery{500};
// A transaction starts before its beat once this many lookups wait: however
// fast they come, the lookups held in memory stay a few thousand.
constexpr std::size_t kMostWaiting = 2048;

}  // namespace

Recorder::Recorder(history::HistoryStore& store, bool keepKept) : m_store(store), m_keepKept(keepKept) {
    m_thread = std::thread([this] { Run(); });
}

Recorder::~Recorder() { Finish(); }

void Recorder::Add(history::Lookup lookup) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed) {
        ++m_notRecorded;
        return;
    }
    m_waiting.push_back(std::move(lookup));
    if (m_waiting.size() == kMostWaiting) m_wake.notify_all();
}

void Recorder::Finish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

std::optional<std::string> Recorder::TakeProblem() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_problem, std::nullopt);
}

std::size_t Recorder::Recorded() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recorded;
}

std::size_t Recorder::NotRecorded() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notRecorded;
}

std::vector<history::Lookup> Recorder::TakeKept() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_kept, {});
}

void Recorder::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto due = std::chrono::steady_clock::now();
    for (;;) {
        // At the next beat (at once when the last transaction took longer), or at the end.
        due = std::max(due + kRecordEvery, std::chrono::steady_clock::now());
        m_wake.wait_until(lock, due, [this] { return m_finishing || m_waiting.size() >= kMostWaiting; });
        std::vector<history::Lookup> batch = std::exchange(m_waiting, {});
        const bool last = m_finishing;
        if (!batch.empty()) {
            lock.unlock();
            const std::size_t kept = std::min(m_store.Record(batch), batch.size());
            lock.lock();
            m_recorded += kept;
            if (m_keepKept) m_kept.insert(m_kept.end(), std::make_move_iterator(batch.begin()),
                                          std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(kept)));
            m_notRecorded += batch.size() - kept;
            if (kept < batch.size() && !m_failed) {
                m_failed = true;
                m_problem = m_store.Problem();
                m_notRecorded += m_waiting.size();  // what came meanwhile is not kept either
                m_waiting.clear();
            }
        }
        if (last && m_waiting.empty()) return;
    }
}

}  // namespace batch
