#!/usr/bin/python3
"""Walks directories of real files, lets the real program choose and run the symbol file of each (by its
extension, else by its bytes, as batch mode does without --symbols) and prints a table per symbol file:
files tried, clean runs (exit status 0), files with field mismatches against a reference parser, and the
slowest run.

    walk_formats.py [--binary KIVRAN] [--max-per-format 200] [--max-size BYTES] [--timeout S] DIR...

Reference parsers (Python's standard library and plain struct reading of the documented layouts): ZIP
(zipfile), WAV (wave), TAR (tarfile), ELF, PNG, GIF, BMP, JPEG and gzip headers. A mismatch is a record the
reference expects at an offset where the program laid none, or a field whose bytes or size differ. Not a
ctest: the files differ from machine to machine. The work is bounded: files are grouped by a quick look at
their name and first bytes, and each group is a random sample (fixed seed) of at most --max-per-format files.
"""
import argparse
import collections
import json
import os
import random
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import wave
import zipfile

QUICK_MAGIC = [
    (b"\x7fELF", "ELF"), (b"PK\x03\x04", "ZIP"), (b"\x89PNG", "PNG"), (b"GIF8", "GIF"), (b"\xff\xd8\xff", "JPG"),
    (b"BM", "BMP"), (b"RIFF", "RIFF"), (b"\x1f\x8b", "GZ"), (b"MZ", "MZ"), (b"BZh", "BZ2"), (b"\xfd7zXZ", "XZ"),
    (b"OggS", "OGG"), (b"fLaC", "FLAC"), (b"ID3", "MP3"), (b"\0\x01\0\0", "TTF"), (b"OTTO", "OTF"),
    (b"SQLite", "SQLITE"), (b"\0asm", "WASM"), (b"\xca\xfe\xba\xbe", "CLASS"), (b"#!", "script"),
]


def quick_group(path, head):
    """A cheap grouping, only to bound the work; the table groups by what the program chose."""
    ext = os.path.splitext(path)[1].lower()
    for magic, name in QUICK_MAGIC:
        if head.startswith(magic):
            return name
    if len(head) > 262 and head[257:262] == b"ustar":
        return "TAR"
    if ext in (".zip", ".jar", ".whl", ".docx", ".odt", ".epub", ".apk", ".gif", ".png", ".jpg", ".bmp", ".wav"):
        return ext
    return "other"


def records_of(out):
    start = out.find("\n[")
    if start < 0:
        return []
    return json.loads(out[start + 1:])


class Layout:
    def __init__(self, records, data):
        self.records = records
        self.data = data
        self.by_name = {r["name"]: r for r in records}
        self.starts = set(r["offset"] for r in records)

    def size(self, name):
        r = self.by_name[name]
        return max(r["count"], 1) * r["elementSize"]


def expect_starts(layout, offsets, what):
    missing = [o for o in offsets if o not in layout.starts]
    return ["%s: no record at %d" % (what, missing[0])] if missing else []


def check_zip(layout, path):
    problems = []
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
    locals_ = [r for r in layout.records if r["name"].startswith("LocalFile[") and "." not in r["name"]]
    if len(locals_) != len(infos):
        problems.append("%d local files, zipfile reads %d" % (len(locals_), len(infos)))
    problems += expect_starts(layout, [i.header_offset for i in infos], "local header")
    for k, info in enumerate(infos[:50]):
        name = "LocalFile[%d].FileName" % k
        if name in layout.by_name:
            r = layout.by_name[name]
            got = layout.data[r["offset"]:r["offset"] + layout.size(name)]
            if got != info.orig_filename.encode("utf-8") and got != info.orig_filename.encode("cp437", "replace"):
                problems.append("%s %r, zipfile reads %r" % (name, got[:40], info.orig_filename[:40]))
                break
    return problems


def check_wav(layout, path):
    with wave.open(path, "rb") as w:
        data_bytes = w.getnframes() * w.getnchannels() * w.getsampwidth()
    samples = [r for r in layout.records if r["name"].endswith(".Samples")]
    if not samples:
        return ["no Samples record"]
    got = max(samples[0]["count"], 1) * samples[0]["elementSize"]
    return [] if got == data_bytes else ["%d sample bytes, wave reads %d" % (got, data_bytes)]


def check_tar(layout, path):
    with tarfile.open(path) as t:
        offsets = [m.offset for m in t.getmembers()]
    return expect_starts(layout, offsets, "tar header")


