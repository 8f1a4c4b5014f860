// The command line, read without a display, and the JSON strings --query writes.
// Compiled with UTF-8 literals: the command line and JSON are UTF-8.

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "batch/output_format.h"

namespace {

using Action = app::CommandLine::Action;

struct LineCase {
    std::vector<const char*> args;  // after the program's name
    Action action;
    std::vector<std::string> numbers;
    const char* textHas;  // a piece of the text the program prints
};

app::CommandLine Read(std::vector<const char*> args) {
    args.insert(args.begin(), "ziventa");
    return app::ReadCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Table) {
    const LineCase cases[] = {
        {{}, Action::Window, {}, ""},
        {{"12345"}, Action::Window, {"12345"}, ""},
        {{"你好"}, Action::Window, {"你好"}, ""},  // UTF-8 in, whatever the locale
        {{"--help"}, Action::Help, {}, "Usage: ziventa"},
        {{"-h", "12345"}, Action::Help, {}, "--query"},
        {{"--version"}, Action::Version, {}, "Ziventa 1.0"},
        {{"-v"}, Action::Version, {}, "Ziventa 1.0"},
        {{"--query", "12345", "54321"}, Action::Query, {"12345", "54321"}, ""},
        {{"12345", "-q"}, Action::Query, {"12345"}, ""},
        {{"--query", "--", "-5"}, Action::Query, {"-5"}, ""},
        {{"--query"}, Action::Mistake, {}, "--query needs at least one NUMBER"},
        {{"--query", "-"}, Action::Query, {}, ""},
        {{"--input", "list.txt", "--format", "csv", "--jobs", "8", "--rate", "2.5", "--retries", "0", "--quiet"},
         Action::Query, {}, ""},
        {{"--input", "list.txt", "12345"}, Action::Mistake, {}, "give no NUMBER"},
        {{"--query", "1", "--format", "xml"}, Action::Mistake, {}, "json, csv or tsv"},
        {{"--query", "1", "--jobs", "0"}, Action::Mistake, {}, "1 to 32"},
        {{"--query", "1", "--jobs", "33"}, Action::Mistake, {}, "1 to 32"},
        {{"--query", "1", "--rate", "0"}, Action::Mistake, {}, "above 0"},
        {{"--query", "1", "--retries", "11"}, Action::Mistake, {}, "0 to 10"},
        {{"12345", "--jobs", "2"}, Action::Mistake, {}, "go with --query"},
        {{"--history"}, Action::History, {}, ""},
        {{"--history", "12345", "54321", "--format", "csv"}, Action::History, {"12345", "54321"}, ""},
        {{"--history", "--query", "12345"}, Action::Mistake, {}, "looks nothing up"},
        {{"1", "2"}, Action::Mistake, {}, "--query takes several"},
        {{"--watch", "12345", "54321"}, Action::Watch, {"12345", "54321"}, ""},
        {{"--unwatch", "12345"}, Action::Unwatch, {"12345"}, ""},
        {{"--watch"}, Action::Mistake, {}, "at least one NUMBER"},
        {{"--watch", "--unwatch", "12345"}, Action::Mistake, {}, "one at a time"},
        {{"--record"}, Action::Record, {}, ""},
        {{"--record", "--format", "csv", "--jobs", "2"}, Action::Record, {}, ""},
        {{"--record", "12345"}, Action::Mistake, {}, "give no NUMBER"},
        {{"--record", "--no-history"}, Action::Mistake, {}, "--no-history"},
        {{"--record", "--query", "12345"}, Action::Mistake, {}, "look nothing up"},
        {{"--show-history"}, Action::Window, {}, ""},
        {{"--show-history", "--history"}, Action::Mistake, {}, "one at a time"},
        {{"--bogus"}, Action::Mistake, {}, "bogus"},
        {{"-5"}, Action::Mistake, {}, "ziventa --help"},
    };
    for (const LineCase& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        const app::CommandLine line = Read(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.numbers, c.numbers);
        EXPECT_NE(line.text.find(c.textHas), std::string::npos) << line.text;
    }
    EXPECT_EQ(Read({"--version"}).text, "Ziventa 1.0");

    const app::CommandLine stdinLine = Read({"--query", "-"});
    EXPECT_EQ(stdinLine.input, "-");
    const app::CommandLine full =
        Read({"--input", "list.txt", "--format", "tsv", "--jobs", "8", "--rate", "2.5", "--retries", "0", "--quiet"});
    EXPECT_EQ(full.input, "list.txt");
    EXPECT_EQ(full.batch.format, batch::Format::Tsv);
    EXPECT_EQ(full.batch.jobs, 8u);
    EXPECT_DOUBLE_EQ(full.batch.rate, 2.5);
    EXPECT_EQ(full.batch.retries, 0);
    EXPECT_TRUE(full.quiet);
    const app::CommandLine defaults = Read({"--query", "12345"});
    EXPECT_EQ(defaults.batch.format, batch::Format::Json);
    EXPECT_EQ(defaults.batch.jobs, 4u);
    EXPECT_EQ(defaults.batch.retries, 2);
    EXPECT_FALSE(defaults.quiet);
    EXPECT_FALSE(defaults.noHistory);
    EXPECT_TRUE(Read({"--query", "12345", "--no-history"}).noHistory);
    EXPECT_TRUE(Read({"--show-history", "12345"}).showHistory);
    EXPECT_FALSE(Read({"12345"}).showHistory);
    // A recording run prints only when a format is asked for, and never draws progress.
    EXPECT_FALSE(Read({"--record"}).print);
    EXPECT_TRUE(Read({"--record"}).quiet);
    EXPECT_TRUE(Read({"--record", "--format", "json"}).print);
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
