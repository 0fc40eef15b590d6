"""kivran --batch --stats against byte counts and entropies computed here from their definitions."""

import json
import math
import os
import random
import subprocess
import sys
import tempfile
import unittest
import zlib

KIVRAN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ["KIVRAN_BINARY"])


class Workspace:
    """A private directory that is also the home of the settings, so stored options cannot leak in."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="kivran-batch-stats-")
        self.env = dict(os.environ)
        for var in ("HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            self.env[var] = self.dir.name
        self.env["QT_QPA_PLATFORM"] = "offscreen"

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run(self, *args):
        done = subprocess.run([KIVRAN, "--batch", "--no-symbols", *args], env=self.env, capture_output=True,
                              timeout=120)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def entropy(data):
    if not data:
        return 0.0
    counts = {}
    for b in data:
        counts[b] = counts.get(b, 0) + 1
    return -sum(c / len(data) * math.log2(c / len(data)) for c in counts.values())


def reference(data, n):
    size = len(data)
    parts = min(n, size)
    blocks = []
    for i in range(parts):
        start, end = i * size // parts, (i + 1) * size // parts
        blocks.append((start, end - start, entropy(data[start:end])))
    histogram = [0] * 256
    for b in data:
        histogram[b] += 1
    return size, entropy(data), histogram, blocks


def text(size):
    line = b"Lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789.\n"
    return (line * (size // len(line) + 1))[:size]


class Stats(unittest.TestCase):
    def setUp(self):
        self.ws = Workspace()
        self.addCleanup(self.ws.dir.cleanup)
        rng = random.Random(30)
        self.samples = {
            "random": bytes(rng.getrandbits(8) for _ in range(50000)),
            "zeros": bytes(30001),
            "text": text(40000),
            "zlib": zlib.compress(text(300000) + bytes(rng.getrandbits(8) for _ in range(3000)), 9),
            "parts": bytes(7000) + text(9000) + bytes(rng.getrandbits(8) for _ in range(11000)),
            "tiny": b"\x01\x02\x02",
        }

    def check(self, data, out, n):
        size, whole, histogram, blocks = reference(data, n)
        self.assertTrue(out.endswith("}\n") and out.count("\n") == 1, out[:200])
        got = json.loads(out)
        self.assertEqual(list(got), ["size", "entropy", "histogram", "blocks"])
        self.assertEqual(got["size"], size)
        self.assertAlmostEqual(got["entropy"], whole, places=6)
        self.assertEqual(got["histogram"], histogram)
        self.assertEqual([(b["offset"], b["size"]) for b in got["blocks"]], [(o, z) for o, z, _ in blocks])
        for b, (_, _, e) in zip(got["blocks"], blocks):
            self.assertAlmostEqual(b["entropy"], e, places=6)
        # At least six decimals are printed.
        for match in [out.split('"entropy": ')[k].split(",")[0].split("}")[0] for k in (1, 2)]:
            self.assertGreaterEqual(len(match.split(".")[1]), 6, match)

    def test_samples_with_default_and_given_block_counts(self):
        for name, data in self.samples.items():
            path = self.ws.write(name, data)
            for n in (None, 1, 7, 1000):
                with self.subTest(sample=name, blocks=n):
                    args = ["--stats", path] if n is None else ["--stats", "--blocks", str(n), path]
                    status, out, err = self.ws.run(*args)
                    self.assertEqual((status, err), (0, ""))
                    self.check(data, out, 256 if n is None else n)

    def test_empty_data_has_no_blocks(self):
        path = self.ws.write("empty", b"")
        status, out, err = self.ws.run("--stats", path)
        self.assertEqual((status, err), (0, ""))
        got = json.loads(out)
        self.assertEqual((got["size"], got["entropy"], got["blocks"]), (0, 0.0, []))
        self.assertEqual(got["histogram"], [0] * 256)

    def test_after_a_macro_the_data_as_the_macro_left_it(self):
        path = self.ws.write("data", bytes(100))
        macro = self.ws.write("add.mac", b'Add("ABABAB");\n')
        status, out, err = self.ws.run("--macro", macro, "--stats", "--blocks", "2", path)
        self.assertEqual((status, err), (0, ""))
        self.check(bytes(100) + b"ABABAB", out, 2)

    def test_bad_usage_and_unreadable_data_exit_2(self):
        path = self.ws.write("data", b"abc")
        for args in (["--stats"], ["--stats", "--blocks", "0", path], ["--stats", "--blocks", "x", path],
                     ["--stats", "--blocks", "1048577", path], ["--stats", "--hash", "md5", path]):
            with self.subTest(args=args):
                status, out, err = self.ws.run(*args)
                self.assertEqual((status, out), (2, ""))
                self.assertIn("kivran:", err)
        status, out, err = self.ws.run("--stats", os.path.join(self.ws.dir.name, "missing"))
        self.assertEqual((status, out), (2, ""))
        self.assertIn("cannot read", err)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
