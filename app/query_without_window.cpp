#include "app/query_without_window.h"

#include <unistd.h>

#include <cstring>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include "batch/batch_runner.h"
#include "history/history_store.h"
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
        const char fallback[] = "a fatal error, whose report could not be converted";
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

}  // namespace

int QueryWithoutWindow(const CommandLine& line) {
    ReportsToStandardError reports;
    platform::UserInterface* previous = platform::InstallUserInterface(&reports);
    std::FILE* file = nullptr;
    if (!line.input.empty() && line.input != "-") {
        file = std::fopen(line.input.c_str(), "r");
        if (!file) {
            std::fprintf(stderr, "ziventa: cannot read %s: %s\n", line.input.c_str(), std::strerror(errno));
            platform::InstallUserInterface(previous);
            return 2;
        }
    }
    batch::NumberSource source = line.input.empty() ? batch::NumberSource(line.numbers)
                                                    : batch::NumberSource(file ? file : stdin);
    batch::BatchOptions options = line.batch;
    options.progress = !line.quiet && isatty(STDERR_FILENO) == 1;
    std::unique_ptr<history::HistoryStore> store;
    if (!line.noHistory) store = std::make_unique<history::HistoryStore>(history::HistoryStore::DefaultPath());
    options.history = store.get();
    const int status = batch::RunBatch(source, options, stdout, stderr);
    if (source.Failed()) std::fprintf(stderr, "ziventa: reading the numbers failed: %s\n", std::strerror(errno));
    if (file) std::fclose(file);
    platform::InstallUserInterface(previous);
    return status;
}

namespace {

// "2026-12-12T21:43:07.250Z"
std::string IsoTime(long long ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03lldZ", ms % 1000);
    return text;
}

}  // namespace

int ShowHistory(const CommandLine& line) {
    const std::string path = history::HistoryStore::DefaultPath();
    const batch::Format format = line.batch.format;
    std::fputs(batch::Header(format, true).c_str(), stdout);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return 0;  // nothing stored yet, and nothing made for it
    history::HistoryStore store(path);
    const auto rows = store.Read(line.numbers);
    if (!rows) {
        std::fprintf(stderr, "ziventa: the history cannot be read: %s\n", store.Problem().c_str());
        return 1;
    }
    for (const history::Lookup& l : *rows) {
        batch::Result result;
        result.uin = l.number;
        result.at = IsoTime(l.atMs);
        if (l.ok) {
            std::vector<std::pair<std::string, std::string>> values;
            for (std::size_t i = 0; i < std::size(history::kValueColumns) && i < l.values.size(); ++i)
                values.emplace_back(history::kValueColumns[i], l.values[i]);
            result.values = std::move(values);
        } else {
            result.error = l.error;
            result.reason = l.reason;
        }
        const std::string text = batch::Line(format, result);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace app
