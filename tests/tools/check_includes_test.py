#!/usr/bin/env python3
"""The include-direction check: which lines it refuses, and that the tree as it stands passes."""
import os
import sys
import tempfile
import unittest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import check_includes  # noqa: E402


class ProblemsInTest(unittest.TestCase):
    def test_each_kind_of_line(self):
        cases = [
            # (file, include line, refused)
            ("vorn/doc/a.cpp", '#include "vorn/common/id.h"', False),
            ("vorn/doc/a.cpp", '#include "penloft/core/model/x.h"', True),
            ("penloft/core/a.h", '#include "penloft/shared/x.h"', True),
            ("penloft/shared/a.h", '#include "penloft/core/x.h"', False),
            ("ui/kit/a.cpp", '#include "penloft/canvas/x.h"', True),
            ("penloft/canvas/a.cpp", '#include "penloft/app/x.h"', True),
            ("penloft/canvas/a.cpp", '#include "ui/kit/button.h"', False),
            ("ui/kit/a.cpp", "#include <QWidget>", True),
            ("ui/backend_qt/a.cpp", "#include <QtGui/QImage>", False),
            ("penloft/app/shell/a.cpp", "#include <QLocalServer>", False),
            ("penloft/core/a.cpp", "#include <queue>", False),
            ("penloft/app/startup/a.cpp", '#include "penloft/app/tour/drive.h"', True),
            ("penloft/app/tour/a.cpp", '#include "penloft/app/startup/launch.h"', False),
            ("penloft/app/settings/a.cpp", '#include "penloft/app/shell/shell.h"', True),
            ("penloft/app/shell/a.cpp", '#include "penloft/app/settings/store.h"', False),
            ("penloft/app/export_pane/a.cpp", '#include "penloft/app/shell/shell.h"', True),
            ("penloft/app/comments_pane/a.cpp", '#include "penloft/app/shell/x.h"', True),
            ("penloft/app/updates/a.cpp", '#include "penloft/app/telemetry/counting.h"', True),
            ("penloft/app/telemetry/a.cpp", '#include "penloft/app/updates/http.h"', False),
            ("penloft/app/shell/a.cpp", '  #  include "penloft/app/shell/b.h"', False),
        ]
        for path, line, refused in cases:
            with self.subTest(path=path, line=line):
                found = check_includes.problems_in(path, ["// a comment", line])
                self.assertEqual(bool(found), refused, found)
                if found:
                    self.assertTrue(found[0].startswith(path + ":2: "), found[0])


class TreeTest(unittest.TestCase):
    def test_a_tree_with_one_upward_arrow_fails_on_that_line_only(self):
        with tempfile.TemporaryDirectory() as root:
            files = {
                "vorn/doc/doc.h": '#include "vorn/common/id.h"\n',
                "penloft/core/model/model.cpp": '#include "vorn/doc/doc.h"\n#include "penloft/canvas/view.h"\n',
                "penloft/core/model/notes.txt": '#include "penloft/app/x.h"\n',
            }
            for name, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "w", encoding="utf-8") as file:
                    file.write(text)
            found = check_includes.problems(root)
            self.assertEqual(len(found), 1, found)
            self.assertTrue(found[0].startswith("penloft/core/model/model.cpp:2: "), found[0])

    def test_the_source_tree_keeps_its_arrows(self):
        self.assertEqual(check_includes.problems(SOURCE), [])


if __name__ == "__main__":
    unittest.main()
