// The text primitives on any bytes, with positions, counts and flags taken
// from the input. The search is checked against the plain character walk.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "core/text_ops.h"
#include "tests/support/walking_find.h"

using core::Text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Ranges run from below 1 to past short texts, so negative, zero and out-of-range positions
    // and counts are all reached.
    const int start = in.ConsumeIntegralInRange<int>(-4, 300);
    const int count = in.ConsumeIntegralInRange<int>(-4, 300);
    const int flag = in.ConsumeIntegralInRange<int>(0, 2);
    const Text needle = core::MakeText(in.ConsumeRandomLengthString(64));
    const Text replacement = core::MakeText(in.ConsumeRandomLengthString(16));
    const Text text = core::MakeText(in.ConsumeRemainingBytesAsString());

    const int found = core::FindText(text, needle, start, flag);
    // The walk gets only flag == 1 as its case switch, so flag 2 has to search exactly as flag 0
    // does.
    if (found != testsupport::WalkingFind(text.View(), needle.View(), start, flag == 1)) std::abort();
    if (found != core::kNotFound && (found < 1 || found > text.Length())) std::abort();

    const Text replaced = core::ReplaceSubtext(text, needle, replacement, start, count, flag);
    // An empty needle replaces nothing.
    if (needle.IsEmpty() && replaced.View() != text.View()) std::abort();
    core::ReplaceTextAt(text, start, count, replacement);
    const Text mid = core::TextMid(text, start, count);
    // TextMid returns at most count characters, and none when count is 0 or less.
    if (mid.Length() > std::max(count, 0)) std::abort();
    // The results from here on are dropped, so these calls only have to finish on any input.
    core::TextLeft(text, count);
    core::TextRight(text, count);
    core::ToLowerCase(text);
    if (core::RemoveAllSpaces(text).Length() > text.Length()) std::abort();
    core::CompareText(text, needle, flag);
    core::ToInteger(text);
    core::TruncateToInt(core::ToNumber(text));
    return 0;
}
