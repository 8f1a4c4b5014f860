#pragma once
// A notification on the desktop through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), over plain GDBus calls:
// each call waits kCallTimeout at most, and with no session bus or no service
// nothing is shown and nothing waits longer.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace notify {

struct Notification {
    std::string summary, body;  // UTF-8, plain text (escaped here for a service that reads markup)
    std::string actionLabel;    // the label of its default action (a click on it); empty: none
};

enum class Outcome {
    Clicked,   // its default action was invoked
    Closed,    // the service closed it (expired, dismissed)
    TimedOut,  // neither within the wait, or the bus went away
    NotShown,  // nothing was shown
};

// Why a notification was not shown.
enum class NotShown {
    NoBus,      // no session bus, or one that cannot be reached
    NoService,  // nobody owns the notification service's name on it
    NoAnswer,   // the service did not answer within kCallTimeout
    Refused,    // the service answered Notify with an error
};

inline constexpr std::chrono::milliseconds kCallTimeout{2000};

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus when there is one; "" when there is none. Never a bus
// started for the purpose (GLib's X11 autolaunch).
std::string SessionBusAddress();

// The notification a process shows and waits on, blocking the calling
// thread: each Show puts a newer one in place of the one shown (Notify's
// replaces_id), on one connection to the session bus kept while this lives.
// Runs on a main context of its own, the thread's default while this lives:
// one at a time on a thread.
class ReplacedNotification {
public:
    ReplacedNotification();
    ~ReplacedNotification();
    ReplacedNotification(const ReplacedNotification&) = delete;
    ReplacedNotification& operator=(const ReplacedNotification&) = delete;

    // Shows it in place of the one shown, if any; nullopt when shown, else
    // why not (then the one shown before stays). Each call waits kCallTimeout
    // at most, and a service that did not answer GetCapabilities is not sent
    // Notify: a service that hangs costs one time-out, not two.
    std::optional<NotShown> Show(const Notification& notification);

    // Waits for a click on the one shown or its close, `wait` at most after
    // the last Show. While it waits, `onReadable` runs whenever `fd` can be
    // read (-1: never), and a Show made there starts the wait again.
    // NotShown when nothing is shown.
    Outcome Wait(std::chrono::milliseconds wait, int fd, const std::function<void()>& onReadable);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Shows the notification without blocking, on the thread's default main
// context (the toolkit's loop): onClick runs there when its default action is
// invoked. A failure is quiet.
void ShowInBackground(const Notification& notification, std::function<void()> onClick);

}  // namespace notify
