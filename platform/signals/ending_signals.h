#pragma once
// The signals that would end the program as it stands: a terminal closed
// (SIGHUP), Ctrl+C (SIGINT), the quit key (SIGQUIT), SIGTERM, the user's own
// signals and the alarms. While work that must not be cut in the middle runs
// (a batch whose lookups are being kept, a copy being made), they are caught
// instead: the work sees one was, ends itself keeping what it did, and the
// program ends with the status the signal would have given, 128 + its number.

namespace platform {

class EndingSignalsCaught {
public:
    // wake: run by the handler when a signal comes, to cut a wait short;
    // only what a signal handler may do (async-signal-safe). May be null.
    explicit EndingSignalsCaught(void (*wake)() = nullptr);
    // The handlers there were before come back; a signal ignored when the
    // program started (nohup's SIGHUP) was never caught.
    ~EndingSignalsCaught();
    EndingSignalsCaught(const EndingSignalsCaught&) = delete;
    EndingSignalsCaught& operator=(const EndingSignalsCaught&) = delete;

    // The number of the signal caught since the newest one was made; 0 for none.
    static int Caught();
};

}  // namespace platform
