#pragma once
// The program as the session bus starts it for the desktop (D-Bus activation
// of its desktop entry): on a click on a notification the desktop kept for
// it, or a start from a launcher that activates rather than runs it.

#include <chrono>

namespace app {

// How long the started program waits for the desktop's call before it ends:
// the bus's own wait for the name to be taken is 25 s.
inline constexpr std::chrono::seconds kActivationWait{25};

// Answers the first call of org.freedesktop.Application, then becomes the
// window it asked for, as a start from the command line would: Activate and
// Open the window, the action "show-history" with its numbers `ziventa
// --show-history -- NUMBER...`, the desktop entry's action "history" the
// history window. A call not understood is refused and nothing is started.
// Gives 0 when nothing was asked (or understood), 127 when the window could
// not be started.
int AnswerActivation();

}  // namespace app
