#include "app/cli/command_line.h"

#include <wx/cmdline.h>
#include <wx/log.h>

#include <algorithm>
#include <cstring>

#include "app/shared/translated_text.h"
#include "batch/shown_text.h"

namespace app {
namespace {

// The options, their descriptions in English (translated as --help shows them).
struct Option {
    wxCmdLineEntryType kind;
    const char* shortName;
    const char* longName;
    const char* description;
    wxCmdLineParamType type;
    int flags;
};
const Option kOptions[] = {
    {wxCMD_LINE_SWITCH, "h", "help", N_("show this help and exit"), wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, "v", "version", N_("show the program's version and exit"), wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "q", "query",
     N_("look up each NUMBER without a window and print a line for each (NUMBER - reads them from standard input)"),
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "i", "input", N_("look up the numbers of FILE, one a line, without a window"),
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "f", "format", N_("json (the default), csv or tsv"), wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "j", "jobs", N_("lookups in flight at once, 1 to 32 (4)"), wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "r", "rate", N_("lookups started a second at most (no limit)"), wxCMD_LINE_VAL_DOUBLE, 0},
    {wxCMD_LINE_OPTION, nullptr, "retries", N_("tries again after a failure that may pass, 0 to 10 (2)"),
     wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_SWITCH, nullptr, "quiet", N_("no progress line on the terminal"), wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "history", N_("print the stored lookups, oldest first, of each NUMBER (or of all)"),
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "daily",
     N_("with --history: a row per NUMBER and day (China's day, from 16:00 UTC): views gained, the best dayvisit, "
        "the last values, lookups and failures"),
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "watched",
     N_("print the watched numbers, one a line: plain, or with --format as JSON or a CSV/TSV column \"uin\""),
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-history", N_("record nothing of this run's lookups"), wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "show-history",
     N_("open the window with its history window, each NUMBER selected there (none looked up)"), wxCMD_LINE_VAL_NONE,
     0},
    {wxCMD_LINE_SWITCH, nullptr, "watch", N_("mark each NUMBER watched: --record looks it up"), wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "notify",
     N_("with --watch: tell on the desktop when a NUMBER's values change, stop or come again (the default)"),
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-notify", N_("with --watch: do not tell when a NUMBER's values change"),
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "unwatch", N_("no longer watch each NUMBER"), wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "export-history",
     N_("copy the history to FILE, whole and consistent while lookups go on (a backup, or the history for another "
        "machine)"),
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "import-history",
     N_("merge the histories of the files given (a backup, another machine's) into this one; a lookup already here "
        "is kept once"),
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "record",
     N_("look up every watched number once and record it; prints nothing unless --format is given"),
     wxCMD_LINE_VAL_NONE, 0},
    // The parameter's name, as --help shows it: NUMBER.
    {wxCMD_LINE_PARAM, nullptr, nullptr, N_("NUMBER"), wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
};

// The options given to the parser, each description in the user's language.
void AddOptions(wxCmdLineParser& parser) {
    for (const Option& o : kOptions) {
        const wxString shortName = o.shortName ? o.shortName : "", longName = o.longName ? o.longName : "";
        const wxString description = _(o.description);
        if (o.kind == wxCMD_LINE_SWITCH) parser.AddSwitch(shortName, longName, description, o.flags);
        else if (o.kind == wxCMD_LINE_OPTION) parser.AddOption(shortName, longName, description, o.type, o.flags);
        else parser.AddParam(description, o.type, o.flags);
    }
}

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

// The parser is given each argument byte for byte (ISO 8859-1: a byte is a
// character), so that an argument comes back exactly as it was given, even
// when it is not UTF-8 (a file's name may be anything but "/" and NUL).
wxString ArgumentText(const char* bytes) { return wxString::From8BitData(bytes); }
std::string ArgumentBytes(const wxString& text) {
    const wxCharBuffer bytes = text.To8BitData();
    return std::string(bytes.data(), bytes.length());
}

CommandLine Said(CommandLine::Action action, std::string text) {
    CommandLine line;
    line.action = action;
    line.text = std::move(text);
    return line;
}

CommandLine Mistake(std::string what) {
    while (!what.empty() && what.back() == '\n') what.pop_back();
    return Said(CommandLine::Action::Mistake, "ziventa: " + what + "\n" + Utf8(_("Try \"ziventa --help\" for more.")));
}
CommandLine Mistake(const wxString& what) { return Mistake(Utf8(what)); }

// The parser's own complaint, which may quote an argument: each of its lines
// shown with what is not printable escaped.
CommandLine ParserMistake(const wxString& said) {
    std::string lines;
    // The parser's words may be translated (characters beyond U+00FF, as
    // UTF-8); what it quotes of an argument is a byte a character.
    std::string bytes;
    for (const wxUniChar c : said) {
        if (c.GetValue() <= 0xFF) bytes += static_cast<char>(c.GetValue());
        else bytes += wxString(c).utf8_str().data();
    }
    while (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    for (std::size_t start = 0; start <= bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        if (start > 0) lines += "\n";
        lines += batch::Escaped(std::string_view(bytes).substr(start, end - start));
        start = end + 1;
    }
    return Mistake(lines);
}

bool ReadFormat(const wxString& name, batch::Format& format) {
    if (name == "json") format = batch::Format::Json;
    else if (name == "csv") format = batch::Format::Csv;
    else if (name == "tsv") format = batch::Format::Tsv;
    else return false;
    return true;
}

// Collects the parser's complaints instead of letting it print them.
class KeptMessages : public wxMessageOutput {
public:
    void Output(const wxString& text) override { kept += text; }
    wxString kept;
};

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
    // A recording run's child: its texts are the run's own, not the user's.
    if (argc > 1 && std::strcmp(argv[1], kTellChangesOption) == 0) {
        if (argc < 5) return Said(CommandLine::Action::Mistake, {});
        CommandLine line;
        line.action = CommandLine::Action::TellChanges;
        line.told = {argv[2], argv[3], argv[4]};
        line.numbers.assign(argv + 5, argv + argc);
        return line;
    }
    std::vector<wxString> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(ArgumentText(argv[i]));
    std::vector<wxChar*> pointers;
    for (wxString& argument : arguments) pointers.push_back(const_cast<wxChar*>(argument.wc_str()));
    pointers.push_back(nullptr);

    wxCmdLineParser parser;
    AddOptions(parser);
    parser.SetCmdLine(argc, pointers.data());
    parser.SetLogo(
        wxString::Format(_("Ziventa %s: shows a QQ Zone's visits and flower-vine values."), ZIVENTA_VERSION) + "\n" +
        _("Without NUMBER it opens the window; with one, it opens the window and looks it up."));
    parser.AddUsageText(
        "\n" +
        _("With --query or --input, the line of each number holds uin, address, visitcount, dayvisit, sun,\n"
          "love, rain and level, or uin, error (the window's message), reason (what happened, in English) and\n"
          "code (its kind, for scripts: http-503, no-answer, refused, proxy-auth, ...; man ziventa lists them),\n"
          "in the order the numbers came; blank lines and lines starting with # are skipped. A line holding\n"
          "bytes no number holds (NUL, control characters, not UTF-8) or longer than 1024 bytes is refused,\n"
          "shown escaped.") +
        "\n" +
        _("Failures that may pass (no connection, a time-out, an empty reply, 5xx, 429) are tried again,\n"
          "after what Retry-After asks or a growing pause. On a terminal a progress line shows on standard\n"
          "error.") +
        "\n" +
        _("Exit status: 0 every number gave its values, 1 some did not (or the lines, or --record's lookups,\n"
          "could not be written), 2 a mistake on the command line or numbers that cannot be read, 128 + its\n"
          "number when a signal ended the run (130 SIGINT, 143 SIGTERM, 129 SIGHUP: a terminal closed), every\n"
          "line printed kept.") +
        "\n" +
        _("Lookups, but of refused numbers, are kept in $XDG_STATE_HOME/ziventa/history.sqlite3 (--no-history:\n"
          "not this run's), failed ones with their reason and code; --history prints them with the time of each\n"
          "(\"at\", UTC) and what made it (\"source\": window, query or record), --watched the numbers watched; exit\n"
          "status 1 when they cannot be read.") +
        "\n" +
        _("To move the history to another machine or keep a backup: ziventa --export-history FILE copies it, whole\n"
          "and consistent while lookups go on, for the user alone; ziventa --import-history FILE... merges such\n"
          "copies into the history, all of them or nothing, a lookup already kept counted once, the watched numbers\n"
          "joined, and prints a line a file.") +
        "\n" +
        _("--history --daily prints a row per number and day instead: uin, date, viewsGained (the day's last\n"
          "visitcount minus the day before's; empty when either day has none), topDayvisit, the day's last\n"
          "visitcount, dayvisit, sun, love, rain and level, lookups and failures. A day is China's (UTC+8), when\n"
          "dayvisit starts again, wherever the program runs.") +
        "\n" +
        _("Watched numbers (--watch, or the history window) are looked up by --record, which the user service\n"
          "ziventa-record.timer runs every hour once enabled: systemctl --user enable --now ziventa-record.timer.\n"
          "--record says each number that gave no values on standard error, with the reason (\"ziventa: 12345:\n"
          "HTTP 503, 3 tries\"), for the timer's journal.") +
        "\n" +
        _("When a watched number's values changed since its lookup before, it stopped giving values or gives\n"
          "them again, --record (and a lookup in the window) says so in one desktop notification, whose click\n"
          "opens the history window on those numbers; --watch NUMBER --no-notify turns that off for NUMBER,\n"
          "--notify on again.") +
        "\n" +
        _("Requests go through the proxy of http_proxy, all_proxy and no_proxy (as curl reads them), else the\n"
          "desktop's proxy setting."));

    KeptMessages messages;
    wxMessageOutput* const previous = wxMessageOutput::Set(&messages);
    wxLogNull noLogWindow;
    const int parsed = parser.Parse(false);
    wxMessageOutput::Set(previous);

    if (parsed == -1) return Said(CommandLine::Action::Help, Utf8(parser.GetUsageString()));
    if (parsed != 0) return ParserMistake(messages.kept);
    if (parser.Found("version")) return Said(CommandLine::Action::Version, "Ziventa " ZIVENTA_VERSION);

    CommandLine line;
    for (std::size_t i = 0; i < parser.GetParamCount(); ++i) line.numbers.push_back(ArgumentBytes(parser.GetParam(i)));
    wxString input, format;
    long jobs = 0, retries = 0;
    double rate = 0;
    const bool hasInput = parser.Found("input", &input);
    line.noHistory = parser.Found("no-history");
    const bool query = parser.Found("query") || hasInput;
    wxString exportTo;
    const int historyActions = parser.Found("history") + parser.Found("watched") + parser.Found("watch") +
                               parser.Found("unwatch") + parser.Found("record") + parser.Found("show-history") +
                               parser.Found("export-history", &exportTo) + parser.Found("import-history");
    if (parser.Found("daily") && !parser.Found("history"))
        return Mistake(_("--daily goes with --history: ziventa --history --daily [NUMBER...]."));
    if (historyActions > 1 && (parser.Found("export-history") || parser.Found("import-history")))
        return Mistake(_("--export-history and --import-history go alone."));
    if (historyActions > 1)
        return Mistake(_("--history, --watched, --watch, --unwatch, --record and --show-history go one at a time."));
    if (historyActions == 1 && query) {
        if (parser.Found("history")) return Mistake(_("--history shows stored lookups; it looks nothing up."));
        if (parser.Found("watched")) return Mistake(_("--watched lists the watched numbers; it looks nothing up."));
        if (parser.Found("export-history") || parser.Found("import-history"))
            return Mistake(_("--export-history and --import-history move the history; they look nothing up."));
        return Mistake(_("--watch, --unwatch, --record and --show-history look nothing up from the command line."));
    }
    if (parser.Found("export-history") || parser.Found("import-history")) {
        if (parser.Found("format") || parser.Found("jobs") || parser.Found("rate") || parser.Found("retries") ||
            parser.Found("quiet") || line.noHistory || parser.Found("notify") || parser.Found("no-notify") ||
            parser.Found("daily"))
            return Mistake(_("--export-history and --import-history go alone."));
        if (parser.Found("export-history")) {
            if (!line.numbers.empty()) return Mistake(_("--export-history takes one FILE: ziventa --export-history FILE."));
            line.file = ArgumentBytes(exportTo);
            if (line.file.empty()) return Mistake(_("--export-history needs a FILE."));
            line.action = CommandLine::Action::ExportHistory;
            return line;
        }
        if (line.numbers.empty()) return Mistake(_("--import-history needs at least one FILE: ziventa --import-history FILE..."));
        line.action = CommandLine::Action::ImportHistory;
        return line;
    }
    if (parser.Found("notify") && parser.Found("no-notify")) return Mistake(_("--notify or --no-notify, not both."));
    if ((parser.Found("notify") || parser.Found("no-notify")) && !parser.Found("watch"))
        return Mistake(_("--notify and --no-notify go with --watch NUMBER."));
    if (parser.Found("watch") || parser.Found("unwatch")) {
        if (line.numbers.empty()) return Mistake(_("--watch and --unwatch need at least one NUMBER."));
        line.action = parser.Found("watch") ? CommandLine::Action::Watch : CommandLine::Action::Unwatch;
        if (parser.Found("notify") || parser.Found("no-notify")) line.notify = parser.Found("notify");
        return line;
    }
    if (parser.Found("history")) {
        line.action = CommandLine::Action::History;
        line.daily = parser.Found("daily");
        if (parser.Found("format", &format) && !ReadFormat(format, line.batch.format))
            return Mistake(_("--format is json, csv or tsv."));
        return line;
    }
    if (parser.Found("watched")) {
        if (!line.numbers.empty()) return Mistake(_("--watched lists every watched number; give no NUMBER with it."));
        if (parser.Found("jobs") || parser.Found("rate") || parser.Found("retries") || parser.Found("quiet") ||
            line.noHistory)
            return Mistake(
                _("--watched looks nothing up and records nothing; of the options, it takes --format alone."));
        line.action = CommandLine::Action::Watched;
        line.print = parser.Found("format", &format);
        if (line.print && !ReadFormat(format, line.batch.format)) return Mistake(_("--format is json, csv or tsv."));
        return line;
    }
    const bool batchOption = parser.Found("format", &format) || parser.Found("jobs", &jobs) ||
                             parser.Found("rate", &rate) || parser.Found("retries", &retries) || parser.Found("quiet");
    if (parser.Found("record")) {
        if (!line.numbers.empty()) return Mistake(_("--record looks up the watched numbers; give no NUMBER with it."));
        if (line.noHistory) return Mistake(_("--record records; it does not go with --no-history."));
        line.action = CommandLine::Action::Record;
        line.print = parser.Found("format");
    } else if (!query) {
        if (batchOption)
            return Mistake(_("--format, --jobs, --rate, --retries and --quiet go with --query or --input."));
        line.showHistory = parser.Found("show-history");
        if (line.numbers.size() > 1 && !line.showHistory)
            return Mistake(_("the window looks up one NUMBER; --query takes several."));
        return line;
    } else {
        line.action = CommandLine::Action::Query;
        if (hasInput) {
            if (!line.numbers.empty())
                return Mistake(_("--input reads its numbers from FILE; give no NUMBER with it."));
            line.input = ArgumentBytes(input);
            if (line.input.empty()) return Mistake(_("--input needs a FILE."));
        } else if (line.numbers.size() == 1 && line.numbers[0] == "-") {
            line.input = std::move(line.numbers[0]);  // "-": standard input
            line.numbers.clear();
        } else if (line.numbers.empty()) {
            return Mistake(_("--query needs at least one NUMBER, or - to read them from standard input."));
        }
    }
    if (parser.Found("format", &format)) {
        if (!ReadFormat(format, line.batch.format)) return Mistake(_("--format is json, csv or tsv."));
    }
    if (parser.Found("jobs", &jobs)) {
        if (jobs < 1 || jobs > 32) return Mistake(_("--jobs is a number from 1 to 32."));
        line.batch.jobs = static_cast<unsigned>(jobs);
    }
    if (parser.Found("rate", &rate)) {
        if (!(rate > 0) || rate > 1e6) return Mistake(_("--rate is a number of lookups a second above 0."));
        line.batch.rate = rate;
    }
    if (parser.Found("retries", &retries)) {
        if (retries < 0 || retries > 10) return Mistake(_("--retries is a number from 0 to 10."));
        line.batch.retries = static_cast<int>(retries);
    }
    // A recording run, from a timer, draws no progress line.
    line.quiet = parser.Found("quiet") || line.action == CommandLine::Action::Record;
    return line;
}

}  // namespace app
