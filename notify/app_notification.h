#pragma once
// The desktop's own notifications (org.gtk.Notifications on the session bus,
// GNOME Shell's): the desktop keeps the notification for the program and, on
// a click, starts it through D-Bus activation of its desktop entry, calling
// org.freedesktop.Application on it. No process of ours waits for the click.
//
// Both ends are here: the notification handed to the desktop, and the
// program the bus starts (`ziventa --activated`) hearing what was asked.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "notify/desktop_notification.h"

namespace notify {

// The program's name on the bus: its desktop entry's, which the bus's
// service file and the desktop entry (DBusActivatable) go by.
inline constexpr const char* kAppId = "example.ziventa.Ziventa";
// Where it answers org.freedesktop.Application: kAppId, dots made slashes.
inline constexpr const char* kAppPath = "/example/ziventa/Ziventa";
// The notification's id: a newer one takes the place of the one shown.
inline constexpr const char* kChangesId = "changes";
// The action a click asks for, with the numbers as its parameter (`as`).
inline constexpr const char* kShowHistoryAction = "show-history";

// The most numbers a click carries, and the longest number: what a command
// line holds with room to spare (10,000 of 64 bytes: under 1 MiB).
inline constexpr std::size_t kMostNumbers = 10000;
inline constexpr std::size_t kLongestNumber = 64;

// Hands the notification to the desktop's own notifications, its click to
// open the history on `numbers` (the first kMostNumbers). False, with nothing
// shown, when the session bus has no owner of org.gtk.Notifications, the bus
// cannot start this program (kAppId is not activatable there) or the call
// failed; then the caller shows it another way. Each call waits kCallTimeout
// at most.
bool ShowAsAppNotification(const Notification& notification, const std::vector<std::string>& numbers);

// What the desktop asked of the program it started.
struct Activation {
    enum class Asked {
        Nothing,  // no call within the wait, the name was another's, or a call not understood
        Window,   // Activate, or Open (no files are opened: the window, as a plain start)
        History,  // the history window on `numbers` (none: the desktop entry's action)
    };
    Asked asked = Asked::Nothing;
    std::vector<std::string> numbers;  // UTF-8, none empty or longer than kLongestNumber; kMostNumbers at most
};

// Owns kAppId on the session bus, answers org.freedesktop.Application at
// kAppPath until the first call of it, at most `wait`, and returns what that
// call asked. The reply has left before this returns; the name is released
// when the process ends or execs.
Activation AwaitActivation(std::chrono::milliseconds wait);

}  // namespace notify
