#include "batch/batch_runner.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "batch/lookup_record.h"
#include "history/lookup_record.h"
#include "batch/number_check.h"
#include "batch/progress.h"
#include "batch/reasons.h"
#include "batch/recorder.h"
#include "batch/shown_text.h"
#include "batch/retry_policy.h"
#include "core/text.h"
#include "core/translation.h"
#include "lookup/statistics_reply.h"
#include "platform/signals/ending_signals.h"
#include "web/code_pages.h"
#include "web/parallel_fetch.h"

namespace batch {
namespace {

using Clock = std::chrono::steady_clock;

// Lines held for output beyond those in flight: a slow lookup at the head
// holds the lines behind it, and the input is not read further meanwhile.
constexpr std::size_t kMostWaitingLines = 4096;
// The longest a turn waits, so that a signal is seen at once.
constexpr std::chrono::milliseconds kLongestWait{50};
// What the bodies of all lookups in flight may hold together, in bytes: each
// lookup may keep its share (whole KiB), and a longer reply ends there,
// failed. A statistics reply is some 120 bytes; 32 lookups at once get 2 MiB each.
constexpr std::size_t kBodiesInFlight = 64u << 20;

std::size_t KeptPerLookup(unsigned jobs) { return kBodiesInFlight / std::max(jobs, 1u) / 1024 * 1024; }

std::atomic<web::ParallelFetch*> g_fetch{nullptr};  // woken by a signal

void WakeTheFetch() {
    if (web::ParallelFetch* fetch = g_fetch) fetch->WakeUp();
}

// The numbers, read on a thread of their own so that a slow stream never
// holds up the lookups in flight; the batch takes them as it needs them.
class NumberFeed {
public:
    NumberFeed(NumberSource& source, web::ParallelFetch& fetch) : m_source(source), m_fetch(fetch) {
        m_reader = std::thread([this] { Read(); });
    }
    // The reader ends before the source (and the stream under it) can go:
    // stopped, it leaves a wait for the stream at once.
    ~NumberFeed() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_source.Stop();
        m_space.notify_all();
        m_reader.join();
    }

    // Whether the stream is done and every number of it taken.
    bool Ended() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_finished && m_numbers.empty();
    }

    // The next number, when one is there; `ended` says the stream is done.
    std::optional<GivenNumber> Take(bool* ended) {
        std::lock_guard<std::mutex> lock(m_mutex);
        *ended = m_finished && m_numbers.empty();
        if (m_numbers.empty()) return std::nullopt;
        GivenNumber number = std::move(m_numbers.front());
        m_numbers.pop_front();
        m_space.notify_all();
        return number;
    }

private:
    void Read() {
        for (;;) {
            std::optional<GivenNumber> number = m_source.Next();
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!number) break;
            m_space.wait(lock, [this] { return m_stopping || m_numbers.size() < kMostWaitingLines; });
            if (m_stopping) break;
            // Only a batch that found none waiting may be waiting for this one:
            // waking the engine for every number costs a system call each.
            const bool wasEmpty = m_numbers.empty();
            m_numbers.push_back(std::move(*number));
            lock.unlock();
            if (wasEmpty) m_fetch.WakeUp();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
        m_fetch.WakeUp();
    }

    NumberSource& m_source;
    web::ParallelFetch& m_fetch;
    std::mutex m_mutex;
    std::condition_variable m_space;
    std::deque<GivenNumber> m_numbers;
    bool m_finished = false;
    bool m_stopping = false;
    std::thread m_reader;
};

struct Slot {
    std::uint64_t index;
    std::string number;  // as given, UTF-8 meant
    core::Text typed;    // as the window's number box would hold it (GBK)
    int tries = 0;
    bool inFlight = false;
    Clock::time_point retryAt{};  // waiting for a retry until then
    std::optional<std::string> line;
};

class Batch {
public:
    Batch(NumberSource& source, const BatchOptions& options, std::FILE* out, std::FILE* err)
        : m_source(source), m_options(options), m_out(out), m_feed(source, m_fetch),
          m_progress(options.progress, err), m_random(std::random_device{}()) {
        g_fetch = &m_fetch;
        if (options.history) m_recorder.emplace(*options.history, options.handBackKept);
        m_stdoutIsTerminal = isatty(fileno(out)) == 1;
        m_err = err;
    }
    ~Batch() { g_fetch = nullptr; }