def check_elf(layout, path):
    d = layout.data
    if len(d) < 52:
        return []
    wide = d[4] == 2
    order = "<" if d[5] == 1 else ">"
    if wide:
        phoff, shoff = struct.unpack_from(order + "QQ", d, 32)
        phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from(order + "HHHHH", d, 54)
    else:
        phoff, shoff = struct.unpack_from(order + "II", d, 28)
        phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from(order + "HHHHH", d, 42)
    problems = []
    for name, offset, count in (("ProgramHeader", phoff, phnum), ("SectionHeader", shoff, shnum)):
        if count == 0 or offset + count * (phentsize if name == "ProgramHeader" else shentsize) > len(d):
            continue
        r = layout.by_name.get(name)
        if r is None or (r["offset"], r["count"]) != (offset, count):
            problems.append("%s %r, the header says (%d, %d)" % (name, r and (r["offset"], r["count"]), offset,
                                                                 count))
    if 0 < shnum and shoff + shnum * shentsize <= len(d):
        sections = []
        for i in range(shnum):
            at = shoff + i * shentsize
            if wide:
                _, kind, _, _, offset, size = struct.unpack_from(order + "IIQQQQ", d, at)
            else:
                _, kind, _, _, offset, size = struct.unpack_from(order + "IIIIII", d, at)
            if kind != 8 and size > 0 and offset + size <= len(d):
                sections.append(offset)
        problems += expect_starts(layout, sections, "section")
    return problems


def check_png(layout, path):
    d = layout.data
    offsets = []
    at = 8
    while at + 12 <= len(d):
        length = struct.unpack_from(">I", d, at)[0]
        offsets.append(at)
        if d[at + 4:at + 8] == b"IEND":
            break
        at += 12 + length
    return expect_starts(layout, offsets, "chunk")


def check_gif(layout, path):
    d = layout.data
    if len(d) < 13:
        return []
    offsets = [0, 6]
    at = 13
    flags = d[10]
    if flags & 0x80:
        at += 3 * (2 << (flags & 7))
    while at < len(d):
        offsets.append(at)
        kind = d[at]
        if kind == 0x3B:
            break
        if kind == 0x21:
            at += 2
        elif kind == 0x2C and at + 10 <= len(d):
            local = d[at + 9]
            at += 10 + (3 * (2 << (local & 7)) if local & 0x80 else 0) + 1
        else:
            break
        while at < len(d) and d[at] != 0:
            at += d[at] + 1
        at += 1
    return expect_starts(layout, [o for o in offsets if o < len(d)], "block")


def check_bmp(layout, path):
    d = layout.data
    if len(d) < 26:
        return []
    off_bits = struct.unpack_from("<I", d, 10)[0]
    offsets = [0, 14] + ([off_bits] if 14 < off_bits < len(d) else [])
    return expect_starts(layout, offsets, "bitmap part")


def check_jpg(layout, path):
    d = layout.data
    offsets = []
    at = 2
    while at + 4 <= len(d) and d[at] == 0xFF:
        marker = d[at + 1]
        offsets.append(at)
        if marker == 0xD9:
            break
        length = struct.unpack_from(">H", d, at + 2)[0]
        at += 2 + length
        if marker == 0xDA:
            while at + 1 < len(d) and not (d[at] == 0xFF and d[at + 1] not in (0,) and
                                           not 0xD0 <= d[at + 1] <= 0xD7):
                at += 1
    return expect_starts(layout, offsets, "segment")


def check_gz(layout, path):
    d = layout.data
    problems = expect_starts(layout, [0], "member header")
    first = min(layout.records, key=lambda r: r["offset"]) if layout.records else None
    if first is not None and max(first["count"], 1) * first["elementSize"] < 10:
        problems.append("the header record is %d bytes" % (max(first["count"], 1) * first["elementSize"]))
    return problems


REFERENCES = {"ZIP.SYM": check_zip, "WAV.SYM": check_wav, "TAR.SYM": check_tar, "ELF.SYM": check_elf,
              "SO.SYM": check_elf, "PNG.SYM": check_png, "GIF.SYM": check_gif, "BMP.SYM": check_bmp,
              "JPG.SYM": check_jpg, "JPEG.SYM": check_jpg, "GZ.SYM": check_gz}


def walk(dirs):
    for top in dirs:
        for root, subdirs, files in os.walk(top):
            subdirs.sort()
            for name in sorted(files):
                path = os.path.join(root, name)
                try:
                    info = os.lstat(path)
                except OSError:
                    continue
                if stat.S_ISREG(info.st_mode):
                    yield path, info.st_size


