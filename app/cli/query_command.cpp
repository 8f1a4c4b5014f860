#include "app/cli/query_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/change_waiter.h"
#include "app/shared/standard_streams.h"
#include "batch/batch_runner.h"
#include "batch/shown_text.h"
#include "core/translation.h"
#include "history/history_store.h"
#include "notify/zone_change.h"
#include "platform/text/national_language.h"
#include "platform/ui/user_interface.h"

namespace app {
namespace {

// Memory may have run out: the line is built on the stack.
void WriteFatalReport(std::string_view gbk) {
    char utf8[1024];
    const std::size_t n = platform::GbkToUtf8Into(gbk.substr(0, 300), utf8, sizeof utf8);
    char line[sizeof utf8 + 16] = "ziventa: ";
    std::size_t at = std::strlen(line);
    bool space = false;
    for (std::size_t i = 0; i < n; ++i) {  // the report's line ends become single spaces
        const bool end = utf8[i] == '\r' || utf8[i] == '\n';
        if (end) {
            space = at > 9;
            continue;
        }
        if (space) line[at++] = ' ';
        space = false;
        line[at++] = utf8[i];
    }
    if (n == 0) {
        const char fallback[] =
            "a fatal error, whose report could not be converted";  // memory may be out: not translated
        std::memcpy(line + at, fallback, sizeof fallback - 1);
        at += sizeof fallback - 1;
    }
    line[at++] = '\n';
    (void)!::write(STDERR_FILENO, line, at);
}

// No window: a fatal report (the error icon's) goes to standard error as one
// line before the program ends, since nothing else would say why it ended.
class ReportsToStandardError : public platform::UserInterface {
public:
    platform::MessageBoxButton ShowMessageBox(std::string_view message, std::string_view, unsigned style) override {
        if (style & platform::kMbIconError) WriteFatalReport(message);
        return platform::MessageBoxButton::Ok;
    }
    void ProcessEvents() override {}
};

// The numbers' input, opened: a file's, or standard input's ("-"); a folder,
// a closed stream or a file that cannot be opened is said in one line.
class NumbersInput {
public:
    explicit NumbersInput(const std::string& path) : m_path(path) {
        if (path == "-") {
            m_shown = core::Translated(N_("the standard input"));
            if (WasClosedAtStart(STDIN_FILENO)) {
                m_problem = core::Translated(N_("it is closed"));
                return;
            }
            m_fd = STDIN_FILENO;
        } else {
            m_shown = batch::Escaped(path);
            m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            m_owned = m_fd >= 0;
            if (m_fd < 0) {
                m_problem = std::strerror(errno);
                return;
            }
        }
        struct stat st {};
        if (fstat(m_fd, &st) != 0) m_problem = std::strerror(errno);
        else if (S_ISDIR(st.st_mode)) m_problem = core::Translated(N_("it is a folder"));
    }
    ~NumbersInput() {
        if (m_owned) close(m_fd);
    }
    NumbersInput(const NumbersInput&) = delete;
    NumbersInput& operator=(const NumbersInput&) = delete;

