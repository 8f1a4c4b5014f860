// The real program from the command line, as a script, a broken file, a
// closed pipe or a full disk meet it: what was given comes back as given,
// nothing is looked up that was not asked for, and no failure ends as a
// success. It runs in a network and mount namespace of its own where the
// zone's hosts are a stand-in on 127.0.0.1:80, without a display.
//
// This file is compiled with UTF-8 literals: it compares with what the
// program prints.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/command_line_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/proc_status.h"
#include "tests/support/stand_in_service.h"
#include "tests/support/tiny_proxy.h"
#include "tests/support/zone_namespace.h"

using namespace std::chrono_literals;
using testsupport::StandInService;
using namespace testsupport;
namespace fs = std::filesystem;

// A line is what lies between two newlines: a NUL in one refuses that line
// alone; bytes no number holds are refused, shown escaped; nothing else is looked up.
TEST_F(CommandLineTest, EachLineAndArgumentIsLookedUpAsGivenOrRefusedAsGiven) {
    const Ran lines = Run({"--query", "-"}, std::string("12345\0junk\n99999\n", 17));
    EXPECT_EQ(lines.out, Refused("12345\\\\x00junk", "it holds a NUL byte") + Values("99999"));
    EXPECT_EQ(lines.status, 1);
    EXPECT_EQ(service.Asked(), std::vector<std::string>{"99999"}) << "no 1234599999, no 12345";

    const Ran args = Run({"--query", "12345\xff", "", "1234\x1b[2J", "99998"});
    EXPECT_EQ(args.out, Refused("12345\\\\xff", "it is not UTF-8") + Refused("", "it is empty") +
                            Refused("1234\\\\x1b[2J", "it holds a control character") + Values("99998"));
    EXPECT_EQ(args.status, 1);
    EXPECT_EQ(args.err, "");

    const Ran watch = Run({"--watch", "12345\xff"});
    EXPECT_EQ(watch.err, "ziventa: 12345\\xff is not a QQ number (it is not UTF-8).\n");
    EXPECT_EQ(watch.status, 2);
    EXPECT_EQ(Kept(), (std::vector<std::string>{"99999", "99998"})) << "refused numbers are not kept";

    // A file's name is bytes too: one that is not UTF-8 is read as it is.
    const fs::path odd = folder / "numbers\xff";
    std::ofstream(odd) << "54321\n";
    EXPECT_EQ(Run({"--input", odd.string()}).out, Values("54321"));
}

// A line longer than the limit is refused as soon as it passes the limit,
// without being read whole, and the run goes on.
TEST_F(CommandLineTest, AnEndlessLineIsRefusedAtItsLimitAndTheRunGoesOn) {
    const fs::path numbers = folder / "long-line";
    {
        std::ofstream file(numbers, std::ios::binary);
        file << std::string(100 << 20, '1') << "\n12345\n";
    }
    const Ran ran = Run({"--input", numbers.string()});
    EXPECT_EQ(ran.out, Refused(std::string(1024, '1'), "the line is longer than 1024 bytes") + Values("12345"));

    // /dev/zero: the refusal comes out at once while the reading goes on, in little memory.
    const fs::path out = folder / "zero-out";
    const pid_t pid = Start({"--input", "/dev/zero"}, "/dev/null", out.string(), "/dev/null");
    std::string shown;
    for (int i = 0; i < 100 && shown.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        shown = FileText(out);
    }
    EXPECT_NE(shown.find("the line is longer than 1024 bytes"), std::string::npos) << shown;
    std::this_thread::sleep_for(500ms);
    const long peak = testsupport::StatusKib("VmHWM", pid);
    kill(pid, SIGTERM);
    EXPECT_EQ(testsupport::WaitExit(pid, 5s), 143);
    EXPECT_LT(peak, 200 * 1024) << "KiB at most while reading an endless line";
}

// SIGINT or SIGTERM while the input is still being read: the reader ends
// before the input goes, and the program exits 130 or 143 within a second.
TEST_F(CommandLineTest, ASignalWhileTheInputIsReadEndsItCleanly) {
    const fs::path sparse = folder / "sparse";
    {
        std::ofstream file(sparse);
    }
    fs::resize_file(sparse, 4ull << 30);  // 4 GB of zero bytes, and no disk for them
    struct Case {
        const char* input;
        const char* stdinFrom;
        int signal, want;
    };
    // A pipe that stays silent, and one through which a line of digits that never ends comes.
    const std::string silent = (folder / "silent").string(), endless = (folder / "endless").string();
    ASSERT_EQ(mkfifo(silent.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(endless.c_str(), 0600), 0);
    const int keepOpen = open(silent.c_str(), O_RDWR | O_CLOEXEC);  // a writer that never writes
    const int digits = open(endless.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const std::string piece(64 << 10, '7');
        while (!done) {
            if (write(digits, piece.data(), piece.size()) < 0) std::this_thread::sleep_for(1ms);
        }
    });
    const Case cases[] = {
        {"/dev/zero", "/dev/null", SIGINT, 130},   {"/dev/zero", "/dev/null", SIGTERM, 143},
        {sparse.c_str(), "/dev/null", SIGINT, 130}, {"-", endless.c_str(), SIGTERM, 143},
        {"-", silent.c_str(), SIGINT, 130},         {"-", "/dev/zero", SIGTERM, 143},
    };
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.input) + " < " + c.stdinFrom + ", signal " + std::to_string(c.signal));
            const pid_t pid = Start({"--input", c.input, "--quiet"}, c.stdinFrom, "/dev/null", (folder / "err").string());
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + 100 * round));
            kill(pid, c.signal);
            const auto sent = std::chrono::steady_clock::now();
            EXPECT_EQ(testsupport::WaitExit(pid, 5s), c.want) << FileText(folder / "err");
            EXPECT_LT(std::chrono::steady_clock::now() - sent, 1500ms);
            EXPECT_EQ(FileText(folder / "err"), "");
        }
    }
    done = true;
    writer.join();
    close(keepOpen);
    close(digits);
}

// An input that cannot be read is said, with what it was, and exits 2.
TEST_F(CommandLineTest, AnInputThatCannotBeReadIsSaid) {
    const Ran aFolder = Run({"--input", folder.string()});
    EXPECT_EQ(aFolder.err, "ziventa: cannot read " + folder.string() + ": it is a folder\n");
    EXPECT_EQ(aFolder.status, 2);
    const Ran missing = Run({"--input", (folder / "gone\x1b").string()});
    EXPECT_EQ(missing.err, "ziventa: cannot read " + (folder / "gone\\x1b").string() + ": No such file or directory\n");
    EXPECT_EQ(missing.status, 2);

    const fs::path err = folder / "err";
    const pid_t pid = Start({"--query", "-"}, "<closed>", "/dev/null", err.string());
    EXPECT_EQ(testsupport::WaitExit(pid, 10s), 2);
    EXPECT_EQ(FileText(err), "ziventa: cannot read the standard input: it is closed\n");
    EXPECT_TRUE(service.Asked().empty());
}

// Output that cannot be written is a failure with its reason; a reader that
// goes away ends the run quietly, and what was printed was kept.
TEST_F(CommandLineTest, OutputThatCannotBeWrittenIsAFailure) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* out;
        std::string err;
    };
    const std::string full = "ziventa: cannot write the output: No space left on device\n";
    const std::string closed = "ziventa: cannot write the output: the standard output is closed\n";
    Run({"--query", "12345"});  // something to show
    const Case cases[] = {
        {"query full", {"--query", "12345"}, "/dev/full", full},
        {"query closed", {"--query", "12345"}, "<closed>", closed},
        {"history full", {"--history"}, "/dev/full", full},
        {"history closed", {"--history"}, "<closed>", closed},
        {"help full", {"--help"}, "/dev/full", full},
        {"watched closed", {"--watched"}, "<closed>", closed},
        {"watched csv full", {"--watched", "--format", "csv"}, "/dev/full", full},
        {"record printing closed", {"--record", "--format", "csv"}, "<closed>", closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path err = folder / "err";
        const pid_t pid = Start(c.args, "/dev/null", c.out, err.string());
        EXPECT_EQ(testsupport::WaitExit(pid, 20s), 1);
        EXPECT_EQ(FileText(err), c.err);
    }
    // --record that prints nothing needs no output.
    const pid_t quiet = Start({"--record"}, "/dev/null", "<closed>", "/dev/null");
    EXPECT_EQ(testsupport::WaitExit(quiet, 20s), 0);

    // `| head -1` over 20,000 numbers: ended as a closed pipe ends a program, nothing said, the line shown kept.
    fs::remove_all(state);
    const std::string piped = testsupport::Capture(
        "bash -c 'set -o pipefail; seq 10000 29999 | env -u DISPLAY XDG_STATE_HOME=" + state.string() + " " +
        ZIVENTA_BINARY + " --query - --jobs 8 2>" + (folder / "err").string() +
        " | head -1; echo \"exit=${PIPESTATUS[1]}\"'");
    EXPECT_EQ(piped, Values("10000") + "exit=141\n");
    EXPECT_EQ(FileText(folder / "err"), "");
    const std::vector<std::string> kept = Kept();
    EXPECT_NE(std::find(kept.begin(), kept.end(), "10000"), kept.end()) << kept.size() << " kept";
}

