#pragma once
// What a fetch sends and what it does with the reply's cookies: shared by
// FetchPage and by the fetches that run side by side (parallel_fetch.h), so
// that both send the same request.

#include <string_view>

#include "core/text.h"

namespace web {

// The address as fetched: one without "http://" or "https://" gets "http://".
core::Text WithScheme(const core::Text& address);

// The header block sent: the caller's lines, then each default header the
// block does not name anywhere yet (a substring test, so "X-Accept: " counts
// too): Accept, Referer (the address), Accept-Language.
core::Text WithDefaultHeaders(core::Text block, const core::Text& address);

// The reply's "Set-Cookie: " lines to the cookie store, for the host that
// sent the final reply (replyingUrl; askedHost when it names none). Headers
// that do not fit the 1 KiB the fetch reads them into hand over nothing.
void HandOverReplyCookies(std::string_view finalHeaders, const core::Text& replyingUrl, const core::Text& askedHost);

}  // namespace web
