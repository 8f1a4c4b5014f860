#include "platform/text/locale_streams.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace platform {
namespace {

// A stream that converts what it is given and writes it to a descriptor.
// Two of them live as long as the program (its standard output and error,
// flushed at its very end): nothing in them is freed before that.
struct Converting {
    int fd = -1;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    char pending[4] = {};  // the start of a character cut by the end of a write
    std::size_t pendingSize = 0;
};
Converting g_streams[2];

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // errno says why (EPIPE, ENOSPC, ...)
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

ssize_t WriteConverted(void* cookie, const char* data, std::size_t size) {
    auto& c = *static_cast<Converting*>(cookie);
    std::string input(c.pending, c.pendingSize);
    input.append(data, size);
    c.pendingSize = 0;
    std::string out;
    char block[4096];
    char* in = input.data();
    std::size_t left = input.size();
    while (left > 0) {
        char* to = block;
        std::size_t room = sizeof block;
        const std::size_t done = iconv(c.cd, &in, &left, &to, &room);
        out.append(block, static_cast<std::size_t>(to - block));
        if (done != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno == EINVAL && left < sizeof c.pending) {  // a character cut short: kept for the next write
            std::memcpy(c.pending, in, left);
            c.pendingSize = left;
            left = 0;
            break;
        }
        // No code for this character, or no UTF-8 here: a character that has
        // no code is "?", a byte that begins none is written as it is.
        const auto lead = static_cast<unsigned char>(*in);
        std::size_t skip = 1;
        if (lead >= 0xC0)
            while (skip < left && skip < 4 && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        out += lead >= 0xC0 ? std::string("?") : std::string(1, *in);
        in += skip;
        left -= skip;
    }
    if (!WriteAll(c.fd, out.data(), out.size())) return -1;
    return static_cast<ssize_t>(size);
}

FILE* ConvertingStream(Converting& c, int fd, const std::string& encoding) {
    c.cd = iconv_open(encoding.c_str(), "UTF-8");
    if (c.cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    c.fd = fd;
    FILE* stream = fopencookie(&c, "w", {nullptr, &WriteConverted, nullptr, nullptr});
    if (!stream) {
        iconv_close(c.cd);
        c.cd = reinterpret_cast<iconv_t>(-1);
    }
    return stream;
}

}  // namespace

std::string LocaleEncoding() {
    const std::string was = setlocale(LC_CTYPE, nullptr) ? setlocale(LC_CTYPE, nullptr) : "C";
    std::string encoding = "ANSI_X3.4-1968";
    if (setlocale(LC_CTYPE, "")) encoding = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, was.c_str());
    return encoding;
}

bool WriteStandardStreamsIn(const std::string& encoding) {
    if (encoding.empty() || encoding == "UTF-8" || encoding == "ANSI_X3.4-1968" || encoding == "ASCII") return false;
    if (g_streams[0].fd >= 0) return true;  // once
    FILE* out = ConvertingStream(g_streams[0], STDOUT_FILENO, encoding);
    FILE* err = out ? ConvertingStream(g_streams[1], STDERR_FILENO, encoding) : nullptr;
    if (!out || !err) {
        if (out) std::fclose(out);
        for (Converting& c : g_streams) {
            if (c.cd != reinterpret_cast<iconv_t>(-1)) iconv_close(c.cd);
            c = Converting();
        }
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Standard error is written at once, as its own is.
    std::setvbuf(err, nullptr, _IONBF, 0);
    stdout = out;
    stderr = err;
    return true;
}

}  // namespace platform
