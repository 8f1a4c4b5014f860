#include "app/main_window/main_window.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/shared/change_words.h"
#include "app/history_window/history_window.h"
#include "app/main_window/hyperlink_box.h"
#include "app/main_window/query_button.h"
#include "lookup/label_caption.h"
#include "app/main_window/window_icon.h"
#include "app/main_window/wx_colour.h"
#include "core/control_names.h"
#include "platform/gui/accessibility.h"
#include "app/main_window/html_browser_box.h"
#include "platform/internet/internet.h"
#include "platform/gui/toolkit.h"
#include "platform/gui/wx_text.h"
#include "web/fetch_page.h"

namespace app {
namespace {

// How long the main window stays put before the history window is moved off it, in ms.
constexpr int kRestMs = 250;

// Group boxes clip the windows inside them, and the toolkit measures their
// children from inside the frame and below the caption. So a group's controls
// are placed beside the box, at the box's place plus their own: what the user
// sees is exactly the layout's places.
wxPoint ClientPlace(const ControlRow& row) {
    wxPoint place(row.left, row.top);
    if (row.parent) {
        const ControlRow* box = FindControl(row.parent);
        place += wxPoint(box->left, box->top);
    }
    return place;
}

}  // namespace

wxFont LayoutFont(FontKind kind) {
    switch (kind) {
        case FontKind::F1: return wxFont(wxFontInfo(kGuiPoints).FaceName(platform::ToWx(kFontF1Face)).Bold());
        case FontKind::F2: return wxFont(wxFontInfo(kGuiPoints).FaceName(platform::ToWx(kFontF1Face)));
        case FontKind::DefaultGui: break;
    }
    return wxFont(wxFontInfo(kGuiPoints).FaceName(kGuiFace));
}

MainWindow::MainWindow()
    : wxFrame(nullptr, wxID_ANY, platform::ToWx(kWindowTitle), wxDefaultPosition,
              wxSize(kWindowWidth, kWindowHeight), wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX) {
    const wxSize outer(kWindowWidth, kWindowHeight);
    SetSizeHints(outer, outer);
    SetIcons(WindowIcons());
    SetFont(LayoutFont(FontKind::DefaultGui));
    // No colours of the window's own: the skin paints the face and its texts,
    // the same on a light and on a dark desktop theme.
    m_client = new wxPanel(this, wxID_ANY);

    // The toolkit stacks a later sibling above an earlier one: create the
    // bottom row first.
    for (auto row = kLayout.rbegin(); row != kLayout.rend(); ++row) CreateControl(*row);
    SetTabOrder();
    LabelValuesForScreenReaders();
    ShowHints();
    TellChanges();
    BindKeysAndMenu();
    BindClose();
    BindPlacing();
    core::InstallControlStore(this);
}

// Tab visits the controls that take the focus in the layout's order.
void MainWindow::SetTabOrder() {
    std::vector<const ControlRow*> tabStops;
    for (const ControlRow& row : kLayout)
        if (row.tabOrder > 0) tabStops.push_back(&row);
    std::sort(tabStops.begin(), tabStops.end(), [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
    for (std::size_t i = 1; i < tabStops.size(); ++i)
        Control(tabStops[i]->name)->MoveAfterInTabOrder(Control(tabStops[i - 1]->name));
    if (!tabStops.empty()) Control(tabStops.front()->name)->SetFocus();
}

// A screen reader announces each value with the caption on its row.
void MainWindow::LabelValuesForScreenReaders() {
    for (const CaptionOf& pair : kCaptions) {
        wxWindow* caption = Control(pair.caption);
        platform::LabelWith(Control(pair.shown), caption);
        if (FindControl(pair.shown)->kind == ControlKind::Hyperlink)
            static_cast<HyperlinkBox*>(Control(pair.shown))->SetNameWhenEmpty(caption->GetLabel());
    }
}

// After a lookup of a number seen before, each value tells what changed
// since: as a tooltip, and to a screen reader after the caption it is labelled with.
void MainWindow::TellChanges() {
    // The click comes from the desktop's loop, perhaps after this window has gone.
    SetChangeSink([this](const std::vector<notify::ZoneChange>& changes) {
        notify::ShowInBackground(ChangesNotification(changes),
                                 [window = wxWeakRef<MainWindow>(this), numbers = NumbersTold(changes)] {
                                     if (!window) return;
                                     if (HistoryWindow* history = window->OpenHistory()) history->SelectNumbers(numbers);
                                 });
    });
}

void MainWindow::ShowHints() {
    // The value labels lie above a group box, which the toolkit would ask for their tooltips.
    for (const ControlRow& row : kLayout)
        if (row.kind == ControlKind::GroupBox) platform::ShowTooltipsOfControlsAbove(Control(row.name));
    SetHintSink([this](const char* label, const std::string& hint) {
        wxWindow* value = Control(label);
        if (!value) return;
        const wxString text = wxString::FromUTF8(hint.data(), hint.size());
        if (hint.empty()) value->UnsetToolTip();
        else value->SetToolTip(text);
        for (const CaptionOf& pair : kCaptions)
            if (std::string_view(pair.shown) == label)
                platform::Describe(value, hint.empty() ? Control(pair.caption)->GetLabel()
                                                       : Control(pair.caption)->GetLabel() + " " + text);
    });
}

// Esc closes the window; Ctrl+H, and a right click anywhere but the number
// box (which keeps its own menu), offer the history.
void MainWindow::BindKeysAndMenu() {
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) Close();
        else if (event.GetKeyCode() == 'H' && event.GetModifiers() == wxMOD_CONTROL) OpenHistory();
        else event.Skip();
    });
    Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        if (event.GetEventObject() == Control(core::kNumberBox)) {
            event.Skip();
            return;
        }
        wxMenu menu;
        menu.Append(wxID_ANY, HistoryMenuItem());
        menu.Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenHistory(); });
        PopupMenu(&menu);
    });
}

