// Message catalogs built here byte by byte: lookups, plural forms by the
// header's rule, either byte order, and files that are broken or hostile
// giving no catalog rather than a crash.

#include "app/shared/message_catalog.h"
#include "app/shared/plural_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Shown returns this text for a null pointer, so an expectation can compare "nothing found" with
// the same string equality as a found text.
constexpr const char* kNone = "<none>";

// Byte i of the word, counting from the least significant byte, goes to at + i, or to at + 3 - i
// for big-endian. For example, the magic 0x950412de comes out as de 12 04 95 little-endian and 95
// 04 12 de big-endian.
void PutWord(std::string& bytes, std::size_t at, std::uint32_t word, bool bigEndian) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + (bigEndian ? 3 - i : i)] = static_cast<char>(word >> (8 * i) & 0xff);
}

// The .mo file of entries, in their order: the 28-byte header, the originals'
// table, the translations' table, then every string with its NUL.
std::string MoFile(const Entries& entries, bool bigEndian = false) {
    // Worked for three entries: the originals' table spans 28 to 52 and the translations' table
    // spans 52 to 76, so the first string starts at offset 76.
    const std::size_t count = entries.size();
    const std::size_t originals = 28, translations = originals + 8 * count;
    // The revision word at offset 4 and the hash table size at offset 20 stay zero. Tests that
    // need another revision patch offset 4 afterwards.
    std::string bytes(translations + 8 * count, '\0');
    PutWord(bytes, 0, 0x950412de, bigEndian);
    PutWord(bytes, 8, static_cast<std::uint32_t>(count), bigEndian);
    PutWord(bytes, 12, static_cast<std::uint32_t>(originals), bigEndian);
    PutWord(bytes, 16, static_cast<std::uint32_t>(translations), bigEndian);
    PutWord(bytes, 24, static_cast<std::uint32_t>(bytes.size()), bigEndian);  // an empty hash table
    // Each string's table entry gets its length without the NUL and its offset, which is the
    // current end of the file. The string and a NUL are then appended there, so the strings follow
    // one another in entry order.
    const auto add = [&](std::size_t entry, const std::string& text) {
        PutWord(bytes, entry, static_cast<std::uint32_t>(text.size()), bigEndian);
        PutWord(bytes, entry + 4, static_cast<std::uint32_t>(bytes.size()), bigEndian);
        bytes += text;
        bytes += '\0';
    };
    for (std::size_t i = 0; i < count; ++i) add(originals + 8 * i, entries[i].first);
    for (std::size_t i = 0; i < count; ++i) add(translations + 8 * i, entries[i].second);
    return bytes;
}

// The header has the form of a catalog header: a project line, a UTF-8 content type and the given
// Plural-Forms value, each ending in a newline.
std::string Header(const std::string& pluralForms) {
    return "Project-Id-Version: test\nContent-Type: text/plain; charset=UTF-8\nPlural-Forms: " + pluralForms + "\n";
}

std::string Shown(const std::string* text) { return text ? *text : kNone; }

// "n" inside `depth` pairs of parentheses.
std::string Nested(int depth) { return std::string(depth, '(') + "n" + std::string(depth, ')'); }

// Worked: for 12, 12 % 10 is 2, but 12 % 100 is 12, which is neither below 10 nor at least 20, so
// the form is 2. For 22, 22 % 100 is 22, so the form is 1.
const std::string kSlavic =
    "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";

// Unsorted on purpose: the file's order must not matter.
const Entries kFiles = {
    {"%d file\0%d files"s, "form 0\0form 1\0form 2"s},
    {"", Header(kSlavic)},
    {"Open", "Ouvrir"},
};

}  // namespace

