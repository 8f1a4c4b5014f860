#!/usr/bin/python3
"""Prints every text the history window shows a screen reader, and those of the
dialogs it opens: one a line, "where<TAB>role<TAB>text", where is "window", or
the dialog's button that opened it. Each dialog is closed with its cancel
button. Run with the program's name and the buttons to open dialogs with:

  history_window_texts.py ziventa "Forget Everything" "Export…"
"""
import subprocess
import sys
import time

import pyatspi


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def top_levels(name):
    app = application(name)
    return [app.getChildAtIndex(i) for i in range(app.childCount)] if app else []


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def texts(top):
    out = []
    for node in walk(top):
        try:
            role = node.getRoleName()
            for text in (node.name or "", node.description or ""):
                if text.strip():
                    out.append((role, text.replace("\t", " ").replace("\n", "\\n")))
        except Exception:  # an object that went away while we looked
            continue
    return out


def settled_texts(top, seconds=10):
    """The texts once two looks half a second apart agree: a label shown a
    moment after the window (its list filled, a problem said) is among them."""
    end = time.time() + seconds
    last = texts(top)
    while time.time() < end:
        time.sleep(0.5)
        now = texts(top)
        if now == last:
            return now
        last = now
    return last


def wait_for(find, seconds=15):
    end = time.time() + seconds
    while time.time() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    return None


def history_window(program):
    return wait_for(lambda: next((t for t in top_levels(program) if "Lookup History" in (t.name or "")), None))


def button(top, part):
    for node in walk(top):
        try:
            if node.getRoleName() == "push button" and part in (node.name or ""):
                return node
        except Exception:
            continue
    return None


def click(node):
    """Clicks as a person does: a click through the accessibility tree would
    run the dialog's loop inside the call, and the program would answer no
    other call until it closed."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2),
                    "click", "1"], check=True)


def main():
    program, openers = sys.argv[1], sys.argv[2:]
    window = history_window(program)
    if window is None:
        print("no history window", file=sys.stderr)
        return 1
    lines = [("window",) + t for t in settled_texts(window)]
    for opener in openers:
        names_before = [t.name for t in top_levels(program)]
        target = button(window, opener)
        if target is None:
            print("no button " + opener, file=sys.stderr)
            return 1
        click(target)
        dialog = wait_for(lambda: next((t for t in top_levels(program)
                                        if t.getRoleName() in ("alert", "dialog", "file chooser")
                                        and t.getState().contains(pyatspi.STATE_SHOWING)), None))
        if dialog is None:
            print("no dialog from " + opener + " " + repr(names_before), file=sys.stderr)
            return 1
        lines += [(opener,) + t for t in settled_texts(dialog)]
        cancel = button(dialog, "Cancel")
        if cancel is None:
            print("no cancel button in the dialog of " + opener + ": " + repr(texts(dialog)), file=sys.stderr)
            return 1
        click(cancel)
        wait_for(lambda: None if any(t.getRoleName() in ("alert", "dialog", "file chooser")
                                     and t.getState().contains(pyatspi.STATE_SHOWING)
                                     for t in top_levels(program)) else True)
    sys.stdout.write("".join("\t".join(line) + "\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
