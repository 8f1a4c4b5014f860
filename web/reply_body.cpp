#include "web/reply_body.h"

#include <malloc.h>

#include <algorithm>

namespace web {
namespace {

// A reply that says nothing of its size starts small; past that, pieces of a
// mebibyte.
constexpr std::size_t kFirstPiece = 16 * 1024;
constexpr std::size_t kPiece = 1 << 20;
// However large a size a reply claims, no more is set aside before it arrives.
constexpr std::size_t kMostExpected = 256u << 20;
// Pieces joined between two breaths: a few milliseconds of copying.
constexpr std::size_t kPiecesPerBreath = 8;

}  // namespace

std::size_t ReadReplySize(std::string_view digits) {
    std::size_t size = 0;
    if (digits.empty()) return 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        if (size > kMostExpected) return kMostExpected;  // only a first size: more is no use
        size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    return size;
}

ReplyBody::ReplyBody(std::size_t expected) : m_expected(std::min(expected, kMostExpected)) {}

void ReplyBody::Append(const char* data, std::size_t n) {
    while (n > 0) {
        if (m_pieces.empty() || m_pieces.back().size() == m_pieces.back().capacity()) {
            const std::size_t size = m_pieces.empty() ? (m_expected > 0 ? m_expected : kFirstPiece) : kPiece;
            m_pieces.emplace_back().reserve(size);
        }
        core::Bytes& piece = m_pieces.back();
        const std::size_t take = std::min(n, piece.capacity() - piece.size());
        piece.append(data, take);
        data += take;
        n -= take;
        m_size += take;
    }
}

core::ByteSet ReplyBody::Finish(const std::function<void()>& breathe) {
    if (m_size == 0) return {};
    if (m_pieces.size() == 1) return core::ByteSet::Adopt(std::move(m_pieces.front()));
    core::Bytes whole;
    whole.reserve(m_size);
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        whole.append(m_pieces[i]);
        core::Bytes().swap(m_pieces[i]);
        if ((i + 1) % kPiecesPerBreath == 0) {
            // Freed pieces may sit inside the heap, where the C library keeps
            // them for later; give their pages back while the join goes on.
            malloc_trim(0);
            if (breathe) breathe();
        }
    }
    m_pieces.clear();
    return core::ByteSet::Adopt(std::move(whole));
}

}  // namespace web