TEST(MessageCatalog, FindsOnlyTranslatedTexts) {
    // The catalog holds a header, a context entry, an empty translation, a plural entry and an
    // entry that translates to itself.
    const auto catalog = app::MessageCatalog::FromBytes(MoFile({
        {"", Header("nplurals=2; plural=(n > 1);")},
        {"Open", "Ouvrir"},
        {"Close", ""},
        {"menu\x04Save", "Enregistrer"},
        {"%d file\0%d files"s, "%d fichier\0%d fichiers"s},
        {"Zoom", "Zoom"},
    }));
    ASSERT_TRUE(catalog);
    const struct {
        std::string english;
        const char* expected;
    } cases[] = {
        {"Open", "Ouvrir"},
        {"Zoom", "Zoom"},
        {"%d file", "%d fichier"},  // a plural entry's first form
        {"Save", kNone},            // only there with a context
        {"menu\x04Save", kNone},
        {"Close", kNone},  // untranslated
        {"Quit", kNone},
        {"Ope", kNone},
        {"%d files", kNone},
        {"", kNone},  // the header is no translation
    };
    // Find matches whole original texts only. A prefix such as "Ope", a plural's second form and
    // the empty header key all give nothing.
    for (const auto& c : cases) EXPECT_EQ(Shown(catalog->Find(c.english)), c.expected) << c.english;
}

TEST(MessageCatalog, PluralFormsFollowTheHeader) {
    const struct {
        std::optional<std::string> header;
        std::string one;
        unsigned long n;
        const char* expected;
    } cases[] = {
        {std::nullopt, "file", 1, "form 0"},
        {std::nullopt, "file", 0, "form 1"},
        {std::nullopt, "file", 2, "form 1"},
        {"Content-Type: text/plain; charset=UTF-8\n", "file", 1, "form 0"},
        {"Content-Type: text/plain; charset=UTF-8\n", "file", 5, "form 1"},
        {Header("nplurals=1; plural=0;"), "file", 0, "form 0"},
        {Header("nplurals=1; plural=0;"), "file", 1, "form 0"},
        {Header("nplurals=1; plural=0;"), "file", 7, "form 0"},
        {Header(kSlavic), "file", 0, "form 2"},
        {Header(kSlavic), "file", 1, "form 0"},
        {Header(kSlavic), "file", 2, "form 1"},
        {Header(kSlavic), "file", 4, "form 1"},
        {Header(kSlavic), "file", 5, "form 2"},
        {Header(kSlavic), "file", 11, "form 2"},
        {Header(kSlavic), "file", 12, "form 2"},
        {Header(kSlavic), "file", 14, "form 2"},
        {Header(kSlavic), "file", 21, "form 0"},
        {Header(kSlavic), "file", 22, "form 1"},
        {Header(kSlavic), "file", 25, "form 2"},
        {Header(kSlavic), "file", 101, "form 0"},
        {Header(kSlavic), "file", 111, "form 2"},
        {Header(kSlavic), "file", 1004, "form 1"},
        {Header(kSlavic), "short", 5, kNone},  // the form picked is missing
        {Header(kSlavic), "gap", 2, kNone},    // or empty
        {Header(kSlavic), "gap", 5, "form 2"},
        {Header(kSlavic), "folder", 1, kNone},
        {Header(" nplurals = 3 ; plural = n % 3 ;"), "file", 5, "form 2"},
        {Header("nplurals=2; plural=n;"), "file", 1, "form 1"},
        {Header("nplurals=2; plural=n;"), "file", 2, kNone},  // past nplurals, though the form is there
    };
    // Every case builds a fresh catalog. The header is appended last, when there is one, so the
    // entries' order differs from kFiles.
    for (const auto& c : cases) {
        Entries entries = {
            {"file\0files"s, "form 0\0form 1\0form 2"s},
            {"short\0shorts"s, "form 0\0form 1"s},
            {"gap\0gaps"s, "form 0\0\0form 2"s},
        };
        if (c.header) entries.emplace_back("", *c.header);
        const auto catalog = app::MessageCatalog::FromBytes(MoFile(entries));
        ASSERT_TRUE(catalog);
        // With no header, or a header with no Plural-Forms, the rule is n != 1 with two forms. A
        // form index is usable only if it is below nplurals and the form it picks exists and is
        // not empty.
        EXPECT_EQ(Shown(catalog->FindPlural(c.one, c.n)), c.expected)
            << (c.header ? *c.header : "no header") << " / " << c.one << " / " << c.n;
    }
}

