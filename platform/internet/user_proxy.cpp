#include "platform/internet/user_proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/ascii/ascii.h"
#include "platform/library/gio_library.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDesktopAnswerKept = std::chrono::seconds(5);

// A variable set to something: curl takes an empty one for an unset one.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

struct Address {
    std::string scheme;  // small letters
    std::string host;    // without brackets
    std::string origin;  // scheme://authority, what the desktop's answer is kept for
};

Address Split(std::string_view url) {
    Address a;
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos) return a;
    a.scheme = AsciiLower(url.substr(0, sep));
    std::string_view authority = url.substr(sep + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    a.origin = a.scheme + "://" + std::string(authority);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        a.host = std::string(authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else {
        a.host = std::string(authority.substr(0, authority.find(':')));
    }
    return a;
}

// host within the range "network/bits" (bits 0: the whole address), for one family.
bool InRange(int family, const std::string& host, std::string entry) {
    unsigned char want[16] = {}, have[16] = {};
    const int size = family == AF_INET ? 4 : 16;
    int bits = size * 8;
    if (const std::size_t slash = entry.find('/'); slash != std::string::npos) {
        bits = std::atoi(entry.c_str() + slash + 1);
        entry.resize(slash);
        if (bits == 0) bits = size * 8;  // as curl reads "/0"
    }
    if (bits < 0 || bits > size * 8) return false;
    if (inet_pton(family, entry.c_str(), want) != 1 || inet_pton(family, host.c_str(), have) != 1) return false;
    const int whole = bits / 8, rest = bits % 8;
    if (std::memcmp(want, have, static_cast<std::size_t>(whole)) != 0) return false;
    if (rest == 0) return true;
    const unsigned mask = (0xFFu << (8 - rest)) & 0xFFu;
    return (want[whole] & mask) == (have[whole] & mask);
}

// The environment's proxy for a scheme, as curl's detect_proxy reads it; null for none.
const char* EnvironmentProxy(const std::string& scheme) {
    if (scheme == "http") {
        // Never HTTP_PROXY: a CGI program's environment carries the client's
        // "Proxy:" header under that name (curl's reason too).
        if (const char* p = Variable("http_proxy")) return p;
    } else if (scheme == "https") {
        if (const char* p = Variable("https_proxy")) return p;
        if (const char* p = Variable("HTTPS_PROXY")) return p;
    }
    if (const char* p = Variable("all_proxy")) return p;
    return Variable("ALL_PROXY");
}

// HTTP_PROXY counts too, although it names no proxy here: set, it says the
// environment decides, and libproxy (behind GIO) would take it up.
bool AnyEnvironmentProxy() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        if (Variable(name)) return true;
    return false;
}

// The first of the resolver's answers that curl can use: "direct://" is none.
std::string DesktopProxy(const std::string& url) {
    const GioFunctions* gio = Gio();
    if (!gio) return "";
    GProxyResolver* resolver = gio->proxyResolverGetDefault();  // GIO's own, never let go
    if (!resolver) return "";
    GError* error = nullptr;
    gchar** proxies = gio->proxyResolverLookup(resolver, url.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    if (!proxies) return "";
    const std::unique_ptr<gchar*, decltype(&g_strfreev)> owned(proxies, &g_strfreev);
    for (gchar** p = proxies; *p; ++p) {
        const std::string_view proxy(*p);
        if (proxy == "direct://") return "";
        // GIO's "socks://" leaves the version to the client; curl's form for it is socks5.
        if (StartsWithNoCase(proxy, "socks://")) return "socks5://" + std::string(proxy.substr(8));
        for (const char* scheme : {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"})
            if (StartsWithNoCase(proxy, scheme)) return std::string(proxy);
    }
    return "";
}

std::string CachedDesktopProxy(const Address& a, std::string_view url) {
    static std::mutex mutex;
    static std::string origin, answer;
    static Clock::time_point asked;
    std::lock_guard<std::mutex> lock(mutex);
    const Clock::time_point now = Clock::now();
    if (a.origin != origin || now - asked > kDesktopAnswerKept) {
        answer = DesktopProxy(std::string(url));
        origin = a.origin;
        asked = now;
    }
    return answer;
}

}  // namespace

bool ProxyBypassed(std::string_view host, std::string_view noProxy) {
    if (noProxy == "*") return true;
    std::string name(host);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    unsigned char scratch[16];
    const int family = inet_pton(AF_INET, name.c_str(), scratch) == 1 ? AF_INET
                       : name.find(':') != std::string::npos   ? AF_INET6
                                                               : 0;
    if (family == 0 && !name.empty() && name.back() == '.') name.pop_back();
    const std::string lower = AsciiLower(name);
    while (!noProxy.empty()) {
        const std::size_t start = noProxy.find_first_not_of(", \t");
        if (start == std::string_view::npos) break;
        noProxy.remove_prefix(start);
        const std::size_t end = std::min(noProxy.find_first_of(", \t"), noProxy.size());
        std::string entry(noProxy.substr(0, end));
        noProxy.remove_prefix(end);
        if (family != 0) {
            if (InRange(family, name, entry)) return true;
            continue;
        }
        if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
        if (!entry.empty() && entry.back() == '.') entry.pop_back();
        if (entry.empty()) continue;
        entry = AsciiLower(entry);
        if (entry == lower) return true;
        if (entry.size() < lower.size() && lower[lower.size() - entry.size() - 1] == '.' &&
            lower.compare(lower.size() - entry.size(), entry.size(), entry) == 0)
            return true;
    }
    return false;
}

std::string UserProxyFor(std::string_view url) {
    const Address a = Split(url);
    const char* noProxy = Variable("no_proxy");
    if (!noProxy) noProxy = Variable("NO_PROXY");
    if (noProxy && ProxyBypassed(a.host, noProxy)) return "";
    if (AnyEnvironmentProxy()) {
        const char* proxy = EnvironmentProxy(a.scheme);
        return proxy ? proxy : "";
    }
    // Outside a desktop session (a timer's service, a script over ssh) there
    // is no desktop setting to read. GIO is not even loaded then: choosing its
    // resolver makes GNOME's, whose settings start a dconf thread, and a
    // thread that cannot be made (memory bounded, say) is fatal to GLib.
    if (!Variable("XDG_CURRENT_DESKTOP") && !Variable("DESKTOP_SESSION")) return "";
    return CachedDesktopProxy(a, url);
}

std::string WithoutCredentials(std::string_view proxy) {
    std::string_view scheme;
    if (const std::size_t sep = proxy.find("://"); sep != std::string_view::npos) {
        scheme = proxy.substr(0, sep + 3);
        proxy.remove_prefix(sep + 3);
    }
    const std::string_view authority = proxy.substr(0, proxy.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
    return std::string(scheme) + std::string(proxy);
}

}  // namespace platform
