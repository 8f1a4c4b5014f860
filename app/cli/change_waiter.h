#pragma once
// The notification of a recording run's changes, handed to a detached child of
// the program, so that the run ends at once while the notification waits for
// a click. The child is `ziventa --tell-changes`; what it shows, and the
// numbers its click opens, come on its standard input: a command line is
// there for every user of the machine to read (/proc/PID/cmdline) and has a
// length it cannot pass.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "notify/desktop_notification.h"
#include "notify/zone_change.h"

namespace app {

// How long the child waits for a click before it ends: less than the hour
// between two recording runs.
inline constexpr std::chrono::minutes kClickWait{30};

// The most the child reads of its standard input.
inline constexpr std::size_t kLargestHandOver = 1 << 20;

// What the child is handed: the summary, the body, the action's label and
// each number, each ended by a NUL (none of them holds one).
std::string PackedChanges(const notify::Notification& notification, const std::vector<std::string>& numbers);
// The hand-over read back; false when bytes are not one.
bool UnpackChanges(std::string_view bytes, notify::Notification& notification, std::vector<std::string>& numbers);

// Starts the child that shows the notification of changes (none: nothing
// started) and returns without waiting for it; the child belongs to no
// terminal, writes nowhere and holds none of this process's files but the
// pipe it reads its notification from.
void TellChangesDetached(const std::vector<notify::ZoneChange>& changes);

// The child: reads its notification from standard input, shows it, and on a
// click becomes the window with the history window on those numbers
// (ziventa --show-history -- NUMBER...). Gives 0 (2 when standard input holds
// no notification); ends by itself after kClickWait.
int TellChangesAndWait();

}  // namespace app
