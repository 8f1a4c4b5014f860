// Texts from outside as a message or a terminal shows them: no control
// character, no byte that is no text, goes out raw.

#include "batch/shown_text.h"
#include "core/translation.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace std::string_literals;

struct Case {
    const char* name;
    std::string in, want;
};

}  // namespace

TEST(ShownText, EscapedShowsEveryByteThatIsNoPrintableText) {
    const Case cases[] = {
        {"digits", "12345", "12345"},
        {"empty", "", ""},
        {"chinese_and_emoji", "\xE9\xAB\x98\xF0\x9F\x98\x80", "\xE9\xAB\x98\xF0\x9F\x98\x80"},
        {"invalid_byte_after_digits", "12345\xff", "12345\\xff"},
        {"nul_inside", "12345\0junk"s, "12345\\x00junk"},
        {"escape_sequence", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"tab_cr_lf", "a\tb\rc\n", "a\\x09b\\x0dc\\x0a"},
        {"del", "a\x7f", "a\\x7f"},
        {"backslash", "a\\x41", "a\\\\x41"},
        {"c1_csi_as_utf8", "\xC2\x9B" "31m", "\\u009b31m"},
        {"c1_first_and_last", "\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},
        {"lone_continuation", "\x9b" "31m", "\\x9b31m"},
        {"gbk_bytes", "\xB8\xDF", "\\xb8\\xdf"},
        {"truncated_sequence", "\xE9\xAB", "\\xe9\\xab"},
        {"truncated_then_ascii", "\xE9\xAB" "1", "\\xe9\\xab1"},
        {"overlong_slash", "\xC0\xAF", "\\xc0\\xaf"},
        {"overlong_three_bytes", "\xE0\x80\xAF", "\\xe0\\x80\\xaf"},
        {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"past_u10ffff", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"largest_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"lead_byte_f5", "\xF5\x80\x80\x80", "\\xf5\\x80\\x80\\x80"},
    };
    std::set<std::string> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(batch::Escaped(c.in), c.want);
        const std::string out = batch::Escaped(c.in);
        for (unsigned char b : out) EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "a raw control byte " << int(b);
        EXPECT_TRUE(shown.insert(out).second) << "two inputs shown alike";
    }
    // What escaping makes is never what another input shows as it is.
    EXPECT_NE(batch::Escaped("\\xff"), batch::Escaped("\xff"));
}

TEST(ShownText, ForTerminalEscapesControlsButKeepsTheLinesOwnEnd) {
    const Case cases[] = {
        {"json_line", "{\"uin\": \"12345\"}\n", "{\"uin\": \"12345\"}\n"},
        {"csv_line_crlf", "12345,\"a\tb\"\r\n", "12345,\"a\tb\"\r\n"},
        {"no_line_end", "12345", "12345"},
        {"escape_in_a_value", "{\"sun\": \"\x1b[31mred\"}\n", "{\"sun\": \"\\x1b[31mred\"}\n"},
        {"cr_inside", "\"a\rb\"\r\n", "\"a\\x0db\"\r\n"},
        {"lf_inside_quoted_csv", "\"a\nb\"\r\n", "\"a\\x0ab\"\r\n"},
        {"lone_cr_at_end", "abc\r", "abc\\x0d"},
        {"two_line_ends", "a\n\n", "a\\x0a\n"},
        {"nul_bell_backspace", "a\0\x07\x08z\n"s, "a\\x00\\x07\\x08z\n"},
        {"del", "a\x7f\n", "a\\x7f\n"},
        {"c1_csi", "\xC2\x9B" "2J\n", "\\u009b2J\n"},
        {"c1_osc_then_st", "\xC2\x9D" "0;t\xC2\x9C\n", "\\u009d0;t\\u009c\n"},
        {"lone_c1_byte", "\x9B" "2J\n", "\\x9b2J\n"},
        {"backslash_kept", "{\"rain\": \"a\\\"b\\\\\"}\n", "{\"rain\": \"a\\\"b\\\\\"}\n"},
        {"chinese_and_nbsp_kept", "\xE9\xAB\x98\xC2\xA0\n", "\xE9\xAB\x98\xC2\xA0\n"},
        {"other_bad_bytes_kept", "\xB8\xDF\xFF\n", "\xB8\xDF\xFF\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(batch::ForTerminal(c.in), c.want);
    }
}

namespace {

// A catalog of a few shapes, as the program's would give them: the blanks
// moved about as a translation may move them.
std::string Catalog(const char* english) {
    const std::string e = english;
    if (e == "%s, %s tries") return "%s（%s 次）";
    if (e == "HTTP %s") return "HTTP 状态 %s";
    if (e == "no answer for %s s") return "%s 秒无回应";
    if (e == "reply cut short: %s") return "回复被截断：%s";
    if (e == "not a QQ number (%s)") return "不是QQ号码：%s";
    if (e == "the smallest is 10000") return "最小是 10000";
    if (e == "reply longer than %s") return "%1$s 之内没有完整回复";  // by number
    if (e == "connection refused") return "连接被拒绝";
    if (e == "no connection to the proxy within %s s") return "%s 秒内没有连上代理服务器";
    if (e == "proxy refused") return "代理服务器拒绝连接";
    return e;
}

class ShownReasonTest : public ::testing::Test {
protected:
    void SetUp() override { core::InstallTranslator(&Catalog); }
    void TearDown() override { core::InstallTranslator(nullptr); }
};

}  // namespace

// A reason as scripts read it, shown to a person by its shape: each blank that
// is a reason translated too, curl's words and numbers as they are.
TEST_F(ShownReasonTest, AReasonIsTranslatedByItsShape) {
    const Case cases[] = {
        {"whole", "connection refused", "连接被拒绝"},
        {"one_blank", "HTTP 503", "HTTP 状态 503"},
        {"a_unit_after_the_blank", "no answer for 30 s", "30 秒无回应"},
        {"not_milliseconds_for_seconds", "no answer for 250 ms", "no answer for 250 ms"},
        {"tries_after_a_shape", "HTTP 503, 3 tries", "HTTP 状态 503（3 次）"},
        {"tries_after_words_with_a_comma", "reply cut short: a, b, 2 tries", "回复被截断：a, b（2 次）"},
        {"a_reason_in_a_reason", "not a QQ number (the smallest is 10000)", "不是QQ号码：最小是 10000"},
        {"numbered_blank", "reply longer than 2 MiB", "2 MiB 之内没有完整回复"},
        {"curl_words_as_they_are", "could not resolve host g.qzone.qq.com", "could not resolve host g.qzone.qq.com"},
        {"empty", "", ""},
        {"a_shape_itself", "HTTP %s", "HTTP 状态 %s"},
        {"the_proxys_bound", "no connection to the proxy within 10 s", "10 秒内没有连上代理服务器"},
        {"the_proxy_after_tries", "proxy refused, 2 tries", "代理服务器拒绝连接（2 次）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(batch::ShownReason(c.in), c.want);
    }
}

// Without the program's catalogs (the layers' own tests, a translator not yet
// installed) a reason is shown as scripts read it; Filled makes it.
TEST(ShownReason, WithoutCatalogsAReasonIsItsEnglish) {
    EXPECT_EQ(batch::ShownReason("HTTP 503, 3 tries"), "HTTP 503, 3 tries");
    EXPECT_EQ(batch::Filled("%s, %s tries", {"HTTP 503", "3"}), "HTTP 503, 3 tries");
    EXPECT_EQ(batch::Filled("no blank", {"x"}), "no blank");
    EXPECT_EQ(batch::Filled("%s and %s", {"one"}), "one and %s");
}
