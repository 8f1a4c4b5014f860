#pragma once

#include "app/command_line.h"

namespace app {

// Looks up the command line's numbers (or those of its input) without a
// window, as the window looks them up, many at once (batch/batch_runner.h),
// and writes a line for each to standard output. Says on standard error why
// an input cannot be read (status 2), and a fatal report before the program
// ends. Gives the batch's exit status.
int QueryWithoutWindow(const CommandLine& line);

// Prints the stored lookups the command line asks for (--history), oldest
// first, in its format with the time of each. Gives 0, or 1 when the history
// cannot be read (the reason on standard error).
int ShowHistory(const CommandLine& line);

}  // namespace app
