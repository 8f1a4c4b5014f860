#pragma once
// The program's settings, in $XDG_CONFIG_HOME/ziventa/ziventa.conf (else
// ~/.config/ziventa/): the toolkit's file config format, also where windows
// keep their size and place. A file that cannot be read or written is no
// error: the settings then are the defaults.

#include <string>
#include <optional>

namespace app {

// Makes the settings file the toolkit's configuration (wxConfigBase::Get).
// Needs no display; called again, does nothing but make the folder when
// asked. toWrite: the folder is made (0700) for the file to be written.
void UseSettings(bool toWrite = false);

// Whether the window and --query keep their lookups in the history (the
// history window's switch); true by default.
bool RememberLookups();
void SetRememberLookups(bool remember);

// The folder a file dialog opens in (UTF-8): the folder of the file the user
// last saved, while it is a folder; else their documents folder; else their
// home folder. Never the current folder, which is the program's own.
std::string SaveFolder();
// Keeps the folder of a file the user has saved (UTF-8 path) for the next dialog.
void KeepSaveFolder(const std::string& savedFile);
// Where a window was left and how large its frame was, in the toolkit's
// logical pixels at the display scale it was left at (GDK_SCALE: 1, 2, ...).
// Each scale keeps its own: a size made at one scale is not forced on the
// other, and going back finds the first one as it was.
struct KeptPlace {
    int x = 0, y = 0, width = 0, height = 0;
    int scale = 1;  // the scale it was kept at
};
// The place kept at scale; else the one kept at the nearest other scale
// (its own scale in it); none when nothing was kept.
std::optional<KeptPlace> KeptWindowPlace(const char* window, int scale);
void KeepWindowPlace(const char* window, const KeptPlace& place);

// A whole number a window keeps of how the user left it (a view chosen, a
// divider's place): the kept one when it lies within [least, most], else
// fallback. Kept numbers are written with the places, at the program's end.
int KeptNumber(const char* key, int fallback, int least, int most);
void KeepNumber(const char* key, int value);

// Lets the settings go; save: written to the file first (what windows kept
// of their size and place, at the end of the program).
void ReleaseSettings(bool save = false);

}  // namespace app
