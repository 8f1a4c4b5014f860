// The real program, driven as a person drives it: typing and clicking on a
// private display, reading what the window shows through the accessibility
// tree. It runs in a network and mount namespace of its own, where only the
// loopback interface exists and /etc/hosts maps the zone's hosts to 127.0.0.1,
// so nothing can leave the machine.
//
// This file is compiled with UTF-8 literals: it compares with what the
// accessibility tree and the window manager report.

#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "app/main_window/layout.h"
#include "platform/text/national_language.h"
#include "tests/support/control_places.h"
#include "tests/support/accessibility_tree.h"
#include "tests/support/desktop_session.h"
#include "tests/support/proc_status.h"
#include "tests/support/raw_server.h"
#include "tests/support/stand_in_service.h"
#include "tests/support/zone_namespace.h"

using namespace std::chrono_literals;
using testsupport::DesktopSession;
using testsupport::RawServer;
using testsupport::StandInService;

namespace {

testsupport::DesktopSession* g_desktop = nullptr;

std::string Utf8(const char* gbk) { return platform::DocumentToUtf8(gbk, "windows-936-2000"); }

const app::ControlRow& Row(const std::string& utf8Name) {
    for (const app::ControlRow& row : app::kLayout)
        if (Utf8(row.name) == utf8Name) return row;
    throw std::runtime_error("no control " + utf8Name);
}

// A control's place in the client area of the main window.
std::pair<int, int> ClientPlace(const app::ControlRow& row) {
    const testsupport::ControlPlace* place = testsupport::PlaceOf(row.name);
    return place ? std::pair(place->x, place->y) : std::pair(-1, -1);
}

using testsupport::Shown;

std::vector<Shown> Tree() { return testsupport::AccessibilityTree(*g_desktop, ZIVENTA_READ_WINDOW); }

// A reply of values as the stand-in gives them here: as plain text.
StandInService::Reply Reply(const std::string& body, std::chrono::milliseconds delay = {}) {
    return {.type = "text/plain", .body = body, .delay = delay};
}

const std::string kStatisticsPath = "/fcg-bin/cgi_emotion_list.fcg?uin=";
// What the value labels show for the usual reply.
const std::vector<std::string> kGoodValues = {"1234", "56", "7", "9", "8", "3"};
const std::string kSlowBody = "{\"visitcount\":6,\"dayvisit\":6,\"sun\":6,\"rain\":6,\"love\":6,\"level\":6,}";

class ProgramTest : public ::testing::Test {
protected:
    std::filesystem::path data = std::filesystem::temp_directory_path() / ("ziventa-e2e-" + std::to_string(getpid()));
    // Numbers with a reply of their own: 66666 comes late, 77777 never comes,
    // 88888 drips a byte a second; the others get the usual reply.
    StandInService statistics{80};
    pid_t pid = -1;
    std::string output = "/dev/null";  // where the program's stdout and stderr go
    std::map<std::string, std::string> environment;  // more for the program's environment
    std::string window;
    int originX = 0, originY = 0;  // the client area's top-left corner on the screen

    ProgramTest() {
        statistics.AnswerAll(Reply(StandInService::kUsualBody));
        statistics.Answer("66666", Reply(kSlowBody, 3s));
        statistics.Answer("77777", {.silence = 30s});
        statistics.Answer("44444", Reply(""));
        statistics.Answer("50300", {.status = "503 Service Unavailable"});  // busy, with a body of values
        statistics.Answer("33333", Reply("{\"visitcount\":\"a\\\"b\",\"dayvisit\":0,\"sun\":\"\t\","
                                         "\"rain\":2,\"love\":1,\"level\":\"\xB8\xDF\",}"));  // a level in GBK, a quote, a tab
        statistics.Handle([](int fd, const std::string& uin, int) {
            if (uin == "55555") {  // claims 256 MiB
                RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 268435456\r\n\r\nx");
                RawServer::WaitForPeerToClose(fd, 30);
            } else if (uin == "55556") {  // 60 MiB, sent; made for the request, not held by every test
                StandInService::Send(fd, Reply(std::string(60 << 20, 'x')));
            } else if (uin == "88888") {
                RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
                for (int i = 0; i < 30 && !RawServer::PeerClosed(fd); ++i) {
                    RawServer::Send(fd, "x");
                    std::this_thread::sleep_for(1s);
                }
            } else {
                return false;
            }
            return true;
        });
    }

    void TearDown() override {
        for (const pid_t started : {pid, notifications}) {
            if (started <= 0) continue;
            kill(started, SIGTERM);
            testsupport::WaitExit(started, 5s);
        }
        std::filesystem::remove_all(data);
    }

    // Starts the stand-in notification service on the session bus in mode
    // (click, close, ...), writing what it is told to notificationLog; it is
    // stopped with the test. False when it did not come up.
    pid_t notifications = -1;
    const std::string notificationLog = (data / "notifications").string();
    bool StartNotificationService(const std::string& mode) {
        const std::string said = (data / "stand-in").string();
        notifications = testsupport::Spawn({"/usr/bin/python3", ZIVENTA_NOTIFICATION_SERVICE, notificationLog, mode}, {}, said);
        return notifications > 0 && !testsupport::CaptureWhenReady("grep ready " + said, 10s).empty();
    }

