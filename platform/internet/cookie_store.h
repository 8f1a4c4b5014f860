#pragma once
// The process-wide cookie store that every request of the program shares, and
// the one way a cookie is put into it by hand.
//
// Cookies that replies set are filed by the transfers themselves (libcurl's
// cookie engine, which knows the public-suffix rules). A cookie given by hand
// is filed under the same rules as a browser's: its domain attribute may name
// the host that set it or a parent domain of that host, never a public suffix
// such as "com" or "test" and never another site; anything else refuses it.

#include <curl/curl.h>

#include <ctime>
#include <string>
#include <string_view>

namespace platform {

// The share handle every transfer joins; curl's global set-up runs once, on
// the first call, from whichever caller comes first.
CURLSH* SharedCookieStore();

// A cookie as a browser would keep it, read from what follows "Set-Cookie: "
// and its name (data: the value, then ";"-separated attributes), for the host
// that sent it. ok is false for a cookie a browser would refuse.
struct CookieLine {
    bool ok = false;
    std::string line;  // one line of a cookie file, as the store takes it
};
CookieLine ParseCookie(std::string_view host, std::string_view name, std::string_view data, std::time_t now);

// Files the cookie (see ParseCookie) for host; false when it is refused.
bool StoreCookie(std::string_view host, std::string_view name, std::string_view data);

// Whether the store would send a cookie named name to http://host/ now; for
// tests and the cookie fuzzer, which look at the store from outside.
bool StoreSendsCookie(std::string_view host, std::string_view name);
// Forgets every cookie.
void ClearCookieStore();

}  // namespace platform
