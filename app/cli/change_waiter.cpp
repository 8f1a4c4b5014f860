#include "app/cli/change_waiter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/command_line.h"
#include "app/shared/change_words.h"
#include "core/translation.h"
#include "notify/app_notification.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

// How long the waiter reads one run's hand-over before it gives up on that run.
constexpr std::chrono::seconds kHandOverWait{2};
// How long a waiter just started waits for the run that started it.
constexpr std::chrono::seconds kFirstRunWait{10};
// How many turns a run takes at the socket: a waiter started, found, and
// again when one went away under it.
constexpr int kTurns = 6;

// The waiter's answer, one byte: shown, or why not.
constexpr char kShown = 'y';
struct Reason {
    notify::NotShown reason;
    char answer;
    const char* words;
};
constexpr Reason kReasons[] = {
    {notify::NotShown::NoBus, 'b', N_("no session bus")},
    {notify::NotShown::NoService, 's', N_("no notification service on the session bus")},
    {notify::NotShown::NoAnswer, 'a', N_("the notification service did not answer")},
    {notify::NotShown::Refused, 'r', N_("the notification service refused it")},
};

std::string WordsOf(notify::NotShown reason) {
    for (const Reason& r : kReasons)
        if (r.reason == reason) return r.words;
    return kReasons[2].words;
}

std::optional<std::string> WordsOfAnswer(char answer) {
    if (answer == kShown) return std::nullopt;
    for (const Reason& r : kReasons)
        if (r.answer == answer) return r.words;
    return WordsOf(notify::NotShown::Refused);
}

char AnswerOf(const std::optional<notify::NotShown>& reason) {
    if (!reason) return kShown;
    for (const Reason& r : kReasons)
        if (r.reason == *reason) return r.answer;
    return 'r';
}

// A file descriptor of ours, closed with its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void Reset() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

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

// Waits until fd is ready for `events`; false when the deadline passed first.
bool ReadyBy(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// All of fd until its end (kLargestHandOver at most); false when it was not
// there by the deadline, was cut by an error or is larger.
bool ReadToEnd(int fd, std::string& bytes, Clock::time_point deadline) {
    char block[8192];
    for (;;) {
        if (!ReadyBy(fd, POLLIN, deadline)) return false;
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        bytes.append(block, static_cast<std::size_t>(n));
        if (bytes.size() > kLargestHandOver) return false;
    }
}

// Writes all of bytes to a socket by the deadline; a peer gone is an error, not SIGPIPE.
bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (!ReadyBy(fd, POLLOUT, deadline)) return false;
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The user at the other end of a unix socket: the one who connected, or the
// one who listened; -1 when it cannot be told.
long PeerUid(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return -1;
    return static_cast<long>(peer.uid);
}

// Where the session's waiter listens: a name in the abstract namespace (no
// file to leave behind, gone with its last socket), the user's and the
// session bus's, so that each session of each user has its own.
struct Rendezvous {
    sockaddr_un address{};
    socklen_t length = 0;

    explicit Rendezvous(const std::string& bus) {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same in every build
        for (const unsigned char c : bus) hash = (hash ^ c) * 1099511628211ull;
        char name[64];
        const int n = std::snprintf(name, sizeof name, "ziventa-waiter-%lu-%016llx", static_cast<unsigned long>(getuid()),
                                    static_cast<unsigned long long>(hash));
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name, static_cast<std::size_t>(n));  // sun_path[0] stays NUL: abstract
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(n));
    }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// Starts the waiter on `fd` (its standard input) and returns without waiting
