#pragma once

#include <string>
#include <vector>

namespace app {

// What the command line asks for.
struct CommandLine {
    enum class Action {
        Window,   // the window, with `numbers` (at most one) typed in and looked up
        Query,    // every number of `numbers` looked up without a window
        Help,     // `text` is the usage, for standard output
        Version,  // `text` is "Ziventa 1.0"
        Mistake,  // `text` says what is wrong, with the usage, for standard error
    };
    Action action = Action::Window;
    std::vector<std::string> numbers;  // UTF-8, as given
    std::string text;                  // UTF-8
};

// Reads the program's arguments (UTF-8); needs no display.
CommandLine ReadCommandLine(int argc, const char* const* argv);

}  // namespace app
