// ziventa-window: the main window (and the history window beside it), started
// by ziventa with the arguments it was given.

#include <cstdio>
#include <cstdlib>

#include "app/cli/command_line.h"
#include "app/cli/without_window.h"
#include "app/main_window/start_program.h"
#include "app/shared/standard_streams.h"
#include "app/shared/translation.h"
#include "app/window_shared/toolkit_language.h"
#include "core/translation.h"
#include "platform/gui/toolkit.h"

// The order matters: the streams are kept open before anything opens a file, and the language is
// chosen before the command line may print a message; the toolkit's language and the display are
// needed only for the window.
int main(int argc, char** argv) {
    app::KeepStandardStreamsOpen();
    app::UseUserLanguage();
    app::CommandLine line = app::ReadCommandLine(argc, argv);
    if (line.action != app::CommandLine::Action::Window) return app::DoWithoutWindow(line);
    app::UseToolkitLanguage();
    // argc and argv are given by address, and StartProgram receives them as they are after this
    // call.
    if (!platform::OpenDisplay(&argc, &argv)) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::fprintf(
            stderr,
            core::Translated(N_("ziventa: cannot open the display \"%s\"; start it from a desktop session.\n")).c_str(),
            x11 && *x11 ? x11 : wayland ? wayland : "");
        return 1;
    }
    platform::SkipOpenGlAtStart();
    return app::StartProgram(argc, argv, line.numbers, line.showHistory);
}
