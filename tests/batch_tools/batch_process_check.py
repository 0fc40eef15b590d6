"""kivran --batch --pid: another process's memory, on a target program that holds known bytes."""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

KIVRAN = os.path.abspath(sys.argv[1])
TARGET = os.path.abspath(sys.argv[2])
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def xorshift_bytes(seed, count):
    out = bytearray()
    x = seed
    for _ in range(count):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out.append(x & 0xFF)
    return bytes(out)


BUFFER = xorshift_bytes(0x4B495652, 256)
READ_ONLY = xorshift_bytes(0x50524F43, 4096)


class Target:
    """The target program: its addresses, and its buffer as it prints it when asked."""

    def __init__(self, prefix=(), args=()):
        self.proc = subprocess.Popen([*prefix, TARGET, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        words = self.proc.stdout.readline().decode().split()
        self.buffer = int(words[1], 16)
        self.read_only = int(words[3], 16)
        self.pid = self.proc.pid

    def contents(self):
        self.proc.stdin.write(b"\n")
        self.proc.stdin.flush()
        buffer = bytes.fromhex(self.proc.stdout.readline().decode().split()[1])
        read_only = bytes.fromhex(self.proc.stdout.readline().decode().split()[1])
        return buffer, read_only

    def end(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.wait(timeout=30)
        self.proc.stdout.close()


class Workspace:
    """A private directory that is also the home of the settings, so stored options cannot leak in."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kivran-batch-process-")
        # Readable by the unprivileged runs as well.
        os.chmod(self.dir, 0o755)
        self.env = dict(os.environ)
        for var in ("HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            self.env[var] = self.dir
        self.env["QT_QPA_PLATFORM"] = "offscreen"

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o644)
        return path

    def run(self, *args, prefix=()):
        done = subprocess.run([*prefix, KIVRAN, "--batch", *args], env=self.env, capture_output=True, timeout=120)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def maps_lines(pid):
    lines = []
    with open("/proc/%d/maps" % pid) as f:
        for line in f:
            fields = line.split(None, 5)
            start, end = (int(v, 16) for v in fields[0].split("-"))
            path = fields[5].strip() if len(fields) > 5 else ""
            lines.append("0x%X 0x%X %s %s\n" % (start, end, fields[1], path))
    return lines


class ProcessBatch(unittest.TestCase):
    def setUp(self):
        self.ws = Workspace()
        self.addCleanup(shutil.rmtree, self.ws.dir)
        self.target = Target()
        self.addCleanup(self.target.end)

    def test_regions_are_the_mappings(self):
        status, out, err = self.ws.run("--pid", str(self.target.pid), "--regions")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "".join(maps_lines(self.target.pid)))
        self.assertIn(" [heap]\n", out)
        holding = [line for line in out.splitlines()
                   if int(line.split()[0], 16) <= self.target.read_only < int(line.split()[1], 16)]
        self.assertEqual(len(holding), 1)
        self.assertEqual(holding[0].split()[2], "r--p")

    def test_find_all_prints_the_addresses_of_the_hits(self):
        # Sixteen bytes of the generator's output are nowhere else; the hexadecimal input is a number, so the
        # bytes are given in reverse.
        value = BUFFER[40:56][::-1].hex().upper()
        status, out, err = self.ws.run("--pid", "%d" % self.target.pid, "--find-all", "hex", value)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "0x%X\n" % (self.target.buffer + 40))
        # Both the buffer and the read-only page, in increasing order.
        value = str(int.from_bytes(READ_ONLY[8:12], "little"))
        status, out, _ = self.ws.run("--pid", "%d" % self.target.pid, "--find-all", "ulong", value)
        hits = [int(line, 16) for line in out.split()]
        self.assertIn(self.target.read_only + 8, hits)
        self.assertEqual(hits, sorted(hits))

    def test_hash_of_an_address_range(self):
        status, out, err = self.ws.run("--pid", str(self.target.pid), "--hash", "sha256", "--range",
                                       "0x%X" % self.target.buffer, "256")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "%s  pid %d\n" % (hashlib.sha256(BUFFER).hexdigest(), self.target.pid))
        status, out, err = self.ws.run("--pid", str(self.target.pid), "--hash", "md5", "--range",
                                       str(self.target.read_only + 100), "0x100")
        self.assertEqual(out, "%s  pid %d\n" % (hashlib.md5(READ_ONLY[100:356]).hexdigest(), self.target.pid))
        # The first page is never mapped.
        status, out, err = self.ws.run("--pid", str(self.target.pid), "--hash", "sha256", "--range", "0x1000", "16")
        self.assertEqual((status, out), (2, ""))
        self.assertIn("0x1000", err)

    def test_macro_reads_and_writes_the_process(self):
        macro = self.ws.write("change.mac", 'int first = GetByte(3);\nint w = Write(40, "KIVRAN");\n')
        status, out, err = self.ws.run("--pid", str(self.target.pid), "--base", "0x%X" % self.target.buffer,
                                       "--macro", macro, "--print-vars")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("first = %d\n" % BUFFER[3], out)
        self.assertIn("w = 6\n", out)
        buffer, read_only = self.target.contents()
        self.assertEqual(buffer, BUFFER[:40] + b"KIVRAN" + BUFFER[46:])
        self.assertEqual(read_only, READ_ONLY[:64])

    def test_macro_writes_into_a_read_only_page(self):
        macro = self.ws.write("ro.mac", 'Write(8, "ro!");\n')
        status, _, err = self.ws.run("--pid", str(self.target.pid), "--base", str(self.target.read_only),
                                     "--macro", macro)
        self.assertEqual((status, err), (0, ""))
        _, read_only = self.target.contents()
        self.assertEqual(read_only, READ_ONLY[:8] + b"ro!" + READ_ONLY[11:64])

    def test_offset_zero_is_the_first_mapping_by_default(self):
        first = int(maps_lines(self.target.pid)[0].split()[0], 16)
        distance = self.target.buffer - first
        self.assertLess(distance, 1 << 32, "the heap lies near the program's first mapping")
        macro = self.ws.write("base.mac", 'Write(%d, "base");\n' % distance)
        status, _, err = self.ws.run("--pid", str(self.target.pid), "--macro", macro)
        self.assertEqual((status, err), (0, ""))
        buffer, _ = self.target.contents()
        self.assertEqual(buffer[:4], b"base")

    def test_a_write_that_does_not_land_is_a_script_error_with_its_cause(self):
        macro = self.ws.write("gap.mac", 'int before = 1;\nWrite(0, "x");\n')
        status, out, err = self.ws.run("--lang", "en", "--pid", str(self.target.pid), "--base", "0x1000",
                                       "--macro", macro)
        self.assertEqual(status, 1)
        self.assertTrue(err.startswith("Macro Error\nFile:%s\nLine2 " % macro), err)
        self.assertTrue(err.endswith("The address is outside the mappings\n"), err)

    def test_bad_usage(self):
        for args in (["--regions"], ["--pid", "1", "--hash", "sha256"], ["--pid", "x"],
                     ["--pid", "1", "--regions", "--find-all", "hex", "00"], ["--pid", "1", "--stats"]):
            status, out, err = self.ws.run(*args)
            self.assertEqual((status, out), (2, ""), args)
            self.assertTrue(err.startswith("kivran: "), err)


class ProcessFailures(unittest.TestCase):
    def setUp(self):
        self.ws = Workspace()
        self.addCleanup(shutil.rmtree, self.ws.dir)

    def test_no_such_process(self):
        target = Target()
        pid = target.pid
        target.end()
        for lang, text in (("en", "No such process: %d\n" % pid), ("ja", "プロセス %d はありません\n" % pid)):
            status, out, err = self.ws.run("--lang", lang, "--pid", str(pid), "--regions")
            self.assertEqual((status, out, err), (2, "", "kivran: " + text))

    def test_the_process_ended(self):
        target = Target()
        target.proc.stdin.close()
        # Waited for without being collected: a zombie until the end of the test.
        os.waitid(os.P_PID, target.pid, os.WEXITED | os.WNOWAIT)
        status, out, err = self.ws.run("--lang", "en", "--pid", str(target.pid), "--find-all", "hex", "00")
        self.assertEqual((status, out, err), (2, "", "kivran: The process %d has ended\n" % target.pid))
        target.end()

    def unprivileged(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as another user")

    def test_another_users_process(self):
        self.unprivileged()
        target = Target()
        self.addCleanup(target.end)
        status, out, err = self.ws.run("--lang", "en", "--pid", str(target.pid), "--regions", prefix=NOBODY)
        self.assertEqual((status, out), (2, ""))
        self.assertEqual(err, "kivran: Not permitted to open process %d: it belongs to another user (root), "
                              "which needs CAP_SYS_PTRACE (run as root)\n" % target.pid)

    def test_a_process_that_is_not_dumpable(self):
        self.unprivileged()
        target = Target(prefix=NOBODY, args=["--not-dumpable"])
        self.addCleanup(target.end)
        status, out, err = self.ws.run("--lang", "en", "--pid", str(target.pid), "--regions", prefix=NOBODY)
        self.assertEqual((status, out), (2, ""))
        self.assertIn("Not permitted to open process %d: it is not dumpable" % target.pid, err)
        # Root opens it all the same.
        status, out, err = self.ws.run("--pid", str(target.pid), "--regions")
        self.assertEqual((status, err), (0, ""))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
