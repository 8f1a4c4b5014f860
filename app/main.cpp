// ziventa: what the command line asks for without a window is done here,
// with no GUI toolkit loaded; the window is the window program's.

#include "app/cli/command_line.h"
#include "app/cli/window_program.h"
#include "app/cli/without_window.h"
#include "app/shared/standard_streams.h"
#include "app/shared/translation.h"
#include "platform/text/locale_streams.h"

int main(int argc, char** argv) {
    // Started from the desktop's menu: straight on to the window.
    if (app::PlainlyAWindow(argc, argv)) return app::BecomeWindowProgram(argv);
    app::KeepStandardStreamsOpen();
    // What it prints, in the encoding the user's terminal reads.
    platform::WriteStandardStreamsIn(platform::LocaleEncoding());
    app::UseUserLanguage();
    app::CommandLine line = app::ReadCommandLine(argc, argv);
    if (line.action != app::CommandLine::Action::Window) return app::DoWithoutWindow(line);
    return app::BecomeWindowProgram(argv);
}
