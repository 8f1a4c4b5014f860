#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/batch_runner.h"

namespace app {

// The hidden option of the recording runs' waiter that shows their
// notification: `ziventa --tell-changes`, alone; what it shows comes over the
// socket on its standard input (app/cli/change_waiter.h), never on its
// command line, which every user of the machine may read.
inline constexpr const char* kTellChangesOption = "--tell-changes";

// The hidden option of the program the session bus starts for the desktop
// (D-Bus activation, example.ziventa.Ziventa.service): `ziventa --activated`,
// alone; what it is asked comes over the bus (app/cli/activated_program.h).
inline constexpr const char* kActivatedOption = "--activated";

// What the command line asks for.
struct CommandLine {
    enum class Action {
        Window,   // the window, with `numbers` (at most one) typed in and looked up
        Query,    // every number of `numbers`, or of `input`, looked up without a window
        History,  // the stored lookups of `numbers` (all when none), printed
        Watched,  // the watched numbers, printed
        Watch,    // `numbers` marked watched
        Unwatch,  // `numbers` no longer watched
        Record,   // every watched number looked up once and recorded
        ExportHistory,  // a copy of the history made at `file`
        ImportHistory,  // the histories of `numbers` (files, here) merged into this one
        Help,     // `text` is the usage, for standard output
        Version,  // `text` is "Ziventa 1.0"
        Mistake,  // `text` says what is wrong, with the usage, for standard error
        TellChanges,  // the waiter: notifications handed over on standard input shown, on a click the history window
        Activated,    // started by the session bus: the desktop's call answered, then the window it asks for
    };
    Action action = Action::Window;
    std::vector<std::string> numbers;  // byte for byte as given (UTF-8 meant)
    std::string text;                  // UTF-8
    // Query: where the numbers come from when not from `numbers`: a file's
    // path (byte for byte), or "-" for standard input; and how the batch runs.
    std::string input;
    // ExportHistory: where the copy goes (byte for byte).
    std::string file;
    batch::BatchOptions batch;
    bool quiet = false;      // no progress line, even on a terminal
    bool noHistory = false;  // this run records nothing
    bool showHistory = false;  // Window: the history window opens with it, on `numbers` (none looked up)
    bool daily = false;        // History: a row per number and service day, not per lookup
    // Watch: whether a change of the numbers is told on the desktop
    // (--notify, --no-notify); none: a number watched already keeps its switch.
    std::optional<bool> notify;
    // Watch: the numbers' lines (--views-line, --visits-line; 0: none); none: kept as they are.
    std::optional<long long> viewsLine, visitsLine;
    // A --format was given. Record: the lines are printed; Watched: in that
    // format, not as plain lines.
    bool print = false;
};

// Reads the program's arguments (UTF-8); needs no display.
CommandLine ReadCommandLine(int argc, const char* const* argv);

}  // namespace app
