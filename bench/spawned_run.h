#pragma once
// Whole programs run as a person runs them, for the benchmarks that hold the
// program to a peer program: wall time, CPU time and peak memory, the best of
// a few runs; and the million lookups filled apart.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/million_lookups.h"

extern char** environ;

namespace bench {

struct Ran {
    double seconds = 1e300;     // wall time; "infinity" when it did not run
    double cpuSeconds = 1e300;  // user and system time
    long peakKib = 0;
    bool ok = false;
};

// Runs a program with its standard output to /dev/null; its wall time and peak memory.
inline Ran Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Ran ran;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage used {};
        if (wait4(pid, &status, 0, &used) == pid) {
            ran.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ran.cpuSeconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                             static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
            // A spawned child's peak counts this process's memory until its
            // exec: the file is filled in a child, so that this one stays small.
            ran.peakKib = used.ru_maxrss;
            ran.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    if (!ran.ok) {
        std::fprintf(stderr, "did not run to its end: %s\n", args[0].c_str());
        ran.seconds = ran.cpuSeconds = 1e300;
    }
    return ran;
}

// The best of a few runs: the least wall time, the least CPU time and the
// greatest peak memory each of its own run.
inline Ran Best(const std::vector<std::string>& args, int runs = 3) {
    Ran best;
    for (int i = 0; i < runs; ++i) {
        const Ran ran = Run(args);
        if (!ran.ok) return ran;
        best.ok = true;
        best.seconds = std::min(best.seconds, ran.seconds);
        best.cpuSeconds = std::min(best.cpuSeconds, ran.cpuSeconds);
        best.peakKib = std::max(best.peakKib, ran.peakKib);
    }
    return best;
}

// Fills the file in a child process: the million lookups pass through its memory, not this one's.
inline bool FillApart(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) _exit(bench::FillMillion(path) ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
