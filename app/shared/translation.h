#pragma once
// The user's language for every text the program adds to the window's own:
// the history window, --help, the command line's messages, the reasons a
// person reads. The main window's captions and messages are its own and stay
// as they are.
//
// The catalogs are gettext's (share/locale/<language>/LC_MESSAGES/ziventa.mo,
// the toolkit's own wxstd beside them), read by the toolkit's base library,
// which needs no display and no locale generated on the system.

#include <string>

namespace app {

// Chooses the language as gettext does and loads its catalogs: LANGUAGE (a
// list, "zh_TW:en", unless the messages' locale is plain C or POSIX), then LC_ALL,
// LC_MESSAGES, LANG. zh_SG reads zh_CN's catalog and zh_HK zh_TW's; English,
// and a language with no catalog, is the texts as written. Call it once, first.
void UseUserLanguage();

// The language whose catalog is in use ("zh_CN"), empty for English.
const std::string& UserLanguage();

}  // namespace app
