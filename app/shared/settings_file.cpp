#include "app/shared/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/folders/user_folders.h"

namespace app {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The whole file, when it is a file of settings; empty otherwise. Opened
// without waiting, so that a pipe put at the path does not hold the program.
std::string SettingsText() {
    const int fd = open(SettingsPath(false).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestSettingsFile) {
        char block[8192];
        for (ssize_t n; (n = read(fd, block, sizeof block)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || text.size() + static_cast<std::size_t>(n) > kLargestSettingsFile) {
                text.clear();
                break;
            }
            text.append(block, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return text;
}

// The value of key in group, as written; none when the file has no such line.
bool FindValue(std::string_view text, std::string_view group, std::string_view key, std::string_view& value) {
    std::string_view current;
    bool found = false;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            current = close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || current != group || Trimmed(line.substr(0, equals)) != key) continue;
        value = Trimmed(line.substr(equals + 1));
        found = true;  // the last line for a key is the one that holds
    }
    return found;
}

}  // namespace

std::string SettingsPath(bool makeFolder) {
    return platform::ProgramFolderOf(platform::UserFolder::Config, makeFolder) + "/ziventa.conf";
}

bool RememberLookupsSaved() {
    const std::string text = SettingsText();
    std::string_view value;
    if (!FindValue(text, "History", "RememberLookups", value) || value.empty()) return true;
    const std::string number(value);
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(number.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || end == number.c_str()) return true;
    return n != 0;
}

}  // namespace app
