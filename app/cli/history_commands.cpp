#include "app/cli/history_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "app/shared/standard_streams.h"
#include "app/shared/imported_line.h"
#include "batch/number_check.h"
#include "batch/shown_text.h"
#include "batch/stored_days.h"
#include "batch/stored_lookups.h"
#include "core/translation.h"
#include "platform/signals/ending_signals.h"

namespace app {
namespace {

bool AllQqNumbers(const std::vector<std::string>& numbers) {
    for (const std::string& number : numbers) {
        const batch::CheckedNumber checked = batch::CheckNumber({number, false});
        if (!checked.refused.empty()) {
            std::fprintf(stderr, core::Translated(N_("ziventa: %s is not a QQ number (%s).\n")).c_str(),
                         batch::Escaped(number).c_str(), batch::ShownReason(checked.refused).c_str());
            return false;
        }
    }
    return true;
}

// Writes text whole; false when it cannot, and *error says why.
bool WriteWhole(std::FILE* out, const std::string& text, int* error) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) == text.size()) return true;
    *error = errno != 0 ? errno : EIO;
    return false;
}

// Standard output flushed after `written` lines, `error` the errno of a
// write that failed; false, with the reason said, when the output is lost.
bool OutputEnded(bool written, int error) {
    if (written && std::fflush(stdout) != 0) {
        written = false;
        error = errno != 0 ? errno : EIO;
    }
    if (!written)
        std::fprintf(stderr, core::Translated(N_("ziventa: cannot write the output: %s\n")).c_str(),
                     std::strerror(error));
    return written;
}

}  // namespace

int ShowHistory(const CommandLine& line) {
    if (WasClosedAtStart(STDOUT_FILENO)) {
        std::fputs(core::Translated(N_("ziventa: cannot write the output: the standard output is closed\n")).c_str(),
                   stderr);
        return 1;
    }
    const batch::Format format = line.batch.format;
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    // A pipe's or a file's lines in blocks of 64 KiB, not of the 4 KiB the C
    // library picks: a million lines are written in fewer calls.
    static char block[64 * 1024];
    if (!terminal) std::setvbuf(stdout, block, _IOFBF, sizeof block);
    // Each line as it is read, so that memory stays flat whatever the count.
    // A reader that goes away (SIGPIPE) ends the program quietly, as usual.
    int error = 0;
    bool written = WriteWhole(stdout, line.daily ? batch::DaysHeader(format) : batch::StoredHeader(format), &error);
    const std::string path = history::HistoryStore::DefaultPath();
    struct stat st {};
    bool read = true;
    history::HistoryStore store(path);
    // The numbers asked for that have a line: those without one are said.
    std::set<std::string> found;
    if (written && lstat(path.c_str(), &st) == 0) {  // none there: nothing stored yet, and nothing made for it
        const auto write = [&](const std::string& number, const std::string& text) {
            if (!line.numbers.empty()) found.insert(number);
            written = WriteWhole(stdout, terminal ? batch::ForTerminal(text) : text, &error);
            return written;
        };
        read = line.daily ? store.EachDay(line.numbers, LLONG_MIN, LLONG_MAX,
                                          [&](const history::Day& day) { return write(day.number, batch::DayLine(format, day)); })
                          : store.EachLookup(line.numbers, [&](const history::Lookup& l) {
                                return write(l.number, batch::StoredLine(format, l));
                            });
    }
    if (written && std::fflush(stdout) != 0) {
        written = false;
        error = errno != 0 ? errno : EIO;
    }
    if (!written) {
        std::fprintf(stderr, core::Translated(N_("ziventa: cannot write the output: %s\n")).c_str(),
                     std::strerror(error));
        return 1;
    }
    if (!read) {
        std::fprintf(stderr, core::Translated(N_("ziventa: the history cannot be read: %s\n")).c_str(),
                     batch::Escaped(batch::ShownReason(store.Problem())).c_str());
        return 1;
    }
    // As grep does: a number asked for that the history has nothing of is status 1.
    int status = 0;
    for (const std::string& number : line.numbers)
        if (!found.contains(number)) {
            std::fprintf(stderr, core::Translated(N_("ziventa: the history has no lookup of %s\n")).c_str(),
                         batch::Escaped(number).c_str());
            status = 1;
        }
    return status;
}

