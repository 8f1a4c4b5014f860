#pragma once
// The notification of a recording run's changes, handed to a detached child of
// the program, so that the run ends at once while the notification waits for
// a click.

#include <chrono>
#include <vector>

#include "notify/desktop_notification.h"
#include "notify/zone_change.h"

namespace app {

// How long the child waits for a click before it ends: less than the hour
// between two recording runs.
inline constexpr std::chrono::minutes kClickWait{30};

// Starts the child that shows the notification of changes (none: nothing
// started) and returns without waiting for it; the child belongs to no
// terminal, writes nowhere and holds none of this process's files.
void TellChangesDetached(const std::vector<notify::ZoneChange>& changes);

// The child: shows the notification, and on a click becomes the window with
// the history window on those numbers (ziventa --show-history NUMBER...).
// Gives 0; ends by itself after kClickWait.
int TellChangesAndWait(const notify::Notification& notification, const std::vector<std::string>& numbers);

}  // namespace app
