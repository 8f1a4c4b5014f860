#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The program's libraries stand in layers, and includes run one way only:
app -> {notify, batch} -> history -> lookup -> web -> core -> platform, and
inside app: window_main.cpp -> main_window -> history_window -> window_shared
-> shared, and main.cpp -> cli -> shared. Each library may
include its own headers and those of the libraries LIBRARIES lets it reach
(what its CMakeLists.txt links); a header of any other library of the project
is an include running the wrong way. tests/, bench/ and fuzz/ look at every
layer from outside and may include anything.

What runs without a window (every library but the windows' and the toolkit
edge's, and the program ziventa) includes no header of the GUI toolkit, not
even of its base library, nor of GTK, GDK, X11, Cairo or Pango; what both
windows share (app/window_shared), of the toolkit its base library alone.
"""
import pathlib
import re
import sys

# Library folder -> the folders whose headers it may include (besides its own).
PLATFORM = ["platform/ascii", "platform/ui", "platform/library", "platform/folders", "platform/signals", "platform/text",
            "platform/internet", "platform/gui"]
NO_GUI_PLATFORM = [p for p in PLATFORM if p != "platform/gui"]
LIBRARIES = {
    "platform/ascii": [],
    "platform/ui": [],
    "platform/library": [],
    "platform/folders": [],
    "platform/signals": [],
    "platform/text": ["platform/library"],
    "platform/internet": ["platform/ascii", "platform/library"],
    "platform/gui": ["platform/ui", "platform/text"],
    "core": ["platform/ui", "platform/ascii"],
    "web": ["core", "platform/ui", "platform/ascii", "platform/internet", "platform/text"],
    "lookup": ["web", "core", "platform/ui", "platform/ascii"],
    "history": ["lookup", "web", "core", "platform/ascii", "platform/folders", "platform/library"],
    "batch": ["lookup", "history", "web", "core", "platform/ui", "platform/ascii", "platform/internet", "platform/text",
              "platform/signals"],
    # What a watched number's lookup changed, and the desktop notification (GDBus): below the program only.
    "notify": ["history", "platform/library"],
    # What the windows and the command line share, and the command line: no display needed, no toolkit edge.
    "app/shared": ["notify", "lookup", "history", "batch", "web", "core"] + NO_GUI_PLATFORM,
    "app/cli": ["app/shared", "notify", "lookup", "history", "batch", "web", "core"] + NO_GUI_PLATFORM,
    # What both windows share: the toolkit's base library, no window of it.
    "app/window_shared": ["app/shared", "core"] + NO_GUI_PLATFORM,
    "app/history_window": ["app/window_shared", "app/shared", "notify", "lookup", "history", "batch", "web", "core"] + PLATFORM,
    "app/main_window": ["app/history_window", "app/window_shared", "app/shared", "notify", "lookup", "history", "batch", "web", "core"] + PLATFORM,
    # The window program's start.
    "app": ["app/main_window", "app/history_window", "app/window_shared", "app/cli", "app/shared", "notify", "lookup", "history", "batch",
            "web", "core"] + PLATFORM,
    # The program's start: no window.
    "app/main.cpp": ["app/cli", "app/shared", "core"] + NO_GUI_PLATFORM,
}
# Where a window is drawn; every other library runs without one.
WINDOWED = {"platform/gui", "app/history_window", "app/main_window", "app"}
# Where the toolkit's base library is used (strings, catalogs, the settings file) and no window.
BASE_TOOLKIT_ONLY = {"app/window_shared"}
# The toolkit's base library: strings, catalogs, settings file, files.
BASE_TOOLKIT = {"wx/string.h", "wx/translation.h", "wx/intl.h", "wx/log.h", "wx/fileconf.h", "wx/filename.h",
                "wx/utils.h", "wx/sstream.h", "wx/wfstream.h", "wx/stdpaths.h", "wx/arrstr.h", "wx/strconv.h",
                "wx/datetime.h", "wx/file.h", "wx/ffile.h", "wx/init.h", "wx/crt.h"}
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)
GUI = re.compile(r"^(gtk|gdk|X11|xcb|cairo|pango|atk)[-/.]")
FREE = ["tests", "bench", "fuzz"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def library_of(path):
    """The library folder a project path belongs to, or None."""
    for folder in sorted(LIBRARIES, key=len, reverse=True):
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def wrong_includes(root):
    """(file, line, header) of every include that runs against the layers."""
    bad = []
    for folder in LIBRARIES:
        place = root / folder
        for path in sorted(place.rglob("*")) if place.is_dir() else [place] if place.is_file() else []:
            if path.suffix not in (".cpp", ".h"):
                continue
            name = str(path.relative_to(root))
            own = library_of(name)
            if own != folder:
                continue  # a library in a subfolder: checked as its own
            text = path.read_text(encoding="utf-8")
            if own not in WINDOWED:
                for match in SYSTEM_INCLUDE.finditer(text):
                    header = match.group(1)
                    base = own in BASE_TOOLKIT_ONLY and header in BASE_TOOLKIT
                    if (header.startswith("wx/") and not base) or GUI.match(header):
                        line = text.count("\n", 0, match.start()) + 1
                        bad.append((name, line, header))
            for match in INCLUDE.finditer(text):
                header = match.group(1)
                if "/" not in header or not (root / header).exists():
                    continue  # a header of the same folder, or of a system library
                target = library_of(header)
                top = header.split("/")[0]
                if target == own or target in LIBRARIES[own]:
                    continue
                if target is None and top not in FREE:
                    continue  # not a library of the program (generated files, say)
                line = text.count("\n", 0, match.start()) + 1
                bad.append((name, line, header))
    return bad


def main(root):
    bad = wrong_includes(root)
    for name, line, header in bad:
        print(f"{name}:{line}: includes {header}, which {library_of(name)} may not reach"
              + ("" if "/" in header and (root / header).exists() else " (it runs without a window)"))
    print(f"{len(bad)} include(s) against the layers")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