int ShowWatched(const CommandLine& line) {
    if (WasClosedAtStart(STDOUT_FILENO)) {
        std::fputs(core::Translated(N_("ziventa: cannot write the output: the standard output is closed\n")).c_str(),
                   stderr);
        return 1;
    }
    const std::string path = history::HistoryStore::DefaultPath();
    history::HistoryStore store(path);
    std::optional<std::vector<history::WatchedNumber>> watched = std::vector<history::WatchedNumber>();
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) watched = store.WatchList();  // none there: nothing watched, and nothing made for it
    if (!watched) {
        std::fprintf(stderr, core::Translated(N_("ziventa: the history cannot be read: %s\n")).c_str(),
                     batch::Escaped(batch::ShownReason(store.Problem())).c_str());
        return 1;
    }
    // In the order of their numbers, as a person counts: 12345, 271828, 1234567.
    std::stable_sort(watched->begin(), watched->end(), [](const history::WatchedNumber& a, const history::WatchedNumber& b) {
        return a.number.size() != b.number.size() ? a.number.size() < b.number.size() : a.number < b.number;
    });
    // Plain lines unless a format was asked for: what a shell loop reads.
    const batch::Format format = line.batch.format;
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    int error = 0;
    bool written = !line.print || WriteWhole(stdout, batch::FieldsHeader(format, {"uin", "notify", "viewsLine", "visitsLine"}), &error);
    const auto shown = [](const std::optional<long long>& line) { return line ? std::to_string(*line) : std::string(); };
    for (std::size_t i = 0; written && i < watched->size(); ++i) {
        const history::WatchedNumber& w = (*watched)[i];
        // A plain line is one line whatever a number holds (the file may have been changed by hand).
        const std::string text =
            line.print ? batch::FieldsLine(format, {{"uin", w.number},
                                                    {"notify", w.notify ? "yes" : "no"},
                                                    {"viewsLine", shown(w.viewsLine)},
                                                    {"visitsLine", shown(w.visitsLine)}})
                       : batch::Escaped(w.number) + "\n";
        written = WriteWhole(stdout, terminal ? batch::ForTerminal(text) : text, &error);
    }
    if (!OutputEnded(written, error)) return 1;
    return 0;
}

int WatchNumbers(const CommandLine& line) {
    if (!AllQqNumbers(line.numbers)) return 2;
    history::HistoryStore store(history::HistoryStore::DefaultPath());
    const bool watch = line.action == CommandLine::Action::Watch;
    if (!store.Watch(line.numbers, watch) || (watch && line.notify && !store.SetNotify(line.numbers, *line.notify)) ||
        (watch && line.viewsLine && !store.SetViewsLine(line.numbers, *line.viewsLine)) ||
        (watch && line.visitsLine && !store.SetVisitsLine(line.numbers, *line.visitsLine))) {
        std::fprintf(stderr, core::Translated(N_("ziventa: the history cannot be written: %s\n")).c_str(),
                     batch::Escaped(batch::ShownReason(store.Problem())).c_str());
        return 1;
    }
    return 0;
}

int ExportHistory(const CommandLine& line) {
    const std::string path = history::HistoryStore::DefaultPath();
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {  // none there: nothing to copy, and nothing made for it
        std::fputs(core::Translated(N_("ziventa: there is no history to export yet: nothing was looked up and kept\n"))
                       .c_str(),
                   stderr);
        return 1;
    }
    history::HistoryStore store(path);
    // Ctrl+C, a closed terminal or SIGTERM end the copy, which is then removed.
    const platform::EndingSignalsCaught signals;
    const bool copied = store.Export(line.file, [] { return platform::EndingSignalsCaught::Caught() == 0; });
    if (const int signal = platform::EndingSignalsCaught::Caught()) return 128 + signal;
    if (!copied) {
        std::fprintf(stderr, core::Translated(N_("ziventa: the history cannot be exported to %s: %s\n")).c_str(),
                     batch::Escaped(line.file).c_str(), batch::Escaped(batch::ShownReason(store.Problem())).c_str());
        return 1;
    }
    return 0;
}

int ImportHistory(const CommandLine& line) {
    history::HistoryStore store(history::HistoryStore::DefaultPath());
    std::vector<history::HistoryStore::ImportedFile> files;
    const bool merged = store.Import(line.numbers, files);
    int error = 0;
    bool written = true;
    for (const history::HistoryStore::ImportedFile& file : files) {
        if (!file.refused.empty()) {
            std::fprintf(stderr, core::Translated(N_("ziventa: %s cannot be imported: %s\n")).c_str(),
                         batch::Escaped(file.path).c_str(), batch::Escaped(batch::ShownReason(file.refused)).c_str());
        } else if (merged) {
            written = written && WriteWhole(stdout, ImportedLine(file) + "\n", &error);
        }
    }
    if (!merged) {
        if (std::any_of(files.begin(), files.end(), [](const auto& file) { return !file.refused.empty(); }))
            std::fputs(core::Translated(N_("ziventa: nothing was imported.\n")).c_str(), stderr);
        else
            std::fprintf(stderr, core::Translated(N_("ziventa: nothing was imported: %s\n")).c_str(),
                         batch::Escaped(batch::ShownReason(store.Problem())).c_str());
        return 1;
    }
    return OutputEnded(written, error) ? 0 : 1;
}

}  // namespace app
