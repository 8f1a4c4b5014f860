#!/usr/bin/env python3
"""Makes a pseudo-language's catalogs, in which every translation is its English
text wrapped in marks, "⟦...⟧" (each line of it), so that a text a person reads
without the marks is one that escaped translation.

  pseudo_catalog.py TEMPLATE OUT.mo              the program's (po/ziventa.pot)
  pseudo_catalog.py --from-mo SOME.mo OUT.mo     a compiled catalog's texts (the
                                                 toolkit's wxstd), marked alike
"""
import os
import subprocess
import sys
import tempfile

import po_entries

OPEN, CLOSE = "\u27e6", "\u27e7"


def marked(text):
    # A file dialog's wildcard is "description|pattern", one pair a type: the
    # descriptions are marked, the patterns stay usable.
    parts = text.split("|")
    if len(parts) > 1 and len(parts) % 2 == 0 and all("*" in p for p in parts[1::2]):
        return "|".join(p if i % 2 else marked(p) for i, p in enumerate(parts))
    return "\n".join(OPEN + line + CLOSE if line.strip() else line for line in text.split("\n"))


def main(argv):
    from_mo = argv[0] == "--from-mo"
    source, out = argv[-2], argv[-1]
    with tempfile.TemporaryDirectory() as folder:
        template = os.path.join(folder, "template.po")
        if from_mo:
            subprocess.run(["msgunfmt", "--no-wrap", "-o", template, source], check=True)
        else:
            subprocess.run(["msgcat", "--no-wrap", "-o", template, source], check=True)
        entries = po_entries.read(template)
        for e in entries:
            for name in [n for n in e.order if n.startswith("msgstr")]:
                del e.fields[name]
            e.order = [n for n in e.order if not n.startswith("msgstr")]
            e.comments = [c for c in e.comments if not c.startswith("#, fuzzy")]
            if not e.msgid:
                e.fields["msgstr"] = ("Content-Type: text/plain; charset=UTF-8\n"
                                      "Content-Transfer-Encoding: 8bit\n"
                                      "Language: qps\n"
                                      "Plural-Forms: nplurals=2; plural=n != 1;\n")
                e.order.append("msgstr")
            elif "msgid_plural" in e.fields:
                e.fields["msgstr[0]"] = marked(e.msgid)
                e.fields["msgstr[1]"] = marked(e.fields["msgid_plural"])
                e.order += ["msgstr[0]", "msgstr[1]"]
            else:
                e.fields["msgstr"] = marked(e.msgid)
                e.order.append("msgstr")
        pseudo = os.path.join(folder, "pseudo.po")
        po_entries.write(pseudo, entries)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run(["msgfmt", "--check-format", "-o", out, pseudo], check=True)


if __name__ == "__main__":
    main(sys.argv[1:])
