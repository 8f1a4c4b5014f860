// The main window in this process, on a private display: every control where
// the layout puts it, in its colours and fonts, and the control texts.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "core/control_access.h"
#include "core/control_names.h"
#include "app/main_window/fonts.h"
#include "app/main_window/hyperlink_box.h"
#include "app/main_window/layout.h"
#include "app/main_window/main_window.h"
#include "core/user.h"
#include "app/main_window/html_browser_box.h"
#include "platform/internet/internet.h"
#include "platform/gui/wx_text.h"
#include "platform/gui/wx_user_interface.h"
#include "tests/support/control_places.h"
#include "tests/support/desktop_session.h"
#include "tests/support/proc_status.h"
#include "tests/support/raw_server.h"
#include "tests/support/stand_in_service.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

using namespace app;
using core::ControlStore;
using core::GetControlText;
using core::HasControlStore;
using core::InstallControlStore;
using core::Property;
using core::SetControlText;
using namespace std::chrono_literals;

namespace {

// Set in main to the display session that outlives every test; the session stays alive until after
// wxEntryCleanup.
testsupport::DesktopSession* g_desktop = nullptr;

// Installed in main as the toolkit's assertion handler. It turns each toolkit assertion into a
// non-fatal failure of the running test, with the condition, message, function and place, so the
// run goes on.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "toolkit assertion " << cond << " " << msg << " in " << func << " at " << file << ":" << line;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // memory and pace are the sanitizer's, not ours
#else
constexpr bool kSanitized = false;
#endif

// Twenty rounds let events that handlers queue in one round run in a later one. Passing true to
// Yield makes a nested call return rather than re-enter the event loop.
void Pump() {
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
}

// Each test gets a fresh MainWindow that is shown and pumped before the test starts. A test that
// closes the window itself sets window to null so that TearDown does not destroy it a second time.
// Destroy only schedules the deletion, so the Pump after it carries that out before the next test
// builds its own window.
class MainWindowTest : public ::testing::Test {
protected:
    // Owned by the toolkit once shown. It is null only after a test has closed it.
    MainWindow* window = nullptr;
    void SetUp() override {
        window = new MainWindow();
        window->Show();
        Pump();
    }
    void TearDown() override {
        if (window) window->Destroy();
        Pump();
    }
};

}  // namespace

// Every row of kLayout needs a control by its name and an entry in the control-places table, whose
// width and height must match the control's size. The dynamic_cast checks the kind, which later
// tests rely on when they static_cast. Labels, buttons and group boxes compare their label,
// converted by FromWx, against the row's text. Edit boxes are checked only for the background
// colour, and hyperlinks and browser boxes only for their type.
TEST_F(MainWindowTest, EveryControlHasItsSizeKindAndText) {
    for (const ControlRow& row : kLayout) {
        SCOPED_TRACE(row.name);
        wxWindow* control = window->Control(row.name);
        ASSERT_NE(control, nullptr);
        const testsupport::ControlPlace* want = testsupport::PlaceOf(row.name);
        ASSERT_NE(want, nullptr);
        EXPECT_EQ(control->GetSize(), wxSize(want->width, want->height));
        switch (row.kind) {
            case ControlKind::Label:
                ASSERT_NE(dynamic_cast<wxStaticText*>(control), nullptr);
                EXPECT_EQ(platform::FromWx(control->GetLabel()), row.text);
                break;
            case ControlKind::Button:
                ASSERT_NE(dynamic_cast<wxButton*>(control), nullptr);
                EXPECT_EQ(platform::FromWx(control->GetLabel()), row.text);
                break;
            case ControlKind::EditBox:
                ASSERT_NE(dynamic_cast<wxTextCtrl*>(control), nullptr);
                EXPECT_FALSE(control->UseBackgroundColour()) << "the skin gives its face";
                break;
            case ControlKind::GroupBox:
                ASSERT_NE(dynamic_cast<wxStaticBox*>(control), nullptr);
                EXPECT_EQ(platform::FromWx(control->GetLabel()), row.text);
                break;
            case ControlKind::Hyperlink:
                ASSERT_NE(dynamic_cast<HyperlinkBox*>(control), nullptr);
                break;
            case ControlKind::BrowserBox:
                ASSERT_NE(dynamic_cast<app::HtmlBrowserBox*>(control), nullptr);
                break;
        }
    }
}

