// The real program in the user's language, from the command line (no display):
// which catalog each setting of LANGUAGE, LC_ALL, LC_MESSAGES and LANG picks;
// what stays English for scripts; and, under a pseudo-language whose every
// translation is marked "⟦...⟧", that --help and each line said on standard
// error carry the marks, so that a text that escaped translation fails.
//
// This file is compiled with UTF-8 literals: it compares with what the
// program prints.

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/desktop_session.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFolder = fs::temp_directory_path() / ("ziventa-language-" + std::to_string(getpid()));

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct Ran {
    std::string out, err;
};

// The program run with only the variables given (and a state folder of the
// test's own), its standard output and error apart.
Ran RunProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const std::string& catalogs = ZIVENTA_LOCALE_DIR, const std::string& input = "/dev/null") {
    std::string command = "env -i PATH=/usr/bin:/bin HOME=" + Quoted(kFolder.string()) +
                          " XDG_STATE_HOME=" + Quoted((kFolder / "state").string()) +
                          " XDG_CONFIG_HOME=" + Quoted((kFolder / "config").string()) +
                          " ZIVENTA_LOCALEDIR=" + Quoted(catalogs);
    for (const auto& [name, value] : env) command += " " + name + "=" + Quoted(value);
    command += " " + Quoted(ZIVENTA_BINARY);
    for (const std::string& a : args) command += " " + Quoted(a);
    const fs::path err = kFolder / "stderr";
    command += " <" + input + " 2>" + Quoted(err.string());
    Ran ran;
    ran.out = testsupport::Capture(command);
    std::ifstream file(err);
    ran.err.assign(std::istreambuf_iterator<char>(file), {});
    return ran;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a line says outside the pseudo-language's marks (nested ones too), with
// what the command line gave taken out: words there escaped translation.
std::string Unmarked(std::string line, const std::vector<std::string>& given) {
    const std::string open = "⟦", close = "⟧";
    // The innermost first: the last opening mark, up to the closing one after it.
    for (std::size_t at; (at = line.rfind(open)) != std::string::npos;) {
        const std::size_t end = line.find(close, at);
        if (end == std::string::npos) break;
        line.replace(at, end + close.size() - at, " ");
    }
    for (const std::string& g : given)
        for (std::size_t at; !g.empty() && (at = line.find(g)) != std::string::npos;) line.replace(at, g.size(), " ");
    return line;
}
// A word of two letters or more, but the program's name, which no language changes.
bool HasWords(const std::string& text) {
    static const std::regex word("[A-Za-z]{2,}");
    const std::string rest = std::regex_replace(text, std::regex("ziventa"), " ");
    return std::regex_search(rest, word) || std::regex_search(rest, std::regex("[\xE4-\xE9][\x80-\xBF]{2}"));
}

class LanguageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fs::create_directories(kFolder); }
    static void TearDownTestSuite() { fs::remove_all(kFolder); }
};

enum class Shown { English, Simplified, Traditional };

