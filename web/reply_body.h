#pragma once
// The body of a reply, gathered as it arrives.
//
// A body whose size the reply gave comes back as the very block it was read
// into. Any other body is gathered in pieces and joined once at the end, piece
// by piece, each released as soon as it is copied: at no time does the body
// take much more memory than itself, as a block that doubles while it grows
// would (the old and the new block are alive together at every step).

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace web {

// The body size a reply's Content-Length gives, as the internet functions
// hand it over (decimal digits): 0 for anything that is not a plain number.
std::size_t ReadReplySize(std::string_view digits);

class ReplyBody {
public:
    // expected: what the reply says the body holds (0: unsaid); a first size
    // only, since a server may say anything.
    explicit ReplyBody(std::size_t expected);

    void Append(const char* data, std::size_t n);
    std::size_t Size() const { return m_size; }
    // The whole body as one block (null when empty). breathe runs between the
    // pieces of a join, so that the window goes on answering meanwhile.
    core::ByteSet Finish(const std::function<void()>& breathe);

private:
    std::vector<core::Bytes> m_pieces;
    std::size_t m_expected;
    std::size_t m_size = 0;
};

}  // namespace web
