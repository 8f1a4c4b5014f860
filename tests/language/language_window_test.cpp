// The history window of the real program under a pseudo-language whose every
// translation is marked "⟦...⟧", read as a screen reader reads it (AT-SPI):
// each text it shows, and those of the dialogs it opens, carries the marks, so
// that a text that escaped translation fails. The window's own texts (the
// lookup's message), the values and the toolkit's file chooser are excepted.
// Runs inside a session bus of its own (dbus-run-session), on a private display.
//
// This file is compiled with UTF-8 literals.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "lookup/statistics_reply.h"
#include "tests/support/desktop_session.h"
#include "web/code_pages.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path kFolder = fs::temp_directory_path() / ("ziventa-language-window-" + std::to_string(getpid()));
testsupport::DesktopSession* g_desktop = nullptr;

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What a text says outside the marks (nested ones too), with the texts given taken out.
std::string Unmarked(std::string text, const std::vector<std::string>& given) {
    const std::string open = "⟦", close = "⟧";
    for (std::size_t at; (at = text.rfind(open)) != std::string::npos;) {
        const std::size_t end = text.find(close, at);
        if (end == std::string::npos) break;
        text.replace(at, end + close.size() - at, " ");
    }
    for (const std::string& g : given)
        for (std::size_t at; !g.empty() && (at = text.find(g)) != std::string::npos;) text.replace(at, g.size(), " ");
    return text;
}
// A word: two letters or more, or a Chinese character.
bool HasWords(const std::string& text) {
    return std::regex_search(text, std::regex("[A-Za-z]{2,}")) ||
           std::regex_search(text, std::regex("[\xE4-\xE9][\x80-\xBF]{2}"));
}

struct Shown {
    std::string where, role, text;
};

class PseudoWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path messages = kFolder / "pseudo" / "qps" / "LC_MESSAGES";
        const std::string make = "/usr/bin/python3 " + Quoted(ZIVENTA_PSEUDO_CATALOG) + " ";
        ASSERT_EQ(std::system((make + Quoted(ZIVENTA_POT) + " " + Quoted((messages / "ziventa.mo").string())).c_str()),
                  0);
        ASSERT_EQ(std::system((make + "--from-mo /usr/share/locale/zh_CN/LC_MESSAGES/wxstd-3.2.mo " +
                               Quoted((messages / "wxstd-3.2.mo").string()))
                                  .c_str()),
                  0);
    }
    static void TearDownTestSuite() { fs::remove_all(kFolder); }

    fs::path state = kFolder / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    pid_t pid = -1;

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            testsupport::WaitExit(pid, 5s);
        }
    }

    // The program with its history window, under the pseudo-language; what the
    // screen reader reads of it and of the dialogs the buttons named open.
    std::vector<Shown> Read(const std::vector<std::string>& openers) {
        auto env = g_desktop->Environment(true);
        env["LANGUAGE"] = "qps";  // a private code: no catalog of the system's has it
        env["ZIVENTA_LOCALEDIR"] = (kFolder / "pseudo").string();
        env["XDG_STATE_HOME"] = (state / "state").string();
        env["XDG_CONFIG_HOME"] = (state / "config").string();
        env["XDG_DATA_HOME"] = (state / "data").string();
        env["GSETTINGS_BACKEND"] = "memory";
        pid = testsupport::Spawn({ZIVENTA_BINARY, "--show-history"}, env);
        std::string command = "/usr/bin/python3 " + Quoted(ZIVENTA_HISTORY_WINDOW_TEXTS) + " ziventa";
        for (const std::string& o : openers) command += " " + Quoted(o);
        std::vector<Shown> shown;
        std::istringstream lines(g_desktop->Run(command));
        for (std::string line; std::getline(lines, line);) {
            Shown s;
            std::istringstream fields(line);
            std::getline(fields, s.where, '\t');
            std::getline(fields, s.role, '\t');
            std::getline(fields, s.text);
            shown.push_back(s);
        }
        return shown;
    }
};

// The window with numbers, one watched, a lookup that failed; its confirmation
// and its file dialog, whose own parts (places, columns) are the toolkit's.
TEST_F(PseudoWindowTest, EveryTextOfTheHistoryWindowIsTranslated) {
    fs::create_directories(state / "state" / "ziventa");
    {
        history::HistoryStore store((state / "state" / "ziventa" / "history.sqlite3").string());
        history::Lookup ok;
        ok.number = "12345";
        ok.atMs = 1'765'000'000'000;
        ok.ok = true;
        ok.values = {"http://user.qzone.qq.com/12345", "100", "5", "6", "7", "8", "9"};
        history::Lookup failed;
        failed.number = "54321";
        failed.atMs = 1'765'000'100'000;
        failed.error = web::GbkToUtf8(core::Text(lookup::kNoZoneMessage));
        failed.reason = "HTTP 503, 3 tries";
        ASSERT_EQ(store.Record({ok, failed}), 2u) << store.Problem();
        ASSERT_TRUE(store.Watch({"12345"}, true)) << store.Problem();
    }
    const std::string windowsOwn = web::GbkToUtf8(core::Text(lookup::kNoZoneMessage));
    const std::vector<Shown> shown = Read({"Forget Everything", "Export…", "Save Chart as PNG"});
    std::map<std::string, int> seen;
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.where + " " + s.role);
        ++seen[s.where];
        if (s.where != "window") {
            // The dialogs: the first text is the title, ours; the toolkit
            // names the question's box, and draws the file chooser, whose file
            // types are ours; the question's text and buttons are ours.
            const bool title = seen[s.where] == 1 && s.role != "alert";
            const bool ours = title || s.text.find("(*.") != std::string::npos ||
                              (s.where == "Forget Everything" && s.role != "alert");
            if (!ours) continue;
        }
        EXPECT_FALSE(HasWords(Unmarked(s.text, {windowsOwn}))) << s.text;
    }
    EXPECT_GE(seen["window"], 20) << "the window was read";
    EXPECT_GE(seen["Forget Everything"], 3) << "the question was read";
    EXPECT_GE(seen["Export…"], 3) << "the export's dialog was read";
    EXPECT_GE(seen["Save Chart as PNG"], 3) << "the chart's dialog was read";
}

// The line that says why the history is not available: its reason too.
TEST_F(PseudoWindowTest, TheHistorysProblemIsTranslatedWithItsReason) {
    fs::create_directories(state / "state" / "ziventa");
    std::ofstream(state / "state" / "ziventa" / "history.sqlite3") << "not a database, not at all, no\n";
    const std::vector<Shown> shown = Read({});
    bool said = false;
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.role);
        EXPECT_FALSE(HasWords(Unmarked(s.text, {}))) << s.text;
        said = said || s.text.find("⟦The history is not available: ⟧⟦") != std::string::npos;
    }
    EXPECT_TRUE(said) << "the problem was not read out";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::DesktopSession desktop(true);
    if (!desktop.Ok()) return 1;
    g_desktop = &desktop;
    const int result = RUN_ALL_TESTS();
    g_desktop = nullptr;
    return result;
}
