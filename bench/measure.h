#pragma once
// A small timer for the comparison benchmarks: the best of several runs, so
// that one slow run on a busy machine does not decide the ratio.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

// Keeps a result alive so that the optimiser cannot drop the work.
template <class T>
void Keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}


template <class Work>
double BestSeconds(Work&& work, int runs = 5) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The same, for work that gives a result: the result is released outside the
// timed part, so that both sides of a comparison pay only for producing it.
template <class Work>
double BestSecondsKeeping(Work&& work, int runs = 5) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto result = work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        Keep(result);
    }
    return best;
}

// Comparisons that missed what they want, and peers that did not run: a
// benchmark's exit code says whether there were any (Verdict).
inline int& Misses() {
    static int misses = 0;
    return misses;
}
inline int Verdict() { return Misses() == 0 ? 0 : 1; }

// Prints a measured value with what it is wanted to be, and counts a miss. A
// value that is no finite positive number (a peer that never ran gives
// infinity or nothing) is a miss too.
// A difference (positive: false) may be zero or less.
inline void Wanted(const char* what, double value, const char* unit, bool atLeast, double wanted, bool positive = true) {
    const bool ok = std::isfinite(value) && (!positive || value > 0) && (atLeast ? value >= wanted : value <= wanted);
    std::printf("%s: %.2f%s (wanted at %s %g)%s\n", what, value, unit, atLeast ? "least" : "most", wanted,
                ok ? "" : "  MISSED");
    if (!ok) ++Misses();
}
inline void AtLeast(const char* what, double value, double wanted) { Wanted(what, value, "", true, wanted); }
inline void AtMost(const char* what, double value, double wanted, const char* unit = " x") {
    Wanted(what, value, unit, false, wanted);
}

// Runs a peer's command line; one that fails counts as a miss.
inline void RunPeer(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the peer failed: %s\n", command.c_str());
        ++Misses();
    }
}

inline void Report(const char* what, double bytes, double seconds) {
    std::printf("%-44s %10.1f MB/s  (%.4f s)\n", what, bytes / seconds / 1e6, seconds);
}

}  // namespace bench
