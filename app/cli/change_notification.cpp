#include "app/cli/change_notification.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/cli/translated_text.h"
#include "batch/shown_text.h"

namespace app {
namespace {

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }
wxString Wx(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// The name of each of the six values, by its column in history::kValueColumns.
wxString ValueName(std::size_t column) {
    switch (column) {
        case 1: return _("all-time views");
        case 2: return _("today's visits");
        case 3: return _("sunlight");
        case 4: return _("love");
        case 5: return _("rain-dew");
        case 6: return _("level");
        default: return wxString();
    }
}

// Counts that only grow say by how much; today's visits (which start again
// each day) and the level say what they are now.
bool TellsTheDifference(std::size_t column) { return column == 1 || column == 3 || column == 4 || column == 5; }

wxString Values(const std::vector<notify::ValueChange>& values) {
    wxString text;
    for (const notify::ValueChange& v : values) {
        if (!text.empty()) text += _(", ");
        text += ValueName(v.column) + " ";
        if (v.difference && TellsTheDifference(v.column))
            text += (*v.difference > 0 ? "+" : "") + wxString::Format("%lld", *v.difference);
        else
            text += Wx(v.now);
    }
    return text;
}

void Exec(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The program's own file, even when a newer one has been installed over it since.
    execv("/proc/self/exe", argv.data());
}

}  // namespace

std::string ChangeLine(const notify::ZoneChange& change) {
    const wxString number = Wx(change.number);
    switch (change.kind) {
        case notify::ZoneChange::Kind::Changed:
            return Utf8(wxString::Format(_("%s: %s"), number, Values(change.values)));
        case notify::ZoneChange::Kind::Stopped:
            return Utf8(wxString::Format(_("%s: gives no values now (%s)"), number,
                                              Wx(batch::ShownReason(change.reason))));
        case notify::ZoneChange::Kind::Again:
            if (change.values.empty()) return Utf8(wxString::Format(_("%s: gives values again"), number));
            return Utf8(wxString::Format(_("%s: gives values again: %s"), number, Values(change.values)));
    }
    return {};
}

notify::Notification ChangesNotification(const std::vector<notify::ZoneChange>& changes) {
    notify::Notification n;
    n.summary = Utf8(wxString::Format(P_("A watched zone changed", "%zu watched zones changed", changes.size()),
                                      changes.size()));
    for (const notify::ZoneChange& change : changes) n.body += (n.body.empty() ? "" : "\n") + ChangeLine(change);
    n.actionLabel = Utf8(_("Show the history"));
    return n;
}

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

int TellChangesAndWait(int argc, char** argv) {
    if (argc < 3) return 2;
    // Whatever a call waits for, the child is gone a while after its wait.
    alarm(static_cast<unsigned>(std::chrono::seconds(kClickWait).count()) + 60);
    const notify::Notification n{argv[0], argv[1], argv[2]};
    if (notify::ShowAndWait(n, kClickWait) != notify::Outcome::Clicked) return 0;
    alarm(0);
    std::vector<std::string> arguments = {"ziventa", "--show-history"};
    for (int i = 3; i < argc; ++i) arguments.push_back(argv[i]);
    Exec(arguments);
    return 127;
}

}  // namespace app
