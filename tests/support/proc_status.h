#pragma once
// A field of a process's /proc status, in KiB: VmRSS (resident now), VmHWM
// (its peak), VmSize (address space). -1 when there is no such field.

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport {

inline long StatusKib(const std::string& field, pid_t pid = 0) {
    std::ifstream status(pid > 0 ? "/proc/" + std::to_string(pid) + "/status" : "/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

}  // namespace testsupport
