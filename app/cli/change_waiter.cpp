#include "app/cli/change_waiter.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

void TellChangesDetached(const std::vector<notify::ZoneChange>& changes) {
    if (changes.empty() || notify::SessionBusAddress().empty()) return;
    const notify::Notification n = ChangesNotification(changes);
    std::vector<std::string> arguments = {"ziventa", kTellChangesOption, n.summary, n.body, n.actionLabel};
    for (const notify::ZoneChange& change : changes) arguments.push_back(change.number);
    // Twice forked: the child's child belongs to init, in a session of its
    // own, and this process has no child left to wait for.
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
        for (int fd = 0; fd <= 2; ++fd) dup2(nowhere, fd);
        closefrom(3);
        Exec(arguments);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

int TellChangesAndWait(const notify::Notification& notification, const std::vector<std::string>& numbers) {
    // Whatever a call waits for, the child is gone a while after its wait.
    alarm(static_cast<unsigned>(std::chrono::seconds(kClickWait).count()) + 60);
    if (notify::ShowAndWait(notification, kClickWait) != notify::Outcome::Clicked) return 0;
    alarm(0);
    std::vector<std::string> arguments = {"ziventa", "--show-history"};
    arguments.insert(arguments.end(), numbers.begin(), numbers.end());
    Exec(arguments);
    return 127;
}

}  // namespace app
