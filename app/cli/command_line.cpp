/*
 * Turns argv into a CommandLine. The two hidden options of the program's own children are matched
 * first, and only as the sole argument after the program name. Everything else is read against the
 * kOptions table by ReadOptionsOf. The options given are then checked against each other in a
 * fixed order, and each clash ends in a Mistake that names the problem and points to --help. Each
 * action's branch returns as soon as its line is complete. Only the query and record paths fall
 * through to the shared checks of --format, --jobs, --rate and --retries at the end.
 */
#include "app/cli/command_line.h"

#include <algorithm>
#include <cstring>

#include "app/cli/option_reader.h"
#include "app/shared/translated_text.h"
#include "batch/shown_text.h"

namespace app {
namespace {

// The options, their descriptions and values' names in English (translated as --help shows them).
using Value = Option::Value;
// GivenOf takes an option's position in this table as its index into read.given, so entries can be
// added or moved freely; what matters is that this same vector is the one passed to ReadOptionsOf.
// Entries with '\0' as their letter give only a long name here, and entries without a Value take
// no value.
const std::vector<Option> kOptions = {
    {'h', "help", N_("show this help and exit")},
    {'v', "version", N_("show the program's version and exit")},
    {'q', "query",
     N_("look up each NUMBER without a window and print a line for each (NUMBER - reads them from standard input)")},
    {'i', "input", N_("look up the numbers of FILE, one a line, without a window"), Value::Text, N_("FILE")},
    {'f', "format", N_("json (the default), csv or tsv"), Value::Text, N_("FORMAT")},
    {'j', "jobs", N_("lookups in flight at once, 1 to 32 (4)"), Value::Whole, N_("N")},
    {'r', "rate", N_("lookups started a second at most (no limit)"), Value::Real, N_("PER_SECOND")},
    {'\0', "retries", N_("tries again after a failure that may pass, 0 to 10 (2)"), Value::Whole, N_("N")},
    {'\0', "quiet", N_("no progress line on the terminal")},
    {'\0', "history", N_("print the stored lookups, oldest first, of each NUMBER (or of all)")},
    {'\0', "daily",
     N_("with --history: a row per NUMBER and day (China's day, from 16:00 UTC): views gained, the best dayvisit, "
        "the last values, lookups and failures")},
    {'\0', "watched",
     N_("print the watched numbers, one a line: plain, or with --format as JSON or a CSV/TSV column \"uin\"")},
    {'\0', "no-history", N_("record nothing of this run's lookups")},
    {'\0', "show-history", N_("open the window with its history window, each NUMBER selected there (none looked up)")},
    {'\0', "watch", N_("mark each NUMBER watched: --record looks it up")},
    {'\0', "notify",
     N_("with --watch: tell on the desktop when a NUMBER stops giving values, gives them again or changes level, and "
        "once a day its views (the default)")},
    {'\0', "no-notify", N_("with --watch: tell nothing of a NUMBER on the desktop")},
    {'\0', "views-line",
     N_("with --watch: tell when a NUMBER's views have gained N since last told, instead of once a day (0: no line)"),
     Value::Whole, N_("N")},
    {'\0', "visits-line", N_("with --watch: tell when a NUMBER's visits today pass N, once a day (0: no line)"),
     Value::Whole, N_("N")},
    {'\0', "unwatch", N_("no longer watch each NUMBER")},
    {'\0', "export-history",
     N_("copy the history to FILE, whole and consistent while lookups go on (a backup, or the history for another "
        "machine)"),
     Value::Text, N_("FILE")},
    {'\0', "import-history",
     N_("merge the histories of the files given (a backup, another machine's) into this one; a lookup already here "
        "is kept once")},
    {'\0', "record", N_("look up every watched number once and record it; prints nothing unless --format is given")},
};
// The arguments' name, as --help shows it.
constexpr const char* kArgumentName = N_("NUMBER");

// What was given of the option named longName.
const ReadOptions::Given& GivenOf(const ReadOptions& read, const char* longName) {
    // This is a linear search by exact long name. The position i found here is the index into the
    // given options, which run parallel to kOptions.
    for (std::size_t i = 0; i < kOptions.size(); ++i)
        if (std::strcmp(kOptions[i].longName, longName) == 0) return read.given[i];
    // A misspelled name in this file ends the program at once, rather than silently reading some
    // other option's value.
    std::abort();  // a name not in the table: the program's own slip
}

// Only the action and text are set; every other field keeps CommandLine's defaults.
CommandLine Said(CommandLine::Action action, std::string text) {
    CommandLine line;
    line.action = action;
    line.text = std::move(text);
    return line;
}

// Trailing newlines are trimmed so the hint always starts on the next line exactly once: "unknown
// option\n\n" becomes "ziventa: unknown option" followed by a newline and the hint.
CommandLine Mistake(std::string what) {
    while (!what.empty() && what.back() == '\n') what.pop_back();
    return Said(CommandLine::Action::Mistake, "ziventa: " + what + "\n" + _("Try \"ziventa --help\" for more."));
}
// Names are matched exactly, so "JSON" or "Csv" is refused. On false, format is left unchanged.
bool ReadFormat(const std::string& name, batch::Format& format) {
    if (name == "json") format = batch::Format::Json;
    else if (name == "csv") format = batch::Format::Csv;
    else if (name == "tsv") format = batch::Format::Tsv;
    else return false;
    return true;
}

// What --help shows, in the user's language.
std::string Usage() {
    // The version is ZIVENTA_VERSION, set when the program is built. The second sentence tells how
    // bare NUMBER arguments are read when no action option is given.
    const std::string about =
        Printed(_("Ziventa %s: shows a QQ Zone's visits and flower-vine values."), ZIVENTA_VERSION) + "\n" +
        _("Without NUMBER it opens the window; with one, it opens the window and looks it up.");
    const std::string more =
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
          "status 1 when they cannot be read, or when a number given to --history has no lookup in them.") +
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
        _("When a watched number stops giving values, gives them again or changes level, --record (and a\n"
          "lookup in the window) says so at once in one desktop notification, whose click opens the history\n"
          "window on those numbers. Its views are told once a day, by the first lookup after China's day ended\n"
          "(\"12345: +137 views yesterday, the best day in 30\"); --views-line N tells them instead when they\n"
          "have gained N since last told, --visits-line N when today's visits pass N. --watch NUMBER --no-notify\n"
          "tells nothing of NUMBER, --notify again.") +
        "\n" +
        _("Requests go through the proxy of http_proxy, all_proxy and no_proxy (as curl reads them), else the\n"
          "desktop's proxy setting.");

