"""kivran --batch --find-all / --hash / --diff against independently computed references."""

import hashlib
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

KIVRAN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ["KIVRAN_BINARY"])


class Workspace:
    """A private directory that is also the home of the settings, so stored options cannot leak in."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="kivran-batch-tools-")
        self.env = dict(os.environ)
        for var in ("HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            self.env[var] = self.dir.name
        self.env["QT_QPA_PLATFORM"] = "offscreen"

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def run(self, *args, cwd=None):
        done = subprocess.run([KIVRAN, "--batch", "--no-symbols", *args], env=self.env, cwd=cwd,
                              capture_output=True, timeout=120)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def plain_scan(data, needle):
    hits = []
    for i in range(len(data) - len(needle) + 1):
        if data[i:i + len(needle)] == needle:
            hits.append(i)
    return hits


def hex_lines(offsets):
    return "".join("0x%X\n" % o for o in offsets)


class FindAll(unittest.TestCase):
    def setUp(self):
        self.ws = Workspace()
        self.addCleanup(self.ws.dir.cleanup)
        rng = random.Random(22)
        # A small alphabet makes overlapping and partial matches frequent; then numbers of every width.
        self.data = bytes(rng.choice(b"ab\x00\x01\xff") for _ in range(60000))
        self.data += struct.pack("<hHiIfd", -2, 0xBEEF, -70000, 0xDEADBEEF, 1.5, -2.25) * 3
        self.data += "日本語テキスト".encode("cp932") + b"aaaa"
        self.path = self.ws.write("data.bin", self.data)

    def test_every_type_matches_a_plain_scan(self):
        cases = [
            ("hex", "6261", b"ab"),
            ("hex", "FF0100", b"\x00\x01\xff"),
            ("char", "-1", b"\xff"),
            ("uchar", "97", b"a"),
            ("short", "-2", struct.pack("<h", -2)),
            ("ushort", "48879", struct.pack("<H", 0xBEEF)),
            ("long", "-70000", struct.pack("<i", -70000)),
            ("ulong", "3735928559", struct.pack("<I", 0xDEADBEEF)),
            ("float", "1.5", struct.pack("<f", 1.5)),
            ("double", "-2.25", struct.pack("<d", -2.25)),
            ("text", "aa", b"aa"),
            ("text", "日本語", "日本語".encode("cp932")),
        ]
        for kind, value, needle in cases:
            with self.subTest(kind=kind, value=value):
                status, out, err = self.ws.run("--find-all", kind, value, self.path)
                self.assertEqual((status, err), (0, ""))
                expected = plain_scan(self.data, needle)
                self.assertTrue(expected, "the case must have hits")
                self.assertEqual(out, hex_lines(expected))

    def test_hex_value_is_one_number_stored_little_endian(self):
        # The hexadecimal input is a number: "BEEF" is stored as EF BE.
        status, out, _ = self.ws.run("--find-all", "hex", "BEEF", self.path)
        self.assertEqual(status, 0)
        self.assertEqual(out, hex_lines(plain_scan(self.data, b"\xef\xbe")))

    def test_values_that_do_not_parse_exit_2_with_the_parse_error(self):
        for kind, value in [("hex", "XYZ"), ("char", "300"), ("ushort", "-1"), ("text", "x" * 40)]:
            with self.subTest(kind=kind, value=value):
                status, out, err = self.ws.run("--lang", "en", "--find-all", kind, value, self.path)
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertNotEqual(err.strip(), "")
        status, _, err = self.ws.run("--find-all", "int", "1", self.path)
        self.assertEqual(status, 2)

    def test_empty_data_and_value_longer_than_the_data_print_nothing(self):
        empty = self.ws.write("empty.bin", b"")
        self.assertEqual(self.ws.run("--find-all", "text", "a", empty), (0, "", ""))
        short = self.ws.write("short.bin", b"ab")
        self.assertEqual(self.ws.run("--find-all", "text", "abc", short), (0, "", ""))


class Hash(unittest.TestCase):
    def setUp(self):
        self.ws = Workspace()
        self.addCleanup(self.ws.dir.cleanup)
        rng = random.Random(7)
        # Larger than the memory limit, so the file is read from disk in pieces.
        self.data = bytes(rng.getrandbits(8) for _ in range(12 * 1024 * 1024 + 333))
        self.path = self.ws.write("big.dat", self.data)

    # The reference tool of each digest: its command before the file name.
    TOOLS = {
        "md5": ["md5sum"],
        "sha1": ["sha1sum"],
        "sha224": ["sha224sum"],
        "sha256": ["sha256sum"],
        "sha384": ["sha384sum"],
        "sha512": ["sha512sum"],
        "sha3-256": ["openssl", "dgst", "-sha3-256", "-r"],
        "sha3-512": ["openssl", "dgst", "-sha3-512", "-r"],
        "blake2b512": ["b2sum"],
        "blake2s256": ["openssl", "dgst", "-blake2s256", "-r"],
        "xxh64": ["xxhsum", "-H64"],
        "xxh128": ["xxhsum", "-H128"],
    }

    @classmethod
    def reference(cls, algorithm, path):
        if algorithm == "crc32":
            with open(path, "rb") as f:
                return "%08x" % (zlib.crc32(f.read()) & 0xFFFFFFFF)
        done = subprocess.run(cls.TOOLS[algorithm] + [path], capture_output=True, check=True)
        return done.stdout.decode().split()[0]

    def test_every_algorithm_prints_as_its_reference_tool(self):
        small = self.ws.write("small.bin", b"The quick brown fox")
        empty = self.ws.write("empty.bin", b"")
        for algorithm in list(self.TOOLS) + ["crc32"]:
            for path in (self.path, small, empty):
                with self.subTest(algorithm=algorithm, path=path):
                    status, out, err = self.ws.run("--hash", algorithm, path)
                    self.assertEqual((status, err), (0, ""))
                    self.assertEqual(out, "%s  %s\n" % (self.reference(algorithm, path), path))

    def test_the_usage_message_names_every_algorithm(self):
        status, _, err = self.ws.run("--hash", "sha225", self.path)
        self.assertEqual(status, 2)
        for algorithm in list(self.TOOLS) + ["crc32"]:
            self.assertIn(algorithm, err)

    def test_the_name_is_printed_as_given(self):
        self.ws.write("rel.bin", b"x")
        status, out, _ = self.ws.run("--hash", "sha256", "rel.bin", cwd=self.ws.dir.name)
        self.assertEqual(status, 0)
        self.assertEqual(out, hashlib.sha256(b"x").hexdigest() + "  rel.bin\n")

    def test_after_a_macro_the_data_as_the_macro_left_it(self):
        path = self.ws.write("m.bin", b"0123")
        macro = self.ws.write("add.mac", b'Add("AB");\n')
        status, out, err = self.ws.run("--macro", macro, "--hash", "md5", path)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, hashlib.md5(b"0123AB").hexdigest() + "  " + path + "\n")

    def test_unknown_algorithm_and_unreadable_data(self):
        self.assertEqual(self.ws.run("--hash", "xxh3", self.path)[0], 2)
        self.assertEqual(self.ws.run("--hash", "md5", self.ws.dir.name + "/missing")[0], 2)


def cmp_runs(a_path, b_path):
    """Runs of differing bytes from cmp -l (1-based offsets of each differing byte)."""
    done = subprocess.run(["cmp", "-l", a_path, b_path], capture_output=True)
    offsets = [int(line.split()[0]) - 1 for line in done.stdout.decode().splitlines() if line.strip()]
    runs = []
    for o in offsets:
        if runs and runs[-1][0] + runs[-1][1] == o:
            runs[-1][1] += 1
        else:
            runs.append([o, 1])
    return runs


class Diff(unittest.TestCase):
    def setUp(self):
        self.ws = Workspace()
        self.addCleanup(self.ws.dir.cleanup)

    def check(self, data, other):
        a = self.ws.write("a.dat", data)
        b = self.ws.write("b.dat", other)
        status, out, err = self.ws.run("--diff", b, a)
        expected = "".join("0x%X 0x%X\n" % (s, n) for s, n in cmp_runs(a, b))
        if len(data) != len(other):
            expected += "size 0x%X 0x%X\n" % (len(data), len(other))
        self.assertEqual(err, "")
        self.assertEqual(out, expected)
        self.assertEqual(status, 0 if data == other else 1)

    def test_runs_and_sizes_match_cmp(self):
        rng = random.Random(5)
        base = bytes(rng.getrandbits(8) for _ in range(11 * 1024 * 1024))
        changed = bytearray(base)
        for at in (0, 1, 2, 4096, 4 * 1024 * 1024 - 1, 4 * 1024 * 1024, len(base) - 1):
            changed[at] ^= 0xFF
        cases = {
            "equal": (base, base),
            "scattered and across a piece edge": (base, bytes(changed)),
            "other longer": (base[:5000], base[:5000] + b"tail"),
            "other shorter": (bytes(changed[:7000]), base[:6000]),
            "both empty": (b"", b""),
            "data empty": (b"", b"xyz"),
        }
        for name, (data, other) in cases.items():
            with self.subTest(name):
                self.check(data, other)

    def test_unreadable_files_exit_2(self):
        a = self.ws.write("a.dat", b"abc")
        self.assertEqual(self.ws.run("--diff", self.ws.dir.name + "/missing", a)[0], 2)
        self.assertEqual(self.ws.run("--diff", a, self.ws.dir.name + "/missing")[0], 2)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
