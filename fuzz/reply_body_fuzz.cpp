// A reply's size as its headers give it, and its body gathered from pieces of
// any size: the body comes back whole and in order, whatever size was claimed.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "web/reply_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::size_t claimed = web::ReadReplySize(in.ConsumeRandomLengthString(24));
    web::ReplyBody body(claimed % (64u << 20));  // the claim is a first size, bounded here for speed
    std::string whole;
    while (in.remaining_bytes() > 0) {
        const std::string piece = in.ConsumeRandomLengthString(4096);
        const std::size_t repeat = in.ConsumeIntegralInRange<std::size_t>(1, 300);
        for (std::size_t i = 0; i < repeat; ++i) {
            body.Append(piece.data(), piece.size());
            whole += piece;
        }
    }
    int breaths = 0;
    const core::ByteSet got = body.Finish([&] { ++breaths; });
    if (got.View() != whole) std::abort();
    return 0;
}