// for it. Twice forked: the waiter belongs to init, in a session of its own,
// to no terminal; it writes nowhere and holds none of this process's files
// but that one.
bool StartWaiter(int fd) {
    // Made before the fork: the child of a process with threads should not allocate.
    char name[] = "ziventa";
    char option[sizeof "--tell-changes"];
    std::snprintf(option, sizeof option, "%s", kTellChangesOption);
    char* const argv[] = {name, option, nullptr};
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(fd, STDIN_FILENO);
        dup2(nowhere, STDOUT_FILENO);
        dup2(nowhere, STDERR_FILENO);
        closefrom(3);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    if (child < 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// One hand-over on a connection, ended by shutting its sending side; the
// waiter's answer, or nullopt when the connection ended without one (a
// waiter that was ending, or no answer by the deadline).
std::optional<char> Exchange(int fd, const std::string& packed, Clock::time_point deadline) {
    if (!SendAll(fd, packed, deadline) || shutdown(fd, SHUT_WR) != 0) return std::nullopt;
    for (;;) {
        if (!ReadyBy(fd, POLLIN, deadline)) return std::nullopt;
        char answer = 0;
        const ssize_t n = recv(fd, &answer, 1, MSG_DONTWAIT);
        if (n == 1) return answer;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return std::nullopt;
    }
}

// A waiter of this run's own, not listening, for a session whose socket
// another user holds; its answer.
std::optional<char> TellAlone(const std::string& packed, Clock::time_point deadline) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
    Fd ours(pair[0]), theirs(pair[1]);
    if (!StartWaiter(theirs.Get())) return std::nullopt;
    theirs.Reset();
    return Exchange(ours.Get(), packed, deadline);
}

enum class Reached { Waiter, Nobody, Stranger, Busy };

// A connection to the session's waiter; Nobody when none listens, Stranger
// when the one listening is another user's, Busy when its queue stayed full
// until the deadline.
Reached Reach(const Rendezvous& place, Fd& connection, Clock::time_point deadline) {
    connection = Fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection) return Reached::Busy;
    // connect waits while the waiter's queue is full, as long as sending may.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    const timeval wait{static_cast<time_t>(std::max<long long>(left, 1) / 1000000),
                       static_cast<suseconds_t>(std::max<long long>(left, 1) % 1000000)};
    setsockopt(connection.Get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int done;
    while ((done = connect(connection.Get(), place.Address(), place.length)) != 0 && errno == EINTR) {
    }
    if (done != 0) return errno == ECONNREFUSED || errno == ENOENT ? Reached::Nobody : Reached::Busy;
    return PeerUid(connection.Get()) == static_cast<long>(getuid()) ? Reached::Waiter : Reached::Stranger;
}

// Listens at the place and starts the waiter on it; false when another run
// was first (it starts the waiter then) or it cannot be done.
bool ListenAndStartWaiter(const Rendezvous& place) {
    Fd listening(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listening || bind(listening.Get(), place.Address(), place.length) != 0 || listen(listening.Get(), 64) != 0)
        return false;
    return StartWaiter(listening.Get());  // ours closed here: the waiter's is the one left
}

// The waiter's side: the notification shown and the numbers its click opens.
class Waiter {
public:
    explicit Waiter(int listening) : m_listening(listening) {}

    // Reads one run's hand-over on `connection`, shows it and answers: whether
    // shown; nullopt when it was handed none (then it does not answer).
    std::optional<bool> Serve(int connection) {
        std::string bytes;
        notify::Notification notification;
        std::vector<std::string> numbers;
        if (!ReadToEnd(connection, bytes, Clock::now() + kHandOverWait) ||
            !UnpackChanges(bytes, notification, numbers))
            return std::nullopt;
        const std::optional<notify::NotShown> reason = m_shown.Show(notification);
        if (!reason) {
            m_numbers = std::move(numbers);
            m_showing = true;
            // Whatever a call waits for, the waiter is gone a while after its wait.
            alarm(static_cast<unsigned>(std::chrono::seconds(kClickWait).count()) + 60);
        } else if (!m_showing) {
            StopListening();  // ending with nothing shown: the next run finds nobody, not a waiter going away
        }
        const char answer = AnswerOf(reason);
        (void)!send(connection, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        return !reason;
    }

    // A run that connected, served; one that is another user's is not answered.
    void Accept() {
        Fd connection(accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection && PeerUid(connection.Get()) == static_cast<long>(getuid())) Serve(connection.Get());
    }

    // Waits for the click on what is shown, serving the runs that come meanwhile.
    notify::Outcome Wait() {
        const notify::Outcome outcome =
            m_shown.Wait(kClickWait, m_listening, [this] { Accept(); });
        StopListening();
        return outcome;
    }

    // /dev/null in the listening socket's place: closed, and standard input stays open.
    void StopListening() {
        if (m_listening < 0) return;
        const int nowhere = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nowhere >= 0) {
            dup2(nowhere, m_listening);
            close(nowhere);
        } else {
            close(m_listening);
        }
        m_listening = -1;
    }