// Where the user sees each control in the client area.
TEST_F(MainWindowTest, ControlsStandWhereTheLayoutPutsThem) {
    // The sizes must be equal. The first test finds a place for every layout row, so together the
    // two tests check that the places table and kLayout name the same controls.
    ASSERT_EQ(std::size(testsupport::kControlPlaces), kLayout.size());
    for (const testsupport::ControlPlace& c : testsupport::kControlPlaces) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(window->Control(c.name), nullptr);
        EXPECT_EQ(window->Control(c.name)->GetPosition(), wxPoint(c.x, c.y));
    }
}

// The six value labels share a red, bold face. The note label is blue and bold.
TEST_F(MainWindowTest, ColoursAndFonts) {
    const wxColour red(255, 0, 0);
    for (const char* name : {core::kVisitCountValueLabel, core::kDayVisitValueLabel, core::kSunValueLabel, core::kLoveValueLabel, core::kLevelValueLabel, core::kRainValueLabel}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(window->Control(name)->GetForegroundColour(), red);
        EXPECT_EQ(window->Control(name)->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(platform::FromWx(window->Control(name)->GetFont().GetFaceName()), "\xCB\xCE\xCC\xE5");  // 宋体
    }
    EXPECT_EQ(window->Control(core::kNoteLabel)->GetForegroundColour(), wxColour(0, 0, 255));
    EXPECT_EQ(window->Control(core::kNoteLabel)->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);

    // The static_cast is safe here only because EveryControlHasItsSizeKindAndText checks this
    // control's kind.
    auto* zoneLink = static_cast<HyperlinkBox*>(window->Control(core::kZoneLink));
    EXPECT_EQ(zoneLink->GetNormalColour(), red);
    EXPECT_EQ(zoneLink->GetHoverColour(), wxColour(10, 36, 106));
    EXPECT_EQ(zoneLink->GetVisitedColour(), wxColour(128, 0, 0));
    EXPECT_EQ(zoneLink->GetFont().GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_FALSE(zoneLink->GetFont().GetUnderlined());
    auto* credit = static_cast<HyperlinkBox*>(window->Control(core::kCreditLink));
    EXPECT_EQ(credit->GetNormalColour(), wxColour(0, 0, 255));

    // The window is 308 by 420 overall, which is its outer size and not its client size.
    EXPECT_FALSE(window->UseBackgroundColour()) << "the skin paints the face";
    EXPECT_EQ(window->GetSize(), wxSize(308, 420));
    EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("Ziventa  V1.0"));
}

TEST_F(MainWindowTest, CaptionsFitTheirControls) {
    // The fixed layout only works if no caption needs more room than its control.
    // A full-width colon at the end draws in its left half, so its right half
    // may stand outside (as "QQ空间今日访问量：" does by 4 pixels).
    const wxString colon = platform::ToWx("\xA3\xBA");  // ：
    for (const ControlRow& row : kLayout) {
        // Only labels with a non-empty caption are measured. Other kinds and empty captions are
        // skipped.
        if (row.kind != ControlKind::Label || !*row.text) continue;
        SCOPED_TRACE(row.name);
        wxWindow* label = window->Control(row.name);
        wxString caption = platform::ToWx(row.text);
        int slack = 0;
        // For example, a caption ending in the full-width colon is measured without it, and half
        // of the colon's own width is added back as slack. Only the left half of the colon has to
        // fit within the row's width.
        if (caption.EndsWith(colon)) {
            caption.RemoveLast();
            slack = label->GetTextExtent(colon).x / 2;
        }
        // The extent is measured with the label's own font, so the check depends on the fonts that
        // main sets up through UseLayoutFonts.
        const wxSize text = label->GetTextExtent(caption);
        EXPECT_LE(text.x + slack, row.width);
        EXPECT_LE(text.y, row.height);
    }
}

TEST_F(MainWindowTest, BrowserBoxLiesOutsideTheClientArea) {
    // ClientRect gives the box's rectangle in client coordinates. wxRect(GetClientSize()) spans
    // from (0,0) to the client size, so no overlap means the box lies wholly outside what is
    // drawn.
    const wxRect box = window->ClientRect(core::kBrowserBox);
    EXPECT_FALSE(wxRect(window->GetClientSize()).Intersects(box));
}

TEST_F(MainWindowTest, ControlTextsThroughControlAccess) {
    // An edit box that was never written reads as null text, not as an empty one.
    EXPECT_TRUE(GetControlText(core::kNumberBox, Property::Content).IsNull());
    static_cast<wxTextCtrl*>(window->Control(core::kNumberBox))->ChangeValue(platform::ToWx("\xA3\xB1\xA3\xB2\xA3\xB3" "45 \xBA\xC5"));  // １２３45 号
    EXPECT_EQ(GetControlText(core::kNumberBox, Property::Content), core::Text("\xA3\xB1\xA3\xB2\xA3\xB3" "45 \xBA\xC5"));  // １２３45 号

    // The ampersand comes back as written, with no doubling or stripping.
    SetControlText(core::kVisitCountValueLabel, Property::Caption, "1&2");
    EXPECT_EQ(GetControlText(core::kVisitCountValueLabel, Property::Caption), core::Text("1&2"));
    // Setting an empty caption reads back as null, the same as a caption that was never set.
    SetControlText(core::kVisitCountValueLabel, Property::Caption, "");
    EXPECT_TRUE(GetControlText(core::kVisitCountValueLabel, Property::Caption).IsNull());

    auto* link = static_cast<HyperlinkBox*>(window->Control(core::kZoneLink));
    EXPECT_TRUE(link->GetLabel().empty()) << "no caption and no address: nothing shown";
    // With no caption set, the link shows its address as its label once the address is given.
    SetControlText(core::kZoneLink, Property::WebAddress, "http://user.qzone.qq.com/10001");
    EXPECT_EQ(link->GetLabel(), wxString("http://user.qzone.qq.com/10001"));
    EXPECT_EQ(GetControlText(core::kZoneLink, Property::WebAddress), core::Text("http://user.qzone.qq.com/10001"));

    // Until its first document arrives, the browser box reports no location.
    EXPECT_TRUE(GetControlText(core::kBrowserBox, Property::Url).IsNull()) << "no document yet";
}

TEST_F(MainWindowTest, ClosingTheWindowTakesItsControlsAway) {
    // The control store lives exactly as long as the window. Closing the window and pumping the
    // deferred deletion removes it.
    EXPECT_TRUE(HasControlStore());
    window->Close();
    // Set to null so that TearDown does not call Destroy on a window that is already gone.
    window = nullptr;
    Pump();
    EXPECT_FALSE(HasControlStore());
}

// The layout's tab order: the edit box, the button, the browser box. The box
// lies outside the visible part of the window and is hidden, so the keyboard
// never takes the focus there and no screen reader finds it.
TEST_F(MainWindowTest, TabVisitsTheEditBoxTheButtonAndTheBrowserBox) {
    // The tab stops are the focusable children of the edit box's parent, in child order.
    // AcceptsFocus counts the hidden browser box too, while CanAcceptFocusFromKeyboard shuts it
    // out.
    std::vector<wxWindow*> stops;
    for (wxWindow* child : window->Control(core::kNumberBox)->GetParent()->GetChildren())
        if (child->AcceptsFocus()) stops.push_back(child);
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0], window->Control(core::kNumberBox));
    EXPECT_EQ(stops[1], window->Control(core::kQueryButton));
    EXPECT_EQ(stops[2], window->Control(core::kBrowserBox));
    EXPECT_FALSE(window->Control(core::kBrowserBox)->IsShownOnScreen());
    EXPECT_FALSE(window->Control(core::kBrowserBox)->CanAcceptFocusFromKeyboard());
}