def run(binary, path, timeout, env):
    started = time.monotonic()
    try:
        proc = subprocess.run([binary, "--batch", "--lang", "en", "--show-symbol-file", "--json", path],
                              capture_output=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired as e:
        # The symbol file's name is printed before its run begins; a run stopped before that is only timed out.
        text = e.stdout.decode("utf-8", "replace") if e.stdout else ""
        return chosen_in(text) if text.startswith("symbol file: ") else "(timed out)", None, "", timeout
    seconds = time.monotonic() - started
    out = proc.stdout.decode("utf-8", "replace")
    return chosen_in(out), proc.returncode, out, seconds


def chosen_in(out):
    first = out.split("\n", 1)[0]
    return first[len("symbol file: "):] if first.startswith("symbol file: ") else "none"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("dirs", nargs="+")
    parser.add_argument("--binary", default=os.environ.get("KIVRAN_BINARY", "kivran"))
    parser.add_argument("--max-per-format", type=int, default=200)
    parser.add_argument("--max-size", type=int, default=64 << 20)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    tried = collections.Counter()
    clean = collections.Counter()
    by_content = collections.Counter()
    timed_out = collections.Counter()
    mismatched = collections.Counter()
    slowest = {}
    examples = collections.defaultdict(list)
    # Every file is looked at first; each group then keeps a random sample (fixed seed, so runs repeat) of
    # at most --max-per-format files, spread over all the directories given.
    rng = random.Random(1)
    seen = collections.Counter()
    samples = collections.defaultdict(list)
    for path, size in walk(args.dirs):
        if size == 0 or size > args.max_size:
            continue
        try:
            with open(path, "rb") as f:
                head = f.read(512)
        except OSError:
            continue
        group = quick_group(path, head)
        seen[group] += 1
        if len(samples[group]) < args.max_per_format:
            samples[group].append(path)
        else:
            k = rng.randrange(seen[group])
            if k < args.max_per_format:
                samples[group][k] = path
    chosen_none = 0
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_STATE_HOME=home, HOME=home, QT_QPA_PLATFORM="offscreen")
        for path in sorted(p for group in samples.values() for p in group):
            chosen, status, out, seconds = run(args.binary, path, args.timeout, env)
            fmt = os.path.basename(chosen).upper() if chosen != "none" else None
            if fmt is None:
                chosen_none += 1
                continue
            tried[fmt] += 1
            extension = os.path.splitext(path)[1][1:].upper()
            if fmt != extension + ".SYM":
                by_content[fmt] += 1
            if seconds > slowest.get(fmt, (0, ""))[0]:
                slowest[fmt] = (seconds, path)
            if status is None:
                timed_out[fmt] += 1
                examples[fmt].append("%s: no end after %.0f s" % (path, seconds))
                continue
            if status != 0:
                examples[fmt].append("%s: status %d" % (path, status))
                continue
            clean[fmt] += 1
            check = REFERENCES.get(fmt)
            if check is None:
                continue
            try:
                with open(path, "rb") as f:
                    layout = Layout(records_of(out), f.read())
                problems = check(layout, path)
            except Exception as e:  # the reference refused the file: not the program's fault
                problems = []
                if args.verbose:
                    print("reference refused %s: %r" % (path, e), file=sys.stderr)
            if problems:
                mismatched[fmt] += 1
                examples[fmt].append("%s: %s" % (path, problems[0]))
    print("Files looked at: %d; run: %d; no symbol file chosen: %d" %
          (sum(seen.values()), sum(len(g) for g in samples.values()), chosen_none))
    print("| Symbol file | Files tried | Chosen by content | Clean runs | Timed out | Field mismatches | "
          "Slowest run |")
    print("|---|---|---|---|---|---|---|")
    for fmt in sorted(tried):
        reference = "" if fmt in REFERENCES else " (no reference)"
        seconds, path = slowest.get(fmt, (0, ""))
        print("| %s | %d | %d | %d | %d | %d%s | %.2f s %s |" % (fmt, tried[fmt], by_content[fmt], clean[fmt],
                                                                 timed_out[fmt], mismatched[fmt], reference,
                                                                 seconds, path))
    for fmt in sorted(examples):
        for line in examples[fmt][:5]:
            print("  %s %s" % (fmt, line))
    return 0


if __name__ == "__main__":
    sys.exit(main())