// Waiting sleeps: a standard input that stays silent costs next to no CPU.
TEST_F(CommandLineTest, ASilentInputCostsNoCpu) {
    const std::string silent = (folder / "silent").string();
    ASSERT_EQ(mkfifo(silent.c_str(), 0600), 0);
    const int writer = open(silent.c_str(), O_RDWR | O_CLOEXEC);
    const pid_t pid = Start({"--query", "-"}, silent, "/dev/null", "/dev/null");
    std::this_thread::sleep_for(3s);
    close(writer);  // the end of the input
    int raw = 0;
    rusage used {};
    ASSERT_EQ(wait4(pid, &raw, 0, &used), pid);
    EXPECT_EQ(Status(raw), 0);
    const double cpu = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                       static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 0.5) << "s of CPU over a 3 s wait";
}

// A reply's control characters reach a terminal escaped, never raw; a pipe gets the line exact.
TEST_F(CommandLineTest, ControlCharactersNeverReachATerminalRaw) {
    service.Answer("77001", WithLevel("\"\x1b]0;owned\x07\x1b[2J\""));  // what a server on the way may make it
    // JSON writes them as escapes of its own; CSV would carry them raw.
    const std::pair<const char*, const char*> formats[] = {{"json", "\\u001b]0;owned\\u0007\\u001b[2J"},
                                                           {"csv", "\\x1b]0;owned\\x07\\x1b[2J"}};
    for (const auto& [format, escaped] : formats) {
        SCOPED_TRACE(format);
        const fs::path screen = folder / "screen";
        const std::string query = std::string("env -u DISPLAY XDG_STATE_HOME=") + state.string() + " " +
                                  ZIVENTA_BINARY + " --query 77001 --quiet --format " + format;
        testsupport::Capture("script -qefc '" + query + "' " + screen.string() + " > /dev/null 2>&1");
        const std::string shown = FileText(screen);
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
        EXPECT_NE(shown.find(escaped), std::string::npos) << shown;
    }
    const Ran piped = Run({"--query", "77001", "--format", "csv"});
    EXPECT_NE(piped.out.find("\x1b]0;owned\x07\x1b[2J"), std::string::npos) << "exact into a pipe";
}

// --history prints as it reads: its memory is the same for 300,000 lookups as for 20,000.
TEST_F(CommandLineTest, HistoryStreamsWithFlatMemory) {
    // Under the address sanitizer, blocks freed are held in a quarantine of up
    // to 256 MB before they are used again: memory the program let go of would
    // count as its own. (Other builds do not read the variable.)
    moreEnvironment = {"ASAN_OPTIONS=quarantine_size_mb=0"};
    ASSERT_EQ(Run({"--watch", "12345"}).status, 0);  // a history file of the program's own making
    const fs::path fill = folder / "fill.py";
    std::ofstream(fill) << R"py(import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("DELETE FROM lookups")
db.executemany("INSERT INTO lookups(number, at, source, ok, address, visitcount, dayvisit, sun, love, rain, level)"
               " VALUES(?, ?, 'record', 1, 'http://user.qzone.qq.com/12345', ?, '56', '7', '9', '8', '3')",
               ((str(10000 + i % 1000), 1700000000000 + i, str(i)) for i in range(int(sys.argv[2]))))
db.commit()
print("ok")
)py";
    const auto peakKib = [&](int rows, bool daily) {
        EXPECT_EQ(testsupport::Capture("/usr/bin/python3 " + fill.string() + " " + history.string() + " " +
                                       std::to_string(rows)),
                  "ok\n");
        std::vector<std::string> args = {"--history", "--format", "csv"};
        if (daily) args.push_back("--daily");
        const pid_t pid = Start(args, "/dev/null", "/dev/null", "/dev/null");
        int raw = 0;
        rusage used {};
        EXPECT_EQ(wait4(pid, &raw, 0, &used), pid);
        EXPECT_EQ(Status(raw), 0);
        return used.ru_maxrss;
    };
    for (const bool daily : {false, true}) {
        SCOPED_TRACE(daily ? "--daily" : "each lookup");
        const long few = peakKib(20'000, daily), many = peakKib(300'000, daily);
        EXPECT_LT(static_cast<double>(many), 1.2 * static_cast<double>(few)) << few << " KiB for 20,000, " << many << " for 300,000";
    }
}

// --record when the disk fills while it looks up: recording is what it is
// for, so it fails, and says why.
TEST_F(CommandLineTest, RecordingThatCannotBeKeptIsAFailure) {
    ASSERT_EQ(Run({"--watch", "12345", "54321"}).status, 0);
    const fs::path kept = folder / "kept.sqlite3";
    fs::copy_file(history, kept);
    // The state folder on a file system of its own, filled while the lookups wait for their replies.
    fs::remove_all(state / "ziventa");
    fs::create_directories(state / "ziventa");
    ASSERT_EQ(mount("tmpfs", (state / "ziventa").c_str(), "tmpfs", 0, "size=256k,mode=0700"), 0);
    fs::copy_file(kept, history);
    beforeReply = [&] {
        std::ofstream filler(state / "ziventa" / "filler", std::ios::app);
        filler << std::string(1 << 20, 'f');  // as much as fits
    };
    const Ran ran = Run({"--record"});
    beforeReply = nullptr;
    umount((state / "ziventa").c_str());
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(ran.err.find("ziventa: the history is not available: no space is left on its device"),
              std::string::npos)
        << ran.err;
}

namespace {

// 503 each time for 50301, 404 for 40401; the values for the others.
void Failing(StandInService& service) {
    service.Answer("50301", {.status = "503 Service Unavailable", .body = ""});
    service.Answer("40401", {.status = "404 Not Found", .body = ""});
}

}  // namespace

