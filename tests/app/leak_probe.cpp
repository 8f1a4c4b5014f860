// A window program with a leak of its own inside a button's handler, which
// the toolkit calls from deep inside its event dispatch: what the leak check
// must still report, whatever it is told to overlook in the toolkit.

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>

#include <cstring>

namespace {

char* volatile g_lost = nullptr;

// A function of our own, so that the report names it.
void LeakOnPurpose() {
    char* block = new char[4096];
    std::memset(block, 'x', 4096);
    g_lost = block;
    g_lost = nullptr;  // the only pointer is gone: a leak
}

class ProbeApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "leak probe");
        auto* button = new wxButton(frame, wxID_ANY, "click");
        button->Bind(wxEVT_BUTTON, [frame](wxCommandEvent&) {
            LeakOnPurpose();
            frame->Close();
        });
        frame->Show();
        CallAfter([button] {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
        });
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ProbeApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
