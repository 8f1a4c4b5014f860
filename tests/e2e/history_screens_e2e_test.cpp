// The history window as it first opens on the screens people have, at scale
// 1 and 2, in English and Chinese: the rows of its list a person sees and the
// height of its chart, read from the real window through the accessibility
// tree, the window wholly on the screen, and nothing the toolkit complains of.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "tests/support/accessibility_tree.h"
#include "tests/support/desktop_session.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One case of the suite: the screen's size in pixels, the GDK scale, the LANGUAGE value, and the
// history window's title in that language; the title has to match exactly, since the window is
// found by the pattern '^title$'.
struct Screen {
    int width, height, scale;
    const char* language;  // LANGUAGE
    const char* title;     // the history window's, in that language
};

// Prints a case such as "1920x1080@2 zh_CN", so gtest's messages name the screen that failed.
std::ostream& operator<<(std::ostream& out, const Screen& s) {
    return out << s.width << "x" << s.height << "@" << s.scale << " " << s.language;
}

// Ten numbers looked up every hour for 41 days.
void MakeHistory(const std::string& path) {
    // Records 10 numbers × 41 days × 24 hours = 9840 lookups in one call to Record.
    history::HistoryStore store(path);
    std::vector<history::Lookup> lookups;
    for (int n = 0; n < 10; ++n)
        for (int i = 0; i < 41 * 24; ++i) {
            history::Lookup l;
            l.number = std::to_string(271828 + n * 1111);
            // Each number's lookups are an hour apart, and number n is shifted by n seconds, so no
            // two numbers share a moment.
            l.atMs = 1'762'000'000'000 + i * 3'600'000LL + n * 1000;
            // Every lookup with i % 97 == 5 fails: i = 5, 102, …, 975, which is 11 of the 984 for
            // each number, or 110 in all. A failed lookup carries a reason and no values.
            l.ok = i % 97 != 5;
            // The second value climbs by n + 1 each hour, so each number draws a rising line. For
            // example, n = 0 and i = 0 gives 2500, and n = 9 and i = 983 gives 2500 + 3600 + 9830
            // = 15930.
            if (l.ok)
                l.values = {"http://user.qzone.qq.com/" + l.number, std::to_string(2500 + n * 400 + i * (n + 1)),
                            std::to_string(i % 24), "6", "7", "8", "3"};
            else
                l.reason = "HTTP 503";
            lookups.push_back(l);
        }
    // Record must report every lookup as kept; when it does not, Problem() is printed.
    ASSERT_EQ(store.Record(lookups), lookups.size()) << store.Problem();
}

class HistoryOnScreen : public ::testing::TestWithParam<Screen> {};

