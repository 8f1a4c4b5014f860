#pragma once
// The notification of a recording run's changes, shown by the program's
// waiter: a detached child, `ziventa --tell-changes`, that keeps it on the
// desktop and waits for its click after the run has ended.
//
// One waiter serves a user's session. A run finds it at a unix socket named
// by the user and the session bus (starting it when nobody listens there),
// hands it the notification and the numbers its click opens, and hears back
// whether it was shown; the waiter puts it in place of the one it shows and
// waits for that one from then on. The text and the numbers go over the
// socket, never on a command line: every user of the machine reads
// /proc/PID/cmdline, and a command line has a length it cannot pass.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notify/desktop_notification.h"
#include "notify/zone_change.h"

namespace app {

// How long the waiter waits for a click after the last notification it was
// handed: less than the hour between two recording runs.
inline constexpr std::chrono::minutes kClickWait{30};

// The most the waiter reads of one hand-over.
inline constexpr std::size_t kLargestHandOver = 1 << 20;

// How long a run waits for the waiter's answer, all its tries together:
// longer than the waiter's calls to a service that hangs (one kCallTimeout).
inline constexpr std::chrono::milliseconds kAnswerWait{4500};

// What the waiter is handed: the summary, the body, the action's label and
// each number, each ended by a NUL (none of them holds one).
std::string PackedChanges(const notify::Notification& notification, const std::vector<std::string>& numbers);
// The hand-over read back; false when bytes are not one.
bool UnpackChanges(std::string_view bytes, notify::Notification& notification, std::vector<std::string>& numbers);

// Hands the notification to the desktop's own notifications when the desktop
// can start the program on its click (notify/app_notification.h: no waiter
// then), else to the session's waiter, started when there is none, and
// returns once it has said whether it was shown: nullopt when shown, else
// why not as a person reads it, in English (translated where it is said).
// kAnswerWait at most, after kCallTimeout for desktop notifications that do
// not answer. Numbers that would make the hand-over larger than
// kLargestHandOver are left out (the click opens the history on the others).
std::optional<std::string> TellChanges(const notify::Notification& notification,
                                       const std::vector<std::string>& numbers);
// The same for the notification of these changes; none: nothing told (nullopt).
std::optional<std::string> TellChanges(const std::vector<notify::ZoneChange>& changes);

// The waiter. Its standard input is either the socket runs reach it at,
// listening (it serves them one at a time, each notification replacing the
// one shown), or the one connection it is handed a notification on (a run
// that found a socket of another user's there), or a file holding one
// hand-over. On a click it becomes the window with the history window on the
// numbers of the notification shown (ziventa --show-history -- NUMBER...).
// Ends on the close, or kClickWait after the last notification it showed;
// gives 0 (2 when it was handed no notification).
int TellChangesAndWait();

}  // namespace app