// --record, which a timer runs with its lines going nowhere, says each number
// that gave no values on standard error with the reason, in a line of its
// own, whether or not it prints its lines; --query says nothing there, its
// lines carry the reasons. A watched number the history holds with a
// control character (a file changed by hand) is shown escaped.
TEST_F(CommandLineTest, RecordSaysEachFailureOnStandardError) {
    Failing(service);
    ASSERT_EQ(Run({"--watch", "12345", "50301", "40401"}).status, 0);
    const std::vector<std::string> said = {"ziventa: 40401: HTTP 404\n", "ziventa: 50301: HTTP 503, 3 tries\n"};

    const Ran quiet = Run({"--record"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(SortedLines(quiet.err), said) << quiet.err;

    const Ran printing = Run({"--record", "--format", "csv", "--jobs", "1"});
    EXPECT_EQ(printing.status, 1);
    EXPECT_EQ(SortedLines(printing.err), said) << printing.err;
    EXPECT_EQ(printing.out,
              "uin,address,visitcount,dayvisit,sun,love,rain,level,error,reason,code\r\n"
              "12345,http://user.qzone.qq.com/12345,1234,56,7,9,8,3,,,\r\n"
              "40401,,,,,,,,该空间禁止访问或未开通空间，可以多尝试几次！,HTTP 404,http-404\r\n"
              "50301,,,,,,,,该空间禁止访问或未开通空间，可以多尝试几次！,\"HTTP 503, 3 tries\",http-503\r\n");

    const Ran query = Run({"--query", "50301", "40401"});
    EXPECT_EQ(query.status, 1);
    EXPECT_EQ(query.err, "") << "a query's lines carry the reasons";
    EXPECT_NE(query.out.find("\"reason\": \"HTTP 503, 3 tries\", \"code\": \"http-503\""), std::string::npos) << query.out;

    // All well: nothing said.
    ASSERT_EQ(Run({"--unwatch", "50301", "40401"}).status, 0);
    const Ran well = Run({"--record"});
    EXPECT_EQ(well.status, 0);
    EXPECT_EQ(well.err, "");

    ASSERT_EQ(testsupport::Capture("/usr/bin/python3 -c 'import sqlite3,sys; db = sqlite3.connect(sys.argv[1]); "
                                   "db.execute(\"INSERT INTO watched(number, since) VALUES(?, 0)\", (\"1234\\x1b[2J\",)); "
                                   "db.commit(); print(\"ok\")' " + history.string()),
              "ok\n");
    const Ran odd = Run({"--record"});
    EXPECT_EQ(odd.status, 1);
    EXPECT_EQ(odd.err, "ziventa: 1234\\x1b[2J: not a QQ number (it holds a control character)\n");
}

// Behind a proxy (tinyproxy on 127.0.0.1, which finds the zone's hosts in
// the namespace's hosts file): --query and --record go through it, with the
// password of its address; a proxy that refuses or asks for a password is
// said as such, with its code, on the lines, on standard error and in the
// history, and the password is nowhere.
TEST_F(CommandLineTest, LookupsGoThroughTheUsersProxyAndItsPasswordShowsNowhere) {
    testsupport::TinyProxy guarded("zuser", "s3cret-right");
    ASSERT_TRUE(guarded.Running()) << "tinyproxy (scripts/install-deps.sh test)";
    const std::string dead = "127.0.0.1:" + std::to_string(testsupport::TinyProxy::UnusedPort());
    const std::string failed = "{\"uin\": \"12345\", \"error\": \"该空间禁止访问或未开通空间，可以多尝试几次！\", ";
    struct Case {
        const char* name;
        std::string httpProxy;
        std::string line;    // --query's
        std::string said;    // --record's on standard error
    };
    const Case cases[] = {
        {"through_it", "http://zuser:s3cret-right@" + guarded.HostPort(), Values("12345"), ""},
        {"refused", "http://zuser:s3cret-dead@" + dead,
         failed + "\"reason\": \"proxy refused, 3 tries\", \"code\": \"proxy-refused\"}\n",
         "ziventa: 12345: proxy refused, 3 tries\n"},
        {"asks_for_a_password", "http://" + guarded.HostPort(),
         failed + "\"reason\": \"proxy asks for a password\", \"code\": \"proxy-auth\"}\n",
         "ziventa: 12345: proxy asks for a password\n"},
    };
    ASSERT_EQ(Run({"--watch", "12345"}).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        moreEnvironment = {"http_proxy=" + c.httpProxy};
        const std::size_t before = service.Requests().size();
        const std::size_t logged = guarded.Log().size();
        const Ran query = Run({"--query", "12345", "--retries", "2"});
        EXPECT_EQ(query.out, c.line);
        EXPECT_EQ(query.err, "");
        const Ran record = Run({"--record"});
        EXPECT_EQ(record.err, c.said);
        EXPECT_EQ(record.status, c.said.empty() ? 0 : 1);
        const bool through = c.said.empty();
        EXPECT_EQ(service.Requests().size(), before + (through ? 2 : 0));
        const std::string log = guarded.Log().substr(logged);
        EXPECT_EQ(log.find("http://g.qzone.qq.com") != std::string::npos, c.name == std::string("through_it") ||
                                                                             c.name == std::string("asks_for_a_password"))
            << log;
        const std::vector<std::string> heard = service.Requests();
        for (std::size_t i = before; i < heard.size(); ++i)
            EXPECT_NE(heard[i].find("tinyproxy"), std::string::npos) << "the stand-in heard it from the proxy";
        EXPECT_EQ(query.out.find("s3cret"), std::string::npos);
        EXPECT_EQ(record.err.find("s3cret"), std::string::npos);
    }
    moreEnvironment.clear();
    const Ran shown = Run({"--history", "--format", "csv"});
    EXPECT_NE(shown.out.find(",\"proxy refused, 3 tries\",proxy-refused\r\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(",proxy asks for a password,proxy-auth\r\n"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("s3cret"), std::string::npos);
    for (const char* suffix : {"", "-wal", "-journal"})
        EXPECT_EQ(FileText(history.string() + suffix).find("s3cret"), std::string::npos) << suffix;
}

// SIGINT or SIGTERM while every lookup waits for a service that never
// answers: the lookups in flight are cancelled, and the program ends at
// once with the signal's status, nothing on standard error and no line
// but the header.
TEST_F(CommandLineTest, ASignalCancelsLookupsThatNeverEnd) {
    service.AnswerAll({.silence = 60s});  // far past any bound of the test
    const std::pair<int, int> signals[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& [signal, want] : signals) {
        SCOPED_TRACE(signal);
        const std::size_t before = service.Requests().size();
        const fs::path out = folder / "out", err = folder / "err";
        const pid_t pid = Start({"--query", "12345", "54321", "--format", "csv"}, "/dev/null", out.string(), err.string());
        for (int i = 0; i < 200 && service.Requests().size() < before + 2; ++i) std::this_thread::sleep_for(25ms);
        ASSERT_EQ(service.Requests().size(), before + 2) << "both lookups in flight";
        kill(pid, signal);
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_EQ(testsupport::WaitExit(pid, 10s), want);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 1500ms);
        EXPECT_EQ(FileText(err), "");
        EXPECT_EQ(FileText(out), "uin,address,visitcount,dayvisit,sun,love,rain,level,error,reason,code\r\n");
    }
}

// Every lookup from the command line is kept, a failed one with its reason,
// and --history says what made each: "query" or "record", after "at".
TEST_F(CommandLineTest, HistoryKeepsFailuresAndSaysWhatMadeEachLookup) {
    Failing(service);
    EXPECT_EQ(Run({"--query", "12345", "40401", "--jobs", "1"}).status, 1);
    ASSERT_EQ(Run({"--watch", "54321", "50301"}).status, 0);
    EXPECT_EQ(Run({"--record", "--jobs", "1", "--retries", "0"}).status, 1);

    const std::string at = "\"at\": \"20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}Z\"";
    const std::string values = "\"address\": \"http://user.qzone.qq.com/([0-9]+)\", \"visitcount\": \"1234\", "
                               "\"dayvisit\": \"56\", \"sun\": \"7\", \"love\": \"9\", \"rain\": \"8\", \"level\": \"3\"";
    const std::string error = "\"error\": \"该空间禁止访问或未开通空间，可以多尝试几次！\"";
    const std::vector<std::string> want = {
        "\\{\"uin\": \"12345\", " + at + ", \"source\": \"query\", " + values + "\\}",
        "\\{\"uin\": \"40401\", " + at + ", \"source\": \"query\", " + error + ", \"reason\": \"HTTP 404\", \"code\": \"http-404\"\\}",
        "\\{\"uin\": \"50301\", " + at + ", \"source\": \"record\", " + error + ", \"reason\": \"HTTP 503\", \"code\": \"http-503\"\\}",
        "\\{\"uin\": \"54321\", " + at + ", \"source\": \"record\", " + values + "\\}",
    };
    const Ran shown = Run({"--history"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
    std::vector<std::string> lines = SortedLines(shown.out);
    ASSERT_EQ(lines.size(), want.size()) << shown.out;
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(want[i] + "\n"))) << lines[i];

    // CSV: the same columns, "source" after "at"; and a record's rows of one number say "record".
    const Ran csv = Run({"--history", "54321", "--format", "csv"});
    EXPECT_TRUE(std::regex_match(csv.out, std::regex("uin,at,source,address,visitcount,dayvisit,sun,love,rain,level,"
                                                     "error,reason,code\r\n54321,[-0-9T:.Z]{24},record,http://user.qzone."
                                                     "qq.com/54321,1234,56,7,9,8,3,,,\r\n")))
        << csv.out;
    const Ran unknown = Run({"--history", "11111", "54321", "--format", "csv"});
    EXPECT_EQ(unknown.status, 1) << "a number the history has nothing of";
    EXPECT_EQ(unknown.err, "ziventa: the history has no lookup of 11111\n");
    EXPECT_NE(unknown.out.find("\r\n54321,"), std::string::npos) << "the others printed all the same";
    const Ran tsv = Run({"--history", "40401", "--format", "tsv"});
    EXPECT_TRUE(std::regex_match(tsv.out, std::regex("uin\tat\tsource\taddress\tvisitcount\tdayvisit\tsun\tlove\train\t"
                                                     "level\terror\treason\tcode\r\n40401\t[-0-9T:.Z]{24}\tquery\t\t\t\t\t\t\t\t"
                                                     "该空间禁止访问或未开通空间，可以多尝试几次！\tHTTP 404\thttp-404\r\n")))
        << tsv.out;
}

// --history --daily: a row per number and China's day in each format, the
// numbers in the order given, whatever the time zone; its mistakes are said
// as --history's are.
TEST_F(CommandLineTest, TheHistoryByDay) {
    moreEnvironment = {"TZ=America/New_York"};
    EXPECT_EQ(Run({"--history", "--daily", "--format", "csv"}).out,
              "uin,date,viewsGained,topDayvisit,visitcount,dayvisit,sun,love,rain,level,lookups,failures\r\n");
    EXPECT_FALSE(fs::exists(history)) << "no history file made";
    ASSERT_EQ(Run({"--watch", "12345"}).status, 0);  // a history file of the program's own making
    // 2026-12-13 00:00 in China is 1797091200000 (16:00 UTC the day before).
    ASSERT_EQ(testsupport::Capture(
                  "/usr/bin/python3 -c 'import sqlite3, sys\n"
                  "db = sqlite3.connect(sys.argv[1])\n"
                  "d, h = 1797091200000, 3600000\n"
                  "for n, at, ok, views, today in [(\"22222\", d + h, 1, \"100\", \"5\"), (\"22222\", d + 20 * h, 1, \"110\", \"9\"),\n"
                  "        (\"22222\", d + 26 * h, 0, None, None), (\"22222\", d + 27 * h, 1, \"130\", \"=2\"),\n"
                  "        (\"22222\", d + 72 * h, 1, \"140\", \"1\"), (\"11111\", d - 1, 1, \"-5\", \"3\")]:\n"
                  "    db.execute(\"INSERT INTO lookups(number, at, source, ok, address, visitcount, dayvisit, sun, love, rain,\"\n"
                  "               \" level, reason) VALUES(?, ?, \\\"record\\\", ?, ?, ?, ?, ?, ?, ?, ?, ?)\", (n, at, ok,\n"
                  "               \"http://user.qzone.qq.com/\" + n if ok else None, views, today, *([\"7\", \"9\", \"8\", \"3\"]\n"
                  "               if ok else [None] * 4), None if ok else \"HTTP 503\"))\n"
                  "db.commit()\n"
                  "print(\"ok\")' " + history.string()),
              "ok\n");
    const auto values = [](const char* views, const char* today) {
        return std::string("\"visitcount\": \"") + views + "\", \"dayvisit\": \"" + today +
               "\", \"sun\": \"7\", \"love\": \"9\", \"rain\": \"8\", \"level\": \"3\"";
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
        int status = 0;
        std::string err = "";  // a number the history has nothing of is said, as grep would: status 1
    };
    const Case cases[] = {
        {"json_every_number",
         {"--history", "--daily"},
         "{\"uin\": \"11111\", \"date\": \"2026-12-12\", \"viewsGained\": null, \"topDayvisit\": 3, " + values("-5", "3") +
             ", \"lookups\": 1, \"failures\": 0}\n"
             "{\"uin\": \"22222\", \"date\": \"2026-12-13\", \"viewsGained\": null, \"topDayvisit\": 9, " + values("110", "9") +
             ", \"lookups\": 2, \"failures\": 0}\n"
             "{\"uin\": \"22222\", \"date\": \"2026-12-14\", \"viewsGained\": 20, \"topDayvisit\": null, " + values("130", "=2") +
             ", \"lookups\": 2, \"failures\": 1}\n"
             "{\"uin\": \"22222\", \"date\": \"2026-12-16\", \"viewsGained\": null, \"topDayvisit\": 1, " + values("140", "1") +
             ", \"lookups\": 1, \"failures\": 0}\n"},
        {"csv_in_the_order_given",
         {"--history", "--daily", "22222", "11111", "99999", "--format", "csv"},
         "uin,date,viewsGained,topDayvisit,visitcount,dayvisit,sun,love,rain,level,lookups,failures\r\n"
         "22222,2026-12-13,,9,110,9,7,9,8,3,2,0\r\n"
         "22222,2026-12-14,20,,130,'=2,7,9,8,3,2,1\r\n"
         "22222,2026-12-16,,1,140,1,7,9,8,3,1,0\r\n"
         "11111,2026-12-12,,3,-5,3,7,9,8,3,1,0\r\n",
         1, "ziventa: the history has no lookup of 99999\n"},
        {"tsv",
         {"--format", "tsv", "--daily", "--history", "11111"},
         "uin\tdate\tviewsGained\ttopDayvisit\tvisitcount\tdayvisit\tsun\tlove\train\tlevel\tlookups\tfailures\r\n"
         "11111\t2026-12-12\t\t3\t-5\t3\t7\t9\t8\t3\t1\t0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = Run(c.args);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, c.err);
    }
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } mistakes[] = {
        {"without --history", {"--daily", "12345"},
         "ziventa: --daily goes with --history: ziventa --history --daily [NUMBER...].\nTry \"ziventa --help\" for more.\n"},
        {"with --query", {"--history", "--daily", "--query", "12345"},
         "ziventa: --history shows stored lookups; it looks nothing up.\nTry \"ziventa --help\" for more.\n"},
        {"an unknown format", {"--history", "--daily", "--format", "xml"},
         "ziventa: --format is json, csv or tsv.\nTry \"ziventa --help\" for more.\n"},
    };
    for (const auto& m : mistakes) {
        SCOPED_TRACE(m.name);
        const Ran ran = Run(m.args);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, m.err);
    }
    EXPECT_TRUE(service.Asked().empty()) << "nothing looked up";

    fs::remove(history);
    std::ofstream(history) << "not a database";
    const Ran cannot = Run({"--history", "--daily"});
    EXPECT_EQ(cannot.status, 1);
    EXPECT_EQ(cannot.out, "");
    EXPECT_EQ(cannot.err, "ziventa: the history cannot be read: the file is not a history database\n");
    EXPECT_EQ(FileText(history), "not a database");
}

// --watched lists the watched numbers, one a line: plain without --format,
// else JSON lines or a CSV or TSV column under its header. Without a history
// file it lists none and makes none; a history it cannot read is a failure
// with its reason, the file left as it was.
TEST_F(CommandLineTest, TheWatchedNumbersAreListed) {
    const Ran none = Run({"--watched"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "");
    EXPECT_EQ(Run({"--watched", "--format", "csv"}).out, "uin,notify,viewsLine,visitsLine\r\n");
    EXPECT_FALSE(fs::exists(history)) << "no history file made";

    ASSERT_EQ(Run({"--watch", "54321", "12345", "99999"}).status, 0);
    ASSERT_EQ(Run({"--unwatch", "99999"}).status, 0);
    ASSERT_EQ(Run({"--watch", "54321", "--no-notify", "--visits-line", "300"}).status, 0);
    ASSERT_EQ(Run({"--watch", "54321", "--visits-line=0"}).status, 0);  // the line taken away
    ASSERT_EQ(Run({"--watch", "12345", "--views-line", "1000", "--visits-line", "500"}).status, 0);
    ASSERT_EQ(Run({"--watch", "54321"}).status, 0);  // watched again: its switch stays
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"plain", {"--watched"}, "12345\n54321\n"},
        {"json", {"--watched", "--format", "json"},
         "{\"uin\": \"12345\", \"notify\": \"yes\", \"viewsLine\": \"1000\", \"visitsLine\": \"500\"}\n"
         "{\"uin\": \"54321\", \"notify\": \"no\", \"viewsLine\": \"\", \"visitsLine\": \"\"}\n"},
        {"csv", {"--watched", "--format", "csv"},
         "uin,notify,viewsLine,visitsLine\r\n12345,yes,1000,500\r\n54321,no,,\r\n"},
        {"tsv", {"--format", "tsv", "--watched"},
         "uin\tnotify\tviewsLine\tvisitsLine\r\n12345\tyes\t1000\t500\r\n54321\tno\t\t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = Run(c.args);
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(ran.err, "");
    }
    EXPECT_TRUE(service.Asked().empty()) << "nothing looked up";

    // In the order of their numbers, not of their texts (which would put 1234567 before 271828).
    ASSERT_EQ(Run({"--watch", "1234567", "271828"}).status, 0);
    EXPECT_EQ(Run({"--watched"}).out, "12345\n54321\n271828\n1234567\n");
    ASSERT_EQ(Run({"--unwatch", "1234567", "271828"}).status, 0);

    // A number the file holds with a line end in it (changed by hand) stays one plain line.
    ASSERT_EQ(testsupport::Capture("/usr/bin/python3 -c 'import sqlite3,sys; db = sqlite3.connect(sys.argv[1]); "
                                   "db.execute(\"INSERT INTO watched(number, since) VALUES(?, 0)\", (\"2\\n3\",)); "
                                   "db.commit(); print(\"ok\")' " + history.string()),
              "ok\n");
    EXPECT_EQ(Run({"--watched"}).out, "2\\x0a3\n12345\n54321\n");
    EXPECT_EQ(Run({"--watched", "--format", "json"}).out,
              "{\"uin\": \"2\\n3\", \"notify\": \"yes\", \"viewsLine\": \"\", \"visitsLine\": \"\"}\n"
              "{\"uin\": \"12345\", \"notify\": \"yes\", \"viewsLine\": \"1000\", \"visitsLine\": \"500\"}\n"
              "{\"uin\": \"54321\", \"notify\": \"no\", \"viewsLine\": \"\", \"visitsLine\": \"\"}\n");

    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } mistakes[] = {
        {"a number", {"--watched", "12345"},
         "ziventa: --watched lists every watched number; give no NUMBER with it.\nTry \"ziventa --help\" for more.\n"},
        {"with --watch", {"--watched", "--watch", "12345"},
         "ziventa: --history, --watched, --watch, --unwatch, --record and --show-history go one at a time.\n"
         "Try \"ziventa --help\" for more.\n"},
        {"with --query", {"--watched", "--query", "12345"},
         "ziventa: --watched lists the watched numbers; it looks nothing up.\nTry \"ziventa --help\" for more.\n"},
        {"a line without --watch", {"--views-line", "5", "12345"},
         "ziventa: --notify, --no-notify, --views-line and --visits-line go with --watch NUMBER.\n"
         "Try \"ziventa --help\" for more.\n"},
        {"a line below 0", {"--watch", "12345", "--visits-line", "-1"},
         "ziventa: A line is 0 (none) or more.\nTry \"ziventa --help\" for more.\n"},
    };
    for (const auto& m : mistakes) {
        SCOPED_TRACE(m.name);
        const Ran ran = Run(m.args);
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, m.err);
    }
    EXPECT_TRUE(service.Asked().empty()) << "nothing looked up";

    fs::remove(history);
    std::ofstream(history) << "not a database";
    const Ran cannot = Run({"--watched"});
    EXPECT_EQ(cannot.status, 1);
    EXPECT_EQ(cannot.out, "");
    EXPECT_EQ(cannot.err, "ziventa: the history cannot be read: the file is not a history database\n");
    EXPECT_EQ(FileText(history), "not a database");
}

