// The leak check of the sanitizer build, with the suppressions the test runs
// use: a leak of ours that the toolkit's event dispatch leads to is reported.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/desktop_session.h"

using namespace std::chrono_literals;

TEST(LeakCheck, ReportsALeakOfOursInsideAnEventHandler) {
    testsupport::DesktopSession desktop(false);
    ASSERT_TRUE(desktop.Ok());
    const std::string output =
        (std::filesystem::temp_directory_path() / ("ziventa-leak-probe-" + std::to_string(getpid()))).string();
    auto env = desktop.Environment();
    env["LSAN_OPTIONS"] = std::string("suppressions=") + ZIVENTA_LSAN_SUPPRESSIONS + ":print_suppressions=0";
    env["ASAN_OPTIONS"] = "detect_leaks=1";
    const pid_t pid = testsupport::Spawn({ZIVENTA_LEAK_PROBE}, env, output);
    ASSERT_GT(pid, 0);
    const int code = testsupport::WaitExit(pid, 60s);
    std::stringstream report;
    report << std::ifstream(output).rdbuf();
    std::filesystem::remove(output);
    EXPECT_NE(code, 0) << report.str();
    EXPECT_NE(report.str().find("detected memory leaks"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("LeakOnPurpose"), std::string::npos) << report.str();
}
