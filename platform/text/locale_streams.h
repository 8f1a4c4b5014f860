#pragma once
// Standard output and error in the encoding of the user's locale. The program
// writes UTF-8; a terminal or a file under a locale of another encoding
// (zh_CN.GB18030, zh_CN.GBK, zh_TW.BIG5) would show it as other characters.

#include <string>

namespace platform {

// The encoding the locale's character type names (LANG, LC_ALL, LC_CTYPE):
// "UTF-8", "GB18030", "BIG5", "ANSI_X3.4-1968" for C. The program's own
// locale is left as it was.
std::string LocaleEncoding();

// From now on what goes to stdout and stderr is converted from UTF-8 to
// encoding as it is written (a character the encoding has no code for as
// "?"; bytes that are no UTF-8 as they are). Nothing is changed, and false
// is given, when encoding is UTF-8 or ASCII (C keeps UTF-8 as it is) or the
// C library cannot convert to it.
bool WriteStandardStreamsIn(const std::string& encoding);

}  // namespace platform
