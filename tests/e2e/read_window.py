#!/usr/bin/python3
"""Prints what the accessibility tree shows of a program's windows, one object a
line: role, name, x, y, width, height (screen pixels), the names of the objects
that label it ("|" between them), "focused" when it has the keyboard focus, and
"showing" when it is on the screen, and its description; tab-separated."""
import sys

import pyatspi


def clean(text):
    return text.replace("\t", " ").replace("\n", "\\n").replace("|", "/")


def walk(node, out, depth=0):
    if node is None or depth > 40:
        return
    try:
        role = node.getRoleName()
        name = node.name or ""
        try:
            box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            place = (box.x, box.y, box.width, box.height)
        except NotImplementedError:
            place = (-1, -1, -1, -1)
        labels = []
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                labels += [relation.getTarget(i).name or "" for i in range(relation.getNTargets())]
        state = node.getState()
        focused = "focused" if state.contains(pyatspi.STATE_FOCUSED) else ""
        showing = "showing" if state.contains(pyatspi.STATE_SHOWING) else ""
        out.append("\t".join([role, clean(name)] + [str(v) for v in place] +
                              ["|".join(map(clean, labels)), focused, showing, clean(node.description or "")]))
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), out, depth + 1)
    except Exception:  # an object that went away while we looked
        return


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "ziventa"
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    for i in range(desktop.childCount):
        # An application that went away (killed, say) but is still listed
        # answers with an error: it is passed over, the others are read.
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == program:
                walk(app, out)
        except Exception:
            continue
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
