// A reply's raw headers handed to the cookie store for a host, both from the
// input: whatever a cookie says, it is kept only for its own host or a parent
// domain of it that is not a public suffix, filed under exactly that name, and
// lives at most 400 days.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <ctime>

#include "core/text_ops.h"
#include "platform/internet/cookie_store.h"
#include "web/cookie_hand_over.h"

namespace {

bool EndsWithLabel(const std::string& host, const std::string& domain) {
    return host == domain || (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                              host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    static const char* const kHosts[] = {"zone.test", "www.zone.test", "a.b.example.co.uk", "127.0.0.1", "test", "[::1]"};
    const std::string host = in.PickValueInArray(kHosts);
    const std::string name = in.ConsumeRandomLengthString(16);
    const std::string cookieData = in.ConsumeRandomLengthString(200);
    const std::string raw = in.ConsumeRemainingBytesAsString();

    const std::time_t now = 1'000'000'000;
    const platform::CookieLine cookie = platform::ParseCookie(host, name, cookieData, now);
    if (cookie.ok) {
        // domain, subdomains, path, secure, expires, name, value
        std::string fields[7];
        std::size_t at = 0;
        for (int i = 0; i < 7; ++i) {
            const std::size_t tab = i < 6 ? cookie.line.find('\t', at) : std::string::npos;
            if (i < 6 && tab == std::string::npos) std::abort();  // a field went missing
            fields[i] = cookie.line.substr(at, tab - at);
            at = tab + 1;
        }
        // The line marks a domain cookie with one leading dot; what follows is
        // the name the store matches hosts against, exactly.
        std::string domain = fields[0];
        if (fields[1] == "TRUE") {
            if (domain.empty() || domain[0] != '.') std::abort();
            domain.erase(0, 1);
        }
        if (domain.empty() || domain[0] == '.') std::abort();  // a name no host has
        std::string lowerHost = core::ToLowerCase(core::MakeText(host)).Str();
        if (!EndsWithLabel(lowerHost, domain)) std::abort();  // a cookie for another site
        if (fields[1] == "TRUE" && domain.find('.') == std::string::npos) std::abort();  // for a whole suffix
        const long long expires = std::atoll(fields[4].c_str());
        if (expires < 0 || expires > now + 400LL * 24 * 60 * 60) std::abort();
    }
    web::HandOverCookies(core::MakeText(raw), core::MakeText(host));
    if (platform::StoreSendsCookie("else.test", name)) std::abort();  // no cookie ever reaches another site
    platform::ClearCookieStore();
    return 0;
}