    // Whether the history holds that many lookups, as `run --history` prints them, within ten seconds.
    static bool HistoryHolds(const std::string& run, std::size_t lookups) {
        for (int i = 0; i < 100; ++i) {
            const std::string csv = testsupport::Capture(run + " --history --format csv");
            if (static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')) == lookups + 1) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    void StartProgram(std::vector<std::string> argv = {ZIVENTA_BINARY}) {
        std::filesystem::create_directories(data);
        auto env = g_desktop->Environment(true);
        env["XDG_DATA_HOME"] = data.string();
        // Under the sanitizer, a block it cannot have is null, as the C library gives it.
        env["ASAN_OPTIONS"] = "allocator_may_return_null=1";
        // The texts the window adds to its own in Simplified Chinese, from the
        // build's catalogs: the history window is read by those names.
        env["LANGUAGE"] = "zh_CN";
        env["ZIVENTA_LOCALEDIR"] = ZIVENTA_LOCALE_DIR;
        for (const auto& [name, value] : environment) env[name] = value;
        pid = testsupport::Spawn(argv, env, output);
        ASSERT_GT(pid, 0);
        window = g_desktop->RunWhenReady("xdotool search --onlyvisible --name '^Ziventa  V1.0$' | head -1", 20s);
        ASSERT_FALSE(window.empty()) << "the main window did not appear";
        window.pop_back();
        // The caption of 标签3 anchors the layout on the screen.
        const app::ControlRow& anchor = Row("标签3");
        for (int i = 0; i < 200 && originX == 0; ++i) {
            for (const Shown& s : Tree()) {
                if (s.role == "label" && s.name == Utf8(anchor.text) && s.x > 0) {
                    originX = s.x - ClientPlace(anchor).first;
                    originY = s.y - ClientPlace(anchor).second;
                }
            }
            if (originX == 0) std::this_thread::sleep_for(50ms);
        }
        ASSERT_NE(originX, 0) << "the accessibility tree does not show the window";
    }

    // What the control that the layout puts at a place shows, by role.
    std::string ShownAt(const std::string& name, const std::string& role) {
        const auto [x, y] = ClientPlace(Row(name));
        for (const Shown& s : Tree())
            if (s.role == role && s.x == originX + x && s.y == originY + y) return s.name;
        return "<nothing at " + name + ">";
    }
    std::string Label(const std::string& name) { return ShownAt(name, "label"); }
    // The object the layout puts at the control's place, by role.
    Shown At(const std::string& name, const std::string& role) {
        const auto [x, y] = ClientPlace(Row(name));
        for (const Shown& s : Tree())
            if (s.role == role && s.x == originX + x && s.y == originY + y) return s;
        return {"", "<nothing at " + name + ">", 0, 0, 0, 0, "", false, false, ""};
    }
    std::vector<std::string> ValueLabels() {
        std::vector<std::string> out;
        for (const char* name : {"标签4", "标签6", "标签8", "标签12", "标签14", "标签13"}) out.push_back(Label(name));
        return out;
    }

    void ClickOn(const std::string& name) {
        const app::ControlRow& row = Row(name);
        const auto [x, y] = ClientPlace(row);
        g_desktop->Run("xdotool mousemove --sync " + std::to_string(originX + x + row.width / 2) + " " +
                       std::to_string(originY + y + row.height / 2) + " click 1");
    }
    void Type(const std::string& text) {
        ClickOn("编辑框1");
        g_desktop->Run("xdotool key --clearmodifiers ctrl+a BackSpace");
        g_desktop->Run("xdotool type --delay 10 '" + text + "'");
    }

    // Waits until the value labels show `want`.
    std::vector<std::string> ValueLabelsWhen(const std::vector<std::string>& want) {
        std::vector<std::string> now;
        for (int i = 0; i < 100; ++i) {
            now = ValueLabels();
            if (now == want) break;
            std::this_thread::sleep_for(100ms);
        }
        return now;
    }

    // The text of the message box with that title once it shows, then closes it
    // with Enter; "" when none showed within the time.
    std::string TakeMessageBox(const std::string& title, std::chrono::milliseconds wait = 10s) {
        std::string box = g_desktop->RunWhenReady("xdotool search --onlyvisible --name '^" + title + "$' | head -1", wait);
        if (box.empty()) return "";
        box.pop_back();
        std::string text;
        for (int i = 0; i < 50 && text.empty(); ++i) {
            for (const Shown& s : Tree())
                if (s.role == "label" && s.name.size() > 0 && s.x > 0 && s.name != "ziventa" && IsInBox(s)) text = s.name;
            if (text.empty()) std::this_thread::sleep_for(50ms);
        }
        g_desktop->Run("xdotool windowactivate --sync " + box + " key Return");
        for (int i = 0; i < 100; ++i) {
            if (g_desktop->Run("xdotool search --onlyvisible --name '^" + title + "$'").empty()) break;
            std::this_thread::sleep_for(50ms);
        }
        return text.empty() ? "<box without text>" : text;
    }

    // A label that is not one of the main window's controls belongs to a box.
    bool IsInBox(const Shown& s) {
        for (const app::ControlRow& row : app::kLayout) {
            const auto [x, y] = ClientPlace(row);
            if (s.x == originX + x && s.y == originY + y) return false;
            if (row.kind == app::ControlKind::GroupBox && s.name == Utf8(row.text)) return false;
        }
        return true;
    }

    // Looks 12345 up, as the user does, and waits for the labels to show the reply's values.
    void LookUpGoodNumber() {
        Type("12345");
        ClickOn("按钮1");
        EXPECT_EQ(ValueLabelsWhen(kGoodValues), kGoodValues);
    }

    std::vector<std::string> StatisticsRequests() {
        std::vector<std::string> out;
        for (const std::string& r : statistics.Requests())
            if (r.find(" " + kStatisticsPath) != std::string::npos) out.push_back(r);
        return out;
    }
};

}  // namespace

TEST_F(ProgramTest, AGoodReplyFillsTheSixLabelsInOneClick) {
    StartProgram();
    LookUpGoodNumber();
    EXPECT_EQ(ShownAt("超级链接框1", "link"), "http://user.qzone.qq.com/12345");

    // One statistics request of the program's own, with its user agent and
    // default headers; the browser box's navigation goes there too.
    std::this_thread::sleep_for(500ms);
    int own = 0;
    for (const std::string& r : StatisticsRequests()) {
        EXPECT_EQ(r.rfind("GET " + kStatisticsPath + "12345 HTTP/1.1\r\n", 0), 0u) << r;
        EXPECT_NE(r.find("\r\nHost: g.qzone.qq.com\r\n"), std::string::npos) << r;
        EXPECT_NE(r.find("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"), std::string::npos);
        if (r.find("\r\nReferer: http://g.qzone.qq.com" + kStatisticsPath + "12345\r\n") != std::string::npos &&
            r.find("\r\nAccept-Language: zh-cn\r\n") != std::string::npos && r.find("\r\nAccept: image/gif") != std::string::npos)
            ++own;
    }
    EXPECT_EQ(own, 1);
    EXPECT_EQ(StatisticsRequests().size(), 2u) << "the lookup's request and the browser box's";

    std::filesystem::create_directories(ZIVENTA_SCREENSHOT_DIR);
    g_desktop->Run("import -window root -crop 308x420+358+174 " + std::string(ZIVENTA_SCREENSHOT_DIR) +
                   "/filled_window.png");

    // A second lookup replaces the values.
    statistics.AnswerAll(Reply("{\"visitcount\":99999,\"dayvisit\":1,\"sun\":2,\"rain\":3,\"love\":4,\"level\":5,}"));
    Type("54321");
    ClickOn("按钮1");
    const std::vector<std::string> second = {"99999", "1", "2", "4", "3", "5"};
    EXPECT_EQ(ValueLabelsWhen(second), second);
    EXPECT_EQ(ShownAt("超级链接框1", "link"), "http://user.qzone.qq.com/54321");
}

// A start maps no network library: libcurl comes with the first lookup. ICU's
// transliteration comes only with a page to simplify, which a lookup is not.
TEST_F(ProgramTest, TheNetworkLibraryIsLoadedByTheFirstLookup) {
    StartProgram();
    auto maps = [&](const std::string& library) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/maps");
        const std::string all((std::istreambuf_iterator<char>(file)), {});
        return all.find(library) != std::string::npos;
    };
    EXPECT_FALSE(maps("libcurl"));
    EXPECT_FALSE(maps("libicui18n"));
    LookUpGoodNumber();
    EXPECT_TRUE(maps("libcurl"));
    EXPECT_FALSE(maps("libicui18n"));
}

TEST_F(ProgramTest, ABadNumberGivesTheBoxTwiceAndEnterStartsNothing) {
    StartProgram();
    Type("9999");
    ClickOn("按钮1");
    EXPECT_EQ(TakeMessageBox("信息："), "请输入正确的QQ号码");
    EXPECT_EQ(TakeMessageBox("信息："), "请输入正确的QQ号码");
    EXPECT_EQ(TakeMessageBox("信息：", 1s), "") << "twice, not three times";

    Type("12345");
    g_desktop->Run("xdotool key Return");
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(StatisticsRequests().empty()) << "Enter starts no lookup";
}

TEST_F(ProgramTest, AnEmptyReplyGivesItsBoxAndLeavesTheLabels) {
    StartProgram();
    Type("12345");
    ClickOn("按钮1");
    ASSERT_EQ(ValueLabelsWhen(kGoodValues), kGoodValues);
    statistics.AnswerAll(Reply(""));
    Type("54321");
    ClickOn("按钮1");
    EXPECT_EQ(TakeMessageBox("信息："), "该空间禁止访问或未开通空间，可以多尝试几次！");
    EXPECT_EQ(ValueLabels(), kGoodValues);
    EXPECT_EQ(TakeMessageBox("信息：", 1s), "") << "once";
}

TEST_F(ProgramTest, ClosingTheWindowDuringASlowReplyExitsWith0) {
    statistics.AnswerAll(Reply(StandInService::kUsualBody, 4s));
    StartProgram();
    Type("12345");
    ClickOn("按钮1");
    std::this_thread::sleep_for(500ms);
    g_desktop->Run("xdotool windowactivate --sync " + window + " key --clearmodifiers Escape");
    EXPECT_EQ(testsupport::WaitExit(pid, 15s), 0);
    pid = -1;
    EXPECT_TRUE(g_desktop->Run("xdotool search --name '^错误$'").empty()) << "no fatal report";
}

// A user who clicks fifty times while one slow reply is on its way: every
// click runs a lookup of its own, and the newest number's values are what the
// window shows, also once the slow reply has come.
TEST_F(ProgramTest, FiftyClicksDuringASlowReplyLeaveTheNewestValues) {
    StartProgram();
    Type("66666");
    ClickOn("按钮1");
    std::this_thread::sleep_for(300ms);
    Type("12345");
    ClickOn("按钮1");
    g_desktop->Run("xdotool click --repeat 49 --delay 15 1");
    EXPECT_EQ(ValueLabelsWhen(kGoodValues), kGoodValues);
    std::this_thread::sleep_for(3500ms);  // the slow reply has come and gone
    EXPECT_EQ(ValueLabels(), kGoodValues);
    EXPECT_EQ(ShownAt("超级链接框1", "link"), "http://user.qzone.qq.com/12345");
    EXPECT_EQ(TakeMessageBox("信息：", 500ms), "");
    g_desktop->Run("xdotool windowactivate --sync " + window + " key --clearmodifiers Escape");
    EXPECT_EQ(testsupport::WaitExit(pid, 5s), 0);
    pid = -1;
}

// Closing cancels the requests in flight (the lookup's and the browser box's):
// the program ends at once, whatever the server does.
TEST_F(ProgramTest, ClosingDuringASilentOrDrippingReplyEndsWithin1s) {
    for (const char* number : {"77777", "88888"}) {
        SCOPED_TRACE(number);
        StartProgram();
        const std::size_t before = StatisticsRequests().size();
        Type(number);
        ClickOn("按钮1");
        // Esc once both requests (the lookup's and the browser box's) are at the server, waiting.
        for (int i = 0; i < 200 && StatisticsRequests().size() < before + 2; ++i) std::this_thread::sleep_for(25ms);
        ASSERT_EQ(StatisticsRequests().size(), before + 2) << "both requests in flight";
        g_desktop->Run("xdotool windowactivate --sync " + window + " key --clearmodifiers Escape");
        EXPECT_EQ(testsupport::WaitExit(pid, 1s), 0);
        pid = -1;
        originX = originY = 0;
    }
    EXPECT_TRUE(g_desktop->Run("xdotool search --name '^错误$'").empty()) << "no fatal report";
}

// A whole session: good and bad lookups, then Esc. The exit code is 0; in the
// sanitizer build it is also the leak check's verdict on the whole run (a
// leak of ours would make it 23).
TEST_F(ProgramTest, AWholeSessionEndsCleanly) {
    output = (data.parent_path() / ("ziventa-e2e-output-" + std::to_string(getpid()))).string();
    StartProgram();
    LookUpGoodNumber();
    Type("99");
    ClickOn("按钮1");
    EXPECT_EQ(TakeMessageBox("信息："), "请输入正确的QQ号码");
    EXPECT_EQ(TakeMessageBox("信息："), "请输入正确的QQ号码");
    statistics.AnswerAll(Reply(""));
    Type("54321");
    ClickOn("按钮1");
    EXPECT_EQ(TakeMessageBox("信息："), "该空间禁止访问或未开通空间，可以多尝试几次！");
    g_desktop->Run("xdotool windowactivate --sync " + window + " key --clearmodifiers Escape");
    EXPECT_EQ(testsupport::WaitExit(pid, 20s), 0);
    pid = -1;
    std::ifstream written(output);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "") << "the session wrote to stdout or stderr";
    std::filesystem::remove(output);
}

