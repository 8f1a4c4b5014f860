#pragma once
// Many lookups from the command line: each number looked up as the window
// looks it up (the same request, bounds, markers and messages), up to `jobs`
// at once on one transfer engine, each line written whole, in input order.

#include <cstdio>

#include "batch/number_source.h"
#include "batch/output_format.h"
#include "history/history_store.h"

namespace batch {

struct BatchOptions {
    Format format = Format::Json;
    unsigned jobs = 4;      // lookups in flight at most, 1 to 32
    double rate = 0;        // lookups started a second at most; 0: no limit
    int retries = 2;        // tries again after a transient failure
    bool progress = false;  // draw the progress line on `err` (a terminal)
    // Where each lookup that reached a reply is recorded (on a thread of its
    // own while the batch runs, in transactions that commit at least every
    // second); null records nothing.
    history::HistoryStore* history = nullptr;
    history::Source source = history::Source::Query;
    // Each number that gave no values also said on `err`, in a line of its
    // own ("ziventa: 12345: HTTP 503, 3 tries"), for a run whose lines go
    // nowhere a reader sees (a timer's, into its journal).
    bool sayFailures = false;
    // The lookups kept in the history are handed back in BatchEnd::kept (a
    // recording run's few, whose changes are told).
    bool handBackKept = false;
};

// Exit statuses.
inline constexpr int kAllGaveValues = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kInterrupted = 130;  // SIGINT; SIGTERM gives 143, SIGHUP 129: 128 + the signal's number

// How a batch ended.
struct BatchEnd {
    // kAllGaveValues, kSomeFailed, or 128 + the number of the signal that stopped it.
    int status = kAllGaveValues;
    // The lines could not all be written: the reader went away (a closed
    // pipe, EPIPE) or writing failed (the system's error number). The batch
    // stopped there as it stops for a signal, and what was looked up was kept.
    bool outputClosed = false;
    int outputError = 0;
    // Lookups that reached a reply: kept in the history, and not kept although
    // they should have been (the history failed; it said why once, on `err`).
    std::size_t recorded = 0, notRecorded = 0;
    // With BatchOptions::handBackKept: those kept, in the order they were.
    std::vector<history::Lookup> kept;
};

// Looks up every number the source gives and writes its line to out. A
// signal that would end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, ...) stops it instead: no new lookup starts, those in flight are cancelled,
// the lines of the lookups before them are written, and the source is
// stopped and let go before this returns.
BatchEnd RunBatch(NumberSource& source, const BatchOptions& options, std::FILE* out, std::FILE* err);

}  // namespace batch
