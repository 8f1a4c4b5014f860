/*
 * Checks lookup::ExtractBetween, which returns the text between a start and an end marker: the
 * first such text, or, in batch mode, each one appended to a results array, with their count
 * returned. A table of cases pins the edge behaviour. Then 5000 random inputs compare it with
 * ReferenceExtract, a step-by-step transcription built on core's 1-based text functions, where
 * FindText gives -1 when nothing is found.
 */
#include "lookup/extract_between.h"

#include <gtest/gtest.h>

#include <random>

#include "core/text_ops.h"

using namespace core;
using lookup::ExtractBetween;

namespace {

// A straightforward transcription of the extraction, copies of the rest and all.
Text ReferenceExtract(const Text& source, const Text& start, const Text& end, bool batch, TextArray& results,
                      bool edge) {
    // Cleared first, so a caller's old items never survive; the table test checks the same of
    // ExtractBetween.
    ArrayClear(results);
    if (!batch) {
        // With edge set, a missing marker gives back what is left instead of nothing; with both
        // markers empty that is the whole source, "abc" for "abc".
        if (start.IsEmpty() && end.IsEmpty()) return edge ? ToText(source) : Text();
        Text rest;
        if (start.IsEmpty()) {
            if (!edge) return {};
            rest = ToText(source);
        } else {
            // The search is 1-based and case-insensitive, so "\"visitcount\":" finds
            // "\"VisitCount\":".
            const int p = FindText(source, start, 1, core::kCaseInsensitive);
            if (p == -1) {
                if (!edge) return {};
                rest = ToText(source);
            } else {
                // Keeps what follows the start: for "{1}{2}" and "{", p is 1, so 6 - 1 - 1 + 1 = 5
                // characters remain, "1}{2}".
                rest = TextRight(source, TextLength(source) - p - TextLength(start) + 1);
            }
        }
        if (end.IsEmpty()) return edge ? rest : Text();
        const int q = FindText(rest, end, 1, core::kCaseInsensitive);
        if (q == -1) return edge ? rest : Text();
        // q is 1-based, so q - 1 characters stop just before the end marker: "1}{2}" gives "1".
        return TextLeft(rest, q - 1);
    }
    // Batch needs both markers; without one, edge alone decides between the source and an empty
    // text.
    if (start.IsEmpty() || end.IsEmpty()) return edge ? ToText(source) : Text();
    Text rest = ToText(source);
    int p = FindText(rest, start, 1, core::kCaseInsensitive);
    while (p != -1) {
        rest = TextRight(rest, TextLength(rest) - p - TextLength(start) + 1);
        const int q = FindText(rest, end, 1, core::kCaseInsensitive);
        // A start whose end never follows adds nothing: "{1}{2" yields only "1".
        if (q != -1) ArrayAppend(results, TextLeft(rest, q - 1));
        rest = TextRight(rest, TextLength(rest) - q - TextLength(end) + 1);
        p = FindText(rest, start, 1, core::kCaseInsensitive);
    }
    // The count as text: "2" for "{1}{2}", "0" when nothing matched.
    return ToText(ArraySize(results));
}

// TextArray is 1-based; copying it to a vector lets gtest compare and print whole lists.
std::vector<std::string> Items(const TextArray& a) {
    std::vector<std::string> out;
    for (int i = 1; i <= ArraySize(a); ++i) out.push_back(a.At(i).Str());
    return out;
}

}  // namespace

TEST(ExtractBetween, Table) {
    using V = std::vector<std::string>;
    struct Case { const char* name; const char* source; const char* start; const char* end; bool batch, edge;
                  const char* want; V values; };
    // The "\x81{1}" case expects no match, because the brace after byte 0x81 is read as the second
    // byte of one double-byte character.
    const Case cases[] = {
        {"single_first_value", "{1}{2}", "{", "}", false, false, "1", {}},
        {"batch_side_by_side", "{1}{2}", "{", "}", true, false, "2", {"1", "2"}},
        {"batch_last_open", "{1}{2", "{", "}", true, false, "1", {"1"}},
        {"batch_none_gives_0", "abc", "{", "}", true, false, "0", {}},
        {"batch_empty_values", "{}{}", "{", "}", true, false, "2", {"", ""}},
        {"batch_empty_start", "{1}", "", "}", true, false, "", {}},
        {"batch_empty_end_edge", "{1}", "{", "", true, true, "{1}", {}},
        {"single_empty_value", "{}", "{", "}", false, false, "", {}},
        {"single_ends_with_start", "ab{", "{", "}", false, false, "", {}},
        {"single_end_before_start", "a}b{c", "{", "}", false, false, "", {}},
        {"single_empty_start", "12}", "", "}", false, false, "", {}},
        {"single_empty_start_edge", "12}3", "", "}", false, true, "12", {}},
        {"single_no_end_edge", "{12", "{", "}", false, true, "12", {}},
        {"single_no_start_edge", "12}", "{", "}", false, true, "12", {}},
        {"both_empty_edge", "abc", "", "", false, true, "abc", {}},
        {"both_empty", "abc", "", "", false, false, "", {}},
        {"start_in_capitals", "\"VisitCount\":12,", "\"visitcount\":", ",", false, false, "12", {}},
        {"marker_only_as_second_byte", "\x81{1}", "{", "}", false, false, "", {}},
        {"gbk_around", "\xD6\xD0\"sun\":7,\xCE\xC4", "\"sun\":", ",", false, false, "7", {}},
        {"batch_long_end_missing", "{1{2", "{", "}}}", true, false, "0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextArray results;
        // A stale item proves that each call empties results before filling them.
        ArrayAppend(results, "left over");
        EXPECT_EQ(ExtractBetween(c.source, c.start, c.end, c.batch, &results, c.edge), Text(c.want));
        EXPECT_EQ(Items(results), c.values) << "results are emptied at every call";
    }
}

TEST(ExtractBetween, AgreesWithTheStepByStepAlgorithmOnRandomTexts) {
    // Braces serve as markers, a and A test case folding, 0x81 starts double-byte pairs, and the
    // rest is filler.
    const char alphabet[] = {'{', '}', 'a', 'A', '\x81', 'x', ','};
    // With a fixed seed, a failure repeats with the same inputs.
    std::mt19937 random(11);
    auto pick = [&](int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s += alphabet[random() % sizeof alphabet];
        return s;
    };
    for (int round = 0; round < 5000; ++round) {
        const Text source(pick(static_cast<int>(random() % 30)));
        // Start is at most 2 characters and end at most 3, so empty markers come up often, and so
        // do markers longer than what remains.
        const Text start(pick(static_cast<int>(random() % 3)));
        const Text end(pick(static_cast<int>(random() % 4)));
        const bool batch = random() % 2, edge = random() % 2;
        TextArray got, want;
        const Text g = ExtractBetween(source, start, end, batch, &got, edge);
        const Text w = ReferenceExtract(source, start, end, batch, want, edge);
        // A mismatch prints the exact input that disagreed, with batch and edge.
        ASSERT_EQ(g, w) << ::testing::PrintToString(source.Str()) << " start=" << start.Str() << " end=" << end.Str()
                        << " batch=" << batch << " edge=" << edge;
        ASSERT_EQ(Items(got), Items(want));
    }
}