// Which catalog the user's settings choose, as gettext would, for --help (the
// toolkit's own "Usage:" among it) and a mistake on the command line alike.
TEST_F(LanguageTest, TheCatalogIsTheOneTheUserSettingsChoose) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        Shown shown;
    };
    const Case cases[] = {
        {"zh_CN", {{"LANG", "zh_CN.UTF-8"}}, Shown::Simplified},
        {"zh_SG_reads_the_mainland_catalog", {{"LANG", "zh_SG.UTF-8"}}, Shown::Simplified},
        {"zh_TW", {{"LANG", "zh_TW.UTF-8"}}, Shown::Traditional},
        {"zh_HK_reads_the_Taiwan_catalog", {{"LANG", "zh_HK.UTF-8"}}, Shown::Traditional},
        {"en_US", {{"LANG", "en_US.UTF-8"}}, Shown::English},
        {"a_language_without_a_catalog_is_English", {{"LANG", "fr_FR.UTF-8"}}, Shown::English},
        {"nothing_set_is_English", {}, Shown::English},
        {"LANGUAGE_before_LANG", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "zh_TW"}}, Shown::Traditional},
        {"LANGUAGE_the_first_with_a_catalog",
         {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:de_AT:zh_CN:zh_TW"}},
         Shown::Simplified},
        {"LANGUAGE_English_first", {{"LANG", "zh_CN.UTF-8"}, {"LANGUAGE", "en_GB:zh_CN"}}, Shown::English},
        {"LANGUAGE_under_C_UTF_8", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "zh_HK"}}, Shown::Traditional},
        {"LANGUAGE_ignored_under_plain_C", {{"LANG", "C"}, {"LANGUAGE", "zh_CN"}}, Shown::English},
        {"LC_ALL_before_LC_MESSAGES_and_LANG",
         {{"LC_ALL", "zh_TW.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "zh_CN.UTF-8"}},
         Shown::Traditional},
        {"LC_MESSAGES_before_LANG", {{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "en_US.UTF-8"}}, Shown::Simplified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran help = RunProgram({"--help"}, c.env);
        const Ran mistake = RunProgram({"--jobs", "99", "--query", "12345"}, c.env);
        switch (c.shown) {
            case Shown::English:
                EXPECT_TRUE(Has(help.out, "Usage: ziventa")) << help.out;
                EXPECT_TRUE(Has(help.out, "show this help and exit")) << help.out;
                EXPECT_EQ(mistake.err, "ziventa: --jobs is a number from 1 to 32.\nTry \"ziventa --help\" for more.\n");
                break;
            case Shown::Simplified:
                EXPECT_TRUE(Has(help.out, "查询QQ空间的访问量和花藤资料")) << help.out;
                EXPECT_TRUE(Has(help.out, "显示本帮助并退出")) << help.out;
                EXPECT_FALSE(Has(help.out, "Usage:")) << "the toolkit's own words follow too\n" << help.out;
                EXPECT_EQ(mistake.err, "ziventa: --jobs 是 1 到 32 之间的数。\n运行“ziventa --help”了解更多。\n");
                break;
            case Shown::Traditional:
                EXPECT_TRUE(Has(help.out, "查詢QQ空間的訪問量和花藤資料")) << help.out;
                EXPECT_TRUE(Has(help.out, "顯示本說明並結束")) << help.out;
                EXPECT_FALSE(Has(help.out, "Usage:")) << "the toolkit's own words follow too\n" << help.out;
                EXPECT_EQ(mistake.err, "ziventa: --jobs 是 1 到 32 之間的數字。\n執行「ziventa --help」以了解更多。\n");
                break;
        }
    }
}

// --query's "error" is the window's message (Chinese) and its "reason" English
// in every language: scripts read them. A person reads the reason translated.
TEST_F(LanguageTest, ScriptsReadTheSameLinesInEveryLanguageAndPeopleTheirOwn) {
    const std::string line =
        "{\"uin\": \"1x\", \"error\": \"请输入正确的QQ号码\", \"reason\": \"not a QQ number (the smallest is "
        "10000)\", \"code\": \"not-a-number\"}\n";
    for (const char* lang : {"en_US.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8"}) {
        SCOPED_TRACE(lang);
        EXPECT_EQ(RunProgram({"--query", "--no-history", "1x"}, {{"LANG", lang}}).out, line);
    }
    EXPECT_EQ(RunProgram({"--watch", "1x"}, {{"LANG", "zh_CN.UTF-8"}}).err,
              "ziventa: 1x 不是QQ号码（最小的号码是 10000）。\n");
    EXPECT_EQ(RunProgram({"--watch", "1x"}, {{"LANG", "zh_TW.UTF-8"}}).err,
              "ziventa: 1x 不是QQ號碼（最小的號碼是 10000）。\n");
    EXPECT_EQ(RunProgram({"--watch", "1x"}, {{"LANG", "en_US.UTF-8"}}).err,
              "ziventa: 1x is not a QQ number (the smallest is 10000).\n");
}

// text (UTF-8) in encoding, as the C library converts it.
std::string Encoded(const std::string& text, const char* encoding) {
    const iconv_t cd = iconv_open(encoding, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no " + std::string(encoding) + ">";
    std::string in = text, out(text.size() * 4 + 16, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size(), room = out.size();
    const bool whole = iconv(cd, &from, &left, &to, &room) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return whole ? out.substr(0, out.size() - room) : "<not whole>";
}

// Under a locale of another encoding than UTF-8 (made as the test starts with
// localedef), what a person reads comes out in it: a terminal set to GB18030,
// GBK or Big5 shows Chinese, not UTF-8's bytes. Scripts' keys stay ASCII.
TEST_F(LanguageTest, ALocaleOfAnotherEncodingReadsItsOwn) {
    const fs::path locales = kFolder / "locales";
    fs::create_directories(locales);
    struct Case {
        const char* locale;
        const char* input;    // localedef's -i
        const char* charset;  // and -f
        const char* said;     // what --watch abc says, in UTF-8
    };
    const Case cases[] = {
        {"zh_CN.GB18030", "zh_CN", "GB18030", "ziventa: abc 不是QQ号码（不是数字）。\n"},
        {"zh_CN.GBK", "zh_CN", "GBK", "ziventa: abc 不是QQ号码（不是数字）。\n"},
        {"zh_TW.BIG5", "zh_TW", "BIG5", "ziventa: abc 不是QQ號碼（不是數字）。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        testsupport::Capture("localedef -f " + std::string(c.charset) + " -i " + c.input + " " +
                             Quoted((locales / c.locale).string()) + " 2>&1");
        ASSERT_TRUE(fs::exists(locales / c.locale)) << "localedef made no locale";
        const std::map<std::string, std::string> env = {{"LC_ALL", c.locale}, {"LOCPATH", locales.string()}};
        EXPECT_EQ(RunProgram({"--watch", "abc"}, env).err, Encoded(c.said, c.charset));
        const Ran query = RunProgram({"--query", "--no-history", "abc"}, env);
        EXPECT_NE(query.out.find("\"reason\": \"not a QQ number (it is no number)\""), std::string::npos) << query.out;
        // The window's message is Simplified Chinese: Big5 has no code for some of it.
        if (std::string(c.charset) != "BIG5") {
            EXPECT_NE(query.out.find(Encoded("请输入正确的QQ号码", c.charset)), std::string::npos) << query.out;
        }
    }
    // UTF-8 and C stay as they were.
    EXPECT_EQ(RunProgram({"--watch", "abc"}, {{"LANG", "zh_CN.UTF-8"}}).err, "ziventa: abc 不是QQ号码（不是数字）。\n");
    EXPECT_EQ(RunProgram({"--watch", "abc"}, {{"LC_ALL", "C"}}).err, "ziventa: abc is not a QQ number (it is no number).\n");
}

// Under the pseudo-language, made from po/ziventa.pot and the toolkit's
// catalog as the test starts, every line a person reads carries the marks.
class PseudoLanguageTest : public LanguageTest {
protected:
    static void SetUpTestSuite() {
        LanguageTest::SetUpTestSuite();
        const fs::path messages = Catalogs() / "qps" / "LC_MESSAGES";
        const std::string make = "/usr/bin/python3 " + Quoted(ZIVENTA_PSEUDO_CATALOG) + " ";
        ASSERT_EQ(std::system((make + Quoted(ZIVENTA_POT) + " " + Quoted((messages / "ziventa.mo").string())).c_str()),
                  0);
        ASSERT_EQ(std::system((make + "--from-mo /usr/share/locale/zh_CN/LC_MESSAGES/wxstd-3.2.mo " +
                               Quoted((messages / "wxstd-3.2.mo").string()))
                                  .c_str()),
                  0);
    }
    static fs::path Catalogs() { return kFolder / "pseudo"; }
    static Ran Pseudo(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                      const std::string& input = "/dev/null") {
        env.emplace("LANG", "en_US.UTF-8");
        env.emplace("LANGUAGE", "qps");  // a private code: no catalog of the system's has it
        return RunProgram(args, env, Catalogs().string(), input);
    }
};

TEST_F(PseudoLanguageTest, EveryLineOfTheHelpIsTranslated) {
    const Ran help = Pseudo({"--help"});
    ASSERT_TRUE(Has(help.out, "⟦")) << help.out;
    for (const std::string& line : Lines(help.out)) {
        // The options' names are no words of a language.
        const std::string said = std::regex_replace(line, std::regex("-{1,2}[A-Za-z][A-Za-z-]*"), " ");
        EXPECT_FALSE(HasWords(Unmarked(said, {"ziventa"}))) << line;
    }
}

// Each mistake the command line can make, and each line the program says on
// standard error without a window.
TEST_F(PseudoLanguageTest, EveryLineSaidOnStandardErrorIsTranslated) {
    fs::create_directories(kFolder / "broken" / "ziventa");
    std::ofstream(kFolder / "broken" / "ziventa" / "history.sqlite3") << "not a database, not at all, no\n";
    fs::permissions(kFolder / "broken", fs::perms::owner_all);
    fs::permissions(kFolder / "broken" / "ziventa", fs::perms::owner_all);
    const std::map<std::string, std::string> broken = {{"XDG_STATE_HOME", (kFolder / "broken").string()}};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env = {};
        std::string input = "/dev/null";
    };
    const Case cases[] = {
        {"unknown_option", {"--bogus"}},
        {"option_without_its_value", {"--jobs"}},
        {"option_with_a_bad_value", {"--jobs", "many", "-q", "12345"}},
        {"two_history_actions", {"--history", "--watched"}},
        {"daily_without_history", {"--daily"}},
        {"notify_and_no_notify", {"--watch", "12345", "--notify", "--no-notify"}},
        {"notify_without_watch", {"--notify", "12345"}},
        {"history_with_query", {"--history", "--query", "12345"}},
        {"watched_with_query", {"--watched", "--query", "12345"}},
        {"watch_with_query", {"--watch", "--query", "12345"}},
        {"watch_without_number", {"--watch"}},
        {"history_bad_format", {"--history", "--format", "xml"}},
        {"watched_with_number", {"--watched", "12345"}},
        {"watched_with_jobs", {"--watched", "--jobs", "2"}},
        {"watched_bad_format", {"--watched", "--format", "xml"}},
        {"record_with_number", {"--record", "12345"}},
        {"record_without_history", {"--record", "--no-history"}},
        {"batch_option_for_the_window", {"--jobs", "2"}},
        {"window_with_two_numbers", {"12345", "54321"}},
        {"input_with_number", {"--input", "f", "12345"}},
        {"input_empty", {"--input", ""}},
        {"query_without_number", {"--query"}},
        {"query_bad_format", {"--query", "12345", "--format", "xml"}},
        {"jobs_out_of_range", {"--query", "12345", "--jobs", "99"}},
        {"rate_out_of_range", {"--query", "12345", "--rate", "0"}},
        {"retries_out_of_range", {"--query", "12345", "--retries", "11"}},
        {"not_a_qq_number", {"--watch", "1x"}},
        {"input_file_missing", {"--input", (kFolder / "missing.txt").string()}},
        {"input_is_a_folder", {"--input", kFolder.string()}},
        {"history_cannot_be_read", {"--history"}, broken},
        {"watched_cannot_be_read", {"--watched"}, broken},
        {"watch_cannot_be_written", {"--watch", "12345"}, broken},
        {"no_display_for_the_window", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = Pseudo(c.args, c.env, c.input);
        ASSERT_FALSE(ran.err.empty()) << "said nothing";
        for (const std::string& line : Lines(ran.err)) {
            EXPECT_TRUE(Has(line, "⟦")) << line;
            EXPECT_FALSE(HasWords(Unmarked(line, c.args))) << line;
        }
    }
}

}  // namespace
