#include "app/main_window/start_program.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <utility>

#include <wx/app.h>
#include <wx/uilocale.h>

#include "app/history_window/history_window.h"
#include "app/main_window/external_functions.h"
#include "app/main_window/fonts.h"
#include "app/main_window/main_window.h"
#include "app/main_window/main_window_created.h"
#include "app/main_window/program_resources.h"
#include "app/window_shared/settings.h"
#include "core/control_access.h"
#include "core/translation.h"
#include "core/user.h"
#include "platform/internet/internet.h"
#include "platform/gui/toolkit.h"
#include "platform/gui/wx_user_interface.h"

namespace app {
namespace {

class ZiventaApp : public wxApp {
public:
    ZiventaApp(std::vector<std::string> numbers, bool showHistory)
        : m_numbers(std::move(numbers)), m_showHistory(showHistory) {}

    bool OnInit() override {
        platform::StartedToolkit();
        // The desktop's default font would be loaded for the edit box before
        // the window gives it the layout's, and for message boxes: one face for all.
        platform::SetDefaultFont((std::string(kGuiFace) + " " + std::to_string(kGuiPoints)).c_str());
        // Window titles and texts reach the toolkit as UTF-8 only under a UTF-8 locale.
        wxUILocale::UseDefault();
        platform::InstallUserInterface(&m_ui);
        // While a request waits for the network, the window goes on answering.
        platform::SetStillWaitingHook([] { core::ProcessEvents(); });
        // The settings (and where windows were left) before any window is made.
        UseSettings(true);

        auto* window = new MainWindow();  // hidden until the created event has run
        MainWindowCreated();
        if (!core::HasControlStore()) return false;
        window->CentreOnScreen();
        window->Show();
        if (m_showHistory) {
            window->CallAfter([window, numbers = m_numbers] {
                HistoryWindow* history = window->OpenHistory();
                if (!numbers.empty()) history->SelectNumbers(numbers);
            });
        } else if (!m_numbers.empty()) {
            window->CallAfter([window, number = m_numbers.front()] { window->LookUp(number); });
        }
        return true;
    }

    // Routines of the program throw nothing; an exception that reaches the
    // toolkit's loop is an internal error and ends the program as one.
    bool OnExceptionInMainLoop() override { ReportEscapedException(); }
    void OnUnhandledException() override { ReportEscapedException(); }

    [[noreturn]] static void ReportEscapedException() {
        try {
            throw;
        } catch (const std::exception& e) {
            core::FatalError(0, e.what());
        } catch (...) {
        }
        core::FatalError(0, "unknown exception");
    }

    int OnExit() override {
        platform::SetStillWaitingHook(nullptr);
        platform::InstallUserInterface(nullptr);
        ReleaseSettings(true);
        return wxApp::OnExit();
    }

private:
    platform::WxUserInterface m_ui;
    std::vector<std::string> m_numbers;
    bool m_showHistory = false;
};

}  // namespace

int StartProgram(int argc, char** argv, const std::vector<std::string>& numbers, bool showHistory) {
    // The program's folder is the current directory, whatever it was started
    // from. Nothing depends on it, so a folder that cannot be entered is no error.
    (void)!chdir(ProgramFolder().c_str());
    UseLayoutFonts();
    // The skin decides how the window looks: the desktop's theme, thousands of
    // rules every control would be matched against, is not loaded for it.
    RegisterProgramResources();
    platform::StartWithOwnTheme(kThemeName);

    if (!platform::StartToolkitOnDisplay(&argc, &argv)) {
        std::fputs(
            core::Translated(N_("ziventa: the display refused the window; start it from a desktop session.\n")).c_str(),
            stderr);
        return 1;
    }

    wxApp::SetInstance(new ZiventaApp(numbers, showHistory));
    // An error inside the loop has ended the program through FatalError, with
    // its own exit code; reaching here is a normal end.
    wxEntry(argc, argv);

    ReleaseExternalLibraries();
    return 0;
}

}  // namespace app
