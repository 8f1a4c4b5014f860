#include "app/cli/change_waiter.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "app/cli/command_line.h"
#include "app/shared/change_words.h"

namespace app {
namespace {

void Exec(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The program's own file, even when a newer one has been installed over it since.
    execv("/proc/self/exe", argv.data());
}

// A NUL would end a field early: none is handed over.
std::string WithoutNul(const std::string& text) {
    std::string kept = text;
    kept.erase(std::remove(kept.begin(), kept.end(), '\0'), kept.end());
    return kept;
}

// A pipe holding the whole hand-over, written before the child exists: the
// write never waits for a reader, nor meets a pipe with none. Numbers that
// would not fit in the largest pipe the system allows are left out (the
// click opens the history window on the others); the text always fits.
bool HandOverPipe(const notify::Notification& n, std::vector<std::string> numbers, int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    std::string packed = PackedChanges(n, numbers);
    const int room = fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(std::min(packed.size(), kLargestHandOver)));
    const std::size_t capacity = room > 0 ? static_cast<std::size_t>(room) : 4096;
    while (packed.size() > capacity && !numbers.empty()) {
        numbers.resize(numbers.size() / 2);
        packed = PackedChanges(n, numbers);
    }
    std::size_t written = 0;
    while (written < packed.size()) {
        const ssize_t w = write(fds[1], packed.data() + written, packed.size() - written);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        written += static_cast<std::size_t>(w);
    }
    close(fds[1]);
    if (written == packed.size()) return true;
    close(fds[0]);
    return false;
}

std::string StandardInput() {
    std::string bytes;
    char block[8192];
    while (bytes.size() <= kLargestHandOver) {
        const ssize_t n = read(STDIN_FILENO, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace

std::string PackedChanges(const notify::Notification& n, const std::vector<std::string>& numbers) {
    std::string packed;
    for (const std::string* field : {&n.summary, &n.body, &n.actionLabel}) packed += WithoutNul(*field) + '\0';
    for (const std::string& number : numbers) packed += WithoutNul(number) + '\0';
    return packed;
}

bool UnpackChanges(std::string_view bytes, notify::Notification& n, std::vector<std::string>& numbers) {
    if (bytes.size() > kLargestHandOver || (!bytes.empty() && bytes.back() != '\0')) return false;
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        fields.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    if (fields.size() < 3) return false;
    n = {fields[0], fields[1], fields[2]};
    numbers.assign(fields.begin() + 3, fields.end());
    return true;
}

void TellChangesDetached(const std::vector<notify::ZoneChange>& changes) {
    if (changes.empty() || notify::SessionBusAddress().empty()) return;
    int handOver[2];
    if (!HandOverPipe(ChangesNotification(changes), NumbersTold(changes), handOver)) return;
    // Twice forked: the child's child belongs to init, in a session of its
    // own, and this process has no child left to wait for.
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(handOver[0], STDIN_FILENO);
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        closefrom(3);
        Exec({"ziventa", kTellChangesOption});
        _exit(127);
    }
    close(handOver[0]);
    if (child < 0) return;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

int TellChangesAndWait() {
    notify::Notification notification;
    std::vector<std::string> numbers;
    if (!UnpackChanges(StandardInput(), notification, numbers)) return 2;
    // Whatever a call waits for, the child is gone a while after its wait.
    alarm(static_cast<unsigned>(std::chrono::seconds(kClickWait).count()) + 60);
    if (notify::ShowAndWait(notification, kClickWait) != notify::Outcome::Clicked) return 0;
    alarm(0);
    // After "--": a number is never read as an option, whatever it starts with.
    std::vector<std::string> arguments = {"ziventa", "--show-history", "--"};
    arguments.insert(arguments.end(), numbers.begin(), numbers.end());
    Exec(arguments);
    return 127;
}

}  // namespace app