    int Fd() const { return m_problem.empty() ? m_fd : -1; }
    // "ziventa: cannot read NAME: WHY"
    void SayCannotRead(const std::string& why) const {
        std::fprintf(stderr, core::Translated(N_("ziventa: cannot read %s: %s\n")).c_str(), m_shown.c_str(),
                     why.c_str());
    }
    const std::string& Problem() const { return m_problem; }

private:
    std::string m_path, m_shown, m_problem;
    int m_fd = -1;
    bool m_owned = false;
};

// Lines that could not be written, and lookups that were not kept, said on standard error.
int SayHowItEnded(const batch::BatchEnd& end, bool recording) {
    int status = end.status;
    const bool interrupted = status > batch::kSomeFailed;
    if (end.outputError != 0) {
        std::fprintf(stderr, core::Translated(N_("ziventa: cannot write the output: %s\n")).c_str(),
                     std::strerror(end.outputError));
        if (!interrupted) status = batch::kSomeFailed;
    }
    if (end.notRecorded > 0 && end.recorded > 0)
        std::fprintf(
            stderr,
            core::Translated(N_("ziventa: %zu of this run's lookups were not kept in the history (%zu were)\n"))
                .c_str(),
            end.notRecorded, end.recorded);
    // Recording is what --record is for: when it failed, so did the run.
    if (recording && end.notRecorded > 0 && !interrupted) status = batch::kSomeFailed;
    return status;
}

// "ziventa: the changes could not be shown on the desktop: WHY", and the run failed unless it was interrupted.
int SayNotShown(const std::optional<std::string>& why, int status) {
    if (!why) return status;
    std::fprintf(stderr, core::Translated(N_("ziventa: the changes could not be shown on the desktop: %s\n")).c_str(),
                 core::Translated(why->c_str()).c_str());
    return std::max(status, batch::kSomeFailed);
}

}  // namespace

int QueryWithoutWindow(const CommandLine& line) {
    ReportsToStandardError reports;
    struct Restore {
        platform::UserInterface* previous;
        ~Restore() { platform::InstallUserInterface(previous); }
    } restore{platform::InstallUserInterface(&reports)};

    const bool recording = line.action == CommandLine::Action::Record;
    const bool printing = !recording || line.print;
    if (printing && WasClosedAtStart(STDOUT_FILENO)) {
        std::fputs(core::Translated(N_("ziventa: cannot write the output: the standard output is closed\n")).c_str(),
                   stderr);
        return 1;
    }
    std::optional<NumbersInput> input;
    if (!line.input.empty()) {
        input.emplace(line.input);
        if (!input->Problem().empty()) {
            input->SayCannotRead(input->Problem());
            return 2;
        }
    }
    std::unique_ptr<history::HistoryStore> store;
    if (!line.noHistory) store = std::make_unique<history::HistoryStore>(history::HistoryStore::DefaultPath());
    std::vector<std::string> numbers = line.numbers;
    std::FILE* out = stdout;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> nowhere(nullptr, std::fclose);
    batch::BatchOptions options = line.batch;
    std::vector<history::WatchedNumber> toldNumbers;  // the watched numbers whose news is told
    if (recording) {
        // The watched numbers, each recorded; the lines go nowhere unless asked for.
        // With their switches; a file whose switches cannot be read (an earlier
        // version's, read only) has its numbers looked up and tells nothing.
        if (std::optional<std::vector<history::WatchedNumber>> list = store->WatchList()) {
            numbers.clear();
            for (const history::WatchedNumber& w : *list) {
                numbers.push_back(w.number);
                if (w.notify) toldNumbers.push_back(w);
            }
        } else if (std::optional<std::vector<std::string>> watched = store->Watched()) {
            numbers = std::move(*watched);
        } else {
            std::fprintf(stderr, core::Translated(N_("ziventa: the history cannot be read: %s\n")).c_str(),
                         batch::Escaped(batch::ShownReason(store->Problem())).c_str());
            return 1;
        }
        options.source = history::Source::Record;
        options.sayFailures = true;  // whether or not the lines are printed: a timer's journal shows only standard error
        if (!line.print) {
            nowhere.reset(std::fopen("/dev/null", "we"));
            if (nowhere) out = nowhere.get();
        }
    }
    batch::NumberSource source = input ? batch::NumberSource(input->Fd()) : batch::NumberSource(numbers);
    options.progress = !line.quiet && isatty(STDERR_FILENO) == 1;
    options.history = store.get();
    // What they gave last, read before the run keeps anything.
    // Only a recording run has them; --no-history has no store at all.
    const std::vector<notify::Before> told =
        toldNumbers.empty() ? std::vector<notify::Before>() : notify::ReadBefore(*store, toldNumbers);
    options.handBackKept = !told.empty();
    // A reader that goes away (a closed pipe) is an error of write, not a
    // signal that ends the program before what was looked up is kept.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    const batch::BatchEnd end = batch::RunBatch(source, options, out, stderr);
    int status = SayHowItEnded(end, recording);
    if (input && source.Error() != 0) {
        input->SayCannotRead(std::strerror(source.Error()));
        if (status <= batch::kSomeFailed) status = 2;
    }
    sigaction(SIGPIPE, &before, nullptr);
    // Told after the run, from what it kept, by the session's waiter; not shown, the run failed.
    if (!told.empty()) status = SayNotShown(TellChanges(notify::Told(*store, told, end.kept)), status);
    if (end.outputClosed) {
        // Quiet, and ended as a closed pipe ends a program that writes to it.
        store.reset();
        std::fflush(stderr);
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
        return 128 + SIGPIPE;
    }
    return status;
}

}  // namespace app
