#include "web/cookie_hand_over.h"

#include "core/memory_file.h"
#include "core/text_ops.h"
#include "platform/internet/internet.h"

namespace web {

using core::Text;

namespace {

constexpr const char* kSetCookie = "Set-Cookie: ";
constexpr int kSetCookieLength = 12;

}  // namespace

void HandOverCookies(const Text& rawHeaders, const Text& host) {
    const Text url = core::ConcatText("http://", host);
    const int file = core::OpenMemoryFile();
    core::WriteText(file, rawHeaders);
    core::SeekToStart(file);
    while (!core::IsAtEnd(file)) {
        const Text line = core::ReadLine(file);
        if (core::FindText(line, kSetCookie, 1, core::kCaseInsensitive) < 1) continue;
        // The first 12 bytes go, whatever they are: the line may hold the name after other text.
        const Text rest = core::ReplaceTextAt(line, 1, kSetCookieLength);
        const int equals = core::FindText(rest, "=");
        const Text name = core::TextLeft(rest, equals - 1);
        const Text data = core::TextRight(rest, core::TextLength(rest) - equals);
        platform::InternetSetCookie(url.CStr(), name.CStr(), data.CStr());  // empty parts go as null
    }
    core::CloseFile(file);
}

}  // namespace web
