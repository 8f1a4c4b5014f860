// The shell's logic without a display: the external-function table and control access.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <fstream>
#include <map>
#include <set>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <optional>

#include "core/control_access.h"
#include "core/control_names.h"
#include "app/main_window/external_functions.h"
#include "batch/stored_lookups.h"
#include "app/main_window/query_button.h"
#include "history/history_store.h"
#include "platform/ui/user_interface.h"
#include "tests/support/stand_in_service.h"
#include "tests/support/time_zone.h"
#include "app/main_window/main_window_created.h"
#include "app/main_window/layout.h"

using namespace app;
using core::ControlStore;
using core::GetControlText;
using core::HasControlStore;
using core::InstallControlStore;
using core::Property;
using core::SetControlText;
using ::testing::HasSubstr;

// CallExternal binds a row on its first call, filling address and provider, and reuses that
// address afterwards: cos(0.0) gives 1.0, and the later call with 1.0 leaves address equal to the
// first pointer.
TEST(ExternalFunctions, BindsAtFirstCallAndKeepsTheBinding) {
    ExternalFunction cosine{"libm.so.6", "cos"};
    EXPECT_EQ(cosine.address, nullptr);
    EXPECT_DOUBLE_EQ(CallExternal<double(double)>(cosine, 0.0), 1.0);
    void* first = cosine.address;
    EXPECT_NE(first, nullptr);
    EXPECT_TRUE(cosine.provider);
    CallExternal<double(double)>(cosine, 1.0);
    EXPECT_EQ(cosine.address, first);
}

// Three forms of library name: empty for the process's standard system libraries, a bare file name
// found in the program's own folder, and a full path built from ProgramFolder; the test plugin's
// function returns 42 through both of the last two.
TEST(ExternalFunctions, LibraryNameForms) {
    ExternalFunction system{"", "strlen"};  // the standard system libraries
    EXPECT_EQ(CallExternal<size_t(const char*)>(system, "abcd"), 4u);

    ExternalFunction local{"libziventa_test_plugin.so", "TestPluginAnswer"};  // the program's folder
    EXPECT_EQ(CallExternal<int()>(local), 42);

    ExternalFunction path{ProgramFolder() + "/libziventa_test_plugin.so", "TestPluginAnswer"};
    EXPECT_EQ(CallExternal<int()>(path), 42);
}

// ExternalFunctionRow gives back the same row for the same library and function, so the reference
// held here stays the table's row; after ReleaseExternalLibraries that row has neither address nor
// provider.
TEST(ExternalFunctions, TableRowsAreReleasedAtShutdown) {
    ExternalFunction& row = ExternalFunctionRow("libm.so.6", "sqrt");
    EXPECT_EQ(&row, &ExternalFunctionRow("libm.so.6", "sqrt"));
    EXPECT_DOUBLE_EQ(CallExternal<double(double)>(row, 9.0), 3.0);
    ReleaseExternalLibraries();
    EXPECT_EQ(row.address, nullptr);
    EXPECT_FALSE(row.provider);
}

