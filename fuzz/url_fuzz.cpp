// The URL split on any address: a host in small letters, a path that begins
// with "/", and the port the text promises: 80 without a colon in the host
// part, the number after it when that is plain digits.

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/text_ops.h"
#include "platform/ascii/ascii.h"
#include "web/url.h"

namespace {

// The port an ASCII address promises, read without the program's routines;
// -1 where the promise needs more than plain digits to tell.
long PromisedPort(std::string_view address) {
    std::string_view rest = address;
    if (platform::StartsWithNoCase(rest, "http://")) rest.remove_prefix(7);
    rest = rest.substr(0, rest.find('/'));
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return 80;
    const std::string_view digits = rest.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return -1;
    long port = 0;
    for (char c : digits) {
        if (!platform::AsciiDigit(c)) return -1;
        port = port * 10 + (c - '0');
    }
    return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const core::Text address = core::MakeText(bytes);
    const core::Text host = web::UrlHost(address);
    const core::Text path = web::UrlPath(address);
    const int port = web::UrlPort(address);
    if (path.View().empty() || path.View().front() != '/') std::abort();
    if (host.Length() > address.Length()) std::abort();
    if (core::ToLowerCase(host).View() != host.View()) std::abort();
    // ASCII only: a GBK character's second byte may look like ":" or "/".
    const std::string_view text = address.View();
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const long promised = PromisedPort(text);
        if (promised >= 0 && port != promised) std::abort();
    }
    return 0;
}
