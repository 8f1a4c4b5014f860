#include "web/fetch_request.h"

#include "core/text_ops.h"
#include "web/url.h"

namespace web {

using core::Text;

namespace {

constexpr const char* kSetCookie = "Set-Cookie: ";

constexpr const char* kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

bool Contains(const Text& text, const char* name) { return core::FindText(text, name, 1, core::kCaseInsensitive) >= 1; }

}  // namespace

Text WithScheme(const Text& address) {
    const bool hasScheme =
        core::TextLeft(address, 7) == Text("http://") || core::TextLeft(address, 8) == Text("https://");
    return hasScheme ? core::ToText(address) : core::ConcatText("http://", address);
}

Text WithDefaultHeaders(Text block, const Text& address) {
    if (!Contains(block, "Accept: ")) block = core::ConcatText(block, kAcceptLine);
    if (!Contains(block, "Referer: ")) block = core::ConcatText(block, "Referer: ", address, "\r\n");
    if (!Contains(block, "Accept-Language: ")) block = core::ConcatText(block, "Accept-Language: zh-cn\r\n");
    return block;
}

bool SetsCookies(const Text& rawHeaders) { return Contains(rawHeaders, kSetCookie); }

Text CookieHost(const Text& replyingUrl, const Text& askedHost) {
    const Text replying = UrlHost(replyingUrl);
    return replying.IsEmpty() ? askedHost : replying;
}

}  // namespace web
