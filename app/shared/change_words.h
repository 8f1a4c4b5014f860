#pragma once
// The words of a watched number's change on the desktop, in the user's
// language: what the window and a recording run both tell.

#include <cstddef>
#include <string>
#include <vector>

#include "notify/desktop_notification.h"
#include "notify/zone_change.h"

namespace app {

// One word in a line (UTF-8): "12345: level 4", "12345: gives no values now
// (HTTP 503, 3 tries)", "12345: gives values again", "12345: +137 views
// yesterday, the best day in 30", "12345: 512 visits today, past your line of 500".
std::string ChangeLine(const notify::ZoneChange& change);
// The numbers the words are about, each once, in their order.
std::vector<std::string> NumbersTold(const std::vector<notify::ZoneChange>& changes);
// The notification of changes: their count in the summary, a line each in the
// body (kLinesShown at most, the last of them "and 38 more" when there are more;
// a line longer than kLineBytes cut, "…" at its end), and the default action
// that opens the history window.
notify::Notification ChangesNotification(const std::vector<notify::ZoneChange>& changes);
inline constexpr std::size_t kLinesShown = 10;
inline constexpr std::size_t kLineBytes = 240;

}  // namespace app