TEST(MessageCatalog, RuleDividingByZeroPicksFormZero) {
    const auto catalog = app::MessageCatalog::FromBytes(MoFile({
        {"", Header("nplurals=3; plural=n / (n - 1) + n % (n - n);")},
        {"file\0files"s, "form 0\0form 1\0form 2"s},
    }));
    ASSERT_TRUE(catalog);
    // n - 1 wraps for 0, is 0 for 1; n % 0 is always 0.
    const std::pair<unsigned long, const char*> cases[] = {{0, "form 0"}, {1, "form 0"}, {2, "form 2"}, {3, "form 1"}};
    for (const auto& [n, expected] : cases) EXPECT_EQ(Shown(catalog->FindPlural("file", n)), expected) << n;
}

// Whatever the broken half, nplurals and plural both fall back, to n != 1 with
// two forms; each rule here, read as written, would pick "form 2" for 2.
TEST(MessageCatalog, UnusablePluralFormsFallBackToNotOne) {
    // The rules fail in different ways: syntax errors, nesting 65 deep, an expression of 1025
    // bytes, one or zero forms, a non-numeric count, and a missing nplurals or plural. The checks
    // below use n = 0, 1 and 2 to tell n != 1 apart from any of these rules read as written.
    const std::string cases[] = {
        "nplurals=3; plural=n %;",
        "nplurals=3; plural=(n;",
        "nplurals=3; plural=n = 2;",
        "nplurals=3; plural=" + Nested(65) + ";",
        "nplurals=3; plural=(" + std::string(1022, ' ') + "n);",  // 1025 bytes
        "nplurals=1; plural=n >;",  // one form would leave no room for n != 1
        "nplurals=0; plural=n;",
        "nplurals=three; plural=n;",
        "plural=n;",
        "nplurals=3;",
    };
    for (const std::string& pluralForms : cases) {
        const auto catalog = app::MessageCatalog::FromBytes(MoFile({
            {"", Header(pluralForms)},
            {"file\0files"s, "form 0\0form 1\0form 2"s},
        }));
        ASSERT_TRUE(catalog) << pluralForms;
        EXPECT_EQ(Shown(catalog->FindPlural("file", 0)), "form 1") << pluralForms;
        EXPECT_EQ(Shown(catalog->FindPlural("file", 1)), "form 0") << pluralForms;
        EXPECT_EQ(Shown(catalog->FindPlural("file", 2)), "form 1") << pluralForms;
    }
}

TEST(MessageCatalog, ReadsEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        const std::string bytes = MoFile(kFiles, bigEndian);
        // The first four bytes are the magic word in the chosen byte order, which is how a reader
        // can tell which order the rest of the file uses.
        ASSERT_EQ(bytes.substr(0, 4), bigEndian ? "\x95\x04\x12\xde" : "\xde\x12\x04\x95");
        const auto catalog = app::MessageCatalog::FromBytes(bytes);
        ASSERT_TRUE(catalog) << bigEndian;
        EXPECT_EQ(Shown(catalog->Find("Open")), "Ouvrir") << bigEndian;
        EXPECT_EQ(Shown(catalog->FindPlural("%d file", 3)), "form 1") << bigEndian;
        EXPECT_EQ(Shown(catalog->FindPlural("%d file", 5)), "form 2") << bigEndian;
    }
}

