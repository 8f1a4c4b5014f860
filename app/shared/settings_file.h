#pragma once
// The program's settings file, $XDG_CONFIG_HOME/ziventa/ziventa.conf (else
// ~/.config/ziventa/): lines of key=value under [group] lines, written by the
// windows (app/window_shared/settings.h). The command line reads the one
// switch it needs here, without the toolkit.

#include <string>

namespace app {

// Where the settings file is (UTF-8); makeFolder: its folder is made (0700).
std::string SettingsPath(bool makeFolder);

// Whether the window and --query keep their lookups in the history (the
// history window's switch) as the file says it; true when it says nothing,
// or is not a file of settings (a folder, a pipe, a file far too large).
bool RememberLookupsSaved();

// The largest settings file read; a larger one is not the program's.
inline constexpr long kLargestSettingsFile = 1 << 20;

}  // namespace app