// --record tells what changed on a private session bus of the test's own,
// where the stand-in notification service writes down each Notify call.
class NotificationTest : public CommandLineTest {
protected:
    fs::path bus = folder / "bus";
    fs::path services = folder / "services";  // the bus's service files
    fs::path log = folder / "notifications";
    fs::path opened = folder / "window-arguments";  // what the stub window program was given
    pid_t daemon = -1, standIn = -1;
    std::string address;
    // The replies of the zone's service by uin: a body of values, or a status line.
    std::map<std::string, std::string> replies;

    void SetUp() override {
        CommandLineTest::SetUp();
        fs::create_directories(bus);
        fs::create_directories(services);
        // A bus that starts no service of its own accord: what is on it, the
        // test put there (the services it may start, too: none unless a test
        // writes one into `services`).
        std::ofstream(bus / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" << bus.string() << "</listen>"
               "<servicedir>" << services.string() << "</servicedir>"
               "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        std::istringstream started(testsupport::Capture("dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" +
                                                        (bus / "bus.conf").string()));
        std::getline(started, address);
        started >> daemon;
        ASSERT_FALSE(address.empty());
        ASSERT_GT(daemon, 0);
        service.Handle([this](int fd, const std::string& uin, int) {
            const auto reply = replies.find(uin);
            if (reply == replies.end()) return false;
            if (reply->second.rfind("HTTP/", 0) == 0) testsupport::RawServer::Send(fd, reply->second);
            else StandInService::Send(fd, {.type = "text/plain", .body = reply->second});
            return true;
        });
        Use(address);
    }
    void TearDown() override {
        Settled();
        StopStandIn();
        StopBus();
        CommandLineTest::TearDown();
    }

    // Ends the bus and waits (5 s at most) until it is gone, its socket
    // removed: not a child of the test's, it cannot be waited for otherwise.
    void StopBus() {
        if (daemon <= 0) return;
        kill(daemon, SIGTERM);
        for (int i = 0; i < 100 && kill(daemon, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
        daemon = -1;
    }

    // The bus the program is given; "": none at all.
    void Use(const std::string& busAddress) {
        moreEnvironment = {"DBUS_SESSION_BUS_ADDRESS=" + busAddress, "XDG_RUNTIME_DIR="};
    }

    // The stand-in service on the bus, in one of its modes (close, click, keep, silent, refuse, markup).
    void StartStandIn(const std::string& mode) {
        StopStandIn();
        const fs::path said = folder / "stand-in";
        standIn = testsupport::Spawn({"/usr/bin/python3", ZIVENTA_NOTIFICATION_SERVICE, log.string(), mode},
                                     {{"DBUS_SESSION_BUS_ADDRESS", address}}, said.string());
        for (int i = 0; i < 100 && FileText(said).find("ready") == std::string::npos; ++i) std::this_thread::sleep_for(50ms);
        ASSERT_NE(FileText(said).find("ready"), std::string::npos) << FileText(said);
    }
    void StopStandIn() {
        if (standIn <= 0) return;
        kill(standIn, SIGTERM);
        testsupport::WaitExit(standIn, 5s);
        standIn = -1;
    }

    // The pids of the processes of the program run (a notification's
    // waiter among them, once the run it came from has ended).
    std::vector<pid_t> ProgramsRunning() const {
        // Processes come and go while /proc is read: an entry gone is no error.
        std::vector<pid_t> pids;
        std::error_code error;
        for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code gone;
            const fs::path exe = fs::read_symlink(entry->path() / "exe", gone);
            if (!gone && exe == program) pids.push_back(std::stoi(name));
        }
        return pids;
    }
    // Waits (10 s at most) until no child of a run is left; false when one is.
    bool Settled() {
        for (int i = 0; i < 200; ++i) {
            if (ProgramsRunning().empty()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The Notify calls the stand-in has had, one JSON line each, once every child has ended.
    std::vector<std::string> Notified() {
        EXPECT_TRUE(Settled()) << "a notification's child is still there after 10 s";
        std::vector<std::string> lines;
        std::istringstream text(FileText(log));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    // Runs a copy of the program, whose window program beside it writes its
    // arguments to `opened`, each ended by a NUL.
    void UseCopyWithWindowStub() {
        const fs::path window = folder / "libexec" / "ziventa" / "ziventa-window";
        fs::create_directories(folder / "bin");
        fs::create_directories(window.parent_path());
        fs::copy_file(ZIVENTA_BINARY, folder / "bin" / "ziventa");
        program = folder / "bin" / "ziventa";
        std::ofstream(window) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << opened.string() << ".part'\nmv '"
                              << opened.string() << ".part' '" << opened.string() << "'\n";
        fs::permissions(window, fs::perms::owner_all);
        moreEnvironment.push_back("DISPLAY=:99");  // the window program is started only with a display to go to
    }

    // Waits (10 s at most) until the stub window program has been started; its arguments, or nullopt.
    std::optional<std::string> WindowOpened() {
        for (int i = 0; i < 200 && !fs::exists(opened); ++i) std::this_thread::sleep_for(50ms);
        if (!fs::exists(opened)) return std::nullopt;
        return FileText(opened);
    }

    static std::string Zone(int views, int today, int sun, int love, int rain, int level) {
        return "_Callback({\"visitcount\":" + std::to_string(views) + ",\"dayvisit\":" + std::to_string(today) +
               ",\"sun\":" + std::to_string(sun) + ",\"rain\":" + std::to_string(rain) + ",\"love\":" +
               std::to_string(love) + ",\"level\":" + std::to_string(level) + ",});";
    }
};

// What a watched number tells at once (here its level) is told after the
// run in one notification a run: the count of zones, a line each, and the
// action that opens the history. Views and today's visits that move within
// the day, a number whose switch is off and a number not watched say nothing;
// a run where nothing happened tells nothing. The run prints and ends as it
// would without a notification.
TEST_F(NotificationTest, ChangesOfARecordRunAreToldInOneNotification) {
    StartStandIn("close");
    ASSERT_EQ(Run({"--watch", "12345", "54321", "77001", "11111"}).status, 0);
    ASSERT_EQ(Run({"--watch", "11111", "--no-notify"}).status, 0);
    replies = {{"12345", Zone(1234, 56, 7, 9, 8, 3)}, {"54321", Zone(500, 5, 1, 1, 1, 1)},
               {"11111", Zone(10, 1, 1, 1, 1, 1)}, {"22222", Zone(10, 1, 1, 1, 1, 1)}};
    ASSERT_EQ(Run({"--query", "22222"}).status, 0);
    const Ran first = Run({"--record"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out + first.err, "");
    EXPECT_EQ(Notified(), std::vector<std::string>()) << "a first lookup is no change";

    replies = {{"12345", Zone(1271, 12, 8, 9, 8, 3)}, {"54321", Zone(500, 5, 2, 1, 1, 2)},
               {"11111", Zone(99, 9, 9, 9, 9, 9)}, {"22222", Zone(99, 9, 9, 9, 9, 9)}};
    ASSERT_EQ(Run({"--query", "22222"}).status, 0);  // not watched: a change of it is not told
    const Ran changed = Run({"--record", "--format", "csv", "--jobs", "1"});
    EXPECT_EQ(changed.status, 0);
    EXPECT_EQ(changed.err, "");
    EXPECT_NE(changed.out.find("12345,http://user.qzone.qq.com/12345,1271,12,"), std::string::npos) << changed.out;
    const std::vector<std::string> told = Notified();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0],
              "{\"id\": 1, \"replaces_id\": 0, \"app_name\": \"Ziventa\", \"summary\": \"A watched zone changed\", \"body\": \"54321: "
              "level 2\", \"actions\": [\"default\", \"Show the history\"], \"hints\": [\"desktop-entry\"]}");

    replies["12345"] = Zone(1300, 40, 8, 9, 8, 4);
    replies["54321"] = Zone(501, 6, 2, 1, 1, 3);
    EXPECT_EQ(Run({"--record"}).status, 0);
    std::vector<std::string> two = Notified();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[1].find("\"summary\": \"2 watched zones changed\", \"body\": \"12345: level 4\\n54321: level 3\""),
              std::string::npos)
        << two[1];

    const Ran same = Run({"--record"});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(Notified().size(), 2u) << "nothing changed: nothing told";

    // Turned on again, 11111's next change is told, alone.
    ASSERT_EQ(Run({"--watch", "11111", "--notify"}).status, 0);
    replies["11111"] = Zone(99, 9, 9, 9, 9, 10);
    EXPECT_EQ(Run({"--record"}).status, 0);
    const std::vector<std::string> again = Notified();
    ASSERT_EQ(again.size(), 3u);
    EXPECT_NE(again[2].find("\"summary\": \"A watched zone changed\", \"body\": \"11111: level 10\""), std::string::npos)
        << again[2];
}

// A number that stops giving values is told with the reason; one that gives
// them again, with what changed since the last values; a failure after a
// failure is no news. A body the service reads as markup keeps its "<".
TEST_F(NotificationTest, StoppingAndComingAgainAreTold) {
    StartStandIn("markup");
    ASSERT_EQ(Run({"--watch", "12345"}).status, 0);
    replies = {{"12345", Zone(100, 1, 1, 1, 1, 1)}};
    ASSERT_EQ(Run({"--record"}).status, 0);
    struct Step {
        const char* name;
        std::string reply;
        int status;
        std::string body;  // "": no notification
    };
    const Step steps[] = {
        {"stopped", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", 1,
         "12345: gives no values now (HTTP 503)"},
        {"failed_again", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 1, ""},
        {"again_changed", Zone(130, 1, 1, 1, 1, 1), 0, "12345: gives values again: all-time views +30"},
        {"stopped_once_more", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", 1,
         "12345: gives no values now (HTTP 503)"},
        {"again_the_same", Zone(130, 1, 1, 1, 1, 1), 0, "12345: gives values again"},
        {"level_as_text", "_Callback({\"visitcount\":130,\"dayvisit\":1,\"sun\":1,\"rain\":1,\"love\":1,\"level\":\"<b>\",});",
         0, "12345: level &quot;&lt;b&gt;&quot;"},
    };
    std::size_t count = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        replies["12345"] = step.reply;
        const Ran ran = Run({"--record", "--retries", "0"});
        EXPECT_EQ(ran.status, step.status) << ran.err;
        const std::vector<std::string> told = Notified();
        if (!step.body.empty()) ++count;
        ASSERT_EQ(told.size(), count);
        if (!step.body.empty()) {
            EXPECT_NE(told.back().find("\"body\": \"" + step.body + "\""), std::string::npos) << told.back();
        }
    }
}

// Fifty watched numbers whose level changed to a value of 1 KiB: one
// notification, shortened, never dropped: ten lines, the last counting the
// rest, none longer than 240 bytes.
TEST_F(NotificationTest, FiftyChangesOfLongValuesAreOneShortenedNotification) {
    StartStandIn("close");
    std::vector<std::string> numbers = {"--watch"};
    for (int i = 0; i < 50; ++i) numbers.push_back(std::to_string(10000 + i));
    ASSERT_EQ(Run(numbers).status, 0);
    const auto withLevel = [](char fill) {
        return "_Callback({\"visitcount\":1,\"dayvisit\":1,\"sun\":1,\"rain\":1,\"love\":1,\"level\":\"" +
               std::string(1024, fill) + "\",});";
    };
    for (char fill : {'a', 'b'}) {
        for (int i = 0; i < 50; ++i) replies[std::to_string(10000 + i)] = withLevel(fill);
        ASSERT_EQ(Run({"--record", "--jobs", "8"}).status, 0);
    }
    const std::vector<std::string> told = Notified();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("\"summary\": \"50 watched zones changed\""), std::string::npos);
    const std::string key = "\"body\": \"";
    const std::size_t at = told[0].find(key) + key.size();
    const std::string body = told[0].substr(at, told[0].find("\", \"actions\"") - at);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= body.size();) {
        const std::size_t end = std::min(body.find("\\n", start), body.size());
        lines.push_back(body.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 10u) << body;
    EXPECT_EQ(lines.back(), "and 41 more");
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // The value as the label shows a text, quoted (each quote escaped in JSON).
        EXPECT_EQ(lines[i].rfind(std::to_string(10000 + i) + ": level \\\"bbbb", 0), 0u) << lines[i];
        EXPECT_LE(lines[i].size(), 240u + 5) << "the quote and the ellipsis as JSON writes them: \\\" \\u2026";
    }
}