TEST(MessageCatalog, TakesRevisionsZeroAndOneOnly) {
    // The revision is the word at offset 4, written little-endian here to match MoFile's default.
    // Only 0 and 1 are accepted, so neither a higher minor nor any major revision is.
    const std::pair<std::uint32_t, bool> cases[] = {
        {0x00000, true}, {0x00001, true}, {0x00002, false}, {0x10000, false}, {0x10001, false}, {0xffff0000, false},
    };
    for (const auto& [revision, taken] : cases) {
        std::string bytes = MoFile(kFiles);
        PutWord(bytes, 4, revision, false);
        EXPECT_EQ(app::MessageCatalog::FromBytes(bytes).has_value(), taken) << std::hex << revision;
    }
}

// kFiles' layout: the header to 28, the originals' table to 52, the
// translations' table to 76, then the strings.
TEST(MessageCatalog, BrokenFilesGiveNone) {
    using Patch = std::pair<std::size_t, std::uint32_t>;
    // With kFiles the originals' table is at 28 and the translations' table at 52, each 24 bytes
    // long. A table placed at size - 23 therefore ends one byte past the end of the file.
    const std::uint32_t size = static_cast<std::uint32_t>(MoFile(kFiles).size());
    const struct {
        const char* name;
        std::vector<Patch> patches;
    } cases[] = {
        {"bad magic", {{0, 0x950412df}}},
        {"count whose table size wraps 32 bits", {{8, 0x20000000}}},
        {"largest count", {{8, 0xffffffff}}},
        {"originals' table past the end", {{12, size - 23}}},
        {"translations' table past the end", {{16, size - 23}}},
        {"table offset wrapping 32 bits", {{12, 0xfffffff0}}},
        {"string offset past the end", {{28 + 4, size}}},
        {"string length past the end", {{52 + 8, size}}},
        {"string length wrapping 32 bits", {{28 + 8, 0xffffffff}}},
        {"string offset wrapping 32 bits", {{52, 0x20}, {52 + 4, 0xfffffff0}}},
        {"string without its NUL", {{52 + 16, 5}}},  // "Ouvrir" cut to "Ouvri"
    };
    // Each patch is written in the same byte order as the file, so the same cases run against both
    // orders. In the wrapping case the first translation's length 0x20 plus its offset 0xfffffff0
    // comes to 0x10 modulo 2^32. A count of 0x20000000 times 8 bytes per entry also wraps, to 0.
    for (const bool bigEndian : {false, true}) {
        const std::string good = MoFile(kFiles, bigEndian);
        ASSERT_TRUE(app::MessageCatalog::FromBytes(good));
        for (const auto& c : cases) {
            std::string bytes = good;
            for (const auto& [at, word] : c.patches) PutWord(bytes, at, word, bigEndian);
            EXPECT_FALSE(app::MessageCatalog::FromBytes(bytes)) << c.name << (bigEndian ? ", big-endian" : "");
        }
        // Cut short anywhere: the last string's NUL is the last byte.
        for (std::size_t cut = 0; cut < good.size(); ++cut)
            EXPECT_FALSE(app::MessageCatalog::FromBytes(good.substr(0, cut))) << "cut at " << cut;
    }
}

TEST(MessageCatalog, ReadsFilesUpTo16MiB) {
    const std::string path = ::testing::TempDir() + "message_catalog_test.mo";
    // The file is the kFiles catalog followed by `padding` NUL bytes. The catalog is read through
    // Read, which works from a path.
    const auto readWith = [&](std::size_t padding) {
        std::ofstream(path, std::ios::binary) << MoFile(kFiles) + std::string(padding, '\0');
        return app::MessageCatalog::Read(path);
    };
    const auto catalog = readWith(0);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(Shown(catalog->Find("Open")), "Ouvrir");
    // 16 MiB is accepted and one byte more is refused. This limit applies to the whole file,
    // trailing padding included.
    const std::size_t limit = 16 * 1024 * 1024, size = MoFile(kFiles).size();
    EXPECT_TRUE(readWith(limit - size));
    EXPECT_FALSE(readWith(limit - size + 1));
    std::remove(path.c_str());

    // A path that no longer exists and a path that names a directory both give no catalog.
    EXPECT_FALSE(app::MessageCatalog::Read(path));
    EXPECT_FALSE(app::MessageCatalog::Read(::testing::TempDir()));
}