// A failed bind ends the process with exit code 255 and a report naming the library and function,
// followed by the system's reason; each case is bound twice because one EXPECT_EXIT checks one
// substring.
TEST(ExternalFunctionsDeathTest, MissingLibraryOrFunctionIsFatal) {
    struct Case { const char* name; const char* library; const char* function; const char* report; };
    const Case cases[] = {
        {"missing_function", "libm.so.6", "NoSuchFunction",
         "\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8" "DLL\xBF\xE2\xCE\xC4\xBC\xFE\xA1\xB0libm.so.6\xA1\xB1\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0NoSuchFunction\xA1\xB1\r\n"},  // 错误信息：无法找到指定DLL库文件“libm.so.6”中的输出命令“NoSuchFunction”\r\n
        {"missing_library", "/nowhere/Skin.so", "AttachSkin",
         "\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8" "DLL\xBF\xE2\xCE\xC4\xBC\xFE\xA1\xB0/nowhere/Skin.so\xA1\xB1\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0" "AttachSkin\xA1\xB1\r\n"},  // 错误信息：无法找到指定DLL库文件“/nowhere/Skin.so”中的输出命令“AttachSkin”\r\n
        {"missing_in_system_libraries", "", "NoSuchFunction",
         "\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8" "DLL\xBF\xE2\xCE\xC4\xBC\xFE\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0NoSuchFunction\xA1\xB1\r\n"},  // 错误信息：无法找到指定DLL库文件中的输出命令“NoSuchFunction”\r\n
    };
    // The system's own words follow, on a line of their own.
    const char* const why[] = {
        "libm.so.6: undefined symbol: NoSuchFunction\r\n",  // dlerror names the file it found
        "\r\n/nowhere/Skin.so: No such file or directory\r\n",
        "libstdc++.so.6: undefined symbol: NoSuchFunction\r\n",
    };
    // An index rather than a range loop pairs each case with its reason in why.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ExternalFunction row{c.library, c.function};
        // EXPECT_EXIT runs the bind in a child process, so the row in this process stays unbound
        // and the second check starts from the same state.
        EXPECT_EXIT(BindExternalFunction(row), ::testing::ExitedWithCode(255), HasSubstr(c.report));
        EXPECT_EXIT(BindExternalFunction(row), ::testing::ExitedWithCode(255), HasSubstr(why[i]));
    }
}

// A copy of the plugin in a folder with every permission bit set is refused: binding exits with
// 255, giving the usual not-found report and then a line naming the folder others can change.
TEST(ExternalFunctionsDeathTest, LibrariesOthersCanChangeAreNotLoaded) {
    // The same library, copied into a folder anyone can write to.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ziventa-open-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // perms::all gives group and others write access to the folder, which the refusal line names;
    // the library file itself is an ordinary copy of the one that binds in LibraryNameForms.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const std::filesystem::path copy = folder / "libziventa_test_plugin.so";
    std::filesystem::copy_file(ProgramFolder() + "/libziventa_test_plugin.so", copy);
    ExternalFunction row{copy.string(), "TestPluginAnswer"};
    EXPECT_EXIT(BindExternalFunction(row), ::testing::ExitedWithCode(255),
                HasSubstr("\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8" "DLL\xBF\xE2\xCE\xC4\xBC\xFE\xA1\xB0" + copy.string() + "\xA1\xB1\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0TestPluginAnswer\xA1\xB1"));  // 无法找到指定DLL库文件“ · ”中的输出命令“TestPluginAnswer”
    // Refused, and said as such: the library is there.
    EXPECT_EXIT(BindExternalFunction(row), ::testing::ExitedWithCode(255),
                HasSubstr("\r\nrefused: others than its owner can change the folder " + folder.string() + "\r\n"));
    // Cleanup runs in this process; only the forked children reached the exit inside
    // BindExternalFunction.
    std::filesystem::remove_all(folder);
}

namespace {
// A ControlStore kept in a map keyed by control name and property; Read goes through operator[],
// so reading a pair never written inserts and returns an empty string.
struct MapStore : ControlStore {
    std::map<std::pair<std::string, Property>, std::string> texts;
    core::Text Read(const core::Text& c, Property p) override { return core::MakeText(texts[{c.Str(), p}]); }
    void Write(const core::Text& c, Property p, const core::Text& t) override { texts[{c.Str(), p}] = t.Str(); }
};
}  // namespace

// InstallControlStore returns the store it replaces, which is put back at the end so later tests
// see the state they had; the number box, never written, reads back as a null Text.
TEST(ControlAccess, ReachesTheInstalledStore) {
    MapStore store;
    ControlStore* previous = InstallControlStore(&store);
    SetControlText(core::kVisitCountValueLabel, Property::Caption, "12");
    EXPECT_EQ(GetControlText(core::kVisitCountValueLabel, Property::Caption), core::Text("12"));
    EXPECT_TRUE(GetControlText(core::kNumberBox, Property::Content).IsNull());
    InstallControlStore(previous);
}

