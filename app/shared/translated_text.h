#pragma once
// _("...") marks a text this program adds to the window's own for the message
// catalogs (xgettext --keyword=_) and gives its translation as UTF-8;
// P_("one", "many", n) the same for a text that names a count
// (--keyword=P_:1,2). English is the source language. N_ (core/translation.h)
// marks without translating. The windows' own _() gives the toolkit's strings
// (app/window_shared/window_text.h).

#include <cstdio>
#include <string>

#include "app/shared/translation.h"
#include "core/translation.h"

#define _(text) ::app::Translated(text)
#define P_(one, many, n) ::app::TranslatedPlural(one, many, n)

namespace app {

// A translated printf shape with its blanks filled ("%s", "%zu", ...): the
// catalogs are checked (msgfmt --check) to keep each translation's blanks as
// the English has them.
template <typename... Values>
std::string Printed(const std::string& shape, Values... values) {
    const int size = std::snprintf(nullptr, 0, shape.c_str(), values...);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, shape.c_str(), values...);
    return text;
}

}  // namespace app
