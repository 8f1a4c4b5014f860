#include "app/cli/window_program.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/translation.h"

namespace app {
namespace {

// The window program's path: ZIVENTA_WINDOW_PROGRAM is where it is from the
// folder of this program, as installed and in the build tree alike.
std::string WindowProgram() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return ZIVENTA_WINDOW_PROGRAM;
    std::string folder(self, static_cast<std::size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    return folder + ZIVENTA_WINDOW_PROGRAM;
}

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

bool PlainlyAWindow(int argc, char** argv) { return argc <= 2 && (argc < 2 || argv[1][0] != '-') && HasDisplay(); }

int BecomeWindowProgram(char** argv) {
    // Without a display the toolkit would end in an assertion of its own; say so plainly.
    if (!HasDisplay()) {
        std::fputs(
            core::Translated(N_("ziventa: no display to show the window on (DISPLAY is not set); start it from a "
                                "desktop session.\n"))
                .c_str(),
            stderr);
        return 1;
    }
    const std::string program = WindowProgram();
    execv(program.c_str(), argv);
    std::fprintf(stderr, core::Translated(N_("ziventa: cannot start the window: %s: %s\n")).c_str(), program.c_str(),
                 std::strerror(errno));
    return 1;
}

}  // namespace app