// With no store installed, reading and writing a control both end the process with code 255; the
// write's expected text is a shorter part of the same report the read checks.
TEST(ControlAccessDeathTest, WithTheWindowGoneEveryAccessIsFatal) {
    InstallControlStore(nullptr);
    EXPECT_EXIT(GetControlText(core::kNumberBox, Property::Content), ::testing::ExitedWithCode(255),
                HasSubstr("\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA\xD6\xB8\xB6\xA8\xB4\xB0\xBF\xDA\xC9\xD0\xCE\xB4\xD4\xD8\xC8\xEB"));  // 错误信息：指定窗口尚未载入
    EXPECT_EXIT(SetControlText(core::kVisitCountValueLabel, Property::Caption, "1"), ::testing::ExitedWithCode(255),
                HasSubstr("\xD6\xB8\xB6\xA8\xB4\xB0\xBF\xDA\xC9\xD0\xCE\xB4\xD4\xD8\xC8\xEB"));  // 指定窗口尚未载入
}

// Every row of kLayout has a unique name, 23 in all; a row with a parent names a group box
// FindControl can find, and its right and bottom edges are checked against the box's width and
// height, not its position, so child coordinates are offsets inside the box.
TEST(Layout, TwentyThreeControlsWithUniqueNamesAndKnownParents) {
    std::set<std::string> names;
    for (const ControlRow& row : kLayout) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        if (row.parent) {
            const ControlRow* box = FindControl(row.parent);
            ASSERT_NE(box, nullptr) << row.name;
            EXPECT_EQ(box->kind, ControlKind::GroupBox);
            EXPECT_LE(row.left + row.width, box->width) << row.name << " lies inside its box";
            EXPECT_LE(row.top + row.height, box->height) << row.name;
        }
    }
    EXPECT_EQ(names.size(), 23u);
}

// Where the skin files go, by the XDG rules, each row in a process of its own
// (GLib reads the variables once): the folder exists afterwards, the user's alone.
TEST(SkinFolder, FollowsTheDataFolderRules) {
    // One home folder per process, wiped and recreated for each case, so the folder found
    // afterwards was made by that case's SkinFolder call alone.
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("ziventa-home-" + std::to_string(getpid()));
    struct Case {
        const char* name;
        const char* dataHome;  // nullptr: unset
        std::filesystem::path want;
    };
    const Case cases[] = {
        {"set", "/data", home / "data/ziventa"},
        {"unset", nullptr, home / ".local/share/ziventa"},
        {"empty", "", home / ".local/share/ziventa"},
        {"relative_is_ignored", "relative/data", home / ".local/share/ziventa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // SkinFolder runs in a forked child whose HOME and XDG_DATA_HOME are changed there only;
        // the parent's environment stays as it was and the answer comes back over the pipe.
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("HOME", home.c_str(), 1);
            if (!c.dataHome) unsetenv("XDG_DATA_HOME");
            else setenv("XDG_DATA_HOME", *c.dataHome == '/' ? (home.string() + c.dataHome).c_str() : c.dataHome, 1);
            const std::string folder = SkinFolder();
            (void)!write(fds[1], folder.data(), folder.size());
            // _exit skips exit handlers and the test framework's own shutdown in the child, so
            // only the parent reports results.
            _exit(0);
        }
        // Closing the parent's write end lets read see end-of-file if the child wrote nothing,
        // which the ASSERT_GT then catches; one read of up to 4096 bytes takes the whole path.
        close(fds[1]);
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n))), c.want);
        EXPECT_TRUE(std::filesystem::is_directory(c.want));
        // The permission bits masked to all must equal owner_all alone, 0700: the user may read,
        // write and enter the folder, and no one else may do any of these.
        EXPECT_EQ(std::filesystem::status(c.want).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
    std::filesystem::remove_all(home);
}

namespace {

// Serves both as the control store and as the user interface: texts kept as MapStore keeps them,
// each message box's text recorded and answered with Ok, and events ignored.
struct RecordingWindow : ControlStore, platform::UserInterface {
    std::map<std::pair<std::string, Property>, std::string> texts;
    std::vector<std::string> boxes;
    core::Text Read(const core::Text& c, Property p) override { return core::MakeText(texts[{c.Str(), p}]); }
    void Write(const core::Text& c, Property p, const core::Text& t) override { texts[{c.Str(), p}] = t.Str(); }
    platform::MessageBoxButton ShowMessageBox(std::string_view m, std::string_view, unsigned) override {
        boxes.emplace_back(m);
        return platform::MessageBoxButton::Ok;
    }
    void ProcessEvents() override {}
};

}  // namespace

