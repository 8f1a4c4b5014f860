#!/usr/bin/env python3
"""Cases of their own for the two source checks, each on a small tree written
for it: a check that passes everything would fail here."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_gbk_literals  # noqa: E402
import check_layers  # noqa: E402


def tree(files):
    root = pathlib.Path(tempfile.mkdtemp())
    for name, text in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text, encoding="utf-8")
    return root


class Literals(unittest.TestCase):
    def bodies(self, text):
        return [body for _, _, body in check_gbk_literals.literals(text)]

    def test_scanner(self):
        cases = [
            ("plain", 'f("a", "b");', ['"a"', '"b"']),
            ("digit_separators", "int n = 1'000'000'000; g(\"中\");", ['"中"']),
            ("hex_separator", "x = 0xFF'FF; g(\"b\");", ['"b"']),
            ("char_literal_quote", "c = '\"'; g(\"b\");", ['"b"']),
            ("prefixed_char_literal", "c = L'x'; g(\"b\");", ['"b"']),
            ("escaped_quote", r'g("a\"b");', [r'"a\"b"']),
            ("comment", '// "中"\n/* "中" */ g("b");', ['"b"']),
            ("raw", 'g(R"x(a"b)x");', ['"x(a"b)x"']),
        ]
        for name, text, want in cases:
            with self.subTest(name):
                self.assertEqual(self.bodies(text), want)

    def test_main_finds_a_literal_after_a_separator(self):
        root = tree({"core/a.cpp": "constexpr long k = 1'000'000'000;\nconst char* s = \"中\";\n"})
        self.assertEqual(check_gbk_literals.main(root), 1)
        root = tree({"core/a.cpp": "constexpr long k = 1'000;\nconst char* s = \"\\xD6\\xD0\";  // 中\n"})
        self.assertEqual(check_gbk_literals.main(root), 0)


class Layers(unittest.TestCase):
    def wrong(self, files):
        files = dict(files)
        for header in ["core/text.h", "web/url.h", "lookup/x.h", "app/main_window/layout.h", "history/store.h",
                       "platform/ui/user_interface.h", "platform/gui/toolkit.h", "platform/internet/internet.h",
                       "platform/ascii/ascii.h", "tests/support/raw_server.h"]:
            files.setdefault(header, "#pragma once\n")
        return [(name, header) for name, _, header in check_layers.wrong_includes(tree(files))]

    def test_table(self):
        cases = [
            ("down_one_layer", {"web/a.cpp": '#include "core/text.h"\n'}, []),
            ("down_to_platform", {"app/a.cpp": '#include "platform/gui/toolkit.h"\n'}, []),
            ("same_library", {"core/a.cpp": '#include "core/text.h"\n'}, []),
            ("system_header", {"core/a.cpp": "#include <string>\n#include \"unicode/ucnv.h\"\n"}, []),
            ("up_one_layer", {"core/a.cpp": '#include "web/url.h"\n'}, [("core/a.cpp", "web/url.h")]),
            ("up_to_app", {"web/a.h": '#include "app/main_window/layout.h"\n'}, [("web/a.h", "app/main_window/layout.h")]),
            ("core_to_the_toolkit", {"core/a.cpp": '#include "platform/gui/toolkit.h"\n'},
             [("core/a.cpp", "platform/gui/toolkit.h")]),
            ("platform_to_core", {"platform/internet/a.cpp": '#include "core/text.h"\n'},
             [("platform/internet/a.cpp", "core/text.h")]),
            ("across_platform", {"platform/ui/a.cpp": '#include "platform/internet/internet.h"\n'},
             [("platform/ui/a.cpp", "platform/internet/internet.h")]),
            ("upwards_from_lookup", {"lookup/a.cpp": '#include "history/store.h"\n'},
             [("lookup/a.cpp", "history/store.h")]),
            # What runs without a window: nothing of the toolkit, GTK or X11; what both windows
            # share, the toolkit's base library alone.
            ("command_line_to_the_toolkit_base", {"app/cli/a.cpp": "#include <wx/cmdline.h>\n"},
             [("app/cli/a.cpp", "wx/cmdline.h")]),
            ("shared_ground_to_the_toolkit_base", {"app/shared/a.cpp": "#include <wx/string.h>\n"},
             [("app/shared/a.cpp", "wx/string.h")]),
            ("window_settings_to_the_toolkit_base", {"app/window_shared/a.cpp": "#include <wx/fileconf.h>\n"}, []),
            ("window_settings_to_a_toolkit_window", {"app/window_shared/a.cpp": "#include <wx/frame.h>\n"},
             [("app/window_shared/a.cpp", "wx/frame.h")]),
            ("command_line_to_a_toolkit_window", {"app/cli/a.cpp": "#include <wx/frame.h>\n"},
             [("app/cli/a.cpp", "wx/frame.h")]),
            ("history_to_gtk", {"history/a.cpp": "#include <gtk/gtk.h>\n"}, [("history/a.cpp", "gtk/gtk.h")]),
            ("window_to_gtk", {"app/main_window/a.cpp": "#include <gtk/gtk.h>\n#include <X11/Xlib.h>\n"}, []),
            ("program_start_to_the_window", {"app/main.cpp": '#include "app/main_window/layout.h"\n'},
             [("app/main.cpp", "app/main_window/layout.h")]),
            ("product_to_tests", {"web/a.cpp": '#include "tests/support/raw_server.h"\n'},
             [("web/a.cpp", "tests/support/raw_server.h")]),
            ("tests_see_everything", {"tests/core/a.cpp": '#include "app/main_window/layout.h"\n'}, []),
        ]
        for name, files, want in cases:
            with self.subTest(name):
                self.assertEqual(self.wrong(files), want)


if __name__ == "__main__":
    unittest.main()
