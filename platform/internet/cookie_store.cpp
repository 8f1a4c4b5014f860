#include "platform/internet/cookie_store.h"

#include <libpsl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "platform/ascii/ascii.h"
#include "platform/internet/curl_handles.h"

namespace platform {
namespace {

// Browsers keep a cookie at most 400 days, whatever max-age or expires say;
// it also keeps the expiry far from the limits of time_t.
constexpr std::time_t kLongestLife = 400LL * 24 * 60 * 60;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A cookie file line takes its fields between tabs, and the store reads lines:
// a control character in a name or value would move fields around.
bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// The public-suffix list the system keeps up to date, else the library's own
// copy; null when neither can be had, and then only the host itself is a
// domain a cookie may name.
const psl_ctx_t* SuffixList() {
    static const psl_ctx_t* list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

// Whether host lies in domain: the same name, or one that ends with "." and it.
bool DomainMatches(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    return !domain.empty() && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

// domain: as the attribute gave it, less one leading dot. The store keeps
// exactly this name, so it is checked as it stands: the public-suffix check
// alone would pass "....zone.test" for www.zone.test (it skips every leading
// dot), and the store would then file the cookie under a name no host has.
bool DomainAcceptable(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    if (!DomainMatches(host, domain)) return false;
    const psl_ctx_t* list = SuffixList();
    return list && psl_is_cookie_domain_acceptable(list, host.c_str(), domain.c_str()) == 1;
}

// max-age in seconds, read as browsers do: an optional minus and digits only.
// Past the range of the type it counts as the longest life there is.
bool ReadMaxAge(std::string_view text, long long* seconds) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return AsciiDigit(c); }))
        return false;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) value = kLongestLife;
    *seconds = negative ? -value : value;
    return true;
}

}  // namespace

CURLSH* SharedCookieStore() {
    static std::once_flag once;
    static CURLSH* share = nullptr;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share = curl_share_init();
        // Everything runs on one thread, so the share needs no lock callbacks.
        if (share) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    });
    return share;
}

CookieLine ParseCookie(std::string_view host_, std::string_view name, std::string_view data, std::time_t now) {
    CookieLine cookie;
    const std::string host = AsciiLower(host_);
    if (host.empty() || HasControlCharacter(host) || HasControlCharacter(name) || HasControlCharacter(data))
        return cookie;

    std::string_view rest = data;
    const std::size_t semi = rest.find(';');
    const std::string_view value = Trimmed(rest.substr(0, semi));
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);

    std::string domain;  // empty: for the host alone
    std::string path = "/";
    std::time_t expires = 0;  // a session cookie
    bool maxAgeSeen = false;
    while (!rest.empty()) {
        const std::size_t next = rest.find(';');
        const std::string_view attribute = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        const std::size_t eq = attribute.find('=');
        const std::string_view key = Trimmed(attribute.substr(0, eq));
        const std::string_view val = eq == std::string_view::npos ? std::string_view() : Trimmed(attribute.substr(eq + 1));
        if (EqualsNoCase(key, "domain") && !val.empty()) {
            domain = AsciiLower(val.front() == '.' ? val.substr(1) : val);
        } else if (EqualsNoCase(key, "path") && !val.empty() && val.front() == '/') {
            path = std::string(val);
        } else if (EqualsNoCase(key, "max-age")) {
            long long seconds = 0;
            if (!ReadMaxAge(val, &seconds)) continue;
            maxAgeSeen = true;  // max-age wins over expires, wherever each stands
            expires = seconds <= 0 ? 1 : now + std::min<long long>(seconds, kLongestLife);
        } else if (EqualsNoCase(key, "expires") && !maxAgeSeen) {
            const std::string when(val);
            const time_t at = curl_getdate(when.c_str(), nullptr);
            if (at > 0) expires = std::min(at, now + kLongestLife);
            else if (at == 0) expires = 1;  // the epoch itself: already gone
        }
    }
    if (!domain.empty()) {
        if (!DomainAcceptable(host, domain)) return cookie;
        if (domain == host) domain.clear();  // naming the host itself keeps it for the host alone
    }
    const bool subdomains = !domain.empty();
    cookie.line = (subdomains ? "." + domain : host) + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" + path +
                  "\tFALSE\t" + std::to_string(static_cast<long long>(expires)) + "\t" + std::string(name) + "\t" +
                  std::string(value);
    cookie.ok = true;
    return cookie;
}

bool StoreCookie(std::string_view host, std::string_view name, std::string_view data) {
    const CookieLine cookie = ParseCookie(host, name, data, std::time(nullptr));
    if (!cookie.ok) return false;
    CurlEasy easy(curl_easy_init());
    CURLSH* store = SharedCookieStore();
    if (!easy || !store) return false;
    if (curl_easy_setopt(easy.get(), CURLOPT_SHARE, store) != CURLE_OK) return false;
    return curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, cookie.line.c_str()) == CURLE_OK;
}

bool StoreSendsCookie(std::string_view host, std::string_view name) {
    CurlEasy easy(curl_easy_init());
    CURLSH* store = SharedCookieStore();
    if (!easy || !store || curl_easy_setopt(easy.get(), CURLOPT_SHARE, store) != CURLE_OK) return false;
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    curl_slist* all = nullptr;
    if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &all) != CURLE_OK) return false;
    const std::string wantHost = AsciiLower(host);
    const std::time_t now = std::time(nullptr);
    bool sends = false;
    for (curl_slist* item = all; item && !sends; item = item->next) {
        // domain, subdomains, path, secure, expires, name, value
        std::string_view line = item->data;
        std::string_view fields[7];
        int count = 0;
        while (count < 7) {
            const std::size_t tab = line.find('\t');
            fields[count++] = line.substr(0, tab);
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        if (count < 7 || fields[5] != name) continue;
        std::string_view domain = fields[0];
        if (domain.substr(0, 10) == "#HttpOnly_") domain.remove_prefix(10);
        const bool subdomains = fields[1] == "TRUE";
        if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
        const std::string d = AsciiLower(domain);
        const bool hostMatches =
            wantHost == d || (subdomains && wantHost.size() > d.size() &&
                              wantHost.compare(wantHost.size() - d.size(), d.size(), d) == 0 &&
                              wantHost[wantHost.size() - d.size() - 1] == '.');
        const long long expires = std::atoll(std::string(fields[4]).c_str());
        sends = hostMatches && (expires == 0 || expires > now);
    }
    curl_slist_free_all(all);
    return sends;
}

void ClearCookieStore() {
    CurlEasy easy(curl_easy_init());
    CURLSH* store = SharedCookieStore();
    if (!easy || !store || curl_easy_setopt(easy.get(), CURLOPT_SHARE, store) != CURLE_OK) return;
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

}  // namespace platform
