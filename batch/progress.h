#pragma once
// The line that shows how a batch goes, on a terminal: done/total, lookups a
// second, time left, failures. Redrawn at most ten times a second, and erased
// at the end; never written anywhere but the terminal it was given.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>

namespace batch {

class Progress {
public:
    // shown: false draws nothing at all.
    Progress(bool shown, std::FILE* terminal);

    void Update(std::size_t done, std::optional<std::size_t> total, std::size_t failed);
    // Takes the line away (before a result line goes out, and at the end).
    void Erase();
    bool Shown() const { return m_shown; }

private:
    using Clock = std::chrono::steady_clock;
    bool m_shown;
    std::FILE* m_terminal;
    Clock::time_point m_started = Clock::now();
    Clock::time_point m_lastDrawn{};
    bool m_drawn = false;
};

}  // namespace batch
