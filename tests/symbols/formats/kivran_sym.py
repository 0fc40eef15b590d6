"""Runs the real program in batch mode over a data file and gives the symbol table it laid out.

Used by the per-format checks beside this file: each check makes or finds its sample files, lays the
shipped symbol file over them and compares the fields with what a reference parser reads.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

KIVRAN = os.environ.get("KIVRAN_BINARY", "kivran")
SYMBOLS = os.environ.get("KIVRAN_SYMBOLS_DIR", "")


class Layout:
    """The symbol records of one run, by name, with the bytes they were laid over."""

    def __init__(self, records, data, status, stderr):
        self.records = records
        self.by_name = {r["name"]: r for r in records}
        self.data = data
        self.status = status
        self.stderr = stderr

    def has(self, name):
        return name in self.by_name

    def offset(self, name):
        return self.by_name[name]["offset"]

    def size(self, name):
        r = self.by_name[name]
        return max(r["count"], 1) * r["elementSize"]

    def raw(self, name):
        r = self.by_name[name]
        return self.data[r["offset"]:r["offset"] + self.size(name)]

    def number(self, name, fmt):
        """The field's value read with a struct format ("<I", ">H", ...), its size checked."""
        raw = self.raw(name)
        if len(raw) != struct.calcsize(fmt):
            raise AssertionError("%s: %d bytes, format %s wants %d" % (name, len(raw), fmt, struct.calcsize(fmt)))
        return struct.unpack(fmt, raw)[0]

    def at(self, name, delta, fmt):
        """A member of a struct record: the value at delta bytes into the record, read with a struct format."""
        r = self.by_name[name]
        start = r["offset"] + delta
        end = start + struct.calcsize(fmt)
        if end > r["offset"] + self.size(name):
            raise AssertionError("%s: member at %d is outside the record" % (name, delta))
        return struct.unpack(fmt, self.data[start:end])[0]

    def text(self, name):
        return self.raw(name).split(b"\0", 1)[0]

    def names(self, prefix):
        return [r["name"] for r in self.records if r["name"].startswith(prefix)]

    def covered_end(self):
        return max((r["offset"] + max(r["count"], 1) * r["elementSize"] for r in self.records), default=0)


def run(symbol_file, data_path, timeout=60):
    """Lays symbol_file (a name in the symbol directory or a path) over data_path; returns a Layout."""
    if SYMBOLS and not os.path.isabs(symbol_file) and not os.path.exists(symbol_file):
        symbol_file = os.path.join(SYMBOLS, symbol_file)
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_STATE_HOME=home, HOME=home, QT_QPA_PLATFORM="offscreen")
        proc = subprocess.run([KIVRAN, "--batch", "--symbols", symbol_file, "--json", data_path],
                              capture_output=True, timeout=timeout, env=env)
    out = proc.stdout.decode("utf-8", "replace")
    start = out.find("[")
    records = json.loads(out[start:]) if start >= 0 else []
    with open(data_path, "rb") as f:
        data = f.read()
    return Layout(records, data, proc.returncode, proc.stderr.decode("utf-8", "replace"))


def shown_values(symbol_file, data_path, timeout=60):
    """The values --dump-symbols shows for the rows of one value each (name -> int, read from its
    hexadecimal cell as the program wrote it, so in the byte order the program gave the row)."""
    if SYMBOLS and not os.path.isabs(symbol_file) and not os.path.exists(symbol_file):
        symbol_file = os.path.join(SYMBOLS, symbol_file)
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_STATE_HOME=home, HOME=home, QT_QPA_PLATFORM="offscreen")
        proc = subprocess.run([KIVRAN, "--batch", "--symbols", symbol_file, "--dump-symbols", data_path],
                              capture_output=True, timeout=timeout, env=env)
    values = {}
    for line in proc.stdout.decode("utf-8", "replace").splitlines():
        fields = line.split()
        if len(fields) == 3:
            try:
                values[fields[1]] = int(fields[2], 16)
            except ValueError:
                pass
    return values


def only_unknown(layout, label):
    """Failures unless the run laid the whole data out as one UnknownData row: what a symbol file does not
    recognise is still shown, every byte of it."""
    names = [r["name"] for r in layout.records]
    if layout.status != 0 or names != ["UnknownData"] or layout.covered_end() != len(layout.data):
        return ["%s: %r up to %d of %d bytes, status %d" % (label, names[:4], layout.covered_end(), len(layout.data),
                                                            layout.status)]
    return []


def truncations(data, count=12):
    """Cut points spread over the data (every point for small data), for runs that must not fail."""
    n = len(data)
    if n <= count:
        return list(range(n))
    return sorted(set([0, 1, 2, 3, 4, 7, 8, 16, n - 1] + [n * k // count for k in range(1, count)]))


def check_cut_copies(symbol_file, data, workdir, label=""):
    """Every cut copy and a copy with bytes flipped runs to the end without a script error."""
    failures = []
    variants = [("cut%d" % n, data[:n]) for n in truncations(data)]
    flipped = bytearray(data)
    for i in range(8, len(flipped), max(1, len(flipped) // 40)):
        flipped[i] ^= 0xFF
    variants.append(("flipped", bytes(flipped)))
    for tag, blob in variants:
        path = os.path.join(workdir, "variant-" + tag)
        with open(path, "wb") as f:
            f.write(blob)
        layout = run(symbol_file, path)
        if layout.status != 0:
            failures.append("%s %s: status %d %s" % (label, tag, layout.status, layout.stderr.strip()[:200]))
    return failures


def main(check):
    """Entry point of a check: check(workdir) returns a list of failure texts; exit 1 when any."""
    with tempfile.TemporaryDirectory() as workdir:
        try:
            failures = check(workdir)
        except Exception as e:  # a reference tool missing or a parse that raised: the check fails
            failures = ["exception: %r" % (e,)]
    for f in failures:
        print("FAIL", f)
    sys.exit(1 if failures else 0)
