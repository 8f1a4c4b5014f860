// The command line, read without a display, and the JSON strings --query writes.
// Compiled with UTF-8 literals: the command line and JSON are UTF-8.

#include <gtest/gtest.h>

#include <optional>

#include "app/cli/command_line.h"
#include "batch/output_format.h"

namespace {

using Action = app::CommandLine::Action;

// What a command line reads as. Help, Version and Mistake hold a text (a
// piece of it given here) and nothing else; every other action holds no text
// and the fields below, each checked, defaults included.
struct Want {
    // Defaults to the plain window action, so Want() is the row for a bare command line; explicit
    // keeps an Action from turning into a Want unasked.
    explicit Want(Action a = Action::Window) : action(a) {}
    // Each setter assigns through the comma operator and returns *this, so a row chains them, as
    // in Want(Action::Query).Input("list.txt").Jobs(8); a setter not called leaves the default its
    // field is compared against.
    Want& Numbers(std::vector<std::string> n) { return numbers = std::move(n), *this; }
    Want& Has(std::string text) { return textHas = std::move(text), *this; }
    Want& Input(std::string path) { return input = std::move(path), *this; }
    Want& In(batch::Format f) { return format = f, *this; }
    Want& Jobs(unsigned n) { return jobs = n, *this; }
    Want& Rate(double r) { return rate = r, *this; }
    Want& Retries(int n) { return retries = n, *this; }
    // Quiet, NoHistory, ShowHistory, Print and Daily only ever switch on; a row that skips them
    // expects the parser to leave them off.
    Want& Quiet() { return quiet = true, *this; }
    Want& NoHistory() { return noHistory = true, *this; }
    Want& ShowHistory() { return showHistory = true, *this; }
    Want& Print() { return print = true, *this; }
    Want& Daily() { return daily = true, *this; }
    // Takes the value rather than only switching on, since --notify and --no-notify each leave a
    // different answer and a row naming neither keeps notify empty.
    Want& Notify(bool on) { return notify = on, *this; }