// A week of the hourly timer (the clock set ahead for each run) while today's
// visits rise all day: a day's views are told once, at the first run after
// China's day ended, for every number in one notification; a stop, a coming
// back and a level at once; a views line drawn instead of the daily word is
// told when crossed, once. Nothing else, however the values move.
TEST_F(NotificationTest, AWeekOfHourlyRecordingTellsEachDayOnceAndWhatHappensAtOnce) {
    ASSERT_STRNE(ZIVENTA_LIBFAKETIME, "") << "libfaketime (Debian's faketime) is needed";
    StartStandIn("close");
    ASSERT_EQ(Run({"--watch", "11111", "22222", "33333"}).status, 0);
    ASSERT_EQ(Run({"--watch", "33333", "--views-line", "1000"}).status, 0);
    const std::vector<std::string> bus = moreEnvironment;
    const char* asan = std::getenv("ASAN_OPTIONS");
    // 2026-12-01 00:30 in China, then every hour for 7 days.
    const std::time_t start = 1796056200;
    for (int k = 0; k < 7 * 24; ++k) {
        const int hour = k % 24;  // China's hour of the day
        replies = {{"11111", Zone(10000 + 10 * k, 7 * hour, 1, 1, 1, 1)},
                   {"22222", k == 80 || k == 81 ? "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"
                                                : Zone(20000 + 5 * k, 3 * hour, 1, 1, 1, 1)},
                   {"33333", Zone(30000 + 10 * k, 5 * hour, 1, 1, 1, k >= 130 ? 2 : 1)}};
        const std::time_t at = start + 3600 * k;
        std::tm utc{};
        gmtime_r(&at, &utc);
        char clock[32];
        std::strftime(clock, sizeof clock, "@%Y-%m-%d %H:%M:%S", &utc);
        moreEnvironment = bus;
        moreEnvironment.insert(moreEnvironment.end(),
                               {std::string("LD_PRELOAD=") + ZIVENTA_LIBFAKETIME, std::string("FAKETIME=") + clock,
                                "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=UTC",
                                // The sanitizers' runtime needs to be first; the clock's library comes before it here.
                                std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
        const Ran ran = Run({"--record", "--retries", "0"});
        ASSERT_EQ(ran.status, k == 80 || k == 81 ? 1 : 0) << k << ": " << ran.err;
    }
    const std::vector<std::string> told = Notified();
    std::vector<std::string> bodies;
    for (const std::string& line : told) {
        const std::string key = "\"body\": \"";
        const std::size_t at = line.find(key) + key.size();
        bodies.push_back(line.substr(at, line.find("\", \"actions\"") - at));
    }
    const std::string day = "11111: +240 views yesterday\\n22222: +120 views yesterday";
    EXPECT_EQ(bodies, (std::vector<std::string>{
                          day,                                        // day 2, told on day 3 (day 1 had no day before it)
                          day,                                        // day 3
                          "22222: gives no values now (HTTP 503)",    // day 4, 08:30
                          "22222: gives values again: all-time views +15, today's visits 30",
                          day,                                        // day 4
                          "33333: +1000 views since last told, past your line of 1000",  // 100 hours on
                          day,                                        // day 5
                          "33333: level 2",                           // day 6, 10:30
                          day,                                        // day 6
                      }))
        << told.size() << " notifications";
}

// Without a session bus, with a bus that is not there, one without the
// service, with a service that never answers (Notify, or nothing at all: then
// it is not sent Notify) or one that refuses it, --record prints as it does
// with one, within 5 s, says why nothing was shown and ends with status 1; no
// waiter is left for long.
TEST_F(NotificationTest, WithoutAServiceTheRunIsTheSame) {
    ASSERT_EQ(Run({"--watch", "12345", "50301"}).status, 0);
    replies = {{"12345", Zone(100, 1, 1, 1, 1, 1)}, {"50301", Zone(100, 1, 1, 1, 1, 1)}};
    ASSERT_EQ(Run({"--record"}).status, 0);
    struct Case {
        const char* name;
        std::string bus;      // the address given; "": none
        const char* standIn;  // its mode; nullptr: none on the bus
        const char* why;      // nullptr: shown
    };
    const Case cases[] = {
        {"no_bus", "", nullptr, "no session bus"},
        {"a_bus_that_is_gone", "unix:path=" + (bus / "gone").string(), nullptr, "no session bus"},
        {"no_service_on_the_bus", address, nullptr, "no notification service on the session bus"},
        {"a_service_that_never_answers", address, "silent", "the notification service did not answer"},
        {"a_service_that_answers_nothing", address, "mute", "the notification service did not answer"},
        {"a_service_that_refuses", address, "refuse", "the notification service refused it"},
        {"a_service", address, "keep", nullptr},
    };
    int views = 100;
    std::optional<Ran> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.standIn) StartStandIn(c.standIn);
        Use(c.bus);
        views += 10;
        // 12345 a new level each time (told at once); 50301's views alone move (nothing to tell).
        replies = {{"12345", Zone(views, 1, 1, 1, 1, views)}, {"50301", Zone(views, 2, 1, 1, 1, 1)}};
        const std::string logged = FileText(log);
        // Ended within 5 s, or killed then (-1000).
        const pid_t pid = Start({"--record", "--retries", "0", "--format", "csv", "--jobs", "1"}, "/dev/null",
                                (folder / "out").string(), (folder / "err").string());
        int status = -1000, raw = 0;
        for (int i = 0; i < 100 && status == -1000; ++i) {
            if (waitpid(pid, &raw, WNOHANG) == pid) status = Status(raw);
            else std::this_thread::sleep_for(50ms);
        }
        if (status == -1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
        }
        const Ran ran{FileText(folder / "out"), FileText(folder / "err"), status};
        if (!first) first = ran;
        if (c.standIn && std::string(c.standIn) == "mute") {
            EXPECT_EQ(FileText(log), logged) << "not sent Notify";
        }
        EXPECT_EQ(ran.status, c.why ? 1 : 0);
        EXPECT_EQ(ran.err, c.why ? "ziventa: the changes could not be shown on the desktop: " + std::string(c.why) + "\n"
                                 : std::string());
        EXPECT_EQ(std::regex_replace(ran.out, std::regex("1[0-9]0"), "N"),
                  std::regex_replace(first->out, std::regex("1[0-9]0"), "N"));
        if (!c.why) {
            // Shown and waiting for a click: the run has ended all the same; the waiter is stopped here.
            EXPECT_FALSE(ProgramsRunning().empty()) << "the waiter waits for a click";
            StopStandIn();
            StopBus();  // the bus gone, the waiter ends
        }
        EXPECT_TRUE(Settled()) << "a waiter of the run is left";
        StopStandIn();
    }
}

