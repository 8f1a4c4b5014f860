// The URL split on any address: a host in small letters, a path that begins
// with "/", and a port that is whatever the text after a colon reads as.

#include <cstdlib>
#include <string_view>

#include "core/text_ops.h"
#include "web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const core::Text address = core::MakeText(std::string_view(reinterpret_cast<const char*>(data), size));
    const core::Text host = web::UrlHost(address);
    const core::Text path = web::UrlPath(address);
    web::UrlPort(address);
    if (path.View().empty() || path.View().front() != '/') std::abort();
    if (host.Length() > address.Length()) std::abort();
    if (core::ToLowerCase(host).View() != host.View()) std::abort();
    return 0;
}
