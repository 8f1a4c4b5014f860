#pragma once
// Handing the cookies of a reply's raw headers to the process's cookie store.

#include "core/text.h"

namespace web {

// Every "Set-Cookie: " line of rawHeaders (the status line and header lines,
// each ending in CRLF), cut at its first "=" into name and data (the data
// keeps the cookie's attributes), goes to the cookie store for
// "http://" + host. The store refuses what a browser would refuse.
void HandOverCookies(const core::Text& rawHeaders, const core::Text& host);

}  // namespace web
