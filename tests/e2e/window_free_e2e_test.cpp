// What runs without a window loads no GUI toolkit: the command line, a
// recording run, the history and the watched numbers printed, and the child
// that waits for a notification's click. Each is caught in the middle of its
// work (a reply held back, its output's pipe full, a notification shown) and
// the libraries it has mapped are read from /proc/PID/maps.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/e2e/command_line_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/zone_namespace.h"

namespace {

using namespace std::chrono_literals;
using testsupport::CommandLineTest;
using testsupport::FileText;
namespace fs = std::filesystem;

// A library of GTK, GDK, X11, Cairo, Pango, ATK or of the toolkit (its base library too).
const std::regex kWindowLibrary(R"(/lib(gtk|gdk|X11|xcb|cairo|pango|atk|wx_)[-_.a-z0-9]*\.so)");

// The window libraries a process has mapped, a line each; "" when none.
std::string WindowLibrariesOf(pid_t pid) {
    std::istringstream maps(FileText("/proc/" + std::to_string(pid) + "/maps"));
    std::string found;
    for (std::string line; std::getline(maps, line);) {
        std::smatch m;
        if (std::regex_search(line, m, kWindowLibrary) && found.find(m.str()) == std::string::npos) found += m.str() + "\n";
    }
    return found;
}

// Whether the process maps the libraries it works with (so that the maps were read mid-work).
bool Maps(pid_t pid, const std::string& library) {
    return FileText("/proc/" + std::to_string(pid) + "/maps").find(library) != std::string::npos;
}

class WindowFreeTest : public CommandLineTest {
protected:
    // A pipe whose buffer is already full: the program's first write to it waits.
    struct FullPipe {
        int fds[2] = {-1, -1};
        FullPipe() {
            if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
            const std::string block(4096, 'x');
            while (write(fds[1], block.data(), block.size()) > 0) {
            }
            fcntl(fds[1], F_SETFL, 0);
        }
        ~FullPipe() {
            close(fds[0]);
            close(fds[1]);
        }
        std::string WritePath() const { return "/proc/self/fd/" + std::to_string(fds[1]); }
        void Drain() const {
            fcntl(fds[0], F_SETFL, O_NONBLOCK);
            char buffer[65536];
            while (read(fds[0], buffer, sizeof buffer) > 0) {
            }
        }
    };

