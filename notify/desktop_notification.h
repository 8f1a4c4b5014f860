#pragma once
// A notification on the desktop through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), over plain GDBus calls:
// each call waits kCallTimeout at most, and with no session bus or no service
// nothing is shown, nothing fails and nothing waits longer.

#include <chrono>
#include <functional>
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
    NotShown,  // no session bus, no service, or the service refused it
};

inline constexpr std::chrono::milliseconds kCallTimeout{2000};

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus when there is one; "" when there is none. Never a bus
// started for the purpose (GLib's X11 autolaunch).
std::string SessionBusAddress();

// Shows the notification and waits at most `wait` for a click or its close,
// blocking the calling thread (on a main context of its own).
Outcome ShowAndWait(const Notification& notification, std::chrono::milliseconds wait);

// Shows the notification without blocking, on the thread's default main
// context (the toolkit's loop): onClick runs there when its default action is
// invoked. A failure is quiet.
void ShowInBackground(const Notification& notification, std::function<void()> onClick);

}  // namespace notify
