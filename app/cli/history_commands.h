#pragma once
// The history from the command line: printing it, and the watched numbers.

#include <string>

#include "app/cli/command_line.h"
#include "history/history_store.h"

namespace app {

// Prints the stored lookups the command line asks for (--history), oldest
// first, in its format with the time of each; with --daily, a row per number
// and service day instead. Gives 0, or 1 when the history
// cannot be read (the reason on standard error).
int ShowHistory(const CommandLine& line);

// Prints the watched numbers (--watched), one a line: plain, or in the
// command line's format when one was given (a JSON object {"uin": ...,
// "notify": "yes"} a line, or CSV or TSV columns "uin" and "notify" under
// their header). Gives 0, or 1 when the
// history cannot be read or the lines written (the reason on standard error).
// A missing history file is no watched number, and is not made.
int ShowWatched(const CommandLine& line);

// Marks the command line's numbers watched (--watch) or not (--unwatch), and
// sets their notify switch when --notify or --no-notify was given.
// Gives 0; 2 for a number that is not a QQ number (nothing is changed then);
// 1 when the history cannot be written (the reason on standard error).
int WatchNumbers(const CommandLine& line);

// Copies the history to the command line's file (--export-history): a
// consistent copy while lookups go on, the program's own format, the user's
// alone. Gives 0; 1 when there is no history, or the copy cannot be made (the
// reason on standard error; nothing is left at the path but what was there);
// 128 + the signal's number when a signal ended it, the copy unmade.
int ExportHistory(const CommandLine& line);

// Merges the histories of the command line's files into this one
// (--import-history), all or nothing, and prints a line a file: how many
// lookups were added and how many were there already. Gives 0; 1 when a file
// is refused or the history cannot be written (the reasons on standard error,
// nothing merged).
int ImportHistory(const CommandLine& line);

}  // namespace app
