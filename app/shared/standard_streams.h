#pragma once
// The three standard streams as the program found them at its start.

namespace app {

// Opens /dev/null on each of standard input, output and error that was
// closed at start, so that no file the program opens later (the history, an
// input) takes its number and gets lines written into it or read from it.
// Call it first thing, once.
void KeepStandardStreamsOpen();

// Whether the stream (0, 1 or 2) was closed at start (and stands on /dev/null now).
bool WasClosedAtStart(int fd);

}  // namespace app