TEST_F(ProgramTest, ANumberOnTheCommandLineIsLookedUpAsTheWindowShows) {
    StartProgram({ZIVENTA_BINARY, "12345"});
    EXPECT_EQ(ValueLabelsWhen(kGoodValues), kGoodValues);
    EXPECT_EQ(ShownAt("超级链接框1", "link"), "http://user.qzone.qq.com/12345");
}

// The zone link opens with the desktop's handler for web addresses, which
// gets the environment the program was started with: nothing the program set
// for the toolkit's start (its theme, the OpenGL probe) reaches it.
TEST_F(ProgramTest, TheZoneLinkOpensWithTheDesktopsBrowserInTheUsersEnvironment) {
    const std::filesystem::path opened = data / "opened";
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(data / "config");
    std::ofstream(data / "applications" / "test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nMimeType=x-scheme-handler/http;\n"
        << "Exec=sh -c 'env > \"$0.part\"; echo \"address=$1\" >> \"$0.part\"; mv \"$0.part\" \"$0\"' "
        << opened.string() << " %u\n";
    std::ofstream(data / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n";
    environment["XDG_CONFIG_HOME"] = (data / "config").string();
    StartProgram();
    LookUpGoodNumber();
    ClickOn("超级链接框1");

    for (int i = 0; i < 100 && !std::filesystem::exists(opened); ++i) std::this_thread::sleep_for(100ms);
    std::ifstream file(opened);
    const std::string seen = "\n" + std::string(std::istreambuf_iterator<char>(file), {});
    EXPECT_NE(seen.find("\naddress=http://user.qzone.qq.com/12345\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\nXDG_CONFIG_HOME="), std::string::npos) << "the user's own variables stay";
    EXPECT_EQ(seen.find("\nGTK_THEME="), std::string::npos) << seen;
    EXPECT_EQ(seen.find("\nGDK_GL="), std::string::npos) << seen;
}

// A screen reader hears each value with the caption on its row, the zone link
// always has a name, and Tab never puts the focus where the user cannot see.
TEST_F(ProgramTest, AScreenReaderHearsEachValueWithItsMeaning) {
    StartProgram();
    const std::pair<std::string, std::string> values[] = {
        {"标签4", "QQ空间历史浏览量："}, {"标签6", "QQ空间今日访问量："}, {"标签8", "花藤阳光值："},
        {"标签12", "花藤爱心值："},     {"标签14", "花藤雨露值："},     {"标签13", "花藤等级："},
    };
    auto check = [&] {
        for (const auto& [label, caption] : values) EXPECT_EQ(At(label, "label").labelledBy, caption) << label;
        const Shown link = At("超级链接框1", "link");
        EXPECT_EQ(link.labelledBy, "QQ空间地址：");
        return link.name;
    };
    EXPECT_EQ(check(), "QQ空间地址：") << "the zone link's name before a lookup";

    // Tab and shift+Tab go round the controls the user sees, inside the window.
    auto goRound = [&](const std::string& when) {
        std::vector<std::string> visited;
        for (const char* key : {"Tab", "Tab", "Tab", "Tab", "shift+Tab", "shift+Tab", "shift+Tab"}) {
            g_desktop->Run("xdotool windowactivate --sync " + window + " key --clearmodifiers " + key);
            std::this_thread::sleep_for(200ms);
            std::vector<Shown> focused;
            for (const Shown& s : Tree())
                if (s.focused && s.role != "frame") focused.push_back(s);
            ASSERT_EQ(focused.size(), 1u) << "after " << key << " " << when;
            const Shown& f = focused.front();
            EXPECT_TRUE(f.x >= originX && f.y >= originY && f.x + f.width <= originX + 308 &&
                        f.y + f.height <= originY + 420)
                << key << " " << when << " took the focus to " << f.role << " \"" << f.name << "\" at " << f.x << ","
                << f.y;
            visited.push_back(f.role);
        }
        EXPECT_NE(std::find(visited.begin(), visited.end(), "text"), visited.end()) << when;
        EXPECT_NE(std::find(visited.begin(), visited.end(), "push button"), visited.end()) << when;
    };
    goRound("before a lookup");

    LookUpGoodNumber();
    EXPECT_EQ(check(), "http://user.qzone.qq.com/12345") << "the zone link's name after a lookup";
    // The browser box has a document now, in a view made for it.
    std::this_thread::sleep_for(500ms);
    goRound("after a lookup");

    // What a screen reader's browse mode walks: every object on the screen
    // lies inside the window (the browser box, outside it, is not among them).
    std::string showing;
    int outside = 0;
    for (const Shown& s : Tree()) {
        if (!s.showing || s.role == "application" || s.role == "frame") continue;
        const bool inside = s.x >= originX && s.y >= originY && s.x + s.width <= originX + 308 &&
                            s.y + s.height <= originY + 420;
        outside += inside ? 0 : 1;
        showing += (inside ? "  " : "! ") + s.role + " \"" + s.name + "\" at " + std::to_string(s.x - originX) + "," +
                   std::to_string(s.y - originY) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) + "\n";
    }
    EXPECT_EQ(outside, 0) << "showing objects after a lookup (! outside the window):\n" << showing;
    EXPECT_NE(showing.find("push button"), std::string::npos) << showing;
}

// --query needs no display: a line for each number, in the order given, with
// the values as the labels show them or the message the window would show.
TEST_F(ProgramTest, QueryPrintsALineForEachNumberWithoutADisplay) {
    const std::string out = testsupport::Capture(std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + ZIVENTA_BINARY +
                                                 " --query 12345 9999 44444 50300 33333 2>&1; echo \"exit=$?\"");
    EXPECT_EQ(out,
              "{\"uin\": \"12345\", \"address\": \"http://user.qzone.qq.com/12345\", \"visitcount\": \"1234\", "
              "\"dayvisit\": \"56\", \"sun\": \"7\", \"love\": \"9\", \"rain\": \"8\", \"level\": \"3\"}\n"
              "{\"uin\": \"9999\", \"error\": \"请输入正确的QQ号码\", \"reason\": \"not a QQ number (the smallest is 10000)\", \"code\": \"not-a-number\"}\n"
              "{\"uin\": \"44444\", \"error\": \"该空间禁止访问或未开通空间，可以多尝试几次！\", \"reason\": \"empty reply, 3 tries\", \"code\": \"empty-reply\"}\n"
              "{\"uin\": \"50300\", \"error\": \"该空间禁止访问或未开通空间，可以多尝试几次！\", \"reason\": \"HTTP 503, 3 tries\", \"code\": \"http-503\"}\n"
              "{\"uin\": \"33333\", \"address\": \"http://user.qzone.qq.com/33333\", \"visitcount\": \"\\\"a\\\\\\\"b\\\"\", "
              "\"dayvisit\": \"0\", \"sun\": \"\\\"\\t\\\"\", \"love\": \"1\", \"rain\": \"2\", \"level\": \"\\\"高\\\"\"}\n"
              "exit=1\n");
    const std::string good = testsupport::Capture(std::string("env -u DISPLAY ") + ZIVENTA_BINARY +
                                                  " --query 12345 54321 >/dev/null 2>&1; echo \"exit=$?\"");
    EXPECT_EQ(good, "exit=0\n");
}

// Memory that runs out during a lookup ends the program with the fatal
// report for the size it asked for and exit code -1, never a crash or 0. Once
// the window shows, the program's address space is bounded to what it holds
// plus 128 MiB; the reply claims 256 MiB, which the lookup sets aside for it
// as its body begins. (A bound that small allocations meet first would end
// the program in the toolkit's own way, which is not what is tested here.)
TEST_F(ProgramTest, MemoryThatRunsOutDuringALookupEndsWithTheFatalReport) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own allocator and thread set-up need room of their own
    // under a bounded address space and end the program first.
    GTEST_SKIP() << "the address-space bound is the sanitizer's, not the program's";
#endif
    StartProgram();
    const long kib = testsupport::StatusKib("VmSize", pid);
    ASSERT_GT(kib, 0);
    g_desktop->Run("prlimit --pid " + std::to_string(pid) + " --as=" + std::to_string((kib + 128 * 1024) * 1024));
    Type("55555");
    ClickOn("按钮1");
    const std::string report = TakeMessageBox("错误", 20s);
    EXPECT_NE(report.find("分配 268435457 字节内存失败!"), std::string::npos) << report;
    EXPECT_EQ(testsupport::WaitExit(pid, 10s), 255);
    pid = -1;
}

