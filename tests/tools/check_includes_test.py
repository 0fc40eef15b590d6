#!/usr/bin/env python3
"""The include check on small made-up source trees: each case names the includes of a tree and whether the check
accepts them; the real tree is checked by the check_includes test itself."""

import io
import os
import runpy
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "check-includes.py")
check_includes = types.SimpleNamespace(**runpy.run_path(SCRIPT, run_name="check_includes"))


def make_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


# Every tree has these folders; the pending edges of the real tree are kept so that only the case's own
# includes decide.
PENDING_FILES = {f"{a}/Pending{i}.cpp": f'#include "{b}/X.h"\n' for i, (a, b) in
                 enumerate(sorted(check_includes.PENDING))}
BASE = dict({f"{folder}/X.h": "#pragma once\n" for folder in check_includes.FLOORS}, **PENDING_FILES)

CASES = [
    ("a floor below is allowed", {"view/A.cpp": '#include "data/CDataStore.h"\n#include "uikit/Tr.h"\n'}, True),
    ("settings sees platform", {"settings/A.cpp": '#include "platform/LockedFile.h"\n'}, True),
    ("a GUI-free folder may not see the view", {"data/A.cpp": '#include "view/CDataView.h"\n'}, False),
    ("side by side on one floor", {"print/A.cpp": '#include "compare/CCompareRun.h"\n'}, False),
    ("engine and data never see each other", {"engine/A.h": '#include "data/CDataStore.h"\n'}, False),
    ("nothing includes app", {"view/A.cpp": '#include "app/CKIVRANApp.h"\n'}, False),
    ("the ui kit is below print", {"uikit/A.cpp": '#include "print/PageGeometry.h"\n'}, False),
    ("a folder without a floor", {"extras/A.cpp": '#include "data/X.h"\n'}, False),
    ("angle includes are not folders", {"data/A.cpp": "#include <view/QWidget>\n"}, True),
]


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        for name, files, accepted in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                make_tree(root, dict(BASE, **files))
                out = io.StringIO()
                self.assertEqual(check_includes.check(root, out=out), accepted, out.getvalue())

    def test_a_pending_edge_that_went_away_must_leave_the_list(self):
        # The script's own globals, which its check reads.
        script = check_includes.check.__globals__
        saved = script["PENDING"]
        script["PENDING"] = {("view", "compare"): "the window builds the compare controller"}
        try:
            with tempfile.TemporaryDirectory() as root:
                make_tree(root, dict(BASE, **{"view/A.cpp": '#include "compare/X.h"\n'}))
                self.assertTrue(check_includes.check(root, out=io.StringIO()))
            with tempfile.TemporaryDirectory() as root:
                make_tree(root, BASE)
                out = io.StringIO()
                self.assertFalse(check_includes.check(root, out=out))
                self.assertIn("no longer occurs", out.getvalue())
        finally:
            script["PENDING"] = saved

    def test_a_cycle_is_named(self):
        edges = {("a", "b"): [], ("b", "c"): [], ("c", "a"): [], ("c", "d"): []}
        self.assertEqual(check_includes.find_cycle(edges), ["a", "b", "c", "a"])
        self.assertIsNone(check_includes.find_cycle({("a", "b"): [], ("b", "c"): []}))


if __name__ == "__main__":
    unittest.main()
