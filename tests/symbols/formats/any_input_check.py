"""Every shipped symbol file over data it was not written for: nothing, one byte, random bytes, zeros and
other formats' files. None may end in a script error, and the rows must cover every byte of the data (what
a symbol file cannot recognise is shown as UnknownData at least)."""
import glob
import gzip
import io
import os
import random
import struct
import zlib

import kivran_sym


def png():
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", 3, 2, 8, 0, 0, 0, 0)
    pixels = zlib.compress(b"\0\x10\x20\x30\0\x40\x50\x60")
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")


def inputs():
    rng = random.Random(26)
    return [
        ("empty", b""),
        ("one-byte", b"\x7f"),
        ("random-4k", bytes(rng.getrandbits(8) for _ in range(4096))),
        ("zeros-4k", bytes(4096)),
        ("ones-4k", b"\xff" * 4096),
        ("text", b"Just a line of plain text, nothing more.\n" * 20),
        ("png", png()),
        ("gzip", gzip.compress(b"some words " * 50, mtime=0)),
    ]


def uncovered(layout, size):
    """The first byte no row covers, or None when the rows cover all size bytes."""
    spans = sorted((r["offset"], r["offset"] + max(r["count"], 1) * r["elementSize"]) for r in layout.records)
    reached = 0
    for start, end in spans:
        if start > reached:
            return reached
        reached = max(reached, end)
    return reached if reached < size else None


def check(workdir):
    failures = []
    symbol_dir = kivran_sym.SYMBOLS or os.path.join(os.path.dirname(__file__), "..", "..", "..", "share", "symbols")
    symbol_files = sorted(glob.glob(os.path.join(symbol_dir, "*.SYM")))
    if not symbol_files:
        return ["no symbol files in %s" % symbol_dir]
    samples = []
    for tag, blob in inputs():
        path = os.path.join(workdir, tag)
        with open(path, "wb") as f:
            f.write(blob)
        samples.append((tag, path, len(blob)))
    for symbol_file in symbol_files:
        name = os.path.basename(symbol_file)
        for tag, path, size in samples:
            layout = kivran_sym.run(symbol_file, path)
            if layout.status != 0:
                failures.append("%s on %s: status %d %s" % (name, tag, layout.status, layout.stderr.strip()[:200]))
                continue
            gap = uncovered(layout, size)
            if gap is not None:
                failures.append("%s on %s: byte %d of %d is in no row" % (name, tag, gap, size))
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
