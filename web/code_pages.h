#pragma once
// Turning reply bodies in other code pages into the program's GBK text, through
// UTF-16 (16-bit units, low byte first, held in a ByteSet).

#include <optional>
#include <string>

#include "core/text.h"
#include "platform/text/national_language.h"

namespace web {

// The platform's code-page numbers, as the routines below take them.
inline constexpr int kCodePageAnsi = platform::kCpAcp;  // the system's code page: 936 here
inline constexpr int kCodePageGbk = platform::kCpGbk;
inline constexpr int kCodePageBig5 = platform::kCpBig5;
inline constexpr int kCodePageUtf8 = platform::kCpUtf8;

// UTF-8 text to GBK (code page 936, of which GB 2312 is a part: the name is
// the routine's own, the result is GBK); characters GBK lacks become "?".
core::Text Utf8ToGb2312(const core::Text& text);
// GBK text as UTF-8, for what leaves the program as UTF-8 (lines, the history).
std::string GbkToUtf8(const core::Text& text);
// Big5 text to GBK with traditional characters made simplified.
core::Text Big5ToSimplified(const core::Text& text);

// text read in codePage (UTF-8 when none is given) to UTF-16 units, their zero
// unit included. A null text gives the null byte set; the empty block, one zero unit.
core::ByteSet TextToUtf16(const core::Text& text, std::optional<int> codePage = std::nullopt);
// UTF-16 units, up to the first zero unit (or the end of the set), to text in
// codePage (the ANSI code page when none is given, 0 included).
core::Text Utf16ToText(const core::ByteSet& units, std::optional<int> codePage = std::nullopt);
// Big5 to GBK; a character GBK lacks becomes "?".
core::Text Big5ToGbk(const core::Text& text);
// GBK to GBK with each traditional character replaced by its simplified form;
// the byte length never changes.
core::Text TraditionalToSimplified(const core::Text& text);

// n zero bytes; the empty byte set for n of 0 or less.
core::ByteSet ZeroBytes(int n);
// n spaces; the empty text for n of 0 or less.
core::Text SpaceText(int n);

}  // namespace web