void MainWindow::BindClose() {
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        core::InstallControlStore(nullptr);  // the window is gone for every routine from here on
        // Requests in flight end now, so that the handlers waiting for them
        // return and the program ends without waiting for a server.
        platform::CancelInternetTransfers();
        if (m_handlersRunning > 0) {
            Hide();  // gone for the user; destroyed once the handlers have returned
            m_closeWaiting = true;
            return;
        }
        event.Skip();
    });
}

void MainWindow::BindPlacing() {
    // A window manager may place and size the frame before it has read its size
    // hints (openbox puts it at (0, 0), four pixels short); once it has taken the
    // window and activated it, size and centre it again.
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        if (event.GetActive() && !m_placedByUs) CallAfter([this] { SettlePlace(); });
        event.Skip();
    });
    // Moved (by the user, or by a window manager keeping it on a small
    // screen) under the history window: once it has come to rest, the history
    // window steps off its number box and query button.
    m_historyClear.SetOwner(this);
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            if (m_history && m_history->IsShown()) PlaceHistory(false);
        },
        m_historyClear.GetId());
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        if (m_history) m_historyClear.StartOnce(kRestMs);
        event.Skip();
    });
}

MainWindow::~MainWindow() {
    SetHintSink(nullptr);
    SetChangeSink(nullptr);
    if (core::HasControlStore()) {
        core::ControlStore* current = core::InstallControlStore(nullptr);
        if (current != this) core::InstallControlStore(current);
    }
}

void MainWindow::RunHandler(void (*handler)()) {
    ++m_handlersRunning;
    {
        // A lookup under way shows as the busy pointer over the window; its
        // controls stay as they are, and the window goes on answering.
        wxBusyCursor busy;
        handler();
    }
    --m_handlersRunning;
    if (m_handlersRunning == 0 && m_closeWaiting) return (void)Destroy();
    // What the lookup kept shows in the history window at once.
    if (m_history) m_history->Reload();
}

void MainWindow::SettlePlace() {
    m_placedByUs = true;
    const wxSize outer(kWindowWidth, kWindowHeight);
    SetSizeHints(outer, outer);
    SetSize(outer);
    CentreOnScreen();
    if (m_history) {  // opened with the window (--show-history): beside where it settled, and in front
        PlaceHistory();
        m_history->Raise();
    }
}

void MainWindow::PlaceHistory(bool always) {
    // The frame's borders from what the toolkit knows of them: the client area
    // sits between equal side and bottom borders, under the title.
    const wxRect frame = GetScreenRect();
    const int side = std::max(0, (frame.width - GetClientSize().x) / 2);
    const wxPoint client = frame.GetPosition() + wxPoint(side, std::max(0, frame.height - GetClientSize().y - side));
    std::vector<wxRect> keepClear;
    for (const char* name : {core::kNumberBox, core::kQueryButton})
        if (const wxWindow* control = Control(name)) keepClear.push_back(wxRect(client + control->GetPosition(), control->GetSize()));
    m_history->PlaceBeside(frame, keepClear, always);
}