// Numbers from standard input into a pipe that closes after the first line:
// the program ends quietly, with nothing on standard error.
TEST_F(ProgramTest, AClosedPipeEndsTheQueryQuietly) {
    std::filesystem::create_directories(data);
    const std::string out = testsupport::Capture(
        std::string("(for i in $(seq 10000 10199); do echo $i; done | env -u DISPLAY ") + ZIVENTA_BINARY +
        " --query - --jobs 8 2>" + (data / "stderr").string() + " | head -1) ; cat " + (data / "stderr").string());
    EXPECT_EQ(out, "{\"uin\": \"10000\", \"address\": \"http://user.qzone.qq.com/10000\", \"visitcount\": \"1234\", "
                   "\"dayvisit\": \"56\", \"sun\": \"7\", \"love\": \"9\", \"rain\": \"8\", \"level\": \"3\"}\n");
}

// A number looked up again: each value's description (what a screen reader
// hears after its caption) tells the previous lookup's time and value and
// the change; the captions stay what the lookup writes.
TEST_F(ProgramTest, ASecondLookupTellsWhatChanged) {
    environment["XDG_STATE_HOME"] = (data / "state").string();  // a history of this test's own
    StartProgram();
    LookUpGoodNumber();
    EXPECT_EQ(At("标签4", "label").description, "QQ空间历史浏览量：") << "nothing before the first";
    statistics.AnswerAll(
        Reply("_Callback({\"visitcount\":1240,\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":3,});"));
    ClickOn("按钮1");
    const std::vector<std::string> changed = {"1240", "56", "7", "9", "8", "3"};
    EXPECT_EQ(ValueLabelsWhen(changed), changed);
    std::string visits;
    for (int i = 0; i < 50 && visits.find("上次") == std::string::npos; ++i) {
        visits = At("标签4", "label").description;
        std::this_thread::sleep_for(100ms);
    }
    const std::regex said("QQ空间历史浏览量： 上次 [01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]：1234，\\+6");
    EXPECT_TRUE(std::regex_match(visits, said)) << visits;
    EXPECT_NE(At("标签6", "label").description.find("：56，没有变化"), std::string::npos) << At("标签6", "label").description;

    // Ctrl+H: the history window, read aloud as a screen reader reads it: the
    // table of numbers by its name, headers and cells, and the chart by its name.
    g_desktop->Run("xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+h");
    const auto has = [&](const std::string& role, const std::string& name) {
        for (int i = 0; i < 50; ++i) {
            for (const Shown& shown : Tree())
                if (shown.role == role && shown.name == name) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    EXPECT_TRUE(has("table", "查询过的号码"));
    EXPECT_TRUE(has("table column header", "次数"));
    EXPECT_TRUE(has("table cell", "12345"));
    EXPECT_TRUE(has("table cell", "1240 / 56 / 7 / 9 / 8 / 3")) << "the last values";
    EXPECT_TRUE(has("table cell", "2")) << "two lookups";
    EXPECT_TRUE(has("chart", "12345  历史浏览量"));
}

namespace {

// The six value labels, each with the caption a screen reader says before it.
const std::pair<std::string, std::string> kValueCaptions[] = {
    {"标签4", "QQ空间历史浏览量："}, {"标签6", "QQ空间今日访问量："}, {"标签8", "花藤阳光值："},
    {"标签12", "花藤爱心值："},     {"标签14", "花藤雨露值："},     {"标签13", "花藤等级："},
};
// A reply after the fixture's own in which the visits have moved on by 6.
const std::string kMovedBody = "_Callback({\"visitcount\":1240,\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":3,});";
const std::vector<std::string> kMovedValues = {"1240", "56", "7", "9", "8", "3"};
// Moved, and a level up: what a watched number tells at once.
const std::string kLevelUpBody = "_Callback({\"visitcount\":1240,\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":4,});";

struct Pixel {
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

// The pixels of a rectangle of a picture, row by row.
std::vector<Pixel> PixelsOf(const std::string& png, int x, int y, int width, int height) {
    const std::string raw = testsupport::Capture("convert " + png + " -crop " + std::to_string(width) + "x" +
                                                 std::to_string(height) + "+" + std::to_string(x) + "+" +
                                                 std::to_string(y) + " +repage -depth 8 RGB:-");
    std::vector<Pixel> out;
    for (std::size_t i = 0; i + 2 < raw.size(); i += 3)
        out.push_back({static_cast<unsigned char>(raw[i]), static_cast<unsigned char>(raw[i + 1]),
                       static_cast<unsigned char>(raw[i + 2])});
    return out;
}

// The most common colour: a rectangle's background. {-1, -1, -1} for none.
Pixel MostCommon(const std::vector<Pixel>& pixels) {
    std::map<std::tuple<int, int, int>, int> count;
    for (const Pixel& p : pixels) ++count[{p.r, p.g, p.b}];
    if (count.empty()) return {-1, -1, -1};
    const auto most = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; });
    return {std::get<0>(most->first), std::get<1>(most->first), std::get<2>(most->first)};
}

