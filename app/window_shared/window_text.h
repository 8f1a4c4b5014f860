#pragma once
// In the windows, _("...") marks a text this program adds to the window's own
// for the message catalogs (xgettext --keyword=_) and gives its translation as
// the toolkit's string, as the toolkit's own _() does; P_("one", "many", n)
// the same for a text that names a count (--keyword=P_:1,2). English is the source language. The text is read as
// UTF-8, as the source is written, whatever the encoding of the locale the
// program runs under: the toolkit's would lose it under "C" and garble it
// under a GBK locale. The libraries define WXINTL_NO_GETTEXT_MACRO so that
// this is the only _(). N_ (core/translation.h) marks without translating.

#include <wx/string.h>
#include <wx/translation.h>

#include "core/translation.h"

#define _(text) wxGetTranslation(wxString::FromUTF8(text))
#define P_(one, many, n) wxGetTranslation(wxString::FromUTF8(one), wxString::FromUTF8(many), n)
