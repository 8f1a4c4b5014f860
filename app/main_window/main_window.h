#pragma once
// The program's only window, built hidden from the fixed layout.

#include <map>
#include <string>

#include <wx/frame.h>
#include <wx/timer.h>

#include "app/main_window/layout.h"
#include "core/control_access.h"

#include <wx/weakref.h>

class wxPanel;

namespace app {

class HistoryWindow;

class MainWindow : public wxFrame, public core::ControlStore {
public:
    MainWindow();
    ~MainWindow() override;

    core::Text Read(const core::Text& control, core::Property property) override;
    void Write(const core::Text& control, core::Property property, const core::Text& text) override;

    // The toolkit window of a control, by GBK name; nullptr for no such control.
    wxWindow* Control(const std::string& name) const;
    // Its place in the main window's client area.
    wxRect ClientRect(const std::string& name) const;

    // Types number (UTF-8) into the number box and clicks the query button.
    void LookUp(const std::string& number);

    // Opens the history window beside this one, or brings it to the front.
    HistoryWindow* OpenHistory();

private:
    void CreateControl(const ControlRow& row);
    // The parts of the window's making, in the order the constructor takes them.
    void SetTabOrder();
    void LabelValuesForScreenReaders();
    void ShowHints();
    // A watched number's change, on the desktop; its click opens the history on it.
    void TellChanges();
    void BindKeysAndMenu();
    void BindClose();
    void BindPlacing();
    void SettlePlace();
    // The history window beside this one, off the number box and the query
    // button; always: even where it is off them already.
    void PlaceHistory(bool always = true);
    // Runs an event handler; a close that comes while handlers run (they may
    // run window events while they wait) takes effect once the last returns.
    void RunHandler(void (*handler)());

    wxPanel* m_client = nullptr;  // the client area: every control's toolkit parent
    std::map<std::string, std::pair<const ControlRow*, wxWindow*>> m_controls;
    bool m_placedByUs = false;
    int m_handlersRunning = 0;
    bool m_closeWaiting = false;
    wxWeakRef<HistoryWindow> m_history;
    wxTimer m_historyClear;  // runs while this window moves
};

// The default GUI font: a 9-point face whose Latin letters are half as wide as
// its Chinese ones keeps every caption inside its fixed pixel size.
inline constexpr int kGuiPoints = 9;
inline constexpr const char* kGuiFace = "Noto Sans Mono CJK SC";

// The default GUI font and fonts F1 and F2.
wxFont LayoutFont(FontKind kind);

}  // namespace app
