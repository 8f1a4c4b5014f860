#pragma once
// The user's language for every text the program adds to the window's own:
// the history window, --help, the command line's messages, the reasons a
// person reads. The main window's captions and messages are its own and stay
// as they are.
//
// The catalogs are gettext's (share/locale/<language>/LC_MESSAGES/ziventa.mo),
// read here whole: no toolkit, no display and no locale generated on the
// system are needed. The windows' toolkit reads the same catalogs, with its
// own beside them (app/window_shared/toolkit_language.h).

#include <string>
#include <vector>

namespace app {

// Chooses the language as gettext does and loads its catalog: LANGUAGE (a
// list, "zh_TW:en", unless the messages' locale is plain C or POSIX), then LC_ALL,
// LC_MESSAGES, LANG. zh_SG reads zh_CN's catalog and zh_HK zh_TW's; English,
// and a language with no catalog, is the texts as written. Call it once, first.
void UseUserLanguage();

// The language whose catalog is in use ("zh_CN"), empty for English.
const std::string& UserLanguage();

// Where catalogs are looked for, first to last.
const std::vector<std::string>& CatalogFolders();

// english (UTF-8, as the source is written) in the user's language, UTF-8;
// english itself when the catalog has nothing for it.
std::string Translated(const char* english);
// The form for n of a text that names a count: one or many in English.
std::string TranslatedPlural(const char* one, const char* many, unsigned long n);

}  // namespace app