    BatchEnd Run() {
        Write(Header(m_options.format));
        bool ended = false;
        while (platform::EndingSignalsCaught::Caught() == 0 && !m_outputEnded) {
            StartWhatMayStart(&ended);
            WriteWhatIsDone();  // a refused number's line, say: nothing to wait for
            if (ended && m_slots.empty()) break;
            for (web::ParallelFetch::Done& done : m_fetch.Turn(WaitFor())) Finished(done);
            WriteWhatIsDone();
            SayIfTheHistoryFailed();
            m_progress.Update(m_done, m_source.Total(), m_failed);
        }
        const int signal = platform::EndingSignalsCaught::Caught();
        if (signal != 0 || m_outputEnded) {
            // Lookups in flight end now; the lines of those before them go out.
            m_fetch.CancelAll();
            while (m_fetch.Running() > 0) m_fetch.Turn(std::chrono::milliseconds(10));
            WriteWhatIsDone();
        }
        if (m_recorder) {
            m_recorder->Finish();
            SayIfTheHistoryFailed();
            m_end.recorded = m_recorder->Recorded();
            m_end.notRecorded = m_recorder->NotRecorded();
            m_end.kept = m_recorder->TakeKept();
        }
        m_progress.Erase();
        m_end.status = signal != 0 ? 128 + signal : m_failed == 0 ? kAllGaveValues : kSomeFailed;
        return m_end;
    }

private:
    std::size_t InFlight() const {
        return static_cast<std::size_t>(
            std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.inFlight; }));
    }

    // Lookups start while fewer than `jobs` are in flight and the rate allows:
    // first the retries that are due, then new numbers in input order.
    void StartWhatMayStart(bool* ended) {
        *ended = false;
        for (;;) {
            if (InFlight() >= m_options.jobs || !RateAllows()) {
                *ended = m_feed.Ended();  // a batch held back by its rate ends when its last lookup does
                return;
            }
            const Clock::time_point now = Clock::now();
            auto due = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& s) {
                return !s.line && !s.inFlight && s.tries > 0 && s.retryAt <= now;
            });
            if (due != m_slots.end()) {
                Launch(*due);
                continue;
            }
            if (m_slots.size() >= kMostWaitingLines) return;
            std::optional<GivenNumber> number = m_feed.Take(ended);
            if (!number) return;
            CheckedNumber checked = CheckNumber(*number);
            Slot slot;
            slot.index = m_nextIndex++;
            slot.number = std::move(number->given);
            slot.typed = std::move(checked.typed);
            m_slots.push_back(std::move(slot));
            Slot& added = m_slots.back();
            if (!checked.refused.empty()) {
                // Shown as given, escaped; a number the window refuses is not recorded.
                Result refused{Escaped(added.number),
                               std::nullopt,
                               web::GbkToUtf8(core::Text(lookup::kBadNumberMessage)),
                               Filled(kNotQqNumber, {checked.refused}),
                               "not-a-number",
                               {}};
                Ended(added, refused);
                continue;
            }
            Launch(added);
        }
    }

    bool RateAllows() const { return Clock::now() >= NextStartAllowed(); }

    // When the rate lets the next lookup start; any time when there is no rate.
    Clock::time_point NextStartAllowed() const {
        if (m_options.rate <= 0 || m_started == 0) return Clock::time_point::min();
        const auto spacing = std::chrono::duration<double>(1.0 / m_options.rate);
        return m_firstStart + std::chrono::duration_cast<Clock::duration>(spacing * m_started);
    }

    void Launch(Slot& slot) {
        if (m_started == 0) m_firstStart = Clock::now();
        ++m_started;
        ++slot.tries;
        slot.inFlight = true;
        m_fetch.Start(slot.index, lookup::StatisticsAddress(slot.typed));
    }

    // How long a turn may wait: until the next retry or start the rate allows.
    // The turn sleeps that long unless the network, a number read or a signal
    // wakes it: nothing spins while nothing is in flight.
    std::chrono::milliseconds WaitFor() const {
        auto wait = kLongestWait;
        const Clock::time_point now = Clock::now();
        const auto until = [&](Clock::time_point at) {
            // Rounded up: woken a little early, a turn would find nothing due and go round again.
            return std::chrono::ceil<std::chrono::milliseconds>(at - now);
        };
        for (const Slot& s : m_slots) {
            if (s.line || s.inFlight || s.tries == 0) continue;
            wait = std::min(wait, until(s.retryAt));
        }
        if (InFlight() < m_options.jobs && !RateAllows()) wait = std::min(wait, until(NextStartAllowed()));
        return std::max(wait, std::chrono::milliseconds(0));
    }

    void Finished(web::ParallelFetch::Done& done) {
        auto slot = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& s) { return s.index == done.ticket; });
        if (slot == m_slots.end()) return;
        slot->inFlight = false;
        const web::FetchOutcome& outcome = done.fetched.outcome;
        const core::Text& reply = done.fetched.text;
        if (lookup::IsStatisticsReply(outcome, reply)) {
            const lookup::ZoneValues zone = lookup::ValuesOf(slot->typed, reply);
            return Finish(*slot, &zone, {});
        }
        if (platform::EndingSignalsCaught::Caught() == 0 && IsTransient(outcome) && slot->tries <= m_options.retries) {
            slot->retryAt = Clock::now() + RetryDelay(slot->tries, outcome, m_random);
            return;
        }
        web::Failure failure = outcome.Why();
        if (!failure) failure = web::NoValuesFailure();
        if (slot->tries > 1) failure.reason = Filled(kAfterTries, {failure.reason, std::to_string(slot->tries)});
        Finish(*slot, nullptr, failure);
    }

    // A lookup that reached its end: the zone's values, or none and why. Its
    // line is made, and it is recorded.
    void Finish(Slot& slot, const lookup::ZoneValues* zone, const web::Failure& failure) {
        const Result result = zone ? Result{slot.number, LineValues(*zone), {}, {}, {}, {}}
                                   : Result{slot.number, std::nullopt, web::GbkToUtf8(core::Text(lookup::kNoZoneMessage)),
                                            failure.reason, failure.code, {}};
        Ended(slot, result);
        if (m_recorder) m_recorder->Add(history::RecordOf(slot.number, m_options.source, zone, failure));
    }

    // The slot's line, and the counts, for whatever ended it.
    void Ended(Slot& slot, const Result& result) {
        slot.line = Line(m_options.format, result);
        ++m_done;
        if (!result.values) ++m_failed;
        if (!result.values && m_options.sayFailures) {
            if (m_progress.Shown()) m_progress.Erase();
            std::fprintf(m_err, "ziventa: %s: %s\n", Escaped(slot.number).c_str(),
                         Escaped(ShownReason(result.reason)).c_str());
        }
    }

    // The history's failure, said once on standard error, from this thread.
    void SayIfTheHistoryFailed() {
        if (!m_recorder) return;
        if (const std::optional<std::string> problem = m_recorder->TakeProblem()) {
            if (m_progress.Shown()) m_progress.Erase();
            std::fprintf(m_err, core::Translated(N_("ziventa: the history is not available: %s\n")).c_str(),
                         Escaped(ShownReason(*problem)).c_str());
        }
    }

    // Lines go out in input order: those at the head that are done.
    void WriteWhatIsDone() {
        while (!m_slots.empty() && m_slots.front().line) {
            Write(*m_slots.front().line);
            m_slots.pop_front();
        }
    }

    // A line that cannot be written whole ends the batch: a reader that went
    // away (EPIPE, with SIGPIPE ignored) or another failure, kept in m_end.
    void Write(const std::string& line) {
        if (line.empty() || m_outputEnded) return;
        // On a terminal no control character of a reply goes out raw.
        const std::string shown = m_stdoutIsTerminal ? ForTerminal(line) : std::string();
        const std::string& text = m_stdoutIsTerminal ? shown : line;
        if (m_stdoutIsTerminal) m_progress.Erase();
        errno = 0;
        const bool written = std::fwrite(text.data(), 1, text.size(), m_out) == text.size();
        if (std::fflush(m_out) == 0 && written) return;
        const int error = errno != 0 ? errno : EIO;
        m_outputEnded = true;
        if (error == EPIPE) m_end.outputClosed = true;
        else m_end.outputError = error;
    }

    NumberSource& m_source;
    const BatchOptions& m_options;
    std::FILE* m_out;
    web::ParallelFetch m_fetch{KeptPerLookup(m_options.jobs)};  // after m_options
    NumberFeed m_feed;
    Progress m_progress;
    std::mt19937 m_random;
    std::deque<Slot> m_slots;
    std::uint64_t m_nextIndex = 0;
    std::uint64_t m_started = 0;
    Clock::time_point m_firstStart{};
    std::size_t m_done = 0, m_failed = 0;
    bool m_stdoutIsTerminal = false;
    std::FILE* m_err;
    std::optional<Recorder> m_recorder;  // when the history is kept
    bool m_outputEnded = false;
    BatchEnd m_end;
};

}  // namespace

BatchEnd RunBatch(NumberSource& source, const BatchOptions& options, std::FILE* out, std::FILE* err) {
    // A signal that would end the program ends the batch, keeping what it looked up.
    platform::EndingSignalsCaught signals(WakeTheFetch);
    Batch batch(source, options, out, err);
    return batch.Run();
}

}  // namespace batch
