// The real program on a private display, watched from outside as a person would.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "history/history_store.h"
#include "tests/support/control_places.h"
#include "tests/support/desktop_session.h"

using namespace std::chrono_literals;
using testsupport::DesktopSession;

namespace {

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

Geometry Parse(const std::string& xwininfo) {
    Geometry g;
    std::smatch m;
    if (std::regex_search(xwininfo, m, std::regex("Absolute upper-left X: +(-?\\d+)"))) g.x = std::stoi(m[1]);
    if (std::regex_search(xwininfo, m, std::regex("Absolute upper-left Y: +(-?\\d+)"))) g.y = std::stoi(m[1]);
    if (std::regex_search(xwininfo, m, std::regex("Width: +(\\d+)"))) g.width = std::stoi(m[1]);
    if (std::regex_search(xwininfo, m, std::regex("Height: +(\\d+)"))) g.height = std::stoi(m[1]);
    return g;
}

template <typename Param>
class ProgramOnDisplay : public ::testing::TestWithParam<Param> {
protected:
    explicit ProgramOnDisplay(bool windowManager) : desktop(windowManager) {}
    DesktopSession desktop;
    std::filesystem::path data = std::filesystem::temp_directory_path() / ("ziventa-data-" + std::to_string(getpid()));
    pid_t pid = -1;
    std::string window;  // the X id of the program's main window

    void SetUp() override { Start(desktop.Environment()); }

    // Starts the program with env and waits for its window: a start that has
    // not shown it after 20 s fails, with what the program wrote and, when it
    // is still running, its threads' stacks (written to the screenshot folder).
    void Start(std::map<std::string, std::string> env, std::string output = {}, std::vector<std::string> arguments = {}) {
        ASSERT_TRUE(desktop.Ok()) << "Xvfb did not start";
        env["XDG_DATA_HOME"] = data.string();
        std::filesystem::create_directories(data);
        if (output.empty()) output = (data / "output.txt").string();
        arguments.insert(arguments.begin(), ZIVENTA_BINARY);
        pid = testsupport::Spawn(arguments, env, output);
        ASSERT_GT(pid, 0);
        window = desktop.RunWhenReady("xdotool search --onlyvisible --name '^Ziventa  V1.0$' | head -1", 20s);
        while (!window.empty() && window.back() == '\n') window.pop_back();
        if (!window.empty()) return;
        std::filesystem::create_directories(ZIVENTA_SCREENSHOT_DIR);
        const std::string stacks = std::string(ZIVENTA_SCREENSHOT_DIR) + "/stalled-start-" + std::to_string(pid) + ".txt";
        testsupport::Capture("gdb -p " + std::to_string(pid) + " -batch -ex 'thread apply all bt' > " + stacks + " 2>&1");
        std::ifstream written(output);
        const std::string said((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        FAIL() << "the main window did not appear within 20 s; the program wrote:\n" << said << "\nstacks: " << stacks;
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            testsupport::WaitExit(pid, 5s);
        }
        std::filesystem::remove_all(data);
    }

};

class RunningProgram : public ProgramOnDisplay<bool> {
protected:
    RunningProgram() : ProgramOnDisplay(GetParam()) {}

    // The outer frame: with a window manager, the decorated window that holds ours.
    Geometry Outer() const {
        std::string id = window;
        if (GetParam()) {
            std::smatch m;
            const std::string tree = desktop.Run("xwininfo -tree -id " + window);
            if (std::regex_search(tree, m, std::regex("Parent window id: (0x[0-9a-f]+)"))) id = m[1];
        }
        return Parse(desktop.Run("xwininfo -id " + id));
    }