// The window's lookups are kept; the second lookup of a number tells each
// value label what changed; a history that is not available is said once,
// and the values still show.
TEST(KeptLookups, TheSecondLookupTellsWhatChanged) {
    // The test service answers every request with the body visits builds; only visitcount varies
    // between lookups, dayvisit stays 5.
    testsupport::StandInService service;
    const auto visits = [&](const std::string& count) {
        service.AnswerAll(
            {.body = "{\"visitcount\":" + count + ",\"dayvisit\":5,\"sun\":7,\"rain\":8,\"love\":9,\"level\":x,}"});
    };
    visits("1230");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ziventa-kept-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The window's history goes to a file in a folder of this process's own, and the hint sink
    // keeps the latest hint of each label in hints.
    KeepLookupsAt((folder / "history.sqlite3").string());
    std::map<std::string, std::string> hints;
    SetHintSink([&](const char* label, const std::string& hint) { hints[label] = hint; });

    RecordingWindow window;
    // Installing one object as both store and interface lets LookUpKeepAndHint read the number box
    // from window.texts, write captions back there and show any message box in window.boxes.
    InstallControlStore(&window);
    platform::InstallUserInterface(&window);
    window.texts[{core::kNumberBox, Property::Content}] = "12345";
    LookUpKeepAndHint();
    EXPECT_EQ(hints[core::kVisitCountValueLabel], "") << "nothing to compare with yet";
    visits("1234");
    // 1230 kept, then 1234 looked up: the hint starts "Last " and reads ": 1230, +4", while
    // dayvisit, 5 both times, reads "no change".
    LookUpKeepAndHint();
    const std::string visitHint = hints[core::kVisitCountValueLabel];
    EXPECT_EQ(visitHint.rfind("Last ", 0), 0u) << visitHint;
    EXPECT_NE(visitHint.find(": 1230, +4"), std::string::npos) << visitHint;
    EXPECT_NE(hints[core::kDayVisitValueLabel].find(": 5, no change"), std::string::npos) << hints[core::kDayVisitValueLabel];
    EXPECT_EQ((window.texts[{core::kVisitCountValueLabel, Property::Caption}]), "1234") << "captions as the lookup writes them";
    EXPECT_TRUE(window.boxes.empty());
    // From the least integer to the largest: a change no integer holds is not told.
    visits("-9223372036854775808");
    // The change from the least 64-bit integer to the largest is 18446744073709551615, more than
    // long long holds, so the hint names the old value without a ", +" change.
    LookUpKeepAndHint();
    visits("9223372036854775807");
    LookUpKeepAndHint();
    EXPECT_NE(hints[core::kVisitCountValueLabel].find(": -9223372036854775808"), std::string::npos);
    EXPECT_EQ(hints[core::kVisitCountValueLabel].find(", +"), std::string::npos) << hints[core::kVisitCountValueLabel];

    // A refused number is not kept.
    window.texts[{core::kNumberBox, Property::Content}] = "99";
    // "99" is refused, so the store still holds four rows, all of 12345: 1230, 1234, the least and
    // the largest.
    LookUpKeepAndHint();
    {
        // The inner scope closes this store before the folder and its file are removed.
        history::HistoryStore store((folder / "history.sqlite3").string());
        const auto rows = store.Read();
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->size(), 4u);
    }

    // Not a database: the values still show, and the window says so once.
    KeepLookupsAt("");  // the window's store lets go of the old file first
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // A plain text file takes the database's place at the same path.
    std::ofstream(folder / "history.sqlite3") << "not a database";
    KeepLookupsAt((folder / "history.sqlite3").string());
    window.boxes.clear();
    window.texts[{core::kNumberBox, Property::Content}] = "12345";
    visits("1300");
    LookUpKeepAndHint();
    // Two lookups against the bad file, yet window.boxes must end with one message: the problem is
    // shown once, the caption still shows 1300, and the file keeps its text.
    LookUpKeepAndHint();
    EXPECT_EQ((window.texts[{core::kVisitCountValueLabel, Property::Caption}]), "1300");
    {
        std::ifstream kept(folder / "history.sqlite3");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a database") << "left as it was";
    }
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_NE(window.boxes[0].find("not a history database"), std::string::npos) << window.boxes[0];

    // Everything installed is taken away again, since window and hints are locals that later tests
    // must not reach.
    SetHintSink(nullptr);
    InstallControlStore(nullptr);
    platform::InstallUserInterface(nullptr);
    std::filesystem::remove_all(folder);
}