// Twenty recording runs in a row, each with a change, while the service keeps
// each notification shown: one waiter serves them all, each notification
// after the first takes the place of the one shown, and the waiter stays
// small. Another user reads nothing of what it shows in its command line or
// environment. A click opens the history window on the last one's numbers.
TEST_F(NotificationTest, OneWaiterServesEveryRunOfTheSession) {
    UseCopyWithWindowStub();

    const std::string first = "246813579", second = "975318642";
    ASSERT_EQ(Run({"--watch", first, second}).status, 0);
    StartStandIn("keep");
    replies = {{first, Zone(100, 1, 1, 1, 1, 1)}, {second, Zone(100, 1, 1, 1, 1, 1)}};
    ASSERT_EQ(Run({"--record"}).status, 0);
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE(run);
        // A new level each run (told at once); the last run changes the second number alone.
        if (run < 20) replies[first] = Zone(100, 1, 1, 1, 1, 1 + run);
        replies[second] = Zone(100, 1, 1, 1, 1, 1 + run);
        const Ran ran = Run({"--record"});
        ASSERT_EQ(ran.status, 0) << ran.err;
        ASSERT_EQ(ran.err, "");
    }
    const std::vector<pid_t> waiters = ProgramsRunning();
    ASSERT_EQ(waiters.size(), 1u) << "one waiter for the session";
    const pid_t waiter = waiters[0];

    std::istringstream lines(FileText(log));
    std::vector<std::pair<long, long>> told;  // each Notify's id and replaces_id
    const std::regex ids(R"(^\{"id": (\d+), "replaces_id": (\d+), )");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, ids)) << line;
        told.emplace_back(std::stol(m[1]), std::stol(m[2]));
    }
    ASSERT_EQ(told.size(), 20u);
    EXPECT_EQ(told[0].second, 0) << "the first replaces none";
    for (std::size_t i = 1; i < told.size(); ++i)
        EXPECT_EQ(told[i], std::make_pair(told[0].first, told[0].first)) << "Notify " << i + 1 << " replaces the one shown";

    const long resident = testsupport::StatusKib("VmRSS", waiter);
    std::cout << "the waiter's VmRSS: " << resident << " KiB\n";
    RecordProperty("waiter_vmrss_kib", std::to_string(resident));
    EXPECT_GT(resident, 0);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory and allocator are its own, not the waiter's
    EXPECT_LE(resident, 8 * 1024);
