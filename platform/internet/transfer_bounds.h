#pragma once
// The three bounds every transfer keeps, and which of them ended one.

#include <chrono>

namespace platform {

struct TransferBounds {
    std::chrono::milliseconds connect{60'000};  // name look-up and TCP connect
    std::chrono::milliseconds idle{30'000};     // no byte at all, once connected
    std::chrono::milliseconds overall{120'000};  // the whole transfer, redirects included
};

enum class TimedOut { No, Connecting, Idle, Overall };

}  // namespace platform
