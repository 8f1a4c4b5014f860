#pragma once

#include "app/cli/command_line.h"

namespace app {

// Does what the command line asks for when it asks for no window: help,
// version, a mistake said, lookups, the history, the watched numbers, a
// recording run's notification. Gives the program's exit status.
int DoWithoutWindow(CommandLine& line);

}  // namespace app
