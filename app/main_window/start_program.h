#pragma once

#include <string>
#include <vector>

namespace app {

// Prepares the process, shows the main window and runs the message loop until
// the window is gone; then releases the bound libraries. Gives the exit code:
// 0, or 1 when the display refuses the window.
// The number (UTF-8) of numbers, when there is one, is typed into the number
// box and looked up once the window shows; showHistory opens the history
// window beside it instead, each of the numbers selected there, none looked up.
int StartProgram(int argc, char** argv, const std::vector<std::string>& numbers = {}, bool showHistory = false);

}  // namespace app