TEST_P(HistoryOnScreen, OpensShowingEightRowsAndAChart) {
    const Screen screen = GetParam();
    testsupport::DesktopSession desktop(true, std::to_string(screen.width) + "x" + std::to_string(screen.height));
    ASSERT_TRUE(desktop.Ok());
    // The directory is named by the test's pid and emptied first, so files left by an earlier run
    // with the same pid cannot leak in.
    const fs::path data = fs::temp_directory_path() / ("ziventa-screens-" + std::to_string(getpid()));
    fs::remove_all(data);
    fs::create_directories(data / "state" / "ziventa");
    // The file lies under XDG_STATE_HOME/ziventa, the state directory the program is pointed at
    // below, so the program opens this history.
    MakeHistory((data / "state" / "ziventa" / "history.sqlite3").string());

    auto env = desktop.Environment(true);
    env["XDG_STATE_HOME"] = (data / "state").string();
    env["XDG_CONFIG_HOME"] = (data / "config").string();
    env["XDG_DATA_HOME"] = (data / "data").string();
    env["GDK_SCALE"] = std::to_string(screen.scale);
    env["LANGUAGE"] = screen.language;
    env["ZIVENTA_LOCALEDIR"] = ZIVENTA_LOCALE_DIR;
    const std::string said = (data / "said.txt").string();
    // The program's stdout and stderr go to said, which is checked later for the toolkit's
    // complaints.
    const pid_t pid = testsupport::Spawn({ZIVENTA_BINARY, "--show-history", "271828"}, env, said);
    ASSERT_GT(pid, 0);
    std::string id = desktop.RunWhenReady(std::string("xdotool search --onlyvisible --name '^") + screen.title + "$' | head -1", 20s);
    ASSERT_FALSE(id.empty()) << "no history window";
    // xdotool's output ends in a newline, which is dropped here.
    id.pop_back();

    // The frame the window manager put around it, once it stays put.
    std::string last;
    std::smatch m;
    // Polls up to 40 times, 150 ms apart, until two reads of the frame's geometry agree, so the
    // window manager has finished placing the window. The frame is the parent that xwininfo -tree
    // reports, or the window itself when no parent is found.
    for (int i = 0; i < 40; ++i) {
        const std::string tree = desktop.Run("xwininfo -tree -id " + id);
        const std::string frame = std::regex_search(tree, m, std::regex("Parent window id: (0x[0-9a-f]+)")) ? m[1].str() : id;
        const std::string now = desktop.Run("xwininfo -id " + frame);
        if (now == last) break;
        last = now;
        std::this_thread::sleep_for(150ms);
    }
    // A field that is missing reads as -1, which fails the checks below instead of passing
    // unnoticed.
    const auto field = [&](const char* name) {
        std::smatch f;
        return std::regex_search(last, f, std::regex(std::string(name) + ":\\s+(-?[0-9]+)")) ? std::stoi(f[1]) : -1;
    };
    const int x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
    const int width = field("Width"), height = field("Height");
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    // For example, on a 1024-pixel screen a frame at x = 10 that is 1020 wide ends at 1030 and
    // fails.
    EXPECT_LE(x + width, screen.width) << "wider than the screen";
    EXPECT_LE(y + height, screen.height) << "taller than the screen";

    // What the program said as it opened (reading its cells below makes the
    // toolkit complain of the page not shown, which no person sees).
    std::this_thread::sleep_for(500ms);
    std::string opened;
    {
        std::ifstream in(said);
        opened.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Any line marked CRITICAL or WARNING fails the test, and the whole output is printed.
    EXPECT_EQ(opened.find("CRITICAL"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("WARNING"), std::string::npos) << opened;

    // The list's rows a person sees whole, and the chart's height, in the
    // toolkit's logical pixels (the accessibility tree's own).
    int rows = 0, chart = 0;
    // Up to 50 tries, 200 ms apart, until both a row and a chart are seen. Rows are counted by the
    // distinct tops of showing cells that lie wholly inside the table, so a row of several columns
    // counts once and a row cut off at the table's edge not at all.
    for (int i = 0; i < 50 && (rows == 0 || chart == 0); ++i) {
        const std::vector<testsupport::Shown> tree = testsupport::AccessibilityTree(desktop, ZIVENTA_READ_WINDOW);
        const auto table = std::find_if(tree.begin(), tree.end(), [](const testsupport::Shown& s) { return s.role == "table" && s.showing; });
        std::set<int> tops;
        if (table != tree.end())
            for (const testsupport::Shown& s : tree)
                if (s.role == "table cell" && s.showing && s.height > 0 && s.y >= table->y &&
                    s.y + s.height <= table->y + table->height)
                    tops.insert(s.y);
        rows = static_cast<int>(tops.size());
        for (const testsupport::Shown& s : tree)
            if (s.role == "chart" && s.showing) chart = s.height;
        if (rows == 0 || chart == 0) std::this_thread::sleep_for(200ms);
    }
    // These bounds are in logical pixels, so the same numbers hold at scale 1 and at scale 2.
    EXPECT_GE(rows, 8) << "rows of the list shown";
    EXPECT_GE(chart, 260) << "the chart's height";
    std::filesystem::create_directories(ZIVENTA_SCREENSHOT_DIR);
    std::ostringstream name;
    // For example, history-1920x1080-scale2-zh_CN.png.
    name << "history-" << screen.width << "x" << screen.height << "-scale" << screen.scale << "-" << screen.language << ".png";
    desktop.Run("import -window root " + std::string(ZIVENTA_SCREENSHOT_DIR) + "/" + name.str());

    // The program is stopped, with up to 5 s to end, before its data directory is removed.
    kill(pid, SIGTERM);
    testsupport::WaitExit(pid, 5s);
    fs::remove_all(data);
    std::printf("%dx%d scale %d %s: frame %dx%d at %d,%d, %d rows, chart %d px\n", screen.width, screen.height,
                screen.scale, screen.language, width, height, x, y, rows, chart);
}

constexpr const char* kEnglish = "Ziventa Lookup History";
constexpr const char* kChinese = "Ziventa 查询历史";

// Ten cases: five screen sizes and scales, each in English and in Chinese.
INSTANTIATE_TEST_SUITE_P(Screens, HistoryOnScreen,
                         ::testing::Values(Screen{1024, 768, 1, "en", kEnglish}, Screen{1024, 768, 1, "zh_CN", kChinese},
                                           Screen{1366, 768, 1, "en", kEnglish}, Screen{1366, 768, 1, "zh_CN", kChinese},
                                           Screen{1920, 1080, 1, "en", kEnglish}, Screen{1920, 1080, 1, "zh_CN", kChinese},
                                           Screen{1920, 1080, 2, "en", kEnglish}, Screen{1920, 1080, 2, "zh_CN", kChinese},
                                           Screen{3840, 2160, 2, "en", kEnglish}, Screen{3840, 2160, 2, "zh_CN", kChinese}));

}  // namespace
