#pragma once
// What a fetch sends and what it does with the reply's cookies: shared by
// FetchPage and by the fetches that run side by side (parallel_fetch.h), so
// that both send the same request.


#include "core/text.h"

namespace web {

// The address as fetched: one without "http://" or "https://" gets "http://".
core::Text WithScheme(const core::Text& address);

// The header block sent: the caller's lines, then each default header the
// block does not name anywhere yet (a substring test, so "X-Accept: " counts
// too): Accept, Referer (the address), Accept-Language.
core::Text WithDefaultHeaders(core::Text block, const core::Text& address);

// The most of a reply's raw headers a fetch reads: headers that do not fit
// hand over no cookie.
inline constexpr int kRawHeaderSize = 1024;
// Whether raw headers (as read into kRawHeaderSize bytes) set cookies.
bool SetsCookies(const core::Text& rawHeaders);
// The host whose cookies they are: the one of the address that sent the final
// reply (after redirects), else the one asked.
core::Text CookieHost(const core::Text& replyingUrl, const core::Text& askedHost);

}  // namespace web
