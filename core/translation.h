#pragma once
// Texts a person reads, in that person's language. The program installs the
// lookup in its message catalogs at its start (app/shared/translation.h); until
// then, and in the layers' own tests, a text is itself, in English.
//
// N_("...") marks a text for the catalogs (xgettext --keyword=N_) and leaves
// it as it is: a reason kept in the history and printed for scripts stays in
// English, and is translated only where a person reads it (batch::ShownReason).

#include <initializer_list>
#include <string>
#include <string_view>

// (The toolkit's own N_ does the same, where it came first.)
#ifndef N_
#define N_(text) text
#endif

namespace core {

// english (UTF-8) in the user's language (UTF-8); english itself when the
// catalog has nothing for it.
using Translator = std::string (*)(const char* english);

// The translator the program's layers use from now on; nullptr: none.
void InstallTranslator(Translator translator);

// english in the user's language, through the installed translator.
std::string Translated(const char* english);

// A reason's shape (English, "%s" for each blank) with its blanks filled in
// order: the reason scripts read, which a person reads translated by its shape.
std::string Filled(std::string_view shape, std::initializer_list<std::string_view> blanks);

}  // namespace core
