#pragma once
// What the accessibility tree shows of a program's windows, as a screen reader
// finds it: read by tests/e2e/read_window.py (python3-pyatspi) on a desktop
// session, one object a line.

#include <string>
#include <vector>

#include "tests/support/desktop_session.h"

namespace testsupport {

struct Shown {
    std::string role, name;
    int x = 0, y = 0, width = 0, height = 0;  // screen pixels; -1 where the object has no place
    std::string labelledBy;  // the names of the objects that label it, "|" between them
    bool focused = false;
    bool showing = false;
    std::string description;
};

// The objects of `program`'s windows; script: the path of read_window.py.
std::vector<Shown> AccessibilityTree(const DesktopSession& desktop, const std::string& script,
                                     const std::string& program = "ziventa");

}  // namespace testsupport
