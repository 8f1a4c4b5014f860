#include "app/query_without_window.h"

#include <unistd.h>

#include <cstring>
#include <cerrno>
#include <cstdio>

#include "batch/batch_runner.h"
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
    const int status = batch::RunBatch(source, options, stdout, stderr);
    if (source.Failed()) std::fprintf(stderr, "ziventa: reading the numbers failed: %s\n", std::strerror(errno));
    if (file) std::fclose(file);
    platform::InstallUserInterface(previous);
    return status;
}

}  // namespace app
