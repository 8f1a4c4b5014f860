#pragma once
// The search of the text primitives exactly as their character walk reads
// it, one place at a time: what the fast search is checked against.

#include <string_view>

#include "core/text.h"

namespace testsupport {

inline int WalkingFind(std::string_view hay, std::string_view needle, int start, bool fold) {
    std::size_t i = start > 1 ? static_cast<std::size_t>(start) - 1 : 0;
    if (i >= hay.size()) return core::kNotFound;
    if (needle.empty()) return 1;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    while (hay.size() - i >= needle.size()) {
        bool same = true;
        for (std::size_t k = 0; k < needle.size() && same; ++k)
            same = fold ? lower(hay[i + k]) == lower(needle[k]) : hay[i + k] == needle[k];
        if (same) return static_cast<int>(i) + 1;
        if (static_cast<unsigned char>(hay[i]) >= 0x80) {
            if (i + 1 >= hay.size()) return core::kNotFound;
            i += 2;
        } else {
            i += 1;
        }
    }
    return core::kNotFound;
}

}  // namespace testsupport