namespace {

// The window's lookups against a stand-in that answers 1234 visits, or 503
// while it is failing, kept in a history of the test's own.
class KeptLookupsWindow : public ::testing::Test {
protected:
    // kBody answers 1234 visits and 5 day visits, while Kept rows hold 1230 and 5, so a comparison
    // with them reads "+4" and "no change".
    static constexpr const char* kBody =
        "{\"visitcount\":1234,\"dayvisit\":5,\"sun\":7,\"rain\":8,\"love\":9,\"level\":3,}";
    testsupport::StandInService server;
    // 503 from now on, or 200 again.
    void Failing(bool failing) { server.AnswerAll({.status = failing ? "503 Busy" : "200 OK", .body = kBody}); }
    // The same per-process folder serves every test of the fixture; TearDown removes it, so each
    // test starts with an empty history.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ziventa-kept-window-" + std::to_string(getpid()));
    std::string file = (folder / "history.sqlite3").string();
    RecordingWindow window;
    std::map<std::string, std::string> hints;

    // The service's answer is set first, then the history file, the hint sink, the store and the
    // interface, so the first LookUp already finds all of them.
    void SetUp() override {
        Failing(false);
        std::filesystem::create_directories(folder);
        KeepLookupsAt(file);
        SetHintSink([this](const char* label, const std::string& hint) { hints[label] = hint; });
        InstallControlStore(&window);
        platform::InstallUserInterface(&window);
    }
    void TearDown() override {
        SetHintSink(nullptr);
        InstallControlStore(nullptr);
        platform::InstallUserInterface(nullptr);
        // The history lets go of its file before remove_all takes the folder away.
        KeepLookupsAt("");
        std::filesystem::remove_all(folder);
    }
    // Types the text (GBK) into the number box and clicks the query button.
    void LookUp(const std::string& typed) {
        window.texts[{core::kNumberBox, Property::Content}] = typed;
        LookUpKeepAndHint();
    }
    // The request line of each request the service received, cut at the first CRLF, in the order
    // they came.
    std::vector<std::string> StatisticsRequestLines() const {
        std::vector<std::string> lines;
        for (const std::string& r : server.Requests()) lines.push_back(r.substr(0, r.find("\r\n")));
        return lines;
    }
};

// A history row: a successful one carries seven values, the first an address built from the
// number, then 1230 and 5 among the rest; a failed one carries the reason "HTTP 503" and no
// values.
history::Lookup Kept(const std::string& number, long long atMs, bool ok) {
    history::Lookup l;
    l.number = number;
    l.atMs = atMs;
    l.ok = ok;
    if (ok) l.values = {"http://user.qzone.qq.com/" + number, "1230", "5", "7", "9", "8", "3"};
    else l.reason = "HTTP 503";
    return l;
}

// "12-11 20:15" in local time, as the hints write a moment.
std::string Moment(long long atMs) {
    // Milliseconds become whole seconds by integer division, then local time in "%m-%d %H:%M", the
    // form the expected hints are built in.
    const std::time_t seconds = static_cast<std::time_t>(atMs / 1000);
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m-%d %H:%M", &local);
    return text;
}

}  // namespace