void MainWindow::CreateControl(const ControlRow& row) {
    const wxPoint place = ClientPlace(row);
    const wxSize size(row.width, row.height);
    const wxFont font = LayoutFont(row.font);
    const wxString text = platform::ToWx(row.text);
    wxWindow* window = nullptr;

    switch (row.kind) {
        case ControlKind::Label: {
            auto* label = new wxStaticText(m_client, wxID_ANY, text, place, size, wxST_NO_AUTORESIZE);
            platform::DrawOnOneLineCentredVertically(label);
            window = label;
            break;
        }
        case ControlKind::Button: {
            auto* button = new wxButton(m_client, wxID_ANY, text, place, size);
            if (row.clicked)
                button->Bind(wxEVT_BUTTON, [this, handler = row.clicked](wxCommandEvent&) { RunHandler(handler); });
            window = button;
            break;
        }
        case ControlKind::EditBox: {
            // Its light grey face comes from the skin with the rest of its look: a
            // colour set here would bring the desktop theme's selection colours with it.
            window = new wxTextCtrl(m_client, wxID_ANY, text, place, size, wxBORDER_SUNKEN);
            break;
        }
        case ControlKind::GroupBox:
            window = new wxStaticBox(m_client, wxID_ANY, text, place, size);
            break;
        case ControlKind::Hyperlink: {
            auto* link = new HyperlinkBox(m_client, place, size, font, ToColour(row.textColour.value_or(kLinkNormal)));
            link->SetCaption(row.text);
            link->SetWebAddress(row.webAddress ? row.webAddress : "");
            window = link;
            break;
        }
        case ControlKind::BrowserBox:
            // The embedded browser names the program as its own requests do.
            window = new HtmlBrowserBox(m_client, place, size, web::kUserAgent);
            // It lies outside the window: the keyboard focus never goes where the user cannot see.
            platform::KeepFocusAway(window);
            break;
    }
    // Controls take the window's own font (the default GUI font) from it when
    // they are made; only F1 and F2 are set on their controls.
    if (row.font != FontKind::DefaultGui) window->SetFont(font);
    if (row.textColour) window->SetForegroundColour(ToColour(*row.textColour));
    m_controls[row.name] = {&row, window};
}

void MainWindow::LookUp(const std::string& number) {
    auto* box = static_cast<wxTextCtrl*>(Control(core::kNumberBox));
    box->ChangeValue(wxString::FromUTF8(number));
    box->SetInsertionPointEnd();
    if (const ControlRow* button = FindControl(core::kQueryButton); button && button->clicked)
        RunHandler(button->clicked);
}

HistoryWindow* MainWindow::OpenHistory() {
    if (!m_history) {
        m_history = new HistoryWindow(this, KeptLookupsPath());
        PlaceHistory();
        m_history->Show();
        // Where the window manager put it, once it has: a frame whose borders
        // the toolkit only guessed may stand a few pixels from where it was asked.
        m_historyClear.StartOnce(kRestMs);
    }
    m_history->Raise();
    return m_history;
}

wxWindow* MainWindow::Control(const std::string& name) const {
    auto it = m_controls.find(name);
    return it == m_controls.end() ? nullptr : it->second.second;
}

wxRect MainWindow::ClientRect(const std::string& name) const {
    const wxWindow* window = Control(name);
    return window ? window->GetRect() : wxRect();
}

core::Text MainWindow::Read(const core::Text& control, core::Property property) {
    auto it = m_controls.find(control.Str());
    if (it == m_controls.end()) return {};
    const auto [row, window] = it->second;
    switch (property) {
        case core::Property::Content:
            if (row->kind == ControlKind::EditBox)
                return core::MakeText(platform::FromWx(static_cast<wxTextCtrl*>(window)->GetValue()));
            break;
        case core::Property::Caption:
            if (row->kind == ControlKind::Hyperlink)
                return core::MakeText(static_cast<HyperlinkBox*>(window)->Caption());
            return core::MakeText(platform::FromWx(window->GetLabel()));
        case core::Property::WebAddress:
            if (row->kind == ControlKind::Hyperlink)
                return core::MakeText(static_cast<HyperlinkBox*>(window)->WebAddress());
            break;
        case core::Property::Url:
            if (row->kind == ControlKind::BrowserBox)
                return core::MakeText(static_cast<HtmlBrowserBox*>(window)->LocationUrl());
            break;
    }
    return {};
}

void MainWindow::Write(const core::Text& control, core::Property property, const core::Text& text) {
    auto it = m_controls.find(control.Str());
    if (it == m_controls.end()) return;
    const auto [row, window] = it->second;
    switch (property) {
        case core::Property::Content:
            if (row->kind == ControlKind::EditBox) static_cast<wxTextCtrl*>(window)->ChangeValue(platform::ToWx(text.View()));
            break;
        case core::Property::Caption:
            if (row->kind == ControlKind::Hyperlink) static_cast<HyperlinkBox*>(window)->SetCaption(text.Str());
            else window->SetLabel(platform::ToWx(lookup::ShownCaption(text.View())));  // "&" underlines the next character
            break;
        case core::Property::WebAddress:
            if (row->kind == ControlKind::Hyperlink) static_cast<HyperlinkBox*>(window)->SetWebAddress(text.Str());
            break;
        case core::Property::Url:
            if (row->kind == ControlKind::BrowserBox) static_cast<HtmlBrowserBox*>(window)->Navigate(text.Str());
            break;
    }
}

}  // namespace app
