"""Reads and writes the entries of a gettext catalog (.po, .pot), enough for
the tests: msgctxt, msgid, msgid_plural, msgstr / msgstr[n], flags, and the
comments kept as they are. Python's standard library has no reader of its own."""
import ast


class Entry:
    def __init__(self):
        self.comments = []   # "#..." lines, as they are (without the line end)
        self.fields = {}     # "msgid", "msgid_plural", "msgstr", "msgstr[0]", ... -> text
        self.order = []      # the fields' names, in the order they came
        self.obsolete = False

    @property
    def msgid(self):
        return self.fields.get("msgid", "")

    def flags(self):
        found = set()
        for line in self.comments:
            if line.startswith("#,"):
                found.update(f.strip() for f in line[2:].split(","))
        return found


def read(path):
    entries, entry, field = [], Entry(), None
    for raw in open(path, encoding="utf-8"):
        line = raw.rstrip("\n")
        if line.startswith("#~"):
            entry.obsolete = True
            continue
        if not line.strip():
            if entry.order:
                entries.append(entry)
            entry, field = Entry(), None
            continue
        if line.startswith("#"):
            if entry.order:  # a comment after the fields begins the next entry
                entries.append(entry)
                entry, field = Entry(), None
            entry.comments.append(line)
        elif line.startswith('"'):
            entry.fields[field] += ast.literal_eval(line)
        else:
            field, _, value = line.partition(" ")
            entry.fields[field] = ast.literal_eval(value)
            entry.order.append(field)
    if entry.order:
        entries.append(entry)
    return [e for e in entries if not e.obsolete]


def quoted(text):
    out = text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t")
    pieces = out.split("\n")
    if len(pieces) == 1:
        return '"' + out + '"'
    lines = [p + "\\n" for p in pieces[:-1]] + ([pieces[-1]] if pieces[-1] else [])
    return '""\n' + "\n".join('"' + p + '"' for p in lines)


def write(path, entries):
    with open(path, "w", encoding="utf-8") as out:
        for i, e in enumerate(entries):
            if i:
                out.write("\n")
            for c in e.comments:
                out.write(c + "\n")
            for name in e.order:
                out.write(name + " " + quoted(e.fields[name]) + "\n")
