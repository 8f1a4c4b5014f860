/*
 * WriteFile truncates the file and writes its parts in place, while ReplaceFile writes a temporary
 * file and renames it over the old one. ReplaceFile skips writing altogether when the existing
 * file already matches. Both use WriteAll, which loops until every byte is written.
 */
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace core {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // An interrupted write is retried, and a short write only shortens what is left. A zero
        // return ends with false so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Whether path is a file of ours that only we may change and that holds
// exactly bytes (read in pieces: it may be large, or not what we think).
bool AlreadyHolds(const Text& path, std::string_view bytes) {
    const int fd = ::open(path.CStr(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    // O_NOFOLLOW refuses a symlink at path. The file must also be a regular file owned by the
    // effective user, not group- or world-writable, and of equal size before any byte is compared.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && static_cast<std::size_t>(st.st_size) == bytes.size();
    char buffer[16384];
    while (same && !bytes.empty()) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte read while bytes remain, as when the file shrank, ends the comparison with
        // false.
        same = n > 0 && bytes.substr(0, static_cast<std::size_t>(n)) == std::string_view(buffer, static_cast<std::size_t>(n));
        if (same) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
    return same;
}

}  // namespace

bool WriteFile(const Text& path, std::initializer_list<ByteSet> parts) {
    if (path.IsEmpty()) return false;
    const int fd = ::open(path.CStr(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    for (const ByteSet& part : parts) written = written && WriteAll(fd, part.View());
    if (::close(fd) != 0) written = false;
    return written;
}

bool ReplaceFile(const Text& path, const ByteSet& bytes) {
    if (path.IsEmpty()) return false;
    if (AlreadyHolds(path, bytes.View())) return true;
    std::string temporary = path.Str() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // created 0600: ours alone
    if (fd < 0) return false;
    bool written = WriteAll(fd, bytes.View());
    if (::close(fd) != 0) written = false;
    // rename swaps the file in one step. On any failure the temporary file is unlinked so no stray
    // copy is left.
    if (written && ::rename(temporary.c_str(), path.CStr()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace core