TEST(PluralRule, EvaluatesAsC) {
    // Rules work in unsigned long. n - 1 for 0 wraps to kMax. On a platform where unsigned long
    // has 64 bits, the largest literal plus 1 wraps to 0.
    constexpr unsigned long kMax = std::numeric_limits<unsigned long>::max();
    const struct {
        std::string expression;
        unsigned long n;
        unsigned long expected;
    } cases[] = {
        {"n", 7, 7},
        {" \tn\n", 7, 7},
        {"1 + 2 * 3", 0, 7},
        {"(1 + 2) * 3", 0, 9},
        {"10 - 4 - 3", 0, 3},
        {"48 / 4 / 2", 0, 6},
        {"2 * 3 % 4", 0, 2},
        {"n - 1", 0, kMax},
        {"18446744073709551615 + n", 1, 0},
        {"1 < 2 == 1", 0, 1},
        {"3 > 2 > 1", 0, 0},
        {"n <= 2", 2, 1},
        {"n >= 3", 2, 0},
        {"n != 2", 2, 0},
        {"1 || 0 && 0", 0, 1},
        {"(1 || 0) && 0", 0, 0},
        {"0 || n", 5, 1},
        {"!n", 0, 1},
        {"!n", 5, 0},
        {"!!n", 5, 1},
        {"!n + 1", 0, 2},
        {"1 ? 2 : 0 ? 3 : 4", 0, 2},
        {"0 ? 2 : 0 ? 3 : 4", 0, 4},
        {"n ? n == 1 ? 10 : 20 : 30", 1, 10},
        {"n ? n == 1 ? 10 : 20 : 30", 2, 20},
        {"n ? n == 1 ? 10 : 20 : 30", 0, 30},
        {"n < 2 ? 0 : 1 + 1", 5, 2},
        {"n / 0", 5, 0},
        {"n % 0", 5, 0},
        {"n % 10", 1234, 4},
        {Nested(64), 3, 3},
        {std::string(1023, ' ') + "n", 3, 3},
    };
    // The cases include these: comparisons group from the left, so 3 > 2 is 1 and 1 > 1 is 0; the
    // ternary groups from the right; division and remainder by zero both give 0; and nesting 64
    // deep or an expression of 1024 bytes is still accepted.
    for (const auto& c : cases) {
        const auto rule = app::PluralRule::Parse(c.expression);
        ASSERT_TRUE(rule) << c.expression;
        EXPECT_EQ(rule->FormFor(c.n), c.expected) << c.expression << " for " << c.n;
    }
}

TEST(PluralRule, RejectsWhatIsNotOneExpression) {
    // Alongside the plain syntax errors, this list covers operators the rules do not have (=, &,
    // |, <<), a trailing semicolon, a literal one past the largest unsigned 64-bit value, nesting
    // 65 deep by either parentheses or '!', and an expression of 1025 bytes.
    const std::string cases[] = {
        "",
        " ",
        "n +",
        "(n",
        "n)",
        "()",
        "n = 1",
        "n ? 1",
        "n ? 1 :",
        "n ? 1 : 2 : 3",
        "? 1 : 2",
        "x",
        "n n",
        "1 2",
        "n & 1",
        "n | 1",
        "n << 1",
        "1.5",
        "n;",
        "18446744073709551616",
        Nested(65),
        std::string(65, '!') + "n",
        std::string(1024, ' ') + "n",
    };
    for (const std::string& expression : cases) EXPECT_FALSE(app::PluralRule::Parse(expression)) << expression;
}
