#pragma once
// The history from the command line: printing it, and the watched numbers.

#include <cstdio>
#include <vector>

#include "app/command_line.h"
#include "batch/output_format.h"
#include "history/history_store.h"

namespace app {

// Prints the stored lookups the command line asks for (--history), oldest
// first, in its format with the time of each. Gives 0, or 1 when the history
// cannot be read (the reason on standard error).
int ShowHistory(const CommandLine& line);

// Marks the command line's numbers watched (--watch) or not (--unwatch).
// Gives 0; 2 for a number that is not a QQ number (nothing is changed then);
// 1 when the history cannot be written (the reason on standard error).
int WatchNumbers(const CommandLine& line);

// Writes lookups as --history prints them: the header row (CSV, TSV), then
// a line for each, with its time ("at", ISO 8601, UTC).
void WriteLookups(std::FILE* out, batch::Format format, const std::vector<history::Lookup>& lookups);

}  // namespace app
