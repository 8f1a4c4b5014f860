// From a click of the query button to six filled labels, in the real window,
// against a local stand-in for the statistics service; and curl fetching the
// same reply, in one run.

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <thread>

#include "core/control_names.h"
#include "app/main_window/fonts.h"
#include "app/main_window/main_window.h"
#include "bench/measure.h"
#include "platform/gui/wx_text.h"
#include "platform/gui/wx_user_interface.h"
#include "tests/support/desktop_session.h"
#include "tests/support/stand_in_service.h"

int main(int argc, char** argv) {
    testsupport::DesktopSession desktop(false);
    if (!desktop.Ok()) return 1;
    for (const auto& [key, value] : desktop.Environment()) setenv(key.c_str(), value.c_str(), 1);

    // The usual values for every lookup. The program names the real host; here it is this machine.
    const testsupport::StandInService service;

    app::UseLayoutFonts();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) return 1;
    wxTheApp->CallOnInit();
    platform::WxUserInterface ui;
    platform::InstallUserInterface(&ui);
    auto* window = new app::MainWindow();
    window->Show();
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);

    auto* edit = static_cast<wxTextCtrl*>(window->Control(core::kNumberBox));
    auto* button = window->Control(core::kQueryButton);
    wxWindow* lastLabel = window->Control(core::kLevelValueLabel);
    const double ours = bench::BestSeconds(
        [&] {
            lastLabel->SetLabel("");
            edit->ChangeValue("12345");
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);  // returns once the labels are written
            wxTheApp->Yield(true);                           // and painted
        },
        10);
    const bool filled = lastLabel->GetLabel() == "3";

    const std::string curl = "curl -s -o /dev/null http://127.0.0.1:" + std::to_string(service.Port()) +
                             "/fcg-bin/cgi_emotion_list.fcg?uin=12345";
    const double peer = bench::BestSeconds([&] { bench::RunPeer(curl); }, 10);
    std::printf("click to filled labels: %.1f ms%s; curl fetching the same reply: %.1f ms\n", ours * 1e3,
                filled ? "" : " (LABELS NOT FILLED)", peer * 1e3);
    bench::Wanted("difference", (ours - peer) * 1e3, " ms", false, 20, false);

    window->Destroy();
    wxTheApp->Yield(true);
    platform::InstallUserInterface(nullptr);
    wxEntryCleanup();
    return filled ? bench::Verdict() : 1;
}
