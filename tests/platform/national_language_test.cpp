// Documents in any character set the browser box may meet, as UTF-8.

#include "platform/text/national_language.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <string>

namespace {

// text (UTF-16) in the named character set, through ICU.
std::string Encoded(const std::u16string& text, const char* charset) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &err);
    std::string out(text.size() * 4 + 16, '\0');
    const int32_t n = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                      static_cast<int32_t>(text.size()), &err);
    ucnv_close(converter);
    out.resize(U_SUCCESS(err) ? static_cast<std::size_t>(n) : 0);
    return out;
}

}  // namespace

TEST(DocumentToUtf8, OutputLongerThanThreeBytesAByteIsWhole) {
    // A hundred characters of four UTF-8 bytes each, written in about one
    // byte each by a compressing character set.
    std::u16string faces;
    for (int i = 0; i < 100; ++i) faces += u"\U0001F600";
    const std::string scsu = Encoded(faces, "SCSU");
    ASSERT_FALSE(scsu.empty());
    ASSERT_LT(scsu.size() * 3 + 4, 400u) << "the case needs more than the first guess";
    std::string want;
    for (int i = 0; i < 100; ++i) want += "\xF0\x9F\x98\x80";
    EXPECT_EQ(platform::DocumentToUtf8(scsu, "SCSU"), want);
}

TEST(DocumentToUtf8, Table) {
    struct Case { const char* name; std::string bytes; std::string charset; std::string want; };
    const Case cases[] = {
        {"gbk_by_default", "\xD6\xD0", "", "\xE4\xB8\xAD"},
        {"unknown_charset_is_gbk", "\xD6\xD0", "no-such-set", "\xE4\xB8\xAD"},
        {"utf8", "\xE4\xB8\xAD", "utf-8", "\xE4\xB8\xAD"},
        {"big5", "\xA4\xA4", "big5", "\xE4\xB8\xAD"},
        {"empty", "", "utf-8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::DocumentToUtf8(c.bytes, c.charset), c.want);
    }
}

// GBK to the toolkit's wide characters and back, each in one pass.
TEST(GbkAndWide, Table) {
    struct Case { const char* name; std::string gbk; std::wstring wide; std::string back; };
    const Case cases[] = {
        {"ascii", "QQ 12345", L"QQ 12345", "QQ 12345"},
        {"chinese", "\xBF\xAA\xCA\xBC\xB2\xE9\xD1\xAF", L"\u5F00\u59CB\u67E5\u8BE2", "\xBF\xAA\xCA\xBC\xB2\xE9\xD1\xAF"},  // 开始查询
        {"euro_sign_of_code_page_936", "\x80", L"\u20AC", "\x80"},
        {"full_width_colon", "\xA3\xBA", L"\uFF1A", "\xA3\xBA"},
        {"lead_byte_cut_short", "a\xD6", L"a\uFFFD", "a?"},
        {"empty", "", L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::GbkToWide(c.gbk), c.wide);
        EXPECT_EQ(platform::WideToGbk(platform::GbkToWide(c.gbk)), c.back);
    }
    // Characters GBK lacks become "?"; one beyond 16 bits is one character.
    EXPECT_EQ(platform::WideToGbk(L"\u0E01\U0001F600x"), "??x");  // Thai, and a face
    EXPECT_EQ(platform::WideToGbk(L"\u200Bx"), "?x") << "a default-ignorable character is not dropped";
}