// The contrast ratio of two colours, as accessibility guidelines define it.
double Contrast(Pixel a, Pixel b) {
    const auto luminance = [](Pixel c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A picture of the whole screen, kept among the screenshots.
std::string Screenshot(const std::string& name) {
    std::filesystem::create_directories(ZIVENTA_SCREENSHOT_DIR);
    const std::string png = std::string(ZIVENTA_SCREENSHOT_DIR) + "/" + name + ".png";
    g_desktop->Run("import -window root " + png);
    return png;
}

std::string ThemeName(const std::string& theme) {
    std::string name = theme.empty() ? "Own" : theme;
    std::replace(name.begin(), name.end(), ':', '-');
    return name;
}

// Takes the pointer off the window, so that a click on the control it rests on
// can come again: xdotool's --sync waits for a move, which the pointer already
// there never makes (it gives up after 15 s).
void PointerOff() { g_desktop->Run("xdotool mousemove 0 0"); }

// A tooltip shown, as tests/e2e/watch_tooltips.py tells it.
struct Tooltip {
    std::string text;
    int x = -1, y = -1, width = 0, height = 0;
};

// The tooltips the program shows while it lives, told by the accessibility
// events of their windows.
class TooltipWatch {
public:
    explicit TooltipWatch(std::filesystem::path file) : m_file(std::move(file)) {
        const std::string script =
            (std::filesystem::path(ZIVENTA_READ_WINDOW).parent_path() / "watch_tooltips.py").string();
        m_pid = testsupport::Spawn({"/usr/bin/python3", script, "ziventa"}, g_desktop->Environment(true), m_file.string());
        for (int i = 0; i < 200 && Lines().empty(); ++i) std::this_thread::sleep_for(50ms);
        m_seen = Lines().size();  // "ready"
    }
    ~TooltipWatch() {
        if (m_pid > 0) kill(m_pid, SIGTERM);
        testsupport::WaitExit(m_pid, 5s);
    }
    bool Ready() const { return m_seen == 1; }
    // The next tooltip shown, waiting at most `wait`; its text is "" when none showed.
    Tooltip Next(std::chrono::milliseconds wait = 5s) {
        for (auto end = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(50ms)) {
            const std::vector<std::string> lines = Lines();
            if (lines.size() <= m_seen) continue;
            std::istringstream fields(lines[m_seen++]);
            Tooltip t;
            std::getline(fields, t.text, '\t');
            fields >> t.x >> t.y >> t.width >> t.height;
            return t;
        }
        return {};
    }

private:
    std::vector<std::string> Lines() const {
        std::ifstream in(m_file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::filesystem::path m_file;
    pid_t m_pid = -1;
    std::size_t m_seen = 0;
};

}  // namespace

// After two lookups of a number whose values moved, the pointer resting on
// each value shows what changed as a tooltip: its window on the screen by the
// pointer, with the text a screen reader hears after the caption; on the
// program's own theme and on a dark one (pictures: tooltip-*.png).
TEST_F(ProgramTest, ThePointerOnAValueShowsWhatChanged) {
    for (const std::string theme : {"", "Adwaita:dark"}) {
        SCOPED_TRACE(ThemeName(theme));
        environment["XDG_STATE_HOME"] = (data / ("state-" + ThemeName(theme))).string();
        if (!theme.empty()) environment["GTK_THEME"] = theme;
        StartProgram();
        LookUpGoodNumber();
        statistics.AnswerAll(Reply(kMovedBody));
        PointerOff();
        ClickOn("按钮1");
        ASSERT_EQ(ValueLabelsWhen(kMovedValues), kMovedValues);
        for (int i = 0; i < 50 && At("标签4", "label").description.find("上次") == std::string::npos; ++i)
            std::this_thread::sleep_for(100ms);

        TooltipWatch watch(data / ("tooltips-" + ThemeName(theme)));
        ASSERT_TRUE(watch.Ready()) << "the accessibility events are not heard";
        const int awayX = originX + 100, awayY = originY + 380;  // the window's empty face, below the note
        std::map<std::string, std::string> described;  // by label
        for (const Shown& s : Tree())
            for (const auto& [label, caption] : kValueCaptions)
                if (s.role == "label" && s.x == originX + ClientPlace(Row(label)).first &&
                    s.y == originY + ClientPlace(Row(label)).second)
                    described[label] = s.description;
        for (const auto& [label, caption] : kValueCaptions) {
            SCOPED_TRACE(label);
            const std::string description = described[label];
            ASSERT_EQ(description.rfind(caption + " 上次 ", 0), 0u) << description;
            const std::string hint = description.substr(caption.size() + 1);

            // From the empty face (where no tooltip stays) onto the value's middle, resting there.
            const auto [x, y] = ClientPlace(Row(label));
            const int pointerX = originX + x + Row(label).width / 2, pointerY = originY + y + Row(label).height / 2;
            g_desktop->Run("xdotool mousemove --sync " + std::to_string(awayX) + " " + std::to_string(awayY));
            std::this_thread::sleep_for(800ms);
            g_desktop->Run("xdotool mousemove --sync " + std::to_string(pointerX) + " " + std::to_string(pointerY) +
                           " sleep 0.1 mousemove --sync " + std::to_string(pointerX + 2) + " " + std::to_string(pointerY));
            const Tooltip shown = watch.Next();
            EXPECT_EQ(shown.text, hint);
            EXPECT_TRUE(shown.x >= 0 && shown.y >= 0 && shown.x + shown.width <= 1024 && shown.y + shown.height <= 768 &&
                        shown.width > 0 && shown.height > 0)
                << "on the screen: " << shown.x << "," << shown.y << " " << shown.width << "x" << shown.height;
            EXPECT_LT(std::abs(shown.y - pointerY), 64) << "by the pointer";
            EXPECT_TRUE(shown.x <= pointerX + 40 && pointerX - 40 <= shown.x + shown.width) << "by the pointer";
            if (label != "标签4" || shown.width <= 0) continue;
            // A picture of the first: black on the skin's pale yellow, apart from the face it lies over.
            const std::vector<Pixel> tip =
                PixelsOf(Screenshot("tooltip-" + ThemeName(theme)), shown.x, shown.y, shown.width, shown.height);
            const Pixel face = MostCommon(tip);
            EXPECT_EQ(face, (Pixel{0xff, 0xff, 0xe1}));
            const int ink =
                static_cast<int>(std::count_if(tip.begin(), tip.end(), [&](Pixel p) { return Contrast(p, face) >= 7; }));
            EXPECT_GT(ink, 40) << "its text";
        }
        g_desktop->Run("xdotool mousemove --sync " + std::to_string(awayX) + " " + std::to_string(awayY));
        EXPECT_EQ(watch.Next(1s).text, "") << "no tooltip on the empty face";

        kill(pid, SIGTERM);
        testsupport::WaitExit(pid, 10s);
        pid = -1;
        originX = originY = 0;
        statistics.AnswerAll(Reply(StandInService::kUsualBody));
    }
}

// A hint compares with the last lookup that gave values, not with a failure
// after it, and says when that failure was; once values came again, the
// failure is no longer between.
TEST_F(ProgramTest, AHintSkipsAFailedLookupAndSaysWhenItFailed) {
    environment["XDG_STATE_HOME"] = (data / "state").string();
    StartProgram();
    LookUpGoodNumber();
    statistics.AnswerAll(Reply(""));  // an empty reply
    PointerOff();
    ClickOn("按钮1");
    EXPECT_EQ(TakeMessageBox("信息："), "该空间禁止访问或未开通空间，可以多尝试几次！");
    statistics.AnswerAll(Reply(kMovedBody));
    PointerOff();
    ClickOn("按钮1");
    ASSERT_EQ(ValueLabelsWhen(kMovedValues), kMovedValues);
    const auto describedWhenSaid = [&](const std::string& label) {
        std::string said;
        for (int i = 0; i < 50 && said.find("上次") == std::string::npos; ++i) {
            said = At(label, "label").description;
            if (said.find("上次") == std::string::npos) std::this_thread::sleep_for(100ms);
        }
        return said;
    };
    const std::string moment = "[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]";
    const std::string visits = describedWhenSaid("标签4");
    EXPECT_TRUE(std::regex_match(visits, std::regex("QQ空间历史浏览量： 上次 " + moment + "：1234，\\+6（" + moment + " 查询失败）")))
        << visits;
    const std::string level = describedWhenSaid("标签13");
    EXPECT_TRUE(std::regex_match(level, std::regex("花藤等级： 上次 " + moment + "：3，没有变化（" + moment + " 查询失败）")))
        << level;

    statistics.AnswerAll(
        Reply("_Callback({\"visitcount\":1250,\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":3,});"));
    PointerOff();
    ClickOn("按钮1");
    const std::vector<std::string> third = {"1250", "56", "7", "9", "8", "3"};
    ASSERT_EQ(ValueLabelsWhen(third), third);
    std::string again;
    for (int i = 0; i < 50 && again.find("：1240") == std::string::npos; ++i, std::this_thread::sleep_for(100ms))
        again = At("标签4", "label").description;
    EXPECT_TRUE(std::regex_match(again, std::regex("QQ空间历史浏览量： 上次 " + moment + "：1240，\\+10"))) << again;
}

// "10001 " (a space typed after the number) is a second lookup of 10001: the
// request and the address carry the text as typed, the history one number
// with two lookups.
TEST_F(ProgramTest, ANumberTypedWithASpaceAfterItIsTheSameNumber) {
    const std::string state = (data / "state").string();
    environment["XDG_STATE_HOME"] = state;
    StartProgram();
    Type("10001");
    ClickOn("按钮1");
    ASSERT_EQ(ValueLabelsWhen(kGoodValues), kGoodValues);
    std::this_thread::sleep_for(300ms);  // the lookup kept
    Type("10001 ");
    ClickOn("按钮1");
    std::string daily;
    for (int i = 0; i < 50 && daily.find("上次") == std::string::npos; ++i, std::this_thread::sleep_for(100ms))
        daily = At("标签6", "label").description;
    EXPECT_NE(daily.find("：56，没有变化"), std::string::npos) << "compared with the first: " << daily;
    std::vector<std::string> asked;
    for (const std::string& r : StatisticsRequests())
        if (r.find("\r\nAccept-Language: zh-cn\r\n") != std::string::npos) asked.push_back(r.substr(0, r.find("\r\n")));
    EXPECT_EQ(asked, (std::vector<std::string>{"GET " + kStatisticsPath + "10001 HTTP/1.1",
                                               "GET " + kStatisticsPath + "10001%20 HTTP/1.1"}));
    const std::string run = std::string("env -u DISPLAY XDG_STATE_HOME=") + state + " " + ZIVENTA_BINARY;
    EXPECT_EQ(testsupport::Capture(run + " --history --format csv | cut -d, -f1,4,5"),
              "uin,address,visitcount\n10001,http://user.qzone.qq.com/10001,1234\n10001,http://user.qzone.qq.com/10001 ,1234\n");
}

// The history window's switch "记住查询" takes effect in the running window:
// off, the next lookup keeps nothing and shows no hint; on again, it keeps.
TEST_F(ProgramTest, TheRememberSwitchTakesEffectInTheRunningWindow) {
    const std::string state = (data / "state").string();
    const std::filesystem::path config = data / "config";
    environment["XDG_STATE_HOME"] = state;
    environment["XDG_CONFIG_HOME"] = config.string();
    const std::string kept = std::string("env -u DISPLAY XDG_STATE_HOME=") + state + " XDG_CONFIG_HOME=" +
                             config.string() + " " + ZIVENTA_BINARY + " --history --format csv | wc -l";
    StartProgram();
    LookUpGoodNumber();
    statistics.AnswerAll(Reply(kMovedBody));
    PointerOff();
    ClickOn("按钮1");
    ASSERT_EQ(ValueLabelsWhen(kMovedValues), kMovedValues);
    std::string visits;
    for (int i = 0; i < 50 && visits.find("上次") == std::string::npos; ++i, std::this_thread::sleep_for(100ms))
        visits = At("标签4", "label").description;
    ASSERT_NE(visits.find("上次"), std::string::npos) << "a hint to begin with";
    ASSERT_EQ(testsupport::Capture(kept), "3\n") << "the header and two lookups";

    // Ctrl+H, and a click on the switch; the main window back in front.
    g_desktop->Run("xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+h");
    const auto flip = [&](const char* want) {
        std::string history = g_desktop->RunWhenReady("xdotool search --onlyvisible --name '^Ziventa 查询历史$' | head -1", 10s);
        ASSERT_FALSE(history.empty()) << "no history window";
        history.pop_back();
        g_desktop->Run("xdotool windowactivate --sync " + history);
        Shown box{};
        for (int i = 0; i < 50 && box.width <= 0; ++i, std::this_thread::sleep_for(100ms))
            for (const Shown& s : Tree())
                if (s.role == "check box" && s.name == "记住查询" && s.showing) box = s;
        ASSERT_GT(box.width, 0) << "no switch";
        g_desktop->Run("xdotool mousemove --sync " + std::to_string(box.x + 8) + " " +
                       std::to_string(box.y + box.height / 2) + " click 1");
        std::string settings;
        for (int i = 0; i < 50 && settings.find(want) == std::string::npos; ++i, std::this_thread::sleep_for(100ms)) {
            std::ifstream in(config / "ziventa" / "ziventa.conf");
            settings.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_NE(settings.find(want), std::string::npos) << settings;
        g_desktop->Run("xdotool windowactivate --sync " + window);
    };
    flip("RememberLookups=0");
    statistics.AnswerAll(
        Reply("_Callback({\"visitcount\":1250,\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":3,});"));
    PointerOff();
    ClickOn("按钮1");
    const std::vector<std::string> third = {"1250", "56", "7", "9", "8", "3"};
    ASSERT_EQ(ValueLabelsWhen(third), third);
    std::this_thread::sleep_for(500ms);
    for (const auto& [label, caption] : kValueCaptions) EXPECT_EQ(At(label, "label").description, caption) << label;
    EXPECT_EQ(testsupport::Capture(kept), "3\n") << "nothing more kept";

    flip("RememberLookups=1");
    statistics.AnswerAll(
        Reply("_Callback({\"visitcount\":1260,\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":3,});"));
    PointerOff();
    ClickOn("按钮1");
    const std::vector<std::string> fourth = {"1260", "56", "7", "9", "8", "3"};
    ASSERT_EQ(ValueLabelsWhen(fourth), fourth);
    visits.clear();
    for (int i = 0; i < 50 && visits.find("上次") == std::string::npos; ++i, std::this_thread::sleep_for(100ms))
        visits = At("标签4", "label").description;
    EXPECT_NE(visits.find("：1240，+20"), std::string::npos) << "compared with the last one kept: " << visits;
    EXPECT_EQ(testsupport::Capture(kept), "4\n") << "kept again";
}

// The history window's value chooser looks like a chooser, with an arrow at
// its right end, on the program's own theme and on a dark one (pictures:
// chooser-*.png): with a short value chosen, the chooser's right end beyond the
// text holds a mark as wide at its top as no row below it.
TEST_F(ProgramTest, TheValueChooserHasItsArrowOnEveryTheme) {
    environment["XDG_CONFIG_HOME"] = (data / "config").string();
    for (const std::string theme : {"", "Adwaita:dark"}) {
        SCOPED_TRACE(ThemeName(theme));
        if (!theme.empty()) environment["GTK_THEME"] = theme;
        StartProgram();
        g_desktop->Run("xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+h");
        const auto find = [&](const std::string& role, const std::string& name) {
            for (int i = 0; i < 50; ++i, std::this_thread::sleep_for(100ms))
                for (const Shown& s : Tree())
                    if (s.role == role && s.name == name && s.showing && s.x >= 0 && s.width > 1) return s;
            return Shown{"", "", 0, 0, 0, 0, "", false, false, ""};
        };
        const Shown chooser = find("combo box", "历史浏览量");
        ASSERT_GT(chooser.width, 0) << "no chooser";
        g_desktop->Run("xdotool mousemove --sync " + std::to_string(chooser.x + chooser.width / 2) + " " +
                       std::to_string(chooser.y + chooser.height / 2) + " click 1");
        const Shown item = find("menu item", "等级");
        ASSERT_GT(item.width, 0) << "the chooser opened no list";
        g_desktop->Run("xdotool mousemove --sync " + std::to_string(item.x + item.width / 2) + " " +
                       std::to_string(item.y + item.height / 2) + " click 1");
        const Shown chosen = find("combo box", "等级");
        ASSERT_GT(chosen.width, 0) << "nothing chosen";
        g_desktop->Run("xdotool mousemove --sync 0 0");
        std::this_thread::sleep_for(500ms);

        // Inside its edge: the text on the left, the right quarter beyond it.
        const std::string png = Screenshot("chooser-" + ThemeName(theme));
        const int inset = 4, width = chosen.width - 2 * inset, height = chosen.height - 2 * inset;
        const std::vector<Pixel> inside = PixelsOf(png, chosen.x + inset, chosen.y + inset, width, height);
        ASSERT_EQ(inside.size(), static_cast<std::size_t>(width * height));
        const Pixel face = MostCommon(inside);
        std::vector<int> spans;  // of the mark in the right quarter, row by row, from its first row to its last
        int ink = 0;
        for (int y = 0; y < height; ++y) {
            int left = width, right = -1;
            for (int x = width - width / 4; x < width; ++x)
                if (Contrast(inside[y * width + x], face) >= 3) {
                    left = std::min(left, x);
                    right = x;
                    ++ink;
                }
            if (right >= 0 || !spans.empty()) spans.push_back(right >= 0 ? right - left + 1 : 0);
        }
        while (!spans.empty() && spans.back() == 0) spans.pop_back();
        EXPECT_GE(ink, 12) << "a mark at the right end";
        ASSERT_GE(spans.size(), 4u);
        const auto half = spans.begin() + static_cast<long>(spans.size() / 2);
        EXPECT_GT(*std::max_element(spans.begin(), half), *std::max_element(half, spans.end())) << "pointing down";

        kill(pid, SIGTERM);
        testsupport::WaitExit(pid, 10s);
        pid = -1;
        originX = originY = 0;
    }
}

// Lookups from the command line are kept: --history prints them with their
// time; a refused number is not kept, --no-history keeps nothing, and a
// history file that is not one is left alone while the lookups still print.
TEST_F(ProgramTest, QueryLookupsAreKeptAndShownByHistory) {
    const std::string state = (data / "state").string();
    const std::string run = std::string("env -u DISPLAY XDG_STATE_HOME=") + state + " " + ZIVENTA_BINARY;
    testsupport::Capture(run + " --query 12345 9999 > /dev/null 2>&1");
    testsupport::Capture(run + " --query 54321 --no-history > /dev/null 2>&1");
    const std::string shown = testsupport::Capture(run + " --history 2>&1; echo \"exit=$?\"");
    const std::regex line("\\{\"uin\": \"12345\", \"at\": \"20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-9:]{8}\\.[0-9]{3}Z\", "
                          "\"source\": \"query\", \"address\": \"http://user.qzone.qq.com/12345\", \"visitcount\": \"1234\", "
                          "\"dayvisit\": \"56\", \"sun\": \"7\", \"love\": \"9\", \"rain\": \"8\", \"level\": \"3\"\\}\nexit=0\n");
    EXPECT_TRUE(std::regex_match(shown, line)) << shown;

    // Not a database at the history's path: the values still come, one line says why, the file stays.
    const std::filesystem::path file = data / "state" / "ziventa" / "history.sqlite3";
    std::filesystem::remove(file);
    std::ofstream(file) << "not a database";
    const std::string out = testsupport::Capture(run + " --query 12345 2>&1 >/dev/null; echo \"exit=$?\"");
    EXPECT_EQ(out, "ziventa: the history is not available: the file is not a history database\nexit=0\n");
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a database");
    const std::string cannot = testsupport::Capture(run + " --history 2>&1 >/dev/null; echo \"exit=$?\"");
    EXPECT_EQ(cannot, "ziventa: the history cannot be read: the file is not a history database\nexit=1\n");
}

// Watched numbers: --record looks each up once, records it as a recording's,
// and prints nothing unless asked; a number that is not one is refused.
TEST_F(ProgramTest, RecordLooksUpTheWatchedNumbers) {
    const std::string state = (data / "state").string();
    const std::string run = std::string("env -u DISPLAY XDG_STATE_HOME=") + state + " " + ZIVENTA_BINARY;
    EXPECT_EQ(testsupport::Capture(run + " --record 2>&1; echo \"exit=$?\""), "exit=0\n") << "nothing watched yet";
    EXPECT_EQ(testsupport::Capture(run + " --watch 12345 54321 2>&1; echo \"exit=$?\""), "exit=0\n");
    EXPECT_EQ(testsupport::Capture(run + " --watch 9999 2>&1; echo \"exit=$?\""),
              "ziventa: 9999 is not a QQ number (the smallest is 10000).\nexit=2\n");
    EXPECT_EQ(testsupport::Capture(run + " --unwatch 54321 2>&1; echo \"exit=$?\""), "exit=0\n");
    EXPECT_EQ(testsupport::Capture(run + " --record 2>&1; echo \"exit=$?\""), "exit=0\n");
    EXPECT_EQ(testsupport::Capture(run + " --record --format csv 2>&1 | cut -d, -f1,3"), "uin,visitcount\n12345,1234\n");
    const std::string shown = testsupport::Capture(run + " --history --format csv | cut -d, -f1,3,5");
    EXPECT_EQ(shown, "uin,source,visitcount\n12345,record,1234\n12345,record,1234\n");
}

// With the history window's switch off (kept in the settings file), --query
// keeps nothing; --record still records, which is what it is for.
TEST_F(ProgramTest, TheRememberSwitchKeepsQueriesOut) {
    const std::filesystem::path config = data / "config" / "ziventa";
    std::filesystem::create_directories(config);
    std::ofstream(config / "ziventa.conf") << "[History]\nRememberLookups=0\n";
    const std::string run = std::string("env -u DISPLAY XDG_STATE_HOME=") + (data / "state").string() +
                            " XDG_CONFIG_HOME=" + (data / "config").string() + " " + ZIVENTA_BINARY;
    testsupport::Capture(run + " --query 12345 > /dev/null 2>&1");
    EXPECT_EQ(testsupport::Capture(run + " --history --format csv | wc -l"), "1\n") << "only the header";
    testsupport::Capture(run + " --watch 12345 && " + run + " --record");
    EXPECT_EQ(testsupport::Capture(run + " --history --format csv | wc -l"), "2\n");
    std::ifstream settings(config / "ziventa.conf");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(settings)), {}), "[History]\nRememberLookups=0\n")
        << "the settings are read, not rewritten";

    // A pipe at the settings' path would never end: it is not read, and the lookups are kept.
    std::filesystem::remove(config / "ziventa.conf");
    ASSERT_EQ(mkfifo((config / "ziventa.conf").c_str(), 0600), 0);
    EXPECT_EQ(testsupport::Capture("timeout 20 " + run + " --query 12345 2>&1 >/dev/null; echo \"exit=$?\""), "exit=0\n");
    EXPECT_EQ(testsupport::Capture(run + " --history --format csv | wc -l"), "3\n");
}

// A query killed with SIGKILL again and again while it records: the history
// stays whole (integrity_check), and every lookup printed more than a second
// before the kill is in it.
TEST_F(ProgramTest, KilledWhileRecordingLosesNothingOlderThanASecond) {
    const std::string state = (data / "state").string();
    std::set<std::string> mustBeKept;
    for (int round = 0; round < 5; ++round) {
        const std::filesystem::path input = data / ("numbers-" + std::to_string(round));
        std::filesystem::create_directories(data);
        {
            std::ofstream numbers(input);
            for (int i = 0; i < 50'000; ++i) numbers << (100'000 * (round + 1) + i) << "\n";
        }
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            setenv("XDG_STATE_HOME", state.c_str(), 1);
            unsetenv("DISPLAY");
            execl(ZIVENTA_BINARY, ZIVENTA_BINARY, "--input", input.c_str(), "--jobs", "8", "--quiet", "--format", "csv",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // Lines as they come, each with the time it came; the kill at a moment that moves from round to round.
        std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> lines;
        std::string pending;
        const auto started = std::chrono::steady_clock::now();
        const auto killAt = started + 1500ms + round * 350ms;
        while (std::chrono::steady_clock::now() < killAt) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                lines.emplace_back(std::chrono::steady_clock::now(), pending.substr(0, pending.find(',')));
        }
        const auto killed = std::chrono::steady_clock::now();
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(out[0]);
        int old = 0;
        for (const auto& [when, uin] : lines)
            if (uin != "uin" && when < killed - 1s) {
                mustBeKept.insert(uin);
                ++old;
            }
        EXPECT_GT(old, 0) << "round " << round << ": no lookup printed a second before the kill";
    }
    const std::string file = state + "/ziventa/history.sqlite3";
    EXPECT_EQ(testsupport::Capture("/usr/bin/python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1])"
                                   ".execute(\"PRAGMA integrity_check\").fetchone()[0])' " + file),
              "ok\n");
    std::istringstream kept(testsupport::Capture(std::string("env -u DISPLAY XDG_STATE_HOME=") + state + " " +
                                                 ZIVENTA_BINARY + " --history --format csv | cut -d, -f1"));
    std::set<std::string> inHistory;
    for (std::string line; std::getline(kept, line);) inHistory.insert(line);
    int lost = 0;
    for (const std::string& uin : mustBeKept) lost += inHistory.count(uin) == 0;
    EXPECT_EQ(lost, 0) << "of " << mustBeKept.size() << " lookups printed more than a second before a kill";
}

// A host that does not resolve is said as such, and not tried again: the
// hosts file (bound over /etc/hosts for this run) loses the zone's host for
// the time of one query.
TEST_F(ProgramTest, AnUnresolvableHostIsTheReason) {
    const std::string hosts = "/etc/hosts";
    std::ifstream in(hosts);
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    in.close();
    std::ofstream(hosts) << "127.0.0.1 localhost\n";  // written in place: the bound file itself
    const std::string out = testsupport::Capture(std::string("env -u DISPLAY ") + ZIVENTA_BINARY +
                                                 " --query 12345 2>&1; echo \"exit=$?\"");
    std::ofstream(hosts) << kept;
    EXPECT_EQ(out, "{\"uin\": \"12345\", \"error\": \"该空间禁止访问或未开通空间，可以多尝试几次！\", "
                   "\"reason\": \"could not resolve host g.qzone.qq.com\", \"code\": \"unresolvable\"}\nexit=1\n");
    EXPECT_TRUE(StatisticsRequests().empty());
}

// The progress line goes to a terminal (a pseudo-terminal here) and nowhere
// else: not into the lines, and not when standard error is no terminal.
TEST_F(ProgramTest, ProgressIsDrawnOnATerminalOnly) {
    const std::string lines = (data / "lines").string(), screen = (data / "screen").string();
    std::filesystem::create_directories(data);
    const std::string query = std::string("env -u DISPLAY ") + ZIVENTA_BINARY + " --query 66666 12345 > " + lines;
    testsupport::Capture("script -qefc '" + query + "' " + screen + " > /dev/null 2>&1");
    std::ifstream shown(screen);
    const std::string terminal((std::istreambuf_iterator<char>(shown)), {});
    EXPECT_NE(terminal.find("looked up"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("\r\x1b[K"), std::string::npos) << "erased at the end";
    std::ifstream written(lines);
    const std::string out((std::istreambuf_iterator<char>(written)), {});
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    // Standard error into a file: nothing drawn.
    const std::string plain =
        testsupport::Capture(std::string("env -u DISPLAY ") + ZIVENTA_BINARY + " --query 12345 2>&1 >/dev/null");
    EXPECT_EQ(plain, "");
}

// Without a window the fatal report goes to standard error before the exit:
// --query with its address space bounded to what it holds plus 48 MiB, against
// a reply of 60 MiB (the body doubles its block as it grows; one lookup at a
// time may keep up to 64 MiB).
TEST_F(ProgramTest, QueryThatRunsOutOfMemorySaysSoOnStandardError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address-space bound is the sanitizer's, not the program's";
#endif
    // What a query holds while it waits: one that waits for the silent number.
    pid = testsupport::Spawn({ZIVENTA_BINARY, "--query", "77777", "--retries", "0"}, {});
    long kib = 0;
    for (int i = 0; i < 50 && StatisticsRequests().empty(); ++i) std::this_thread::sleep_for(50ms);
    kib = testsupport::StatusKib("VmSize", pid);
    kill(pid, SIGTERM);
    EXPECT_EQ(testsupport::WaitExit(pid, 5s), 143) << "SIGTERM";
    pid = -1;
    ASSERT_GT(kib, 0);
    const std::string out = testsupport::Capture(std::string("env -u DISPLAY prlimit --as=") +
                                                 std::to_string((kib + 48 * 1024) * 1024) + " " + ZIVENTA_BINARY +
                                                 " --query 55556 --jobs 1 2>&1 >/dev/null; echo \"exit=$?\"");
    EXPECT_NE(out.find("ziventa: 运行时出错! 错误信息：分配 "), std::string::npos) << out;
    EXPECT_NE(out.find(" 字节内存失败!\nexit=255\n"), std::string::npos) << out;
}

TEST_F(ProgramTest, ASkinFolderOthersCanWriteIsRefusedBeforeTheWindowShows) {
    std::filesystem::create_directories(data / "ziventa");
    std::filesystem::permissions(data / "ziventa", std::filesystem::perms::all);
    auto env = g_desktop->Environment(true);
    env["XDG_DATA_HOME"] = data.string();
    pid = testsupport::Spawn({ZIVENTA_BINARY}, env);
    const std::string report = TakeMessageBox("错误", 20s);
    EXPECT_NE(report.find("无法找到指定DLL库文件“" + (data / "ziventa" / "Skin.so").string() + "”中的输出命令“AttachSkin”"),
              std::string::npos)
        << report;
    EXPECT_EQ(testsupport::WaitExit(pid, 10s), 255);
    pid = -1;
    EXPECT_TRUE(g_desktop->Run("xdotool search --name '^Ziventa  V1.0$'").empty()) << "the window never showed";
}

// A lookup in the window of a watched number whose level changed is told on
// the desktop through the notification service on the session bus (a
// stand-in that clicks each notification a moment after it shows), by the
// rules a recording run follows: views that moved within the day are not; a
// number not watched is not. The click opens the history window on that number.
TEST_F(ProgramTest, AWatchedNumbersChangeIsToldAndItsClickOpensItsHistory) {
    const std::string state = (data / "state").string();
    environment["XDG_STATE_HOME"] = state;
    std::filesystem::create_directories(data);
    const std::string run = std::string("env -u DISPLAY XDG_STATE_HOME=") + state + " " + ZIVENTA_BINARY;
    ASSERT_EQ(testsupport::Capture(run + " --watch 12345 && echo ok"), "ok\n");
    ASSERT_TRUE(StartNotificationService("click"));
    const std::string& log = notificationLog;
    const auto kept = [&](std::size_t lookups) { return HistoryHolds(run, lookups); };
    const auto lookUp = [&](const std::string& number, std::size_t lookups) {
        Type(number);
        ClickOn("按钮1");
        ASSERT_TRUE(kept(lookups)) << number;
    };

    StartProgram();
    lookUp("54321", 1);
    lookUp("12345", 2);
    statistics.AnswerAll(Reply(kMovedBody));
    lookUp("12345", 3);  // views moved: nothing told
    statistics.AnswerAll(Reply(kLevelUpBody));
    lookUp("54321", 4);  // changed, not watched
    lookUp("12345", 5);
    std::string told;
    for (int i = 0; i < 100 && told.empty(); ++i) {
        std::ifstream in(log);
        told.assign(std::istreambuf_iterator<char>(in), {});
        if (told.empty()) std::this_thread::sleep_for(100ms);
    }
    // In the window's language (zh_CN here), as the stand-in service writes it down.
    EXPECT_EQ(told,
              "{\"id\": 1, \"replaces_id\": 0, \"app_name\": \"Ziventa\", \"summary\": \"1 \\u4e2a\\u5173\\u6ce8\\u7684QQ\\u7a7a\\u95f4\\u6709"
              "\\u53d8\\u5316\", \"body\": \"12345\\uff1a\\u7b49\\u7ea7 4\", \"actions\": [\"default\", "
              "\"\\u67e5\\u770b\\u5386\\u53f2\\u8bb0\\u5f55\"], \"hints\": [\"desktop-entry\"]}\n");

    const std::string history = g_desktop->RunWhenReady("xdotool search --onlyvisible --name '^Ziventa 查询历史$' | head -1", 10s);
    EXPECT_FALSE(history.empty()) << "the click opened no history window";
    bool charted = false;
    for (int i = 0; i < 50 && !charted; ++i) {
        for (const Shown& shown : Tree()) charted = charted || (shown.role == "chart" && shown.name == "12345  历史浏览量");
        if (!charted) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(charted) << "12345 selected in it";
}

// A watched number that stops giving values in the window is told as a
// recording run tells it ("gives no values now", with the reason); one
// watched with its notify choice off is not, whatever it does.
TEST_F(ProgramTest, AWatchedNumberThatStopsInTheWindowIsTold) {
    const std::string state = (data / "state").string();
    environment["XDG_STATE_HOME"] = state;
    std::filesystem::create_directories(data);
    const std::string run = std::string("env -u DISPLAY XDG_STATE_HOME=") + state + " " + ZIVENTA_BINARY;
    ASSERT_EQ(testsupport::Capture(run + " --watch 12345 && " + run + " --watch 54321 --no-notify && echo ok"), "ok\n");
    ASSERT_TRUE(StartNotificationService("close"));
    const std::string& log = notificationLog;
    const auto kept = [&](std::size_t lookups) { return HistoryHolds(run, lookups); };

    StartProgram();
    for (const std::string number : {"12345", "54321"}) {
        Type(number);
        ClickOn("按钮1");
    }
    ASSERT_TRUE(kept(2));
    statistics.AnswerAll({.status = "503 Service Unavailable"});  // busy: no values
    for (const std::string number : {"54321", "12345"}) {
        Type(number);
        PointerOff();
        ClickOn("按钮1");
        EXPECT_EQ(TakeMessageBox("信息："), "该空间禁止访问或未开通空间，可以多尝试几次！") << number;
    }
    ASSERT_TRUE(kept(4));
    std::string told;
    for (int i = 0; i < 100 && told.empty(); ++i) {
        std::ifstream in(log);
        told.assign(std::istreambuf_iterator<char>(in), {});
        if (told.empty()) std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(500ms);  // time for a second one, which must not come
    std::ifstream in(log);
    told.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    // "12345：现在查不到数值了（...）"
    EXPECT_NE(told.find("\"body\": \"12345\\uff1a\\u73b0\\u5728"), std::string::npos) << told;
    EXPECT_EQ(told.find("54321"), std::string::npos) << told;
}

// The notification of a recording run, clicked, opens the window with the
// history window on the numbers that changed, each selected: the run itself
// has ended long before.
TEST_F(ProgramTest, ARecordingRunsNotificationClickedOpensTheHistoryOnItsNumbers) {
    std::filesystem::create_directories(data);
    auto env = g_desktop->Environment(true);
    env["XDG_STATE_HOME"] = (data / "state").string();
    env["XDG_DATA_HOME"] = data.string();
    const auto ran = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), ZIVENTA_BINARY);
        return testsupport::WaitExit(testsupport::Spawn(arguments, env), 20s);
    };
    ASSERT_EQ(ran({"--watch", "54321", "12345"}), 0);
    ASSERT_EQ(ran({"--record"}), 0);
    ASSERT_TRUE(StartNotificationService("click"));
    const std::string& log = notificationLog;

    statistics.AnswerAll(Reply(kLevelUpBody));
    EXPECT_EQ(ran({"--record"}), 0);
    // The run and the window it becomes speak the test's language (English): the history window's English title.
    const std::string history = g_desktop->RunWhenReady("xdotool search --onlyvisible --name '^Ziventa Lookup History$' | head -1", 20s);
    ASSERT_FALSE(history.empty()) << "the click opened no history window; told: " << testsupport::Capture("cat " + log);
    // The window the notification's child became: ended here, as the user would close it.
    const std::string shown = g_desktop->Run("xdotool getwindowpid " + history);
    const pid_t window = shown.empty() ? -1 : std::stoi(shown);
    ASSERT_GT(window, 0);
    struct End {
        pid_t pid;
        ~End() {
            kill(pid, SIGTERM);
            for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
        }
    } end{window};
    std::ifstream cmdline("/proc/" + std::to_string(window) + "/cmdline");
    const std::string arguments(std::istreambuf_iterator<char>(cmdline), {});
    // After "--": a number is never read as an option.
    EXPECT_EQ(arguments, std::string("ziventa\0--show-history\0--\0" "12345\0" "54321\0", 38));
    bool charted = false;
    for (int i = 0; i < 50 && !charted; ++i) {
        // A line each, in the order told, as its description names them in the run's language.
        for (const Shown& s : Tree())
            charted = charted || (s.role == "chart" && s.description == "One line a number: 12345, 54321");
        if (!charted) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(charted) << "both numbers told, selected in it";
    std::ifstream in(log);
    const std::string told(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(told.find("\"summary\": \"2 watched zones changed\", \"body\": \"12345: level 4\\n54321: level 4\""),
              std::string::npos)
        << told;
}

// A backup copied back with cp over the history while the window holds it
// open (its list read, a lookup of its own kept): cp writes into the same
// file, and the window's next lookup and a Forget go into the file as it is
// now. Every row the backup brought back stays, but the one forgotten.
TEST_F(ProgramTest, ABackupCopiedBackUnderTheOpenWindowIsKept) {
    const std::string state = (data / "state").string();
    environment["XDG_STATE_HOME"] = state;
    std::filesystem::create_directories(data);
    const std::string run = std::string("env -u DISPLAY XDG_STATE_HOME=") + state + " " + ZIVENTA_BINARY;
    const std::string file = state + "/ziventa/history.sqlite3", backup = (data / "backup.sqlite3").string();
    ASSERT_EQ(testsupport::Capture(run + " --query 11111 22222 33333 >/dev/null && echo ok"), "ok\n");
    ASSERT_EQ(testsupport::Capture("cp " + file + " " + backup + " && echo ok"), "ok\n");
    // After the backup: pages enough that what the window reads is much the backup has not.
    ASSERT_EQ(testsupport::Capture("seq 60000 60300 | " + run + " --query - --quiet >/dev/null && echo ok"), "ok\n");
    const auto numbers = [&] {
        return testsupport::Capture(run + " --history --format csv | tail -n +2 | cut -d, -f1 | sort | uniq | tr '\\n' ' '");
    };
    const auto until = [&](const std::string& want) {
        std::string now;
        for (int i = 0; i < 100 && (now = numbers()) != want; ++i) std::this_thread::sleep_for(100ms);
        return now;
    };

    StartProgram({ZIVENTA_BINARY, "--show-history", "22222"});
    LookUpGoodNumber();  // the window's own store open, its pages read
    ASSERT_NE(until(numbers()).find("12345"), std::string::npos);
    ASSERT_EQ(testsupport::Capture("cp " + backup + " " + file + " && echo ok"), "ok\n");
    ASSERT_EQ(numbers(), "11111 22222 33333 ");

    Type("54321");
    ClickOn("按钮1");
    EXPECT_EQ(until("11111 22222 33333 54321 "), "11111 22222 33333 54321 ") << "the lookup went into the file as it is";

    // Forget 22222, selected in the history window, and confirm.
    const auto click = [&](const std::string& role, const std::string& name) {
        Shown target{};
        for (int i = 0; i < 50 && target.width <= 0; ++i, std::this_thread::sleep_for(100ms))
            for (const Shown& s : Tree())
                if (s.role == role && s.name == name && s.showing && s.width > 0) target = s;
        if (target.width <= 0) return false;
        g_desktop->Run("xdotool mousemove --sync " + std::to_string(target.x + target.width / 2) + " " +
                       std::to_string(target.y + target.height / 2) + " click 1");
        return true;
    };
    ASSERT_TRUE(click("push button", "忘记这个号码…"));
    ASSERT_TRUE(click("push button", "忘记")) << "no question before forgetting";
    EXPECT_EQ(until("11111 33333 54321 "), "11111 33333 54321 ");
    EXPECT_EQ(testsupport::Capture("/usr/bin/python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1])"
                                   ".execute(\"PRAGMA integrity_check\").fetchone()[0])' " + file),
              "ok\n");
}

int main(int argc, char** argv) {
    testsupport::ZoneNamespace zone(argc, argv, true);  // gtest's flags passed on inside
    if (!zone.Ok()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    DesktopSession desktop(true);
    if (!desktop.Ok()) return 1;
    g_desktop = &desktop;
    const int result = RUN_ALL_TESTS();
    g_desktop = nullptr;
    return result;
}