// The hint compares with the newest lookup that gave values, and tells when
// the lookup before this one failed, if it did.
TEST_F(KeptLookupsWindow, AHintComparesWithValuesAndTellsAFailureSince) {
    // t1 is an hour after t0, t2 ninety minutes after t1 and t3 ten minutes after t2, each in a
    // different minute, so Moment writes each one differently.
    const long long t0 = 1'765'400'000'000, t1 = t0 + 3'600'000, t2 = t1 + 5'400'000, t3 = t2 + 600'000;
    struct Case {
        const char* name;
        std::vector<history::Lookup> before;  // kept before the lookup, under the row's own number
        std::optional<long long> comparedAt;  // none: no hint
        std::optional<long long> failedAt;    // the failure told
    };
    const Case cases[] = {
        {"values_then_failure", {Kept("", t1, true), Kept("", t2, false)}, t1, t2},
        {"two_failures_the_newest_told", {Kept("", t0, true), Kept("", t1, false), Kept("", t3, false)}, t0, t3},
        {"failure_before_the_values", {Kept("", t0, false), Kept("", t1, true)}, t1, std::nullopt},
        {"values_again_after_a_failure", {Kept("", t0, true), Kept("", t1, false), Kept("", t2, true)}, t2, std::nullopt},
        {"only_a_failure", {Kept("", t2, false)}, std::nullopt, std::nullopt},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    // Each case gets a number of its own, 20001 upward, so rows kept for one case never reach
    // another's comparison; the rows are refiled under that number below.
    int number = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string own = std::to_string(++number);
        std::vector<history::Lookup> before = c.before;
        for (history::Lookup& l : before) l = Kept(own, l.atMs, l.ok);
        if (!before.empty()) {
            // The store is opened in its own scope and closed before the lookup reads the same
            // file.
            history::HistoryStore store(file);
            ASSERT_TRUE(store.Record(before)) << store.Problem();
        }
        hints.clear();
        LookUp(own);
        // The expected hint is "Last <time of the values compared>: 1230, +4", plus " (<time>
        // lookup failed)" when a failed lookup is newer than those values; both labels stay empty
        // when no kept lookup gave values.
        const std::string failed = c.failedAt ? " (" + Moment(*c.failedAt) + " lookup failed)" : "";
        const std::string when = c.comparedAt ? "Last " + Moment(*c.comparedAt) : "";
        EXPECT_EQ(hints[core::kVisitCountValueLabel], c.comparedAt ? when + ": 1230, +4" + failed : "");
        EXPECT_EQ(hints[core::kDayVisitValueLabel], c.comparedAt ? when + ": 5, no change" + failed : "");
    }

    // The window's own lookups: values, a failure (503), values.
    hints.clear();
    // Three lookups of 30001, values, a 503 failure and values again, read back in order; the
    // third lookup's hint compares with the first row and names the second row's failure.
    LookUp("30001");
    Failing(true);
    LookUp("30001");
    Failing(false);
    LookUp("30001");
    history::HistoryStore store(file);
    const auto rows = store.Read({"30001"});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_FALSE((*rows)[1].ok);
    EXPECT_EQ(hints[core::kVisitCountValueLabel],
              "Last " + Moment((*rows)[0].atMs) + ": 1234, no change (" + Moment((*rows)[1].atMs) + " lookup failed)");
    // A fourth lookup compares with the third row, now the newest with values, and no failure lies
    // after it.
    LookUp("30001");
    EXPECT_EQ(hints[core::kVisitCountValueLabel], "Last " + Moment((*rows)[2].atMs) + ": 1234, no change")
        << "the failure is no longer between";
}

