#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace lookup {

// A label is a line of 80 pixels or so: it shows at most this much of a
// caption, cut at a character's end, however long a value a reply holds
// (the toolkit would lay out all of it, on the window's thread).
inline constexpr std::size_t kMostCaptionBytes = 1024;

// The part of a GBK caption that a label shows.
inline std::string_view ShownCaption(std::string_view caption) {
    std::size_t end = 0;
    while (end < caption.size()) {
        const std::size_t step = static_cast<unsigned char>(caption[end]) >= 0x80 ? 2 : 1;
        if (end + step > kMostCaptionBytes) break;
        end += step;
    }
    return caption.substr(0, std::min(end, caption.size()));
}

}  // namespace lookup
