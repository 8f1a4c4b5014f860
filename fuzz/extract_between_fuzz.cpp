// ExtractBetween in both modes, checked against a plain transcription of its
// algorithm: whole-text searches from position 1 and copies of the rest.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "core/text_array.h"
#include "core/text_ops.h"
#include "lookup/extract_between.h"

using core::Text;

namespace {

// Find searches the whole text from position 1, ignoring case, and gives a 1-based position or -1;
// the arithmetic below depends on both.
int Find(const Text& text, const Text& marker) { return core::FindText(text, marker, 1, core::kCaseInsensitive); }

Text PlainSingle(const Text& source, const Text& start, const Text& end, bool edge) {
    // With no markers at all, edge mode gives the whole source and the other mode gives nothing.
    if (start.IsEmpty() && end.IsEmpty()) return edge ? source : Text();
    Text rest;
    if (start.IsEmpty()) {
        if (!edge) return {};
        rest = source;
    } else {
        const int p = Find(source, start);
        if (p == -1) {
            if (!edge) return {};
            rest = source;
        } else {
            // Keeps what follows the start marker: for source "abXYcd" and start "XY", p is 3, so
            // 6 - 3 - 2 + 1 = 2 characters from the right, giving "cd".
            rest = core::TextRight(source, source.Length() - p - start.Length() + 1);
        }
    }
    // Edge mode lets a missing or empty marker stand for the edge of the text, so the result runs
    // to the end.
    if (end.IsEmpty()) return edge ? rest : Text();
    const int q = Find(rest, end);
    if (q == -1) return edge ? rest : Text();
    // For rest "cdEF" and end "EF", q is 3, which keeps the 2 characters "cd".
    return core::TextLeft(rest, q - 1);
}

// Called only when both markers are non-empty. Each pair of markers yields the text between them,
// and the next search starts after that end marker.
std::vector<std::string> PlainBatch(const Text& source, const Text& start, const Text& end) {
    std::vector<std::string> values;
    Text rest = source;
    int p = Find(rest, start);
    while (p != -1) {
        rest = core::TextRight(rest, rest.Length() - p - start.Length() + 1);
        const int q = Find(rest, end);
        if (q != -1) values.emplace_back(core::TextLeft(rest, q - 1).View());
        rest = core::TextRight(rest, rest.Length() - q - end.Length() + 1);
        p = Find(rest, start);
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool edge = in.ConsumeBool();
    const Text start = core::MakeText(in.ConsumeRandomLengthString(8));
    const Text end = core::MakeText(in.ConsumeRandomLengthString(8));
    const Text source = core::MakeText(in.ConsumeRemainingBytesAsString());

    // "stale" is put in first, so the check below shows that single mode empties the array it is
    // given.
    core::TextArray results;
    core::ArrayAppend(results, "stale");
    const Text single = lookup::ExtractBetween(source, start, end, false, &results, edge);
    if (single.View() != PlainSingle(source, start, end, edge).View() || core::ArraySize(results) != 0) std::abort();

    const Text count = lookup::ExtractBetween(source, start, end, true, &results, edge);
    // In count mode an empty marker finds nothing: edge mode returns the source, the other mode
    // returns empty text, and the array stays empty either way.
    if (start.IsEmpty() || end.IsEmpty()) {
        if (count.View() != (edge ? source.View() : std::string_view()) || core::ArraySize(results) != 0) std::abort();
    } else {
        const std::vector<std::string> want = PlainBatch(source, start, end);
        // In count mode the returned text is the number of matches written in decimal.
        if (count.View() != std::to_string(want.size()) || core::ArraySize(results) != static_cast<int>(want.size()))
            std::abort();
        // The array's indexes start at 1.
        for (std::size_t i = 0; i < want.size(); ++i)
            if (results.At(static_cast<int>(i) + 1).View() != want[i]) std::abort();
    }
    core::ArrayRelease(results);
    return 0;
}