#endif

    const std::string proc = "/proc/" + std::to_string(waiter);
    const std::string maps = FileText(proc + "/maps");
    for (const char* toolkit : {"libgtk", "libgdk", "libX11", "libwx_"}) EXPECT_EQ(maps.find(toolkit), std::string::npos) << toolkit;

    // What another user reads of it: its command line, not its environment, nothing of the text or numbers.
    const std::string seen = testsupport::Capture("setpriv --reuid=65534 --regid=65534 --clear-groups cat " + proc +
                                                  "/cmdline " + proc + "/environ 2>/dev/null");
    EXPECT_EQ(seen, std::string("ziventa\0--tell-changes\0", 23));
    for (const std::string& secret : {first, second, std::string("changed"), std::string("views")})
        EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
    EXPECT_EQ(FileText(proc + "/environ").find(second), std::string::npos) << "nor its environment, read as its user";

    kill(standIn, SIGUSR1);  // the click
    EXPECT_EQ(WindowOpened(), std::string("--show-history\0--\0", 18) + second + std::string(1, '\0'))
        << "the history window on the numbers of the notification shown";
    EXPECT_TRUE(Settled()) << "the waiter ends with the click";
}

// The desktop's own notifications (a stand-in for org.gtk.Notifications) with
// the program D-Bus activatable on the private bus: the bus starts the test's
// copy of the program (`ziventa --activated`) from a service file of the
// test's, and the stub window program beside the copy writes down its
// arguments.
class ActivationTest : public NotificationTest {
protected:
    fs::path added = folder / "added";  // what the desktop's stand-in was given, and its clicks
    pid_t desktop = -1;

    void SetUp() override {
        NotificationTest::SetUp();
        UseCopyWithWindowStub();
        Activatable(true);
    }
    void TearDown() override {
        StopDesktop();
        NotificationTest::TearDown();
    }