    // Waits until the window manager has settled the frame where we expect it.
    Geometry SettledOuter() const {
        Geometry g;
        for (int i = 0; i < 100; ++i) {
            g = Outer();
            if (g.x == 358 && g.y == 174 && g.width == 308 && g.height == 420) break;
            std::this_thread::sleep_for(50ms);
        }
        return g;
    }
};

}  // namespace

TEST_P(RunningProgram, WindowHasItsTitleOuterSizeAndCentredPlace) {
    const Geometry g = SettledOuter();
    EXPECT_EQ(g.width, 308);
    EXPECT_EQ(g.height, 420);
    EXPECT_EQ(g.x, (1024 - 308) / 2);
    EXPECT_EQ(g.y, (768 - 420) / 2);
    EXPECT_EQ(desktop.Run("xdotool getwindowname " + window), "Ziventa  V1.0\n");
    const std::string icons = desktop.Run("xprop -id " + window + " _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)'");
    EXPECT_EQ(icons, "Icon (128 x 128)\nIcon (64 x 64)\nIcon (48 x 48)\nIcon (32 x 32)\nIcon (16 x 16)\n");
    if (GetParam()) {
        const std::string actions = desktop.Run("xprop -id " + window + " _NET_WM_ALLOWED_ACTIONS");
        EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
        EXPECT_EQ(actions.find("RESIZE"), std::string::npos) << actions;
        EXPECT_NE(actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << actions;

        // A picture of the window for a person to look at.
        std::filesystem::create_directories(ZIVENTA_SCREENSHOT_DIR);
        desktop.Run(std::string("import -window root -crop 308x420+358+174 ") + ZIVENTA_SCREENSHOT_DIR +
                    "/main_window.png");
    }
}

TEST_P(RunningProgram, EscapeClosesTheWindowWithExitCode0) {
    SettledOuter();
    desktop.Run("xdotool windowfocus --sync " + window + " key --clearmodifiers Escape");
    EXPECT_EQ(testsupport::WaitExit(pid, 10s), 0);
    pid = -1;
}

// GDK_SCALE=2 doubles the whole window (seen whole on a bare display, where no
// window manager fits it to the screen).
TEST_P(RunningProgram, DoubledByGdkScale) {
    if (GetParam()) GTEST_SKIP() << "checked on the bare display";
    kill(pid, SIGTERM);
    testsupport::WaitExit(pid, 5s);
    window.clear();
    auto env = desktop.Environment();
    env["GDK_SCALE"] = "2";
    Start(env);
    Geometry g;
    for (int i = 0; i < 100 && g.width != 616; ++i) {
        std::this_thread::sleep_for(50ms);
        g = Parse(desktop.Run("xwininfo -id " + window));
    }
    EXPECT_EQ(g.width, 2 * 308);
    EXPECT_EQ(g.height, 2 * 420);
}

INSTANTIATE_TEST_SUITE_P(Desktop, RunningProgram, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "bare_x"; });

TEST(ProgramWithoutDisplay, SaysSoInOneLine) {
    const std::string out = testsupport::Capture(std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + ZIVENTA_BINARY +
                                                 " 2>&1; echo \"exit=$?\"");
    EXPECT_NE(out.find("no display"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;

    // A display that is named but cannot be opened.
    const std::string closed = testsupport::Capture(std::string("DISPLAY=:4242 ") + ZIVENTA_BINARY + " 2>&1; echo \"exit=$?\"");
    EXPECT_NE(closed.find("cannot open the display \":4242\""), std::string::npos) << closed;
    EXPECT_NE(closed.find("exit=1"), std::string::npos) << closed;

    // Help and version need none, and go to standard output.
    const std::string none = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + ZIVENTA_BINARY;
    EXPECT_EQ(testsupport::Capture(none + " --version 2>/dev/null; echo \"exit=$?\""), "Ziventa 1.0\nexit=0\n");
    const std::string help = testsupport::Capture(none + " --help 2>/dev/null; echo \"exit=$?\"");
    EXPECT_EQ(help.rfind("Ziventa 1.0", 0), 0u) << help;
    EXPECT_NE(help.find("--query"), std::string::npos) << help;
    EXPECT_NE(help.find("exit=0"), std::string::npos) << help;
    const std::string mistake = testsupport::Capture(none + " --no-such-option 2>&1 >/dev/null; echo \"exit=$?\"");
    EXPECT_EQ(mistake.rfind("ziventa: Unknown long option 'no-such-option'\n", 0), 0u) << mistake;
    EXPECT_NE(mistake.find("\nexit=2\n"), std::string::npos) << mistake;
}

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
void PrintTo(const Rgb& c, std::ostream* out) { *out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// Relative luminance and contrast ratio as accessibility guidelines define them.
double Luminance(Rgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double Contrast(Rgb a, Rgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixels of a rectangle of a picture, row by row.
std::vector<Rgb> Pixels(const std::string& png, int x, int y, int width, int height) {
    const std::string raw = testsupport::Capture("convert " + png + " -crop " + std::to_string(width) + "x" +
                                                 std::to_string(height) + "+" + std::to_string(x) + "+" +
                                                 std::to_string(y) + " -depth 8 RGB:-");
    std::vector<Rgb> out;
    for (std::size_t i = 0; i + 2 < raw.size(); i += 3)
        out.push_back({static_cast<unsigned char>(raw[i]), static_cast<unsigned char>(raw[i + 1]),
                       static_cast<unsigned char>(raw[i + 2])});
    return out;
}

// The most common colour of a rectangle: its background. {-1, -1, -1} for no
// pixels at all (a picture that was not taken).
Rgb Background(const std::vector<Rgb>& pixels) {
    std::map<std::tuple<int, int, int>, int> count;
    for (const Rgb& p : pixels) ++count[{p.r, p.g, p.b}];
    if (count.empty()) return {-1, -1, -1};
    auto most = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; });
    return {std::get<0>(most->first), std::get<1>(most->first), std::get<2>(most->first)};
}

// How well the text in a rectangle stands out: the contrast between its
// background and the pixel farthest from it; 0 for no pixels.
double TextContrast(const std::vector<Rgb>& pixels) {
    if (pixels.empty()) return 0;
    const Rgb background = Background(pixels);
    double best = 1;
    for (const Rgb& p : pixels) best = std::max(best, Contrast(p, background));
    return best;
}

// What the skin paints behind selected text and the menu item under the pointer.
constexpr Rgb kSelectionNavy{0x0a, 0x24, 0x6a};

class ThemedProgram : public ProgramOnDisplay<const char*> {
protected:
    ThemedProgram() : ProgramOnDisplay(true) {}
    std::string errors = (std::filesystem::temp_directory_path() / ("ziventa-stderr-" + std::to_string(getpid()))).string();

    void SetUp() override {
        auto env = desktop.Environment();
        if (*GetParam()) env["GTK_THEME"] = GetParam();  // else the program's own
        Start(env, errors);
    }
    void TearDown() override {
        ProgramOnDisplay::TearDown();
        std::filesystem::remove(errors);
    }
};

}  // namespace

// The skin decides the whole look: on the program's own theme and on a light, a
// dark and a high-contrast one the user names, the window shows the same face;
// the button's caption, the typed digits and the item under the pointer in the
// edit box's menu stand out from their backgrounds; a session writes nothing to stderr.
TEST_P(ThemedProgram, LooksTheSameAndStaysReadable) {
    std::string client;
    for (int i = 0; i < 100 && client.find("Absolute upper-left X:") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        client = desktop.Run("xwininfo -id " + window);
    }
    const Geometry g = Parse(client);
    // The number box is 88 x 20, the button 96 x 24.
    const testsupport::ControlPlace& box = *testsupport::PlaceOf(core::kNumberBox);
    const testsupport::ControlPlace& button = *testsupport::PlaceOf(core::kQueryButton);
    const std::string inBox = std::to_string(g.x + box.x + 40) + " " + std::to_string(g.y + box.y + 10);
    const std::string away = std::to_string(g.x + 150) + " " + std::to_string(g.y + 380);
    // Into the number box, then the mouse away from the button.
    desktop.Run("xdotool mousemove --sync " + inBox + " click 1");
    desktop.Run("xdotool type --delay 10 12345");
    desktop.Run("xdotool mousemove --sync " + away);
    std::this_thread::sleep_for(300ms);

    std::string name = *GetParam() ? GetParam() : "Own";
    std::replace(name.begin(), name.end(), ':', '-');
    std::filesystem::create_directories(ZIVENTA_SCREENSHOT_DIR);
    auto picture = [&](const std::string& state) {
        const std::string png = std::string(ZIVENTA_SCREENSHOT_DIR) + "/theme-" + name + state + ".png";
        desktop.Run("import -window " + window + " " + png);
        return png;
    };
    // Inside the button and the number box, clear of their edges.
    auto caption = [&](const std::string& png) {
        return TextContrast(Pixels(png, button.x + 4, button.y + 4, 96 - 8, 24 - 8));
    };
    auto digits = [&](const std::string& png) { return TextContrast(Pixels(png, box.x + 3, box.y + 3, 88 - 6, 20 - 6)); };
    const std::string buttonCentre = std::to_string(g.x + button.x + 48) + " " + std::to_string(g.y + button.y + 12);

    const std::string png = picture("");
    const std::vector<Rgb> face = Pixels(png, 2, 2, 1, 1);
    ASSERT_EQ(face.size(), 1u) << "no picture of the window";
    EXPECT_EQ(face[0], (Rgb{0xec, 0xe9, 0xd8})) << "the window's face is the skin's";
    EXPECT_GE(caption(png), 7.0) << "button caption";
    EXPECT_GE(digits(png), 7.0) << "typed digits";
    EXPECT_EQ(Pixels(png, box.x + 70, box.y + 10, 1, 1).at(0), (Rgb{236, 236, 236})) << "the number box's face";

    // The button under the pointer, then held down (let go away from it: no click).
    desktop.Run("xdotool mousemove --sync " + buttonCentre);
    std::this_thread::sleep_for(300ms);
    EXPECT_GE(caption(picture("-hover")), 7.0) << "button caption under the pointer";
    desktop.Run("xdotool mousedown 1");
    std::this_thread::sleep_for(300ms);
    EXPECT_GE(caption(picture("-pressed")), 7.0) << "caption of the pressed button";
    desktop.Run("xdotool mousemove --sync " + away + " mouseup 1");
    // The digits selected.
    desktop.Run("xdotool mousemove --sync " + inBox + " click 1 mousemove " + away);
    desktop.Run("xdotool key --clearmodifiers ctrl+a");
    std::this_thread::sleep_for(300ms);
    // Within the selection, which covers less than half the box: the skin's
    // selection behind the digits, and they stand out from it.
    const std::vector<Rgb> selected = Pixels(picture("-selected"), box.x + 4, box.y + 4, 30, 12);
    EXPECT_EQ(Background(selected), kSelectionNavy) << "the digits are selected";
    EXPECT_GE(TextContrast(selected), 7.0) << "selected digits";

    // The edit box's menu, opened with the right button, its first item under the
    // pointer. The menu is a window of its own: a picture of the whole screen.
    const int menuX = g.x + box.x + 40, menuY = g.y + box.y + 10;
    desktop.Run("xdotool mousemove --sync " + std::to_string(menuX) + " " + std::to_string(menuY) + " click 3");
    std::this_thread::sleep_for(300ms);
    desktop.Run("xdotool mousemove --sync " + std::to_string(menuX + 30) + " " + std::to_string(menuY + 12));
    std::this_thread::sleep_for(300ms);
    const std::string menu = std::string(ZIVENTA_SCREENSHOT_DIR) + "/theme-" + name + "-menu.png";
    desktop.Run("import -window root " + menu);
    const std::vector<Rgb> item = Pixels(menu, menuX + 12, menuY + 6, 60, 12);
    EXPECT_EQ(Background(item), kSelectionNavy) << "a menu is open, its item under the pointer lit";
    EXPECT_GE(TextContrast(item), 7.0) << "the menu item under the pointer";
    desktop.Run("xdotool key --clearmodifiers Escape");
    std::this_thread::sleep_for(200ms);

    desktop.Run("xdotool windowfocus --sync " + window + " key --clearmodifiers Escape");
    EXPECT_EQ(testsupport::WaitExit(pid, 10s), 0);
    pid = -1;
    std::ifstream written(errors);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "") << "written to stdout or stderr";
}

// "": none named, the theme the program starts with.
INSTANTIATE_TEST_SUITE_P(Themes, ThemedProgram, ::testing::Values("", "Adwaita", "Adwaita:dark", "HighContrast"),
                         [](const auto& info) {
                             std::string name = *info.param ? info.param : "Own";
                             name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
                             return name;
                         });

namespace {

// The line the chart draws on the skin's light face.
constexpr Rgb kChartLine{0x1a, 0x56, 0xb8};

class HistoryOnThemes : public ThemedProgram {
protected:
    void SetUp() override {
        // Three weeks of hourly lookups of one number, a few of them failed.
        {
            std::filesystem::create_directories(data / "state" / "ziventa");
            history::HistoryStore store((data / "state" / "ziventa" / "history.sqlite3").string());
            std::vector<history::Lookup> lookups;
            const long long start = 1'765'000'000'000;
            for (int i = 0; i < 500; ++i) {
                history::Lookup l;
                l.number = "12345";
                l.atMs = start + i * 3'600'000LL;
                l.ok = i % 40 != 7;
                if (l.ok) l.values = {"http://user.qzone.qq.com/12345", std::to_string(1000 + i * 3 + i % 7), "5", "6", "7", "8", "9"};
                else l.reason = "HTTP 503";
                lookups.push_back(l);
            }
            ASSERT_EQ(store.Record(lookups), lookups.size()) << store.Problem();
        }
        auto env = desktop.Environment();
        if (*GetParam()) env["GTK_THEME"] = GetParam();
        env["XDG_STATE_HOME"] = (data / "state").string();
        env["XDG_CONFIG_HOME"] = (data / "config").string();
        Start(env, errors, {"--show-history"});
    }

    std::string HistoryWindow() {
        std::string id =
            desktop.RunWhenReady("xdotool search --onlyvisible --name '^Ziventa Lookup History$' | head -1", 10s);
        while (!id.empty() && id.back() == '\n') id.pop_back();
        return id;
    }
    void WaitGone(const std::string& id) {
        for (int i = 0; i < 100 && desktop.Run("xwininfo -id " + id + " 2>/dev/null | grep -c IsViewable") != "0\n"; ++i)
            std::this_thread::sleep_for(50ms);
    }
};

int CountOf(const std::vector<Rgb>& pixels, Rgb colour) {
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
}

}  // namespace

// --show-history opens the history window with the main one; its list's
// headers and selected row and the chart's line read on the program's own
// theme and on a dark one (pictures: history-*.png); Escape closes it, and
// Ctrl+H and the main window's menu (a right click on its face) open it again;
// its size and place are kept in the settings file; nothing is written to stderr.
TEST_P(HistoryOnThemes, OpensReadsAndComesBack) {
    std::string history = HistoryWindow();
    ASSERT_FALSE(history.empty()) << "no history window";
    std::this_thread::sleep_for(500ms);
    std::string name = *GetParam() ? GetParam() : "Own";
    std::replace(name.begin(), name.end(), ':', '-');
    std::filesystem::create_directories(ZIVENTA_SCREENSHOT_DIR);
    const std::string png = std::string(ZIVENTA_SCREENSHOT_DIR) + "/history-" + name + ".png";
    desktop.Run("import -window " + history + " " + png);
    const Geometry g = Parse(desktop.Run("xwininfo -id " + history));
    ASSERT_GT(g.width, 300);  // beside the main window on 1024 x 768: the room there
    const std::vector<Rgb> all = Pixels(png, 0, 0, g.width, g.height);
    EXPECT_GT(CountOf(all, kChartLine), 300) << "the chart's line is drawn";
    EXPECT_GE(TextContrast(Pixels(png, 10, 10, 90, 18)), 7.0) << "the first column's header";
    const std::vector<Rgb> row = Pixels(png, 10, 34, 300, 16);
    EXPECT_EQ(Background(row), kSelectionNavy) << "the number selected";
    EXPECT_GE(TextContrast(row), 7.0) << "the selected row's text";

    desktop.Run("xdotool windowfocus --sync " + history + " key --clearmodifiers Escape");
    WaitGone(history);
    desktop.Run("xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+h");
    history = HistoryWindow();
    EXPECT_FALSE(history.empty()) << "Ctrl+H";
    desktop.Run("xdotool windowfocus --sync " + history + " key --clearmodifiers Escape");
    WaitGone(history);

    const Geometry main = Parse(desktop.Run("xwininfo -id " + window));
    const int x = main.x + 150, y = main.y + 390;  // the window's face, below the note
    desktop.Run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 3");
    std::this_thread::sleep_for(300ms);
    desktop.Run("xdotool mousemove --sync " + std::to_string(x + 20) + " " + std::to_string(y + 10) + " click 1");
    history = HistoryWindow();
    EXPECT_FALSE(history.empty()) << "the menu's item";

    desktop.Run("xdotool windowfocus --sync " + window + " key --clearmodifiers Escape");
    EXPECT_EQ(testsupport::WaitExit(pid, 10s), 0);
    pid = -1;
    std::ifstream settings(data / "config" / "ziventa" / "ziventa.conf");
    const std::string kept((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_NE(kept.find("HistoryWindow"), std::string::npos) << kept;
    std::ifstream written(errors);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(written)), {}), "") << "written to stdout or stderr";
}

INSTANTIATE_TEST_SUITE_P(Themes, HistoryOnThemes, ::testing::Values("", "Adwaita:dark"),
                         [](const auto& info) { return *info.param ? std::string("Adwaitadark") : std::string("Own"); });

namespace {

struct ScreenRect {
    int x, y, width, height;
    bool Meets(const ScreenRect& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};
std::ostream& operator<<(std::ostream& out, const ScreenRect& r) {
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

// CPU time a process has used so far, in seconds (user and system).
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {  // fields are counted from 1: state is the third
        if (i == 14) user = std::stoll(field);
        if (i == 15) system = std::stoll(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The history window beside the real main window, on 1024 x 768 with
// openbox, at GDK_SCALE 1 and 2: where it stands, its size, and what it
// follows while it shows.
class HistoryBeside : public ProgramOnDisplay<int> {
protected:
    HistoryBeside() : ProgramOnDisplay(true) {}
    int scale = GetParam();
    std::filesystem::path state = data / "state", config = data / "config";

    void SetUp() override {
        // A number looked up every hour for two weeks: a chart to look at.
        std::filesystem::create_directories(state / "ziventa");
        history::HistoryStore store((state / "ziventa" / "history.sqlite3").string());
        std::vector<history::Lookup> lookups;
        for (int i = 0; i < 336; ++i) {
            history::Lookup l;
            l.number = "12345";
            l.atMs = 1'765'000'000'000 + i * 3'600'000LL;
            l.ok = i % 50 != 9;
            if (l.ok) l.values = {"http://user.qzone.qq.com/12345", std::to_string(5000 + i * i), "5", "6", "7", "8", "9"};
            else l.reason = "HTTP 503";
            lookups.push_back(l);
        }
        ASSERT_TRUE(store.Record(lookups)) << store.Problem();
    }
    void Launch(std::vector<std::string> arguments = {"--show-history"}, std::map<std::string, std::string> extra = {}) {
        auto env = desktop.Environment();
        env["XDG_STATE_HOME"] = state.string();
        env["XDG_CONFIG_HOME"] = config.string();
        env["GDK_SCALE"] = std::to_string(scale);
        for (const auto& [key, value] : extra) env[key] = value;
        Start(env, {}, arguments);
    }
    void Quit() {
        desktop.Run("xdotool windowfocus --sync " + window + " key --clearmodifiers Escape");
        EXPECT_EQ(testsupport::WaitExit(pid, 10s), 0);
        pid = -1;
    }

    std::string HistoryWindow() {
        std::string id =
            desktop.RunWhenReady("xdotool search --onlyvisible --name '^Ziventa Lookup History$' | head -1", 10s);
        while (!id.empty() && id.back() == '\n') id.pop_back();
        return id;
    }
    void WaitGone(const std::string& id) {
        for (int i = 0; i < 100 && desktop.Run("xwininfo -id " + id + " 2>/dev/null | grep -c IsViewable") != "0\n"; ++i)
            std::this_thread::sleep_for(50ms);
    }
    // The frame the window manager put around a window, once it stays put.
    ScreenRect Frame(const std::string& id) {
        ScreenRect last{-1, -1, -1, -1};
        for (int i = 0; i < 60; ++i) {
            std::smatch m;
            const std::string tree = desktop.Run("xwininfo -tree -id " + id);
            const std::string parent = std::regex_search(tree, m, std::regex("Parent window id: (0x[0-9a-f]+)")) ? m[1].str() : id;
            const Geometry g = Parse(desktop.Run("xwininfo -id " + parent));
            const ScreenRect now{g.x, g.y, g.width, g.height};
            if (now.x == last.x && now.y == last.y && now.width == last.width && now.height == last.height) return now;
            last = now;
            std::this_thread::sleep_for(100ms);
        }
        return last;
    }
    // The number box and the query button where the screen shows them: the
    // main window's client area and the layout's places, at the scale.
    std::vector<ScreenRect> Controls() {
        const Geometry client = Parse(desktop.Run("xwininfo -id " + window));
        std::vector<ScreenRect> controls;
        for (const char* name : {core::kNumberBox, core::kQueryButton}) {
            const testsupport::ControlPlace& p = *testsupport::PlaceOf(name);
            controls.push_back({client.x + p.x * scale, client.y + p.y * scale, p.width * scale, p.height * scale});
        }
        return controls;
    }
    // The history window on the screen and off the main window's controls.
    // Opened the first time, its size comes first: on a screen with no room
    // for it anywhere else (1024 x 768 at scale 2 is 512 x 384), it may cover
    // them; a size of the user's is made smaller instead.
    void ExpectPlaced(const std::string& history, const std::string& when, bool sizeFirst = false) {
        SCOPED_TRACE(when);
        Frame(window);
        const ScreenRect frame = Frame(history);
        SCOPED_TRACE(::testing::PrintToString(frame));
        EXPECT_GE(frame.x, 0);
        EXPECT_GE(frame.y, 0);
        EXPECT_LE(frame.x + frame.width, 1024) << "wider than the screen";
        EXPECT_LE(frame.y + frame.height, 768) << "taller than the screen";
        if (scale == 1 || !sizeFirst) {
            for (const ScreenRect& control : Controls()) EXPECT_FALSE(frame.Meets(control)) << "over " << control;
        }
        if (scale == 1) {
            EXPECT_GE(frame.height, 400);
        }
    }
    std::string Picture(const std::string& name) {
        std::filesystem::create_directories(ZIVENTA_SCREENSHOT_DIR);
        const std::string png = std::string(ZIVENTA_SCREENSHOT_DIR) + "/" + name + ".png";
        desktop.Run("import -window root " + png);
        return png;
    }
};

// What is the same at any scale: checked at 1 (and 2 where it goes there).
class HistoryAtScale1 : public HistoryBeside {};

}  // namespace

// The history window opened by --show-history, by Ctrl+H the first time and
// again after Escape (where it was left), and by a start with a place kept
// over the main window's number box: each time it is on the screen, and
// never over the number box or the query button where the screen has room
// for it elsewhere.
TEST_P(HistoryBeside, StandsBesideTheMainWindow) {
    Launch();
    std::string history = HistoryWindow();
    ASSERT_FALSE(history.empty()) << "no history window";
    ExpectPlaced(history, "--show-history", true);
    Picture("history-beside-scale" + std::to_string(scale));
    Quit();

    std::filesystem::remove_all(config);  // nothing kept: the first time again
    Launch({});
    Frame(window);
    desktop.Run("xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+h");
    history = HistoryWindow();
    ASSERT_FALSE(history.empty()) << "Ctrl+H";
    ExpectPlaced(history, "Ctrl+H", true);
    desktop.Run("xdotool windowfocus --sync " + history + " key --clearmodifiers Escape");
    WaitGone(history);
    desktop.Run("xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+h");
    history = HistoryWindow();
    ASSERT_FALSE(history.empty()) << "Ctrl+H again";
    ExpectPlaced(history, "Ctrl+H again, where it was left", true);
    Quit();

    // Left over the number box and the button (a main window since moved): not there again.
    std::filesystem::create_directories(config / "ziventa");
    std::ofstream(config / "ziventa" / "ziventa.conf")
        << "[Windows/HistoryWindow/Scale" << scale << "]\nx=200\ny=100\nw=700\nh=500\n";
    Launch();
    history = HistoryWindow();
    ASSERT_FALSE(history.empty());
    ExpectPlaced(history, "kept over the main window's controls");
    Quit();
}

// A size the user gave the window at one scale is kept for it: at the other
// the window fits that screen, and back at the first it is as it was left.
TEST_P(HistoryAtScale1, ASizeKeptAtOneScaleSurvivesTheOther) {
    Launch();
    std::string history = HistoryWindow();
    ASSERT_FALSE(history.empty());
    Frame(history);
    // Made small as a user drags it; once more when the first drag ended before its content was laid out at the new width.
    desktop.Run("xdotool windowsize --sync " + history + " 330 420 windowmove --sync " + history + " 680 300");
    std::this_thread::sleep_for(300ms);
    desktop.Run("xdotool windowsize --sync " + history + " 330 420 windowmove --sync " + history + " 680 300");
    const ScreenRect left = Frame(history);
    Quit();

    scale = 2;
    Launch();
    history = HistoryWindow();
    ASSERT_FALSE(history.empty());
    ExpectPlaced(history, "at GDK_SCALE=2");
    Picture("history-scale2-after-scale1");
    Quit();

    scale = 1;
    Launch();
    history = HistoryWindow();
    ASSERT_FALSE(history.empty());
    const ScreenRect back = Frame(history);
    // Within the two pixels the toolkit may be off by before it knows this
    // window's borders (openbox draws a resizable window's bottom thicker).
    EXPECT_NEAR(back.x, left.x, 2) << "left " << left << ", back " << back;
    EXPECT_NEAR(back.y, left.y, 2) << "left " << left << ", back " << back;
    EXPECT_EQ(back.width, left.width) << "left " << left << ", back " << back;
    EXPECT_EQ(back.height, left.height) << "left " << left << ", back " << back;
    Quit();
}

// While it shows it follows the file: another process's --watch shows in its
// list within a few seconds; waiting for a change costs next to no CPU.
TEST_P(HistoryAtScale1, FollowsTheFileAndIdlesWhileNothingChanges) {
    Launch();
    const std::string history = HistoryWindow();
    ASSERT_FALSE(history.empty());
    std::this_thread::sleep_for(1s);  // settled
    const double before = CpuSeconds(pid);
    std::this_thread::sleep_for(3s);
    EXPECT_LT(CpuSeconds(pid) - before, 0.3) << "CPU while nothing changed";

    const Geometry client = Parse(desktop.Run("xwininfo -id " + history));
    const auto list = [&] {
        const std::string png = (data / "list.png").string();
        desktop.Run("import -window " + history + " -crop " + std::to_string(client.width) + "x100+0+0 " + png);
        return Pixels(png, 0, 0, client.width, 100);
    };
    const std::vector<Rgb> shown = list();
    ASSERT_FALSE(shown.empty());
    auto env = desktop.Environment();
    env["XDG_STATE_HOME"] = state.string();
    env["XDG_CONFIG_HOME"] = config.string();
    const pid_t watch = testsupport::Spawn({ZIVENTA_BINARY, "--watch", "54321"}, env);
    ASSERT_GT(watch, 0);
    EXPECT_EQ(testsupport::WaitExit(watch, 10s), 0);
    bool changed = false;
    for (int i = 0; i < 30 && !changed; ++i) {
        std::this_thread::sleep_for(100ms);
        changed = list() != shown;
    }
    EXPECT_TRUE(changed) << "the list shows the number watched by another process";
    Picture("history-followed");
    Quit();
}

// Deep in a long list, the number selected stays selected and in view when
// another process changes the file: the chart beside the list shows the same,
// and the selected row is there in the list.
TEST_P(HistoryAtScale1, TheSelectedRowStaysWhenTheFileChanges) {
    {
        history::HistoryStore store((state / "ziventa" / "history.sqlite3").string());
        std::vector<history::Lookup> lookups;
        for (int i = 0; i < 300; ++i) {  // older than 12345's: below it in the list
            history::Lookup l;
            l.number = std::to_string(30000 + i);
            l.atMs = 1'764'000'000'000 + i * 60'000LL;
            l.ok = true;
            l.values = {"http://user.qzone.qq.com/" + l.number, std::to_string(i), "5", "6", "7", "8", "9"};
            lookups.push_back(l);
        }
        ASSERT_TRUE(store.Record(lookups)) << store.Problem();
    }
    Launch();
    const std::string history = HistoryWindow();
    ASSERT_FALSE(history.empty());
    Frame(history);
    const Geometry client = Parse(desktop.Run("xwininfo -id " + history));
    // Into the list, then to its last row (30000, the oldest).
    desktop.Run("xdotool mousemove --sync " + std::to_string(client.x + 40) + " " + std::to_string(client.y + 50) +
                " click 1 key --clearmodifiers End");
    std::this_thread::sleep_for(1s);
    // The list on the left, the chart on the right: the window opens wide enough for both side by side.
    const int listWidth = client.width * 35 / 100, chartLeft = client.width / 2, paneHeight = client.height * 7 / 10;
    const auto crop = [&](int x, int width) {
        const std::string png = (data / "crop.png").string();
        desktop.Run("import -window " + history + " " + png);
        return Pixels(png, x, 0, width, paneHeight);
    };
    const std::vector<Rgb> listBefore = crop(0, listWidth), chartBefore = crop(chartLeft, client.width - chartLeft);
    ASSERT_GT(CountOf(listBefore, kSelectionNavy), 100) << "the last row selected, in view";

    auto env = desktop.Environment();
    env["XDG_STATE_HOME"] = state.string();
    env["XDG_CONFIG_HOME"] = config.string();
    std::vector<Rgb> list = listBefore;
    for (const char* number : {"54321", "54322", "54323"}) {  // watched, never looked up: last, just below
        SCOPED_TRACE(number);
        const pid_t watch = testsupport::Spawn({ZIVENTA_BINARY, "--watch", number}, env);
        ASSERT_GT(watch, 0);
        EXPECT_EQ(testsupport::WaitExit(watch, 10s), 0);
        bool changed = false;
        for (int i = 0; i < 30 && !changed; ++i) {
            std::this_thread::sleep_for(100ms);
            changed = crop(0, listWidth) != list;
        }
        ASSERT_TRUE(changed) << "the list read again";
        std::this_thread::sleep_for(500ms);
        list = crop(0, listWidth);
        EXPECT_GT(CountOf(list, kSelectionNavy), 100) << "the selected row in view";
        EXPECT_TRUE(crop(chartLeft, client.width - chartLeft) == chartBefore) << "the same number charted";
    }
    Picture("history-kept-selection");
    Quit();
}

INSTANTIATE_TEST_SUITE_P(Scale, HistoryBeside, ::testing::Values(1, 2),
                         [](const auto& info) { return "gdk_scale_" + std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Scale, HistoryAtScale1, ::testing::Values(1),
                         [](const auto& info) { return "gdk_scale_" + std::to_string(info.param); });
