#pragma once
// Case folding of the ASCII letters A-Z alone, for protocol text (header
// names, domains, charsets) and the program's case-insensitive searches.
// Unlike std::tolower it never follows the locale the program sets, and a
// byte of 0x80 or above (half of a GBK character) is never changed.

#include <algorithm>
#include <string>
#include <string_view>

namespace platform {

constexpr bool AsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool AsciiLetterOrDigit(char c) {
    return AsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

inline std::string AsciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return AsciiLower(c); });
    return out;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace platform