    Action action;
    std::vector<std::string> numbers;
    // A piece looked for anywhere in the parser's text, not the whole text; empty on rows whose
    // action carries no text.
    std::string textHas;
    // The path --input named, or "-" when --query is given a lone dash (row query_stdin); empty
    // otherwise.
    std::string input;
    // The defaults from here down are what the parser must report when an option is absent: Json,
    // four jobs, rate 0 and two retries.
    batch::Format format = batch::Format::Json;
    unsigned jobs = 4;
    // A given --rate must be above 0 (rows rate_zero and rate_negative are mistakes), so the
    // default 0 is no value a command line can set.
    double rate = 0;
    int retries = 2;
    bool quiet = false;
    bool noHistory = false;
    bool showHistory = false;
    // Set by --format on --watched and --record, even --format json (rows watched_json,
    // record_json_retries), so it tells a written-out format apart from the Json default, which
    // the format field alone cannot.
    bool print = false;
    bool daily = false;
    // nullopt when neither --notify nor --no-notify was given, as on the plain watch row.
    std::optional<bool> notify;
};

// A row for Help, Version or Mistake: the action and a piece of its text, every other field at its
// default.
Want Said(Action action, std::string text) { return Want(action).Has(std::move(text)); }
// The parser's mistake text is checked only for the piece given, e.g. "1 to 32" for --jobs 0, 33
// or -1 alike.
Want Mistake(std::string text) { return Said(Action::Mistake, std::move(text)); }

struct LineCase {
    const char* name;
    std::vector<const char*> args;  // after the program's name
    // In Table, rows with a text compare only the action, the numbers and the text.
    Want want;
};

// "name: --the --arguments", for a failure's trace.
std::string Described(const LineCase& c) {
    // Gives e.g. "jobs_zero: --query 1 --jobs 0", one space before each argument and none after
    // the last.
    std::string shown = c.name + std::string(":");
    // Wrapping the space in std::string makes + append; a literal plus a const char* would not
    // compile.
    for (const char* a : c.args) shown += std::string(" ") + a;
    return shown;
}

// args holds only what follows the program's name and is taken by value, so putting "ziventa" in
// front builds a full argument list without touching the row's vector.
app::CommandLine Read(std::vector<const char*> args) {
    args.insert(args.begin(), "ziventa");
    // The count is cast because ReadCommandLine takes an int, as main's argc is, while the
    // vector's size is a size_t.
    return app::ReadCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Table) {
    // Each row names only what differs from the defaults in Want, so record_printing, for one,
    // expects format Csv, two jobs, quiet and print, with retries still 2 and rate 0. A negative
    // number needs -- before it: "-5" alone is read as an option and refused.
    const LineCase cases[] = {
        {"window", {}, Want()},
        {"window_with_a_number", {"12345"}, Want().Numbers({"12345"})},
        {"utf8_whatever_the_locale", {"你好"}, Want().Numbers({"你好"})},
        {"help", {"--help"}, Said(Action::Help, "Usage: ziventa")},
        {"help_before_a_number", {"-h", "12345"}, Said(Action::Help, "--query")},
        {"help_names_watched", {"--help"}, Said(Action::Help, "--watched")},
        {"help_says_record_failures", {"--help"}, Said(Action::Help, "ziventa: 12345:")},
        {"version", {"--version"}, Said(Action::Version, "Ziventa 1.0")},
        {"version_short", {"-v"}, Said(Action::Version, "Ziventa 1.0")},
        {"query", {"--query", "12345", "54321"}, Want(Action::Query).Numbers({"12345", "54321"})},
        {"query_short_after", {"12345", "-q"}, Want(Action::Query).Numbers({"12345"})},
        {"query_minus_number", {"--query", "--", "-5"}, Want(Action::Query).Numbers({"-5"})},
        {"query_nothing", {"--query"}, Mistake("--query needs at least one NUMBER")},
        {"query_stdin", {"--query", "-"}, Want(Action::Query).Input("-")},
        {"query_no_history", {"--query", "12345", "--no-history"},
         Want(Action::Query).Numbers({"12345"}).NoHistory()},
        {"input_every_option",
         {"--input", "list.txt", "--format", "csv", "--jobs", "8", "--rate", "2.5", "--retries", "0", "--quiet"},
         Want(Action::Query).Input("list.txt").In(batch::Format::Csv).Jobs(8).Rate(2.5).Retries(0).Quiet()},
        {"input_tsv_jobs_bounds", {"--input", "list.txt", "--format", "tsv", "--jobs", "32", "--retries", "10"},
         Want(Action::Query).Input("list.txt").In(batch::Format::Tsv).Jobs(32).Retries(10)},
        {"input_and_number", {"--input", "list.txt", "12345"}, Mistake("give no NUMBER")},
        {"input_empty", {"--input", "", "--query"}, Mistake("--input needs a FILE")},
        {"format_unknown", {"--query", "1", "--format", "xml"}, Mistake("json, csv or tsv")},
        {"jobs_zero", {"--query", "1", "--jobs", "0"}, Mistake("1 to 32")},
        {"jobs_33", {"--query", "1", "--jobs", "33"}, Mistake("1 to 32")},
        {"jobs_negative", {"--query", "1", "--jobs", "-1"}, Mistake("1 to 32")},
        {"rate_zero", {"--query", "1", "--rate", "0"}, Mistake("above 0")},
        {"rate_negative", {"--query", "1", "--rate", "-2"}, Mistake("above 0")},
        {"retries_11", {"--query", "1", "--retries", "11"}, Mistake("0 to 10")},
        {"retries_negative", {"--query", "1", "--retries", "-1"}, Mistake("0 to 10")},
        {"batch_option_for_the_window", {"12345", "--jobs", "2"}, Mistake("go with --query")},
        {"history", {"--history"}, Want(Action::History)},
        {"history_numbers_csv", {"--history", "12345", "54321", "--format", "csv"},
         Want(Action::History).Numbers({"12345", "54321"}).In(batch::Format::Csv)},
        {"history_format_unknown", {"--history", "--format", "xml"}, Mistake("json, csv or tsv")},
        {"history_and_query", {"--history", "--query", "12345"}, Mistake("looks nothing up")},
        {"history_daily", {"--history", "--daily"}, Want(Action::History).Daily()},
        {"history_daily_numbers_tsv", {"--daily", "54321", "--history", "12345", "--format", "tsv"},
         Want(Action::History).Numbers({"54321", "12345"}).In(batch::Format::Tsv).Daily()},
        {"history_daily_format_unknown", {"--history", "--daily", "--format", "xls"}, Mistake("json, csv or tsv")},
        {"daily_alone", {"--daily"}, Mistake("--daily goes with --history")},
        {"daily_with_a_number", {"--daily", "12345"}, Mistake("--daily goes with --history")},
        {"daily_with_query", {"--daily", "--query", "12345"}, Mistake("--daily goes with --history")},
        {"daily_with_watched", {"--watched", "--daily"}, Mistake("--daily goes with --history")},
        {"daily_with_show_history", {"--show-history", "--daily"}, Mistake("--daily goes with --history")},
        {"daily_history_and_query", {"--history", "--daily", "--query", "12345"}, Mistake("looks nothing up")},
        {"help_says_daily", {"--help"}, Said(Action::Help, "--history --daily")},
        {"two_numbers_for_the_window", {"1", "2"}, Mistake("--query takes several")},
        {"watch", {"--watch", "12345", "54321"}, Want(Action::Watch).Numbers({"12345", "54321"})},
        {"unwatch", {"--unwatch", "12345"}, Want(Action::Unwatch).Numbers({"12345"})},
        {"watch_nothing", {"--watch"}, Mistake("at least one NUMBER")},
        {"watch_no_notify", {"--watch", "12345", "--no-notify"}, Want(Action::Watch).Numbers({"12345"}).Notify(false)},
        {"watch_notify", {"--notify", "--watch", "12345"}, Want(Action::Watch).Numbers({"12345"}).Notify(true)},
        {"watch_notify_and_not", {"--watch", "12345", "--notify", "--no-notify"}, Mistake("not both")},
        {"notify_without_watch", {"--no-notify", "12345"}, Mistake("go with --watch")},
        {"unwatch_no_notify", {"--unwatch", "12345", "--no-notify"}, Mistake("go with --watch")},
        {"record_notify", {"--record", "--notify"}, Mistake("go with --watch")},
        {"watch_and_unwatch", {"--watch", "--unwatch", "12345"}, Mistake("one at a time")},
        {"watched_plain", {"--watched"}, Want(Action::Watched)},
        {"watched_json", {"--watched", "--format", "json"}, Want(Action::Watched).Print()},
        {"watched_csv", {"--watched", "--format", "csv"},
         Want(Action::Watched).In(batch::Format::Csv).Print()},
        {"watched_tsv", {"--format", "tsv", "--watched"},
         Want(Action::Watched).In(batch::Format::Tsv).Print()},
        {"watched_format_unknown", {"--watched", "--format", "xml"}, Mistake("json, csv or tsv")},
        {"watched_and_a_number", {"--watched", "12345"}, Mistake("give no NUMBER")},
        {"watched_and_watch", {"--watched", "--watch", "12345"}, Mistake("one at a time")},
        {"watched_and_history", {"--watched", "--history"}, Mistake("one at a time")},
        {"watched_and_record", {"--record", "--watched"}, Mistake("one at a time")},
        {"watched_and_query", {"--watched", "--query", "12345"}, Mistake("looks nothing up")},
        {"watched_and_input", {"--watched", "--input", "list.txt"}, Mistake("looks nothing up")},
        {"watched_and_jobs", {"--watched", "--jobs", "2"}, Mistake("--format alone")},
        {"watched_and_no_history", {"--watched", "--no-history"}, Mistake("--format alone")},
        {"record", {"--record"}, Want(Action::Record).Quiet()},
        {"record_printing", {"--record", "--format", "csv", "--jobs", "2"},
         Want(Action::Record).In(batch::Format::Csv).Jobs(2).Quiet().Print()},
        {"record_json_retries", {"--record", "--format", "json", "--retries", "4", "--rate", "3"},
         Want(Action::Record).Rate(3).Retries(4).Quiet().Print()},
        {"record_and_a_number", {"--record", "12345"}, Mistake("give no NUMBER")},
        {"record_no_history", {"--record", "--no-history"}, Mistake("--no-history")},
        {"record_and_query", {"--record", "--query", "12345"}, Mistake("look nothing up")},
        {"record_retries_negative", {"--record", "--retries", "-1"}, Mistake("0 to 10")},
        {"show_history", {"--show-history"}, Want().ShowHistory()},
        {"show_history_with_a_number", {"--show-history", "12345"}, Want().Numbers({"12345"}).ShowHistory()},
        {"show_history_and_history", {"--show-history", "--history"}, Mistake("one at a time")},
        {"show_history_on_numbers", {"--show-history", "12345", "54321"},
         Want().Numbers({"12345", "54321"}).ShowHistory()},
        {"show_history_on_numbers_after_dashes", {"--show-history", "--", "-4294957296", "12345"},
         Want().Numbers({"-4294957296", "12345"}).ShowHistory()},
        {"window_two_numbers", {"12345", "54321"}, Mistake("looks up one NUMBER")},
        {"unknown_option", {"--bogus"}, Mistake("bogus")},
        {"minus_number_without_dashes", {"-5"}, Mistake("ziventa --help")},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(Described(c));
        const Want& w = c.want;
        // Each row is read afresh; the action's mismatch message prints the parser's text, which
        // for an unexpected Mistake shows what it complained of.
        const app::CommandLine line = Read(c.args);
        EXPECT_EQ(line.action, w.action) << line.text;
        // Compared on every row, text rows included, so help_before_a_number expects no numbers
        // even though 12345 follows -h.
        EXPECT_EQ(line.numbers, w.numbers);
        if (w.action == Action::Help || w.action == Action::Version || w.action == Action::Mistake) {
            // An empty piece would be found at position 0 of any text, so a text row without one
            // would prove nothing.
            ASSERT_FALSE(w.textHas.empty()) << "a row with a text names a piece of it";
            EXPECT_NE(line.text.find(w.textHas), std::string::npos) << line.text;
            // Text rows stop here: their other fields are left unchecked.
            continue;
        }
        // Every action other than Help, Version and Mistake must leave the text empty; then each
        // field is compared against the row, defaults included, so a changed default fails every
        // such row.
        EXPECT_EQ(line.text, "");
        EXPECT_EQ(line.input, w.input);
        EXPECT_EQ(line.batch.format, w.format);
        EXPECT_EQ(line.batch.jobs, w.jobs);
        // Compared within a few units in the last place, enough for 2.5 or 0.5 parsed from their
        // decimal text.
        EXPECT_DOUBLE_EQ(line.batch.rate, w.rate);
        EXPECT_EQ(line.batch.retries, w.retries);
        EXPECT_EQ(line.quiet, w.quiet);
        EXPECT_EQ(line.noHistory, w.noHistory);
        EXPECT_EQ(line.showHistory, w.showHistory);
        EXPECT_EQ(line.print, w.print);
        EXPECT_EQ(line.daily, w.daily);
        // Compares the optional as a whole: nullopt equals only nullopt, so a parser that filled
        // in true or false by itself fails the rows that name neither option.
        EXPECT_EQ(line.notify, w.notify);
    }
    // The version text is exactly the name and number, with no line after it.
    EXPECT_EQ(Read({"--version"}).text, "Ziventa 1.0");
    // A mistake is said once, with where to read more, for standard error.
    const std::string mistake = Read({"--query", "1", "--retries", "-1"}).text;
    // Exact text for --retries -1: the program name before the rule, a second line pointing to
    // --help, and no newline at the end.
    EXPECT_EQ(mistake, "ziventa: --retries is a number from 0 to 10.\nTry \"ziventa --help\" for more.");
}

// The ways an option and its value are written, and what is wrong with one:
// said quoting the option as it was written, what it quotes of an argument
// escaped, nothing after it read.
TEST(CommandLine, HowOptionsAreWritten) {
    // Short options can be joined (-qj), carry their value joined (-j8) or after = (-j=8), and a
    // value may be the next argument even when it starts with dashes, as --input --quiet shows; a
    // later --jobs replaces an earlier one.
    const LineCase cases[] = {
        {"long_with_equals", {"--query", "--jobs=8", "1"}, Want(Action::Query).Numbers({"1"}).Jobs(8)},
        {"short_joined", {"-q", "-j8", "1"}, Want(Action::Query).Numbers({"1"}).Jobs(8)},
        {"short_with_equals", {"-q", "-j=8", "1"}, Want(Action::Query).Numbers({"1"}).Jobs(8)},
        {"short_then_value", {"-qj", "8", "1"}, Want(Action::Query).Numbers({"1"}).Jobs(8)},
        {"value_that_looks_like_an_option", {"--query", "--input", "--quiet"}, Want(Action::Query).Input("--quiet")},
        {"last_of_twice", {"--query", "--jobs", "4", "--jobs", "16", "1"}, Want(Action::Query).Numbers({"1"}).Jobs(16)},
        {"spaces_before_a_number", {"--query", "--jobs", " 8", "1"}, Want(Action::Query).Numbers({"1"}).Jobs(8)},
        {"rate_with_a_dot", {"--query", "--rate", "0.5", "1"}, Want(Action::Query).Numbers({"1"}).Rate(0.5)},
        {"rate_with_an_exponent", {"--query", "-r", "2e1", "1"}, Want(Action::Query).Numbers({"1"}).Rate(20)},
        {"dash_alone_is_a_number", {"-"}, Want().Numbers({"-"})},
        {"after_double_dash_everything", {"--query", "--", "--jobs", "-q"},
         Want(Action::Query).Numbers({"--jobs", "-q"})},
        {"switches_together", {"-qv"}, Said(Action::Version, "Ziventa")},
        {"help_first_wins", {"-h", "--bogus"}, Said(Action::Help, "Usage: ziventa")},
        {"mistake_first_wins", {"--bogus", "-h"}, Mistake("ziventa: Unknown long option 'bogus'\n")},
        {"unknown_long", {"---query"}, Mistake("Unknown long option '-query'")},
        {"unknown_short_in_a_group", {"-qx", "1"}, Mistake("Unknown option 'x'")},
        {"switch_given_a_value", {"--query=1"}, Mistake("Unexpected characters following option 'query'.")},
        {"value_missing_at_the_end", {"--query", "1", "--jobs"}, Mistake("Option 'jobs' requires a value.")},
        {"short_value_missing", {"--query", "1", "-j"}, Mistake("Option 'j' requires a value.")},
        {"not_a_whole_number", {"--query", "1", "--jobs", "4.5"},
         Mistake("'4.5' is not a correct numeric value for option 'jobs'.")},
        {"hex_is_no_number", {"--query", "1", "--jobs=0x10"}, Mistake("'0x10' is not a correct numeric value")},
        {"too_large_a_number", {"--query", "1", "--jobs", "99999999999999999999"}, Mistake("not a correct numeric")},
        {"a_number_then_text", {"--query", "1", "--rate", "2/s"}, Mistake("'2/s' is not a correct numeric value")},
        {"too_large_a_rate", {"--query", "1", "--rate", "1e400"}, Mistake("'1e400' is not a correct numeric")},
        {"an_empty_value", {"--query", "1", "--retries="}, Mistake("'' is not a correct numeric value")},
        {"quoted_bytes_escaped", {"--query", "1", "--jobs", "4\x1b[2J"}, Mistake("'4\\x1b[2J'")},
        {"quoted_option_escaped", {"--bo\x07gus"}, Mistake("Unknown long option 'bo\\x07gus'")},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(Described(c));
        const Want& w = c.want;
        const app::CommandLine line = Read(c.args);
        // Action is checked on every row, so switches_together shows -v in a group giving Version
        // over -q.
        EXPECT_EQ(line.action, w.action) << line.text;
        // Here a text row is known by a non-empty piece rather than by its action.
        if (!w.textHas.empty()) {
            EXPECT_NE(line.text.find(w.textHas), std::string::npos) << line.text;
            continue;
        }
        // Other rows compare only numbers, input, jobs and rate, the fields these syntax rows
        // vary; format, retries and the switches go unchecked.
        EXPECT_EQ(line.numbers, w.numbers);
        EXPECT_EQ(line.input, w.input);
        EXPECT_EQ(line.batch.jobs, w.jobs);
        EXPECT_DOUBLE_EQ(line.batch.rate, w.rate);
    }
}

// --help: a line an option, each value named, descriptions lined up after a
// tab, the arguments' name last on the usage line.
TEST(CommandLine, HelpListsEveryOption) {
    // The help is read through the same path as any command line, as the text of a Help result.
    const std::string help = Read({"--help"}).text;
    // rfind from position 0 matches only at the start, so this checks the help begins with the
    // name and version.
    EXPECT_EQ(help.rfind("Ziventa 1.0: ", 0), 0u) << help;
    // The usage line follows a line break and lists the options in square brackets, each with its
    // value's name.
    EXPECT_NE(help.find("\nUsage: ziventa [-h] [-v] [-q] [-i FILE] [-f FORMAT] [-j N] [-r PER_SECOND] [--retries N]"),
              std::string::npos)
        << help;
    // The usage line ends with [NUMBER...] and a newline, so the arguments' name is its last word.
    EXPECT_NE(help.find("[--record] [NUMBER...]\n"), std::string::npos) << help;
    // --help is padded with spaces to 21 characters before the tab, the width of -r,
    // --rate=PER_SECOND and --export-history=FILE, which fill it exactly, so the descriptions line
    // up.
    EXPECT_NE(help.find("\n  -h, --help           \tshow this help and exit\n"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  -r, --rate=PER_SECOND\tlookups started"), std::string::npos) << help;
    EXPECT_NE(help.find("\n  --export-history=FILE\tcopy the history"), std::string::npos) << help;
    // The help ends with a sentence on the desktop's proxy setting and a newline.
    EXPECT_NE(help.find("desktop's proxy setting.\n"), std::string::npos) << help;
}

// The child a recording run leaves, and the program the session bus starts,
// are started with their option alone; anything more is a mistake, not a
// window.
TEST(CommandLine, TheNotificationChildsLine) {
    // --tell-changes alone selects TellChanges; the next check shows any argument after it turns
    // the line into a Mistake rather than a window.
    EXPECT_EQ(Read({"--tell-changes"}).action, app::CommandLine::Action::TellChanges);
    // What it shows comes on its standard input, never on its command line.
    EXPECT_EQ(Read({"--tell-changes", "A watched zone changed", "12345: level 4", "Show the history", "12345"}).action,
              app::CommandLine::Action::Mistake);
    // What it is asked comes over the bus.
    EXPECT_EQ(Read({"--activated"}).action, app::CommandLine::Action::Activated);
    // --activated follows the same rule: an added number makes it a Mistake.
    EXPECT_EQ(Read({"--activated", "12345"}).action, app::CommandLine::Action::Mistake);
}

// The texts --query writes: what a window's label can hold comes out byte for
// byte as it always has; control characters in JSON's short escapes where it
// has them; bytes that are not UTF-8 as U+FFFD (one for each, or for each
// sequence cut short at the end).
TEST(JsonString, Table) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"12345", "\"12345\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\x00\x01\n\t\x1f\x7f", 6), "\"\\u0000\\u0001\\n\\t\\u001f\x7f\""},
        {"花藤等级：", "\"花藤等级：\""},
        {"http://user.qzone.qq.com/12345", "\"http://user.qzone.qq.com/12345\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // beyond 16 bits
        {"\xB8\xDF", "\"\uFFFD\uFFFD\""},                // GBK, not UTF-8
        {"\xC0\xAF", "\"\uFFFD\uFFFD\""},                // an overlong "/"
        {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},       // a surrogate
        {"\xF4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},  // past U+10FFFF
        {"a\xE4\xBD", "\"a\uFFFD\""},                      // cut short at the end
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(batch::JsonString(in), want) << in;
}

}  // namespace