    // The program's service file on the bus, or none; the bus reads its folder again.
    void Activatable(bool activatable) {
        const fs::path file = services / "example.ziventa.Ziventa.service";
        if (activatable)
            std::ofstream(file) << "[D-BUS Service]\nName=example.ziventa.Ziventa\nExec=/usr/bin/env DISPLAY=:99 "
                                << program.string() << " --activated\n";
        else
            fs::remove(file);
        testsupport::Capture("dbus-send --bus='" + address +
                             "' --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                             "org.freedesktop.DBus.ReloadConfig >/dev/null");
    }

    // The desktop's stand-in, in one of its modes (keep, refuse).
    void StartDesktop(const std::string& mode) {
        StopDesktop();
        const fs::path said = folder / "desktop";
        desktop = testsupport::Spawn({"/usr/bin/python3", ZIVENTA_APP_NOTIFICATION_SERVICE, added.string(), mode},
                                     {{"DBUS_SESSION_BUS_ADDRESS", address}}, said.string());
        for (int i = 0; i < 100 && FileText(said).find("ready") == std::string::npos; ++i) std::this_thread::sleep_for(50ms);
        ASSERT_NE(FileText(said).find("ready"), std::string::npos) << FileText(said);
    }
    void StopDesktop() {
        if (desktop <= 0) return;
        kill(desktop, SIGTERM);
        testsupport::WaitExit(desktop, 5s);
        desktop = -1;
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Calls org.freedesktop.Application on the program as the desktop would
    // (the bus starting it); each argument in GVariant's text form.
    void CallApplication(const std::string& method, const std::vector<std::string>& arguments) {
        std::string command = "DBUS_SESSION_BUS_ADDRESS='" + address +
                              "' gdbus call --session --dest example.ziventa.Ziventa --object-path "
                              "/example/ziventa/Ziventa --method org.freedesktop.Application." + method;
        for (const std::string& a : arguments) command += " '" + a + "'";
        testsupport::Capture(command + " >/dev/null 2>&1");
    }
};

// Two recording runs with news, where the desktop keeps notifications and
// can start the program: each is handed to the desktop with the same id (the
// second takes the first's place), its click the history on its numbers, and
// no process of the program is left after either. The click starts the
// program on the bus, which becomes the window on the last one's numbers.
TEST_F(ActivationTest, TheDesktopKeepsTheNotificationAndStartsTheProgramOnItsClick) {
    StartDesktop("keep");
    StartStandIn("keep");  // a waiter started all the same would show it here and stay
    const std::string first = "246813579", second = "975318642";
    ASSERT_EQ(Run({"--watch", first, second}).status, 0);
    replies = {{first, Zone(100, 1, 1, 1, 1, 1)}, {second, Zone(100, 1, 1, 1, 1, 1)}};
    ASSERT_EQ(Run({"--record"}).status, 0);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        if (run == 1) replies[first] = Zone(100, 1, 1, 1, 1, 2);
        replies[second] = Zone(100, 1, 1, 1, 1, 1 + run);
        const Ran ran = Run({"--record"});
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(ProgramsRunning(), std::vector<pid_t>()) << "no waiter, nothing of the program left";
    }
    const std::string head = R"({"app_id": "example.ziventa.Ziventa", "id": "changes", )";
    EXPECT_EQ(Lines(FileText(added)),
              (std::vector<std::string>{
                  head + R"("title": "2 watched zones changed", "body": ")" + first + R"(: level 2\n)" + second +
                      R"(: level 2", "default-action": "app.show-history", "default-action-target": [")" + first +
                      R"(", ")" + second + R"("]})",
                  head + R"("title": "A watched zone changed", "body": ")" + second +
                      R"(: level 3", "default-action": "app.show-history", "default-action-target": [")" + second +
                      R"("]})",
              }));
    EXPECT_EQ(FileText(log), "") << "nothing went to the freedesktop service";

    kill(desktop, SIGUSR1);  // the click
    EXPECT_EQ(WindowOpened(), std::string("--show-history\0--\0", 18) + second + std::string(1, '\0'));
    for (int i = 0; i < 100 && FileText(added).find("clicked") == std::string::npos; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_NE(FileText(added).find(R"({"clicked": "ok"})"), std::string::npos) << "the desktop's call answered";
    EXPECT_TRUE(Settled());
}

// What the desktop may call on the program it starts: Activate and Open are
// the window as a plain start, the notification's action the history on its
// numbers, the desktop entry's action the history. A call of another action,
// of a parameter of another type, or of numbers the command line would not
// take starts nothing, and the program ends at once (well before its 25 s).
TEST_F(ActivationTest, TheStartedProgramOpensWhatTheDesktopAsksAndNothingElse) {
    const std::string plain(1, '\0');
    const std::string history("--show-history\0--\0", 18);
    std::string most = "[<[", tooMany = "[<[", most_opened = history;
    for (int i = 0; i < 10000; ++i) {
        const std::string n = std::to_string(100000 + i);
        most += (i ? ", \"" : "\"") + n + "\"";
        most_opened += n + std::string(1, '\0');
    }
    tooMany = most + ", \"1\"]>]";
    most += "]>]";
    struct Case {
        const char* name;
        const char* method;
        std::vector<std::string> arguments;
        std::optional<std::string> window;  // the window program's arguments; nullopt: not started
    };
    const Case cases[] = {
        {"activate", "Activate", {"{}"}, plain},
        {"open_a_file", "Open", {"[\"file:///etc/passwd\"]", "{}"}, plain},
        {"the_entrys_action", "ActivateAction", {"history", "[]", "{}"}, history},
        {"the_click", "ActivateAction", {"show-history", "[<[\"12345\", \"--query\"]>]", "{}"},
         history + std::string("12345\0--query\0", 14)},
        {"the_most_numbers", "ActivateAction", {"show-history", most, "{}"}, most_opened},
        {"a_number_not_a_list", "ActivateAction", {"show-history", "[<42>]", "{}"}, std::nullopt},
        {"a_list_of_another_type", "ActivateAction", {"show-history", "[<[42, 43]>]", "{}"}, std::nullopt},
        {"two_parameters", "ActivateAction", {"show-history", "[<[\"1\"]>, <[\"2\"]>]", "{}"}, std::nullopt},
        {"an_unknown_action", "ActivateAction", {"format-disk", "[<[\"12345\"]>]", "{}"}, std::nullopt},
        {"the_entrys_action_with_numbers", "ActivateAction", {"history", "[<[\"12345\"]>]", "{}"}, std::nullopt},
        {"an_empty_number", "ActivateAction", {"show-history", "[<[\"\"]>]", "{}"}, std::nullopt},
        {"a_number_too_long", "ActivateAction", {"show-history", "[<[\"" + std::string(65, '1') + "\"]>]", "{}"},
         std::nullopt},
        {"too_many_numbers", "ActivateAction", {"show-history", tooMany, "{}"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(opened);
        const auto start = std::chrono::steady_clock::now();
        CallApplication(c.method, c.arguments);
        if (c.window) {
            EXPECT_EQ(WindowOpened(), c.window);
        } else {
            EXPECT_TRUE(Settled()) << "the program ends";
            EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << "at once, not after its wait";
            EXPECT_FALSE(fs::exists(opened)) << "nothing started";
        }
        EXPECT_TRUE(Settled());
    }
}

// Where the desktop's own notifications cannot start the program (it is not
// activatable on the bus), refuse it or are not there, the notification goes
// the waiter's way to the freedesktop service; when that fails too, the run
// says it was not shown and ends with status 1.
TEST_F(ActivationTest, WhereTheDesktopCannotStartTheProgramTheWaiterShowsIt) {
    ASSERT_EQ(Run({"--watch", "12345"}).status, 0);
    replies = {{"12345", Zone(100, 1, 1, 1, 1, 1)}};
    ASSERT_EQ(Run({"--record"}).status, 0);
    struct Case {
        const char* name;
        bool activatable;
        const char* desktopMode;  // nullptr: no org.gtk.Notifications on the bus
        const char* serviceMode;  // the freedesktop service's; nullptr: none
        std::size_t added, notified;
        const char* why;  // nullptr: shown
    };
    const Case cases[] = {
        {"not_activatable", false, "keep", "close", 0, 1, nullptr},
        {"refused", true, "refuse", "close", 1, 1, nullptr},
        {"no_desktop_notifications", true, nullptr, "close", 0, 1, nullptr},
        {"refused_and_no_service", true, "refuse", nullptr, 1, 0, "no notification service on the session bus"},
    };
    int level = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Activatable(c.activatable);
        StopDesktop();
        StopStandIn();
        if (c.desktopMode) StartDesktop(c.desktopMode);
        if (c.serviceMode) StartStandIn(c.serviceMode);
        const std::size_t addedBefore = Lines(FileText(added)).size(), notifiedBefore = Lines(FileText(log)).size();
        replies["12345"] = Zone(100, 1, 1, 1, 1, ++level);
        const Ran ran = Run({"--record"});
        EXPECT_EQ(ran.status, c.why ? 1 : 0);
        EXPECT_EQ(ran.err, c.why ? "ziventa: the changes could not be shown on the desktop: " + std::string(c.why) + "\n"
                                 : std::string());
        EXPECT_EQ(Notified().size() - notifiedBefore, c.notified);
        EXPECT_EQ(Lines(FileText(added)).size() - addedBefore, c.added);
    }
}

int main(int argc, char** argv) {
    testsupport::ZoneNamespace zone(argc, argv, false);  // gtest's flags passed on inside
    if (!zone.Ok()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