namespace {

// Runs window events until the browser box reports a location other than
// `from`, for at most five seconds.
core::Text LocationAfter(const core::Text& from) {
    // The limit is 500 rounds, each with one yield and a 10 ms sleep.
    for (int i = 0; i < 500; ++i) {
        wxTheApp->Yield(true);
        const core::Text now = GetControlText(core::kBrowserBox, Property::Url);
        if (!(now == from)) return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On timeout the function returns `from` unchanged, so the caller's expectation prints the
    // location that failed to change.
    return from;
}

}  // namespace

TEST_F(MainWindowTest, BrowserBoxNavigatesInTheBackground) {
    using testsupport::RawServer;
    // A request whose line starts with "GET /start" is sent a 302 to /stats. Every other path,
    // /stats and /again among them, gets the same page with no charset given. The check rfind(...,
    // 0) == 0 is a prefix test.
    RawServer server([](int fd, const std::string& request) {
        if (request.rfind("GET /start", 0) == 0) {
            RawServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: /stats\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        const std::string body = "<html><body>\xD6\xD0 visitcount</body></html>";  // GBK, no charset given
        RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    auto* box = static_cast<app::HtmlBrowserBox*>(window->Control(core::kBrowserBox));
    // No view exists until the first navigation. The checks after the first load then require one
    // that is as large as the box's client area.
    EXPECT_EQ(box->View(), nullptr) << "the view is made with the first document, not with the window";

    // Writing the Url property starts navigation and returns at once. Only LocationAfter, by
    // pumping events, lets the result arrive.
    SetControlText(core::kBrowserBox, Property::Url, core::Text(server.Url("/start")));
    EXPECT_TRUE(GetControlText(core::kBrowserBox, Property::Url).IsNull()) << "writing returns before anything arrives";
    EXPECT_EQ(LocationAfter({}), core::Text(server.Url("/stats"))) << "the location after the redirect";
    // The GBK page read as GBK: 中 is U+4E2D.
    EXPECT_NE(box->ToText().Find(wxString(L"\u4E2D visitcount")), wxNOT_FOUND) << box->ToText();
    ASSERT_NE(box->View(), nullptr);
    EXPECT_EQ(box->View()->GetSize(), box->GetClientSize()) << "it fills the box";

    // Until a new document arrives, the old location stays.
    SetControlText(core::kBrowserBox, Property::Url, core::Text(server.Url("/again")));
    // Right after the new address is written, the old location is still reported.
    EXPECT_EQ(GetControlText(core::kBrowserBox, Property::Url), core::Text(server.Url("/stats")));
    EXPECT_EQ(LocationAfter(core::Text(server.Url("/stats"))), core::Text(server.Url("/again")));

    // A failed navigation reports the address it tried.
    int closedPort = 0;
    {
        // The server is built and destroyed inside this block, so its port has no listener by the
        // time the address is tried.
        RawServer gone([](int, const std::string&) {});
        closedPort = gone.Port();
    }
    const core::Text tried("http://127.0.0.1:" + std::to_string(closedPort) + "/x");
    SetControlText(core::kBrowserBox, Property::Url, tried);
    EXPECT_EQ(LocationAfter(core::Text(server.Url("/again"))), tried);
    // Navigation has also ended after a failure, so Navigating goes back to false.
    EXPECT_FALSE(box->Navigating());
}

// The server streams a 20 MiB body made of repeated paragraphs. The test checks three things: the
// box keeps a cut, marked text under 1 Mi characters; the peak memory added stays under 100 MiB;
// and no single turn of the event loop takes 100 ms or more. A second document, nested 200 tags
// deep, must still show its text.
TEST_F(MainWindowTest, BrowserBoxBoundsWhatItKeepsAndNeverFreezesTheWindow) {
    using testsupport::RawServer;
    using Clock = std::chrono::steady_clock;
    // 20u << 20 is 20 MiB, which is the Content-Length sent.
    constexpr std::size_t kSize = 20u << 20;
    std::string paragraph;
    for (int i = 0; i < 64; ++i) paragraph += "<p><b>visitcount</b> 12345 <i>sun</i> 7 &amp; more</p>\n";
    RawServer server([&](int fd, const std::string&) {
        RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(kSize) +
                                "\r\n\r\n<html><body>");
        // sent starts at 12, the length of "<html><body>" that went out with the headers. The last
        // chunk is cut to kSize - sent, so the body is exactly kSize bytes, as the header
        // promised.
        for (std::size_t sent = 12; sent < kSize; sent += paragraph.size())
            RawServer::Send(fd, paragraph.substr(0, std::min(paragraph.size(), kSize - sent)));
    });
    auto* box = static_cast<app::HtmlBrowserBox*>(window->Control(core::kBrowserBox));
    // Writing 5 to clear_refs on Linux resets VmHWM to the current resident size, so the later
    // VmHWM reading measures the peak from here on.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak memory counts from here
    const long before = testsupport::StatusKib("VmRSS");

    SetControlText(core::kBrowserBox, Property::Url, core::Text(server.Url("/big")));
    Clock::duration longest{};
    const auto deadline = Clock::now() + 30s;
    // Each Yield is timed on its own, so longest is the slowest single turn. The 1 ms sleep keeps
    // the loop from spinning while data arrives.
    while (box->Navigating() && Clock::now() < deadline) {
        const auto start = Clock::now();
        wxTheApp->Yield(true);
        longest = std::max(longest, Clock::now() - start);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(box->Navigating());
    EXPECT_EQ(GetControlText(core::kBrowserBox, Property::Url), core::Text(server.Url("/big")));
    const wxString shown = box->ToText();
    EXPECT_TRUE(shown.Contains("visitcount 12345")) << shown.Left(200);
    EXPECT_TRUE(shown.Contains("was cut here")) << "marked as cut";
    // The body is about 20 Mi bytes, yet the text the box keeps stays below 1 Mi characters.
    EXPECT_LT(shown.size(), 1u << 20);
    // Both readings are in KiB, so the difference is the peak added above the resident size taken
    // before navigation.
    const long peak = testsupport::StatusKib("VmHWM") - before;

    // A short document that nests deeply: its text is what the box lays out.
    std::string nested = "<html><body>";
    // Forty repetitions of five open tags give 200 nested elements, none of them closed.
    for (int i = 0; i < 40; ++i) nested += "<ul><li><table><tr><td>";
    RawServer deep([&](int fd, const std::string&) {
        RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                std::to_string(nested.size() + 4) + "\r\n\r\n" + nested + "deep");
    });
    SetControlText(core::kBrowserBox, Property::Url, core::Text(deep.Url("/deep")));
    // The second document has until 30 s past the first deadline. longest keeps growing across
    // both documents.
    while (box->Navigating() && Clock::now() < deadline + 30s) {
        const auto start = Clock::now();
        wxTheApp->Yield(true);
        longest = std::max(longest, Clock::now() - start);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(box->ToText().Contains("deep")) << box->ToText();
    // Sanitizer builds stop here. Memory use and pace under the sanitizer say nothing about the
    // box.
    if (kSanitized) return;
    // 100 * 1024 KiB is 100 MiB.
    EXPECT_LT(peak, 100 * 1024) << "KiB above what the process held before";
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 100)
        << "the longest turn of the event loop";
}

// The whole lookup in the real window, against a reply of 20 MiB: the window
// keeps its turns (a timer of 5 ms measures the longest wait between two) and
// the reply costs about its size once. Meanwhile the pointer is busy over it,
// and its controls stay as they were.
TEST_F(MainWindowTest, ALookupOfA20MiBReplyKeepsTheWindowAnswering) {
    using testsupport::RawServer;
    using Clock = std::chrono::steady_clock;
    // The trailing comma before the closing brace stays in the reply. The expected captions 1234
    // and 3 show that it is still read.
    const std::string good = "{\"visitcount\":1234,\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":3,}";
    constexpr std::size_t kSize = 20u << 20;
    testsupport::StandInService service;
    // The body is spaces in 64 KiB chunks up to kSize - good.size(), then good itself, so the JSON
    // ends exactly at the promised 20 MiB.
    service.Handle([&](int fd, const std::string&, int) {
        RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n");
        const std::string spaces(64 * 1024, ' ');
        for (std::size_t sent = 0; sent < kSize - good.size(); sent += spaces.size())
            RawServer::Send(fd, spaces.substr(0, std::min(spaces.size(), kSize - good.size() - sent)));
        RawServer::Send(fd, good);
        return true;
    });
    platform::WxUserInterface ui;
    // The toolkit's user interface is installed for this test only. The previous one is kept and
    // put back after the measurements.
    platform::UserInterface* previousUi = platform::InstallUserInterface(&ui);
    // While the lookup waits inside the button's handler, this hook runs core::ProcessEvents. That
    // is what lets the timer below fire during the otherwise blocking ProcessWindowEvent.
    auto previousHook = platform::SetStillWaitingHook([] { core::ProcessEvents(); });
    // main never runs a main loop, so this loop is made active for the test's scope, giving the
    // timer and pending events a loop to run in.
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);

    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    // The lookup under way shows as the busy pointer; the controls stay as they are.
    bool busy = false, controlsKept = true;
    // Each call records the gap since the previous one. It notes whether the busy pointer was ever
    // seen, and keeps controlsKept true only if the edit box and the button are enabled at every
    // tick.
    const auto tick = [&] {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        busy = busy || wxIsBusy();
        for (const char* name : {core::kNumberBox, core::kQueryButton})
            controlsKept = controlsKept && window->Control(name)->IsEnabled();
    };
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { tick(); });
    // This resets the peak, as in the browser box test, so peak counts only what the lookup adds.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = testsupport::StatusKib("VmRSS");

