#pragma once

#include <string>

namespace app {

// Prepares the process, shows the main window and runs the message loop until
// the window is gone; then releases the bound libraries. Gives the exit code:
// 0, or 1 when the display refuses the window.
// A number (UTF-8) is typed into the number box and looked up once the window
// shows; showHistory opens the history window beside it, the number (when
// given) selected there and not looked up.
int StartProgram(int argc, char** argv, const std::string& number = {}, bool showHistory = false);

}  // namespace app
