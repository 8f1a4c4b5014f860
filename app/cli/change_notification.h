#pragma once
// The words of a watched number's change on the desktop, and the notification
// of a recording run: handed to a detached child of the program, so that the
// run ends at once while the notification waits for a click.

#include <chrono>
#include <string>
#include <vector>

#include "notify/desktop_notification.h"
#include "notify/zone_change.h"

namespace app {

// One change in a line (UTF-8): "12345: all-time views +37, today's visits 12",
// "12345: gives no values now (HTTP 503, 3 tries)", "12345: gives values again".
std::string ChangeLine(const notify::ZoneChange& change);
// The notification of changes: their count in the summary, a line each in the
// body, and the default action that opens the history window.
notify::Notification ChangesNotification(const std::vector<notify::ZoneChange>& changes);

// The hidden option of the child: ziventa --tell-changes SUMMARY BODY ACTION NUMBER...
inline constexpr const char* kTellChangesOption = "--tell-changes";
// How long the child waits for a click before it ends: less than the hour
// between two recording runs.
inline constexpr std::chrono::minutes kClickWait{30};

// Starts the child that shows the notification of changes (none: nothing
// started) and returns without waiting for it; the child belongs to no
// terminal, writes nowhere and holds none of this process's files.
void TellChangesDetached(const std::vector<notify::ZoneChange>& changes);

// The child (argv from the hidden option on): shows the notification, and on
// a click becomes the window with the history window on those numbers
// (ziventa --show-history NUMBER...). Gives 0; ends by itself after kClickWait.
int TellChangesAndWait(int argc, char** argv);

}  // namespace app
