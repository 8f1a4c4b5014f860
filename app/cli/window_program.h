#pragma once
// The window is a program of its own (ziventa-window, beside this one as
// installed: libexec/ziventa/), so that what runs without a window loads no
// GUI toolkit, no GTK and no X11 library.

namespace app {

// Whether the command line plainly asks for the window (`ziventa`, `ziventa
// 12345`: no option, one argument at most) and there is a display to show it
// on: the window program then reads it, before anything else is done here.
bool PlainlyAWindow(int argc, char** argv);

// Becomes the window program, with the same arguments (argv as main had it).
// Returns only when it cannot: without a display to show it on, or when the
// window program cannot be started (the reason on standard error); gives 1.
int BecomeWindowProgram(char** argv);

}  // namespace app
