#pragma once
// The proxy the user set, as the other network programs of the desktop find
// it: first the environment's variables as curl reads them, then the
// desktop's own setting through GIO's proxy resolver (GNOME's settings, or
// libproxy's). Every transfer that is not handed a proxy of its own asks here.

#include <string>
#include <string_view>

namespace platform {

// The proxy for a request to url ("http://host:port/..."), in curl's form
// ("http://user:secret@host:port", "socks5://host:port"), credentials
// included; "" for none. The environment decides when it names a proxy:
// http_proxy (small letters only, as curl reads it) for an http address,
// https_proxy or HTTPS_PROXY for an https one, else all_proxy or ALL_PROXY;
// no_proxy (else NO_PROXY) lists the hosts that go direct whoever names the
// proxy. Without any of these variables (HTTP_PROXY, which names no proxy,
// counts as one) the desktop's setting is asked, in a desktop session
// (XDG_CURRENT_DESKTOP or DESKTOP_SESSION set; else none is used): its answer
// for an origin is kept 5 s, so that many requests to one host ask once.
std::string UserProxyFor(std::string_view url);

// Whether host (a name, an IPv4 address or an IPv6 one, brackets or not) is
// one that noProxy (no_proxy's list, commas or spaces between its entries) says
// to reach directly, by curl's rules: "*" alone is every host; a name matches
// itself and the names under it ("qq.com", ".qq.com": "g.qzone.qq.com" too), in
// any case, a final dot ignored; an address matches itself or a CIDR range
// ("127.0.0.0/8").
bool ProxyBypassed(std::string_view host, std::string_view noProxy);

// A proxy's address for a person to read: "host:port" and its scheme,
// without the user's name and password that may stand before the host.
std::string WithoutCredentials(std::string_view proxy);

}  // namespace platform