// "10001 " is filed as "10001": one number with two lookups that look the
// same; the request carries the text as typed; rows kept before stay as they were.
TEST_F(KeptLookupsWindow, SpacesAroundANumberAreNotFiled) {
    {
        history::HistoryStore store(file);
        // A row kept beforehand under "10002 ", space and all, stays under that number; Summaries
        // later counts it apart from "10002".
        ASSERT_TRUE(store.Record({Kept("10002 ", 1'765'400'000'000, true)}));
    }
    LookUp("10001");
    // "10001 " is filed as "10001", so its hint compares with the first lookup: 1234 against 1234,
    // no change.
    LookUp("10001 ");
    EXPECT_NE(hints[core::kVisitCountValueLabel].find(": 1234, no change"), std::string::npos)
        << "compared with the first: " << hints[core::kVisitCountValueLabel];
    LookUp("\t10001 \t");
    EXPECT_EQ((window.texts[{core::kZoneLink, Property::WebAddress}]), "http://user.qzone.qq.com/\t10001 \t")
        << "the zone link carries the text as typed";
    LookUp("10002");

    const std::vector<std::string> lines = StatisticsRequestLines();
    // Four lookups, four requests; the fourth, for 10002, is not checked line by line.
    ASSERT_EQ(lines.size(), 4u);
    // The requests carry the text as typed, spaces and tabs escaped as an address has them.
    EXPECT_EQ(lines[0], "GET /fcg-bin/cgi_emotion_list.fcg?uin=10001 HTTP/1.1");
    EXPECT_EQ(lines[1], "GET /fcg-bin/cgi_emotion_list.fcg?uin=10001%20 HTTP/1.1");
    // A tab is escaped as %09 and a space as %20.
    EXPECT_EQ(lines[2], "GET /fcg-bin/cgi_emotion_list.fcg?uin=%0910001%20%09 HTTP/1.1");

    history::HistoryStore store(file);
    const auto summaries = store.Summaries();
    ASSERT_TRUE(summaries);
    std::vector<std::pair<std::string, long long>> numbers;
    for (const history::NumberSummary& s : *summaries) numbers.emplace_back(s.number, s.lookups);
    std::sort(numbers.begin(), numbers.end());
    // 10001 has three lookups, 10002 one from the window and "10002 " the row kept beforehand;
    // sorting makes the check independent of the order Summaries returns.
    EXPECT_EQ(numbers, (std::vector<std::pair<std::string, long long>>{{"10001", 3}, {"10002", 1}, {"10002 ", 1}}));
    const auto rows = store.Read({"10001"});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    // The values alike; each address as the lookup built it, from the text as typed.
    const char* const addresses[] = {"http://user.qzone.qq.com/10001", "http://user.qzone.qq.com/10001 ",
                                     "http://user.qzone.qq.com/\t10001 \t"};
    // All three rows succeeded and differ only at index 0, each address built from the text as
    // typed.
    for (std::size_t i = 0; i < rows->size(); ++i) {
        SCOPED_TRACE(i);
        const history::Lookup& row = (*rows)[i];
        EXPECT_TRUE(row.ok);
        ASSERT_EQ(row.values.size(), (*rows)[0].values.size());
        EXPECT_EQ(row.values.at(0), addresses[i]);
        EXPECT_TRUE(std::equal(row.values.begin() + 1, row.values.end(), (*rows)[0].values.begin() + 1));
    }
}

// --history's lines: the time of each in ISO 8601 (UTC, whatever the local
// zone) to the millisecond, before 1970 too, and a time no calendar holds (a
// file changed by hand) gives an empty "at" rather than a wrong one, the
// columns after it where they belong.
TEST(HistoryLines, TimesAtTheEdges) {
    // With a zone other than UTC in force, any use of local time would shift the written hour by
    // eight.
    const testsupport::TimeZone shanghai("Asia/Shanghai");  // UTC+8: a local time would show
    struct Case {
        long long at;
        const char* written;
    };
    // 253402300799999 ms is the last millisecond of year 9999 and -62167219200000 the first of
    // year 0; one millisecond beyond either, and both extremes of long long, give an empty time.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'765'000'123'456, "2025-12-06T05:48:43.456Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {253'402'300'799'999, "9999-12-31T23:59:59.999Z"},  // the last ISO 8601 writes in four digits
        {253'402'300'800'000, ""},
        {-62'167'219'200'000, "0000-01-01T00:00:00.000Z"},
        {-62'167'219'200'001, ""},
        {std::numeric_limits<long long>::max(), ""},
        {std::numeric_limits<long long>::min(), ""},
    };
    for (const Case& c : cases) {
        history::Lookup l;
        l.number = "12345";
        l.atMs = c.at;
        l.reason = "r";
        // The header is put in front and cut off at its first '\n', so only the lookup's own line
        // is compared; an empty time still keeps its comma, so the columns after it stay in place.
        const std::string written = batch::StoredHeader(batch::Format::Csv) + batch::StoredLine(batch::Format::Csv, l);
        // A failure: no values, an empty error, the reason "r" and no code; made by the window.
        EXPECT_EQ(written.substr(written.find('\n') + 1),
                  std::string("12345,") + c.written + ",window" + std::string(9, ',') + "r,\r\n")
            << c.at;
    }
}
