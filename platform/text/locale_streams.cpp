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
struct Converting {
    int fd;
    iconv_t cd;
    std::string pending;  // the start of a character cut by the end of a write
};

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
    c.pending.append(data, size);
    std::string out;
    char block[4096];
    char* in = c.pending.data();
    std::size_t left = c.pending.size();
    while (left > 0) {
        char* to = block;
        std::size_t room = sizeof block;
        const std::size_t done = iconv(c.cd, &in, &left, &to, &room);
        out.append(block, static_cast<std::size_t>(to - block));
        if (done != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (errno == EINVAL) break;  // a character cut short: kept for the next write
        // EILSEQ: no code for this character, or no UTF-8 here. A byte that
        // begins a character is skipped with its continuation bytes.
        const auto lead = static_cast<unsigned char>(*in);
        std::size_t skip = 1;
        if (lead >= 0xC0)
            while (skip < left && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80 && skip < 4) ++skip;
        out += lead >= 0xC0 ? std::string("?") : std::string(1, *in);
        in += skip;
        left -= skip;
    }
    c.pending.erase(0, c.pending.size() - left);
    if (!WriteAll(c.fd, out.data(), out.size())) return -1;
    return static_cast<ssize_t>(size);
}

int CloseConverted(void* cookie) {
    auto* c = static_cast<Converting*>(cookie);
    if (!c->pending.empty()) WriteAll(c->fd, "?", 1);  // a character the end cut short
    iconv_close(c->cd);
    delete c;
    return 0;
}

FILE* ConvertingStream(int fd, const std::string& encoding) {
    const iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    auto* c = new Converting{fd, cd, {}};
    FILE* stream = fopencookie(c, "w", {nullptr, &WriteConverted, nullptr, &CloseConverted});
    if (!stream) {
        iconv_close(cd);
        delete c;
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
    FILE* out = ConvertingStream(STDOUT_FILENO, encoding);
    FILE* err = ConvertingStream(STDERR_FILENO, encoding);
    if (!out || !err) {
        if (out) std::fclose(out);
        if (err) std::fclose(err);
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