    // Waits until the process blocks in a write to its standard output (10 s at most).
    static bool WritingWaits(pid_t pid) {
        for (int i = 0; i < 200; ++i) {
            const std::string wchan = FileText("/proc/" + std::to_string(pid) + "/wchan");
            if (wchan.find("pipe_write") != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    static int Ended(pid_t pid) {
        int raw = 0;
        waitpid(pid, &raw, 0);
        return Status(raw);
    }

    // Runs args with a full pipe for its output and reads its maps once it waits to write.
    std::string LibrariesWhileWriting(const std::vector<std::string>& args) {
        FullPipe out;
        const pid_t pid = Start(args, "/dev/null", out.WritePath(), (folder / "err").string());
        EXPECT_TRUE(WritingWaits(pid)) << "its output never waited: " << FileText(folder / "err");
        EXPECT_TRUE(Maps(pid, "libsqlite3")) << "read before it opened the history";
        const std::string found = WindowLibrariesOf(pid);
        out.Drain();
        kill(pid, SIGKILL);
        Ended(pid);
        return found;
    }

    // Runs args while the stand-in holds back its reply, and reads its maps then.
    std::string LibrariesWhileLookingUp(const std::vector<std::string>& args) {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false, read = false;
        beforeReply = [&] {
            std::unique_lock<std::mutex> lock(mutex);
            asked = true;
            changed.notify_all();
            changed.wait_for(lock, 10s, [&] { return read; });
        };
        const pid_t pid = Start(args, "/dev/null", (folder / "out").string(), (folder / "err").string());
        std::string found;
        {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(changed.wait_for(lock, 10s, [&] { return asked; })) << FileText(folder / "err");
            EXPECT_TRUE(Maps(pid, "libcurl")) << "read before it could fetch";
            found = WindowLibrariesOf(pid);
            read = true;
            changed.notify_all();
        }
        EXPECT_EQ(Ended(pid), 0) << FileText(folder / "err");
        beforeReply = nullptr;
        return found;
    }
};

TEST_F(WindowFreeTest, LookingUpAndRecordingMapNoWindowLibrary) {
    EXPECT_EQ(LibrariesWhileLookingUp({"--query", "12345"}), "");
    EXPECT_EQ(Run({"--watch", "12345"}).status, 0);
    EXPECT_EQ(LibrariesWhileLookingUp({"--record"}), "");
}

TEST_F(WindowFreeTest, PrintingTheHistoryMapsNoWindowLibrary) {
    EXPECT_EQ(Run({"--query", "12345", "54321"}).status, 0);
    EXPECT_EQ(Run({"--watch", "12345"}).status, 0);
    for (const auto& args : std::vector<std::vector<std::string>>{{"--history"}, {"--history", "--daily"}, {"--watched"}})
        EXPECT_EQ(LibrariesWhileWriting(args), "") << args.back();
}

// A copy of ziventa without the window program beside it (a broken install)
// says so for a window, and still does everything else.
TEST_F(WindowFreeTest, WithoutTheWindowProgramOnlyTheWindowIsMissing) {
    const fs::path alone = folder / "bin" / "ziventa";
    fs::create_directories(alone.parent_path());
    fs::copy_file(ZIVENTA_BINARY, alone);
    const std::string out = (folder / "out").string(), err = (folder / "err").string();
    const auto run = [&](std::vector<std::string> args, const std::string& display) {
        std::vector<std::string> env = {"XDG_STATE_HOME=" + state.string(), "DISPLAY=" + display, "PATH=/usr/bin:/bin"};
        std::string command = "env -i";
        for (const std::string& e : env) command += " '" + e + "'";
        command += " " + alone.string();
        for (const std::string& a : args) command += " " + a;
        return WEXITSTATUS(std::system((command + " > " + out + " 2> " + err).c_str()));
    };
    EXPECT_EQ(run({}, ":99"), 1);
    EXPECT_EQ(FileText(err), "ziventa: cannot start the window: " + (folder / "bin" / ".." / "libexec" / "ziventa" / "ziventa-window").string() +
                                 ": No such file or directory\n");
    EXPECT_EQ(run({"--query", "12345"}, ":99"), 0) << FileText(err);
    EXPECT_EQ(FileText(out), testsupport::Values("12345"));
}

// The child a recording run leaves waits for the click on a private session
// bus, where a stand-in notification service keeps its notification shown.
TEST_F(WindowFreeTest, TheChildWaitingForAClickMapsNoWindowLibrary) {
    const fs::path bus = folder / "bus";
    fs::create_directories(bus);
    std::ofstream(bus / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << bus.string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
           "</policy></busconfig>\n";
    std::istringstream started(testsupport::Capture("dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" +
                                                    (bus / "bus.conf").string()));
    std::string address;
    pid_t daemon = -1;
    std::getline(started, address);
    started >> daemon;
    ASSERT_GT(daemon, 0);
    const fs::path log = folder / "notifications", said = folder / "stand-in";
    const pid_t standIn = testsupport::Spawn({"/usr/bin/python3", ZIVENTA_NOTIFICATION_SERVICE, log.string(), "keep"},
                                             {{"DBUS_SESSION_BUS_ADDRESS", address}}, said.string());
    for (int i = 0; i < 100 && FileText(said).find("ready") == std::string::npos; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_NE(FileText(said).find("ready"), std::string::npos) << FileText(said);

    moreEnvironment = {"DBUS_SESSION_BUS_ADDRESS=" + address};
    // What it shows comes on its standard input, each text ended by a NUL.
    const fs::path handOver = folder / "hand-over";
    std::ofstream(handOver) << std::string("A watched zone changed\0" "12345: all-time views +37\0"
                                           "Show the history\0" "12345\0", 72);
    const pid_t pid = Start({"--tell-changes"}, handOver.string(), "/dev/null", (folder / "err").string());
    for (int i = 0; i < 200 && FileText(log).empty(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_NE(FileText(log), "") << "no notification shown: " << FileText(folder / "err");
    EXPECT_TRUE(Maps(pid, "libgio")) << "read before it could show the notification";
    EXPECT_EQ(WindowLibrariesOf(pid), "");
    EXPECT_EQ(FileText("/proc/" + std::to_string(pid) + "/cmdline"),
              std::string(ZIVENTA_BINARY) + std::string("\0--tell-changes\0", 16))
        << "what it shows is on no command line another user may read";
    EXPECT_EQ(kill(pid, 0), 0) << "it should still wait for the click";
    kill(pid, SIGKILL);
    Ended(pid);
    kill(standIn, SIGTERM);
    testsupport::WaitExit(standIn, 5s);
    // Gone before the folder is: the bus removes its socket as it ends.
    kill(daemon, SIGTERM);
    for (int i = 0; i < 500 && kill(daemon, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::ZoneNamespace zone(argc, argv, false);  // gtest's flags passed on inside
    if (!zone.Ok()) return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