    // The table, the about text, the arguments' name and the long notes below are assembled into
    // one help text by UsageOf.
    return UsageOf(kOptions, about, kArgumentName, more);
}

}  // namespace

// The hidden options are seen only at argv[1] and only alone. For example, "ziventa --tell-changes
// x" is a Mistake with empty text, unlike the hinted text that Mistake() builds.
// ActivatedProgram's ReadAsHistoryWindow also runs its bus-built arguments through this function,
// so any change here changes which activation requests are accepted.
CommandLine ReadCommandLine(int argc, const char* const* argv) {
    // The recording runs' waiter: what it shows comes on its standard input.
    if (argc > 1 && std::strcmp(argv[1], kTellChangesOption) == 0)
        return argc == 2 ? Said(CommandLine::Action::TellChanges, {}) : Said(CommandLine::Action::Mistake, {});
    // Started by the session bus: what it is asked comes over the bus.
    if (argc > 1 && std::strcmp(argv[1], kActivatedOption) == 0)
        return argc == 2 ? Said(CommandLine::Action::Activated, {}) : Said(CommandLine::Action::Mistake, {});
    // A reading error comes before anything else. After that, help wins over every other option,
    // version included, and is taken from read.help rather than from the table.
    const ReadOptions read = ReadOptionsOf(kOptions, argc, argv);
    if (!read.mistake.empty()) return Mistake(read.mistake);
    if (read.help) return Said(CommandLine::Action::Help, Usage());
    const auto found = [&read](const char* option) { return GivenOf(read, option).found; };
    // The literal and the macro are joined at compile time into "Ziventa " followed by the
    // version.
    if (found("version")) return Said(CommandLine::Action::Version, "Ziventa " ZIVENTA_VERSION);

    CommandLine line;
    // These are the arguments that are not options. They are NUMBERs for most actions but the
    // FILEs for --import-history.
    line.numbers = read.arguments;
    const std::string& input = GivenOf(read, "input").text;
    const std::string& format = GivenOf(read, "format").text;
    // These values are read whether or not the option was given. Each one is used only where
    // found() says so.
    const long jobs = GivenOf(read, "jobs").whole;
    const long retries = GivenOf(read, "retries").whole;
    const double rate = GivenOf(read, "rate").real;
    const bool hasInput = found("input");
    line.noHistory = found("no-history");
    const bool query = found("query") || hasInput;
    // The bools add up as integers, so "--watch --record" gives 2 and "--history" alone gives 1.
    const int historyActions = found("history") + found("watched") + found("watch") + found("unwatch") +
                               found("record") + found("show-history") + found("export-history") +
                               found("import-history");
    if (found("daily") && !found("history"))
        return Mistake(_("--daily goes with --history: ziventa --history --daily [NUMBER...]."));
    // This check must come before the general one. For "--history --export-history" the count is
    // 2, and this message, not the one-at-a-time message, is what the user sees.
    if (historyActions > 1 && (found("export-history") || found("import-history")))
        return Mistake(_("--export-history and --import-history go alone."));
    if (historyActions > 1)
        return Mistake(_("--history, --watched, --watch, --unwatch, --record and --show-history go one at a time."));
    // query also covers --input. For example, "--watch --input f" gives the last message below.
    if (historyActions == 1 && query) {
        if (found("history")) return Mistake(_("--history shows stored lookups; it looks nothing up."));
        if (found("watched")) return Mistake(_("--watched lists the watched numbers; it looks nothing up."));
        if (found("export-history") || found("import-history"))
            return Mistake(_("--export-history and --import-history move the history; they look nothing up."));
        return Mistake(_("--watch, --unwatch, --record and --show-history look nothing up from the command line."));
    }
    if (found("export-history") || found("import-history")) {
        // Export and import accept none of the lookup, notification or daily options, so any of
        // them is refused here with the same "go alone" message.
        if (found("format") || found("jobs") || found("rate") || found("retries") ||
            found("quiet") || line.noHistory || found("notify") || found("no-notify") ||
            found("views-line") || found("visits-line") || found("daily"))
            return Mistake(_("--export-history and --import-history go alone."));
        if (found("export-history")) {
            // The export FILE comes as the option's value, so any leftover argument is refused. An
            // empty value such as --export-history= is refused next.
            if (!line.numbers.empty()) return Mistake(_("--export-history takes one FILE: ziventa --export-history FILE."));
            line.file = GivenOf(read, "export-history").text;
            if (line.file.empty()) return Mistake(_("--export-history needs a FILE."));
            line.action = CommandLine::Action::ExportHistory;
            return line;
        }
        // For import, the leftover arguments are the files themselves, and at least one is needed.
        if (line.numbers.empty()) return Mistake(_("--import-history needs at least one FILE: ziventa --import-history FILE..."));
        line.action = CommandLine::Action::ImportHistory;
        return line;
    }
    if (found("notify") && found("no-notify")) return Mistake(_("--notify or --no-notify, not both."));
    const bool lines = found("views-line") || found("visits-line");
    // These options are refused with --unwatch as well as with no action, because only --watch
    // stores them.
    if ((found("notify") || found("no-notify") || lines) && !found("watch"))
        return Mistake(_("--notify, --no-notify, --views-line and --visits-line go with --watch NUMBER."));
    if (found("watch") || found("unwatch")) {
        if (line.numbers.empty()) return Mistake(_("--watch and --unwatch need at least one NUMBER."));
        line.action = found("watch") ? CommandLine::Action::Watch : CommandLine::Action::Unwatch;
        // When neither option is given, notify keeps its default. When --notify is given it is set
        // true, and when --no-notify is given it is set false.
        if (found("notify") || found("no-notify")) line.notify = found("notify");
        // Each pair ties an option's name to the field it fills, so both thresholds share one
        // range check. A negative value is refused, while 0 is kept and means no threshold.
        for (const auto& [option, value] : {std::pair{"views-line", &line.viewsLine}, std::pair{"visits-line", &line.visitsLine}})
            if (found(option)) {
                if (GivenOf(read, option).whole < 0) return Mistake(_("A line is 0 (none) or more."));
                *value = GivenOf(read, option).whole;
            }
        return line;
    }
    // With no NUMBER, the history covers every number. The lookup options (--jobs, --rate,
    // --retries, --quiet) are not checked on this path.
    if (found("history")) {
        line.action = CommandLine::Action::History;
        line.daily = found("daily");
        if (found("format") && !ReadFormat(format, line.batch.format))
            return Mistake(_("--format is json, csv or tsv."));
        return line;
    }
    if (found("watched")) {
        // --watched always lists every watched number, so a NUMBER given with it would mean
        // nothing.
        if (!line.numbers.empty()) return Mistake(_("--watched lists every watched number; give no NUMBER with it."));
        if (found("jobs") || found("rate") || found("retries") || found("quiet") ||
            line.noHistory)
            return Mistake(
                _("--watched looks nothing up and records nothing; of the options, it takes --format alone."));
        line.action = CommandLine::Action::Watched;
        // Without --format the list is printed plain. With it, print is set and the format decides
        // JSON, CSV or TSV.
        line.print = found("format");
        if (line.print && !ReadFormat(format, line.batch.format)) return Mistake(_("--format is json, csv or tsv."));
        return line;
    }
    // These are the options that only a lookup run uses. On the window path any of them is a
    // Mistake.
    const bool batchOption = found("format") || found("jobs") ||
                             found("rate") || found("retries") || found("quiet");
    // A recording run goes on to the shared --format, --jobs, --rate and --retries checks below.
    // Its print flag follows --format alone.
    if (found("record")) {
        if (!line.numbers.empty()) return Mistake(_("--record looks up the watched numbers; give no NUMBER with it."));
        if (line.noHistory) return Mistake(_("--record records; it does not go with --no-history."));
        line.action = CommandLine::Action::Record;
        line.print = found("format");
    } else if (!query) {
        if (batchOption)
            return Mistake(_("--format, --jobs, --rate, --retries and --quiet go with --query or --input."));
        line.showHistory = found("show-history");
        // For example, "ziventa 1 2" is refused, while "ziventa --show-history 1 2" opens the
        // history window with both numbers selected. With no number at all, the window opens
        // without a lookup.
        if (line.numbers.size() > 1 && !line.showHistory)
            return Mistake(_("the window looks up one NUMBER; --query takes several."));
        return line;
    } else {
        line.action = CommandLine::Action::Query;
        // --input FILE and NUMBER arguments exclude each other, and an empty FILE such as --input=
        // is refused.
        if (hasInput) {
            if (!line.numbers.empty())
                return Mistake(_("--input reads its numbers from FILE; give no NUMBER with it."));
            line.input = input;
            if (line.input.empty()) return Mistake(_("--input needs a FILE."));
        } else if (line.numbers.size() == 1 && line.numbers[0] == "-") {
            line.input = std::move(line.numbers[0]);  // "-": standard input
            line.numbers.clear();
        } else if (line.numbers.empty()) {
            return Mistake(_("--query needs at least one NUMBER, or - to read them from standard input."));
        }
    }
    if (found("format")) {
        if (!ReadFormat(format, line.batch.format)) return Mistake(_("--format is json, csv or tsv."));
    }
    if (found("jobs")) {
        // The count must be 1 to 32 inclusive, so 0 or 33 is refused. When --jobs is not given,
        // batch.jobs keeps its default.
        if (jobs < 1 || jobs > 32) return Mistake(_("--jobs is a number from 1 to 32."));
        line.batch.jobs = static_cast<unsigned>(jobs);
    }
    if (found("rate")) {
        // Writing !(rate > 0) also refuses NaN, because every comparison with NaN is false. A rate
        // above 1e6 lookups a second is refused too.
        if (!(rate > 0) || rate > 1e6) return Mistake(_("--rate is a number of lookups a second above 0."));
        line.batch.rate = rate;
    }
    if (found("retries")) {
        // From 0 to 10 tries again: 0 means a single try for each number.
        if (retries < 0 || retries > 10) return Mistake(_("--retries is a number from 0 to 10."));
        line.batch.retries = static_cast<int>(retries);
    }
    // A recording run, from a timer, draws no progress line.
    line.quiet = found("quiet") || line.action == CommandLine::Action::Record;
    // Only the query and record paths reach this line. Every other action has returned above.
    return line;
}

}  // namespace app