    const std::vector<std::string>& Numbers() const { return m_numbers; }

private:
    int m_listening;  // -1: none
    notify::ReplacedNotification m_shown;
    bool m_showing = false;
    std::vector<std::string> m_numbers;
};

bool IsListening(int fd) {
    int listening = 0;
    socklen_t length = sizeof listening;
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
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

std::optional<std::string> TellChanges(const notify::Notification& notification,
                                       const std::vector<std::string>& numbers) {
    const std::string bus = notify::SessionBusAddress();
    if (bus.empty()) return WordsOf(notify::NotShown::NoBus);
    // The desktop that keeps it and starts the program on a click needs no waiter.
    if (notify::ShowAsAppNotification(notification, numbers)) return std::nullopt;
    std::vector<std::string> kept = numbers;
    std::string packed = PackedChanges(notification, kept);
    while (packed.size() > kLargestHandOver && !kept.empty()) {
        kept.resize(kept.size() / 2);
        packed = PackedChanges(notification, kept);
    }
    const Rendezvous place(bus);
    const Clock::time_point deadline = Clock::now() + kAnswerWait;
    for (int turn = 0; turn < kTurns && Clock::now() < deadline; ++turn) {
        Fd connection;
        switch (Reach(place, connection, deadline)) {
            case Reached::Nobody:
                // A waiter started, or one another run started first: connected to on the next turn.
                ListenAndStartWaiter(place);
                continue;
            case Reached::Busy:
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            case Reached::Stranger:
                if (const std::optional<char> answer = TellAlone(packed, deadline)) return WordsOfAnswer(*answer);
                return WordsOf(notify::NotShown::NoAnswer);
            case Reached::Waiter:
                if (const std::optional<char> answer = Exchange(connection.Get(), packed, deadline))
                    return WordsOfAnswer(*answer);
                continue;  // that waiter was ending: again from the start
        }
    }
    return WordsOf(notify::NotShown::NoAnswer);
}

std::optional<std::string> TellChanges(const std::vector<notify::ZoneChange>& changes) {
    if (changes.empty()) return std::nullopt;
    return TellChanges(ChangesNotification(changes), NumbersTold(changes));
}

int TellChangesAndWait() {
    // Bounded until the first notification is shown too.
    alarm(static_cast<unsigned>(std::chrono::seconds(kClickWait).count()) + 60);
    const bool listening = IsListening(STDIN_FILENO);
    Waiter waiter(listening ? STDIN_FILENO : -1);
    bool shown = false;
    if (listening) {
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);  // a run that went away: no wait in accept
        // The run that started it connects at once; a run may give up before it is served.
        const Clock::time_point deadline = Clock::now() + kFirstRunWait;
        while (!shown && ReadyBy(STDIN_FILENO, POLLIN, deadline)) {
            Fd connection(accept4(STDIN_FILENO, nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection || PeerUid(connection.Get()) != static_cast<long>(getuid())) continue;
            const std::optional<bool> served = waiter.Serve(connection.Get());
            if (served && !*served) break;  // not shown: it listens no more
            shown = served.value_or(false);
        }
        if (!shown) {
            waiter.StopListening();
            return 0;
        }
    } else {
        const std::optional<bool> served = waiter.Serve(STDIN_FILENO);
        if (!served) return 2;
        if (!*served) return 0;
    }
    if (waiter.Wait() != notify::Outcome::Clicked) return 0;
    alarm(0);
    // After "--": a number is never read as an option, whatever it starts with.
    std::vector<std::string> arguments = {"ziventa", "--show-history", "--"};
    arguments.insert(arguments.end(), waiter.Numbers().begin(), waiter.Numbers().end());
    Exec(arguments);
    return 127;
}

}  // namespace app
