#!/usr/bin/env python3
"""Fails when a string literal of the program holds a character beyond ASCII.

The program's texts are GBK bytes, written in the sources as byte escapes with
the text in a comment beside them: a compiler writes a plain UTF-8 literal as
UTF-8, which the program would then show as mojibake. Literals with a u8, u, U
or L prefix are what they say, and the files listed in UTF8_FILES keep UTF-8
texts on purpose (they compare with what the screen shows, or feed iconv).
"""
import pathlib
import re
import sys

FOLDERS = ["app", "core", "lookup", "web", "history", "batch", "platform", "tests", "bench", "fuzz"]
UTF8_FILES = {"tests/e2e/lookup_e2e_test.cpp", "tests/e2e/history_screens_e2e_test.cpp", "tests/batch/output_format_test.cpp", "tests/history/history_store_test.cpp", "tests/app/shell_test.cpp", "bench/code_page_bench.cpp", "bench/same_controls_window.cpp", "tests/app/command_line_test.cpp",
              "tests/e2e/command_line_e2e_test.cpp", "tests/e2e/command_line_fixture.h", "tests/batch/batch_test.cpp",
              # the history window's texts go through the toolkit's translation lookup, which reads UTF-8
              "app/history_window/history_window.cpp", "app/history_window/history_chart.cpp",
              "app/history_window/number_list.cpp",
              "tests/app/history_window_test.cpp", "tests/app/window_binary_test.cpp",
              # what a person reads in each language, as the catalogs give it (UTF-8)
              "tests/batch/shown_text_test.cpp", "tests/language/language_test.cpp",
              "tests/language/language_window_test.cpp"}


def in_number(text, i):
    """Whether the quote at i stands inside a number (a digit separator): the
    token it ends, read back over letters, digits, dots and quotes, begins
    with a digit. A character literal's prefix (L'x', u8'x') begins with a letter."""
    start = i
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] in "_.'"):
        start -= 1
    token = text[start:i]
    return bool(token) and (token[0].isdigit() or (token[0] == "." and token[1:2].isdigit()))


def literals(text):
    """(line, prefix, body) of every string literal outside comments."""
    i, line, n = 0, 1, len(text)
    while i < n:
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif text[i] == "\n":
            line += 1
            i += 1
        elif text[i] == "'" and in_number(text, i):
            i += 1  # a digit separator, as in 1'000'000
        elif text[i] == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif text[i] == '"':
            prefix = re.search(r"(u8R|u8|uR|UR|LR|u|U|L|R)$", text[max(0, i - 3):i])
            prefix = prefix.group(1) if prefix else ""
            if "R" in prefix:
                delim = re.match(r'"([^(]*)\(', text[i:]).group(1)
                end = text.find(")" + delim + '"', i) + len(delim) + 2
            else:
                end = i + 1
                while end < n and text[end] != '"':
                    end += 2 if text[end] == "\\" else 1
                end += 1
            yield line, prefix, text[i:end]
            line += text.count("\n", i, end)
            i = end
        else:
            i += 1


def main(root):
    bad = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".cpp", ".h") or str(path.relative_to(root)) in UTF8_FILES:
                continue
            for line, prefix, literal in literals(path.read_text(encoding="utf-8")):
                if prefix not in ("u8", "u", "U", "L", "u8R") and any(ord(c) > 127 for c in literal):
                    bad.append(f"{path.relative_to(root)}:{line}: {literal}")
    for b in bad:
        print(b)
    print(f"{len(bad)} literal(s) with characters beyond ASCII")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")))
