#pragma once
// Texts from outside (a number as given, a line made of a reply's values) as
// they may be shown on a terminal: no control character reaches it raw, so
// that ESC, a backspace or a CR cannot redraw what the user sees, and a byte
// that is no text is seen for what it is.

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/translation.h"

namespace batch {

// bytes, given by the user or a file, as a message shows them: well-formed
// printable UTF-8 as it is; a backslash as "\\"; C0 controls, DEL and every
// byte of a sequence that is not well-formed UTF-8 as "\xHH" (lower-case hex);
// C1 code points (U+0080..U+009F) as "\u0080".."\u009f". "12345\xff" shows as
// the eight characters 12345\xff. Two different inputs never show alike.
std::string Escaped(std::string_view bytes);

// A line of output (UTF-8) as it may be written to a terminal: C0 controls,
// DEL and C1 code points escaped as Escaped escapes them, except a tab and the
// line's own final "\n" or "\r\n"; backslashes and everything else unchanged.
// A byte 0x80..0x9F outside a well-formed sequence (which an 8-bit terminal
// would take for a C1 control) is escaped as "\xHH".
std::string ForTerminal(std::string_view line);

using core::Filled;

// A reason (English, as --query prints it and the history keeps it: a shape
// of batch/reasons.h or web::ReasonShapes with its blanks filled, or one of
// the history's problems) in the user's language, for a person to read; a
// blank that is a reason itself is translated too, curl's words and numbers
// are not. A reason the catalogs do not know is shown as it is.
std::string ShownReason(std::string_view reason);

}  // namespace batch