    SetControlText(core::kNumberBox, Property::Content, "12345");
    wxWindow* button = window->Control(core::kQueryButton);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    // last is reset just before the click, so setting up the timer does not count as a gap.
    ticker.Start(5);
    last = Clock::now();
    button->ProcessWindowEvent(click);  // returns once the lookup has ended
    auto* box = static_cast<app::HtmlBrowserBox*>(window->Control(core::kBrowserBox));
    // After the handler returns, events are processed for as long as the browser box is still
    // navigating, at most 3000 rounds of about 1 ms.
    for (int i = 0; i < 3000 && box->Navigating(); ++i) {
        core::ProcessEvents();
        std::this_thread::sleep_for(1ms);
    }
    // A last tick counts the gap since the timer's final tick, including the wait just above.
    tick();
    ticker.Stop();
    const long peak = testsupport::StatusKib("VmHWM") - before;
    // The hook and the user interface are restored in reverse order of installation, before the
    // expectations, so that a failing check leaves neither behind.
    platform::SetStillWaitingHook(previousHook);
    platform::InstallUserInterface(previousUi);

    EXPECT_EQ(GetControlText(core::kVisitCountValueLabel, Property::Caption), core::Text("1234"));
    EXPECT_EQ(GetControlText(core::kLevelValueLabel, Property::Caption), core::Text("3"));
    EXPECT_FALSE(box->Navigating());
    EXPECT_TRUE(busy) << "the busy pointer while the lookup ran";
    EXPECT_FALSE(wxIsBusy()) << "the usual pointer once it ended";
    EXPECT_TRUE(controlsKept);
    if (kSanitized) return;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 100)
        << "the longest time between two turns of the event loop";
    // 2 * 20 * 1024 KiB is 40 MiB, twice the 20 MiB reply.
    EXPECT_LT(peak, 2 * 20 * 1024) << "KiB above what the process held before";
}

// The process starts a private display session, then copies its environment into this process
// before the toolkit starts, so that the toolkit connects to that display. Fonts and the assertion
// handler are set up next, and a plain wxApp is initialised without a main loop. The tests then
// run, and the toolkit is cleaned up while the display session is still alive.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::DesktopSession desktop(false);
    if (!desktop.Ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    g_desktop = &desktop;
    // setenv with overwrite set to 1 replaces any inherited value, such as an existing display
    // setting.
    for (const auto& [key, value] : desktop.Environment()) setenv(key.c_str(), value.c_str(), 1);
    UseLayoutFonts();
    wxSetAssertHandler(FailOnAssert);
    // The toolkit takes ownership of this application object, and wxEntryCleanup deletes it.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) return 1;
    wxTheApp->CallOnInit();
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
