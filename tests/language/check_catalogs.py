#!/usr/bin/env python3
"""Fails, naming them, on every text of the sources that a language's catalog
does not translate: one not in the catalog yet (marked with _(), N_() or P_()
since the last update-po), untranslated, or fuzzy; the manual page's the same.

  check_catalogs.py SOURCE_ROOT LANGUAGE...
"""
import os
import subprocess
import sys
import tempfile

import po_entries

KEYWORDS = ["--keyword=_", "--keyword=N_", "--keyword=P_:1,2"]
FOLDERS = ["app", "batch", "history", "web", "lookup", "core"]


def sources(root):
    found = []
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            found += [os.path.relpath(os.path.join(base, f), root) for f in files if f.endswith((".cpp", ".h"))]
    return sorted(found)


def texts(pot):
    return {(e.fields.get("msgctxt"), e.msgid) for e in po_entries.read(pot) if e.msgid}


def problems(catalog, wanted):
    have = {(e.fields.get("msgctxt"), e.msgid): e for e in po_entries.read(catalog) if e.msgid}
    said = []
    for key in sorted(wanted, key=lambda k: k[1]):
        e = have.get(key)
        if e is None:
            said.append("not in the catalog: " + repr(key[1]))
        elif "fuzzy" in e.flags():
            said.append("fuzzy: " + repr(key[1]))
        elif any(not e.fields[n] for n in e.order if n.startswith("msgstr")):
            said.append("not translated: " + repr(key[1]))
    return said


def main(root, languages):
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        pot = os.path.join(folder, "ziventa.pot")
        subprocess.run(["xgettext", "--from-code=UTF-8", "--language=C++", *KEYWORDS, "-o", pot] + sources(root),
                       cwd=root, check=True)
        desktop = "packaging/example.ziventa.Ziventa.desktop.in"
        subprocess.run(["xgettext", "--join-existing", "--language=Desktop", "--keyword", "--keyword=Name",
                        "--keyword=GenericName", "--keyword=Comment", "--keyword=Keywords", "-o", pot, desktop],
                       cwd=root, check=True)
        subprocess.run(["xgettext", "--join-existing", "--its=/usr/share/gettext/its/metainfo.its", "-o", pot,
                        "packaging/example.ziventa.Ziventa.metainfo.xml.in"], cwd=root, check=True)
        man_pot = os.path.join(folder, "man.pot")
        subprocess.run(["po4a-updatepo", "-f", "man", "-M", "UTF-8", "-m", "packaging/ziventa.1", "-p", man_pot],
                       cwd=root, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for pot_file, catalogs in ((pot, "po/%s.po"), (man_pot, "po/man/%s.po")):
            wanted = texts(pot_file)
            for language in languages:
                catalog = os.path.join(root, catalogs % language)
                for problem in problems(catalog, wanted):
                    print("%s: %s" % (catalogs % language, problem))
                    failed = True
    if failed:
        print("(cmake --build <build> --target update-po merges the new texts into every catalog; then translate them)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
