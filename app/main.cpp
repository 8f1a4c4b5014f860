#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cli/change_notification.h"
#include "app/cli/command_line.h"
#include "app/cli/history_commands.h"
#include "app/cli/query_command.h"
#include "app/cli/settings.h"
#include "app/cli/standard_streams.h"
#include "app/cli/translation.h"
#include "app/main_window/start_program.h"
#include "core/translation.h"
#include "platform/gui/toolkit.h"

int main(int argc, char** argv) {
    app::KeepStandardStreamsOpen();
    app::UseUserLanguage();
    // The child a recording run leaves to show its notification.
    if (argc > 1 && std::strcmp(argv[1], app::kTellChangesOption) == 0) return app::TellChangesAndWait(argc - 2, argv + 2);
    app::CommandLine line = app::ReadCommandLine(argc, argv);
    switch (line.action) {
        case app::CommandLine::Action::Help:
        case app::CommandLine::Action::Version:
            if (std::printf("%s\n", line.text.c_str()) < 0 || std::fflush(stdout) != 0 ||
                app::WasClosedAtStart(STDOUT_FILENO)) {
                const int error = errno;
                if (app::WasClosedAtStart(STDOUT_FILENO))
                    std::fputs(core::Translated(N_("ziventa: cannot write the output: the standard output is closed\n"))
                                   .c_str(),
                               stderr);
                else
                    std::fprintf(stderr, core::Translated(N_("ziventa: cannot write the output: %s\n")).c_str(),
                                 std::strerror(error));
                return 1;
            }
            return 0;
        case app::CommandLine::Action::Mistake:
            std::fprintf(stderr, "%s\n", line.text.c_str());
            return 2;
        case app::CommandLine::Action::Query:
            // Lookups are not remembered while the history window's switch is off.
            if (!app::RememberLookups()) line.noHistory = true;
            app::ReleaseSettings();
            return app::QueryWithoutWindow(line);
        case app::CommandLine::Action::Record:
            return app::QueryWithoutWindow(line);
        case app::CommandLine::Action::Watch:
        case app::CommandLine::Action::Unwatch:
            return app::WatchNumbers(line);
        case app::CommandLine::Action::History:
            return app::ShowHistory(line);
        case app::CommandLine::Action::Watched:
            return app::ShowWatched(line);
        case app::CommandLine::Action::ExportHistory:
            return app::ExportHistory(line);
        case app::CommandLine::Action::ImportHistory:
            return app::ImportHistory(line);
        case app::CommandLine::Action::Window:
            break;
    }

    // Without a display the toolkit would end in an assertion of its own; say so plainly.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        std::fputs(
            core::Translated(N_("ziventa: no display to show the window on (DISPLAY is not set); start it from a "
                                "desktop session.\n"))
                .c_str(),
            stderr);
        return 1;
    }
    if (!platform::OpenDisplay(&argc, &argv)) {
        std::fprintf(
            stderr,
            core::Translated(N_("ziventa: cannot open the display \"%s\"; start it from a desktop session.\n")).c_str(),
            x11 && *x11 ? x11 : wayland);
        return 1;
    }
    platform::SkipOpenGlAtStart();
    return app::StartProgram(argc, argv, line.numbers.empty() ? std::string() : line.numbers.front(), line.showHistory);
}
