// The history switch as the command line reads it from the settings file the
// windows write, without the toolkit.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/shared/settings_file.h"

namespace fs = std::filesystem;

namespace {

// A fixture shared by the whole suite: one temporary folder per process, named by the pid, becomes
// XDG_CONFIG_HOME, and SettingsPath is resolved once against it and kept in the static members
// every test reads and writes.
struct SettingsFile : ::testing::Test {
    static void SetUpTestSuite() {
        folder = fs::temp_directory_path() / ("ziventa-settings-" + std::to_string(getpid()));
        fs::create_directories(folder);
        // The variable is set before SettingsPath is called, so the path it returns lies under the
        // temporary folder; the first test checks the exact shape of that path.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        path = app::SettingsPath(true);
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }
    // Each test starts with no settings file at all; remove_all also takes away a folder or pipe
    // left at the path by an earlier case.
    void SetUp() override { fs::remove_all(path); }
    // The whole file is replaced in binary mode, so the "\r\n" and NUL cases reach the reader byte
    // for byte; the temporary stream closes at the end of the statement, before anything reads the
    // file.
    static void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static inline fs::path folder;
    static inline std::string path;
};

TEST_F(SettingsFile, ReadsTheSwitchTheWindowsWrite) {
    EXPECT_EQ(path, (folder / "ziventa" / "ziventa.conf").string());
    struct Case {
        const char* name;
        std::string text;
        bool remember;
    } const cases[] = {
        {"off", "[History]\nRememberLookups=0\n", false},
        {"on", "[History]\nRememberLookups=1\n", true},
        {"among_other_groups", "Top=1\n[Windows/Main/Scale1]\nx=3\n[History]\nOther=2\nRememberLookups=0\n[Files]\n", false},
        {"spaces_and_a_windows_line_end", "[History]\r\n  RememberLookups = 0 \r\n", false},
        {"the_last_line_holds", "[History]\nRememberLookups=0\nRememberLookups=1\n", true},
        {"another_group_s_key", "[Files]\nRememberLookups=0\n", true},
        {"a_subgroup_s_key", "[History/Old]\nRememberLookups=0\n", true},
        {"comment", "[History]\n;RememberLookups=0\n#RememberLookups=0\n", true},
        {"no_number", "[History]\nRememberLookups=no\n", true},
        {"empty_value", "[History]\nRememberLookups=\n", true},
        {"unclosed_group", "[History\nRememberLookups=0\n", true},
        {"no_line_end", "[History]\nRememberLookups=0", false},
        {"nul_in_the_file", std::string("[History]\nRemember\0Lookups=0\n", 30), true},
    };
    // The cases share one file, each Write replacing the last; true is expected wherever [History]
    // holds no RememberLookups line read as a number, and when several lines do, the last one
    // decides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.text);
        EXPECT_EQ(app::RememberLookupsSaved(), c.remember);
    }
}

// What is not a file of settings leaves the default, at once.
TEST_F(SettingsFile, WhatIsNoFileOfSettingsLeavesTheDefault) {
    EXPECT_TRUE(app::RememberLookupsSaved()) << "no file";
    // kLargestSettingsFile newlines after a valid switch push the file past the size limit, so the
    // whole file is ignored and true comes back even though its first line turns the switch off.
    Write("[History]\nRememberLookups=0\n" + std::string(app::kLargestSettingsFile, '\n'));
    EXPECT_TRUE(app::RememberLookupsSaved()) << "a file far too large";
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_TRUE(app::RememberLookupsSaved()) << "a folder";
    fs::remove(path);
    // A FIFO with no writer would block an ordinary open for reading; this check returning at all
    // shows the pipe was not waited on.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_TRUE(app::RememberLookupsSaved()) << "a pipe no one writes: not waited on";
}

}  // namespace
