#pragma once
// The real program from the command line, run as a script runs it: its
// arguments, standard streams and environment of the test's choosing, the
// zone's hosts a stand-in on 127.0.0.1:80, no display, a state folder of the
// test's own. The test program runs inside a network and mount namespace of
// its own (testsupport::ZoneNamespace in its main).
//
// Compiled with UTF-8 literals: it compares with what the program prints.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/stand_in_service.h"

namespace testsupport {

namespace fs = std::filesystem;

// The usual values with this level, as the stand-in gives them here: as plain text.
inline StandInService::Reply WithLevel(const std::string& level) {
    return {.type = "text/plain",
            .body = "_Callback({\"visitcount\":1234,\"dayvisit\":56,\"sun\":7,\"rain\":8,\"love\":9,\"level\":" +
                    level + ",});"};
}

inline std::string Values(const std::string& uin) {
    return "{\"uin\": \"" + uin + "\", \"address\": \"http://user.qzone.qq.com/" + uin +
           "\", \"visitcount\": \"1234\", \"dayvisit\": \"56\", \"sun\": \"7\", \"love\": \"9\", \"rain\": \"8\", "
           "\"level\": \"3\"}\n";
}

inline std::string Refused(const std::string& shownUin, const std::string& why) {
    return "{\"uin\": \"" + shownUin + "\", \"error\": \"请输入正确的QQ号码\", \"reason\": \"not a QQ number (" + why +
           ")\", \"code\": \"not-a-number\"}\n";
}

// The lines of text, each with its line end, in sorted order.
inline std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1);
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Ran {
    std::string out, err;
    int status = -1;  // the exit code, or 128 + the signal that ended it
};

class CommandLineTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("ziventa-cli-" + std::to_string(getpid()));
    fs::path state = folder / "state";
    fs::path history = state / "ziventa" / "history.sqlite3";
    fs::path program = ZIVENTA_BINARY;  // the program run: this build's, or a test's copy of it
    // Runs before each reply, on the server's thread.
    std::function<void()> beforeReply;
    StandInService service{80};

    void SetUp() override {
        service.AnswerAll(WithLevel("3"));
        service.Handle([this](int, const std::string&, int) {
            if (beforeReply) beforeReply();
            return false;
        });
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Variables the program gets in place of the test's own ("NAME=value"), for one test.
    std::vector<std::string> moreEnvironment;

    // The program's environment: no display, this test's own state folder.
    std::vector<std::string> Environment() const {
        std::vector<std::string> replaced = {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_STATE_HOME="};
        for (const std::string& more : moreEnvironment) replaced.push_back(more.substr(0, more.find('=') + 1));
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (std::none_of(replaced.begin(), replaced.end(), [&](const std::string& name) { return entry.rfind(name, 0) == 0; }))
                env.push_back(entry);
        }
        env.push_back("XDG_STATE_HOME=" + state.string());
        env.insert(env.end(), moreEnvironment.begin(), moreEnvironment.end());
        return env;
    }

    // Starts the program with these arguments (bytes as they are); standard
    // input from `in` (closed when "<closed>"), output to `out` ("<closed>": closed).
    pid_t Start(const std::vector<std::string>& args, const std::string& in, const std::string& out,
                const std::string& err) {
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::vector<std::string> env = Environment();
        const pid_t pid = fork();
        if (pid != 0) return pid;
        const auto redirect = [](const std::string& path, int fd, int flags) {
            if (path == "<closed>") return void(close(fd));
            const int opened = open(path.c_str(), flags, 0600);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        };
        redirect(in, STDIN_FILENO, O_RDONLY);
        redirect(out, STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(err, STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        std::vector<char*> rawArgv, rawEnv;
        for (const std::string& a : argv) rawArgv.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) rawEnv.push_back(const_cast<char*>(e.c_str()));
        rawArgv.push_back(nullptr);
        rawEnv.push_back(nullptr);
        execve(program.c_str(), rawArgv.data(), rawEnv.data());
        _exit(127);
    }

    static int Status(int raw) { return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw); }

    // Runs the program to its end; `input` is written to a file that becomes its standard input.
    Ran Run(const std::vector<std::string>& args, const std::string& input = "", const std::string& out = "") {
        const fs::path in = folder / "in", o = folder / "out", e = folder / "err";
        std::ofstream(in, std::ios::binary) << input;
        const pid_t pid = Start(args, in, out.empty() ? o.string() : out, e.string());
        int raw = 0;
        waitpid(pid, &raw, 0);
        return {FileText(o), FileText(e), Status(raw)};
    }

    // The uins of the stored lookups, oldest first.
    std::vector<std::string> Kept() {
        std::istringstream lines(Run({"--history", "--format", "csv"}).out);
        std::vector<std::string> uins;
        std::string line;
        std::getline(lines, line);  // the header
        while (std::getline(lines, line)) uins.push_back(line.substr(0, line.find(',')));
        return uins;
    }
};

}  // namespace testsupport
