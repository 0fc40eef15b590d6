"""TIFF: images written by Pillow (strips, several pages, resolutions), rewritten by tiffcp (big-endian,
tiles, many strips, LZW) and written by hand in both byte orders (an Exif IFD, DOUBLE and SRATIONAL
values), against tiffdump's listing of every IFD and entry."""
import io
import os
import re
import struct
import subprocess

from PIL import Image

import kivran_sym

SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8, 13: 4, 16: 8, 17: 8, 18: 8}
ENTRY = re.compile(r"^.* \((\d+|0x[0-9a-f]+)\) \S+ \((\d+)\) (\d+)<(.*)>$")
DIRECTORY = re.compile(r"^Directory (\d+): offset (\d+) \(0x[0-9a-f]+\) next (\d+) ")


def tiffdump(path):
    """[(offset, next, [(tag, type, count, values text)])] for the IFD chain."""
    out = subprocess.run(["tiffdump", path], capture_output=True, check=True).stdout.decode("latin-1")
    dirs = []
    for line in out.splitlines():
        m = DIRECTORY.match(line)
        if m:
            dirs.append((int(m.group(2)), int(m.group(3)), []))
            continue
        m = ENTRY.match(line)
        if m and dirs:
            dirs[-1][2].append((int(m.group(1), 0), int(m.group(2)), int(m.group(3)), m.group(4)))
    return dirs


def by_hand(order, swap=False):
    """A 4x4 grey image in two strips with an Exif IFD and values of the rarer types; swap lists the
    second strip first."""
    e = order
    strips = [bytes(range(8)), bytes(range(8, 16))]
    entries_at = 8
    ifd0 = [(256, 3, 1, 4), (257, 3, 1, 4), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
            (273, 4, 2, None), (278, 3, 1, 2), (279, 4, 2, None), (282, 5, 1, None), (34665, 4, 1, None),
            (50000, 12, 2, None), (50001, 10, 1, None)]
    exif = [(36867, 2, 20, None)]
    ifd0_size = 2 + 12 * len(ifd0) + 4
    exif_at = entries_at + ifd0_size + 1  # one byte of padding before it
    exif_size = 2 + 12 * len(exif) + 4
    data_at = exif_at + exif_size
    blobs = {
        273: None, 279: struct.pack(e + "II", 8, 8), 282: struct.pack(e + "II", 300, 1),
        50000: struct.pack(e + "dd", 1.5, -2.25), 50001: struct.pack(e + "ii", -3, 4),
        36867: b"2020:01:01 00:00:00\0",
    }
    pos = data_at
    where = {}
    for tag in (279, 282, 50000, 50001, 36867, 273):
        if tag == 273:
            where[273] = pos
            pos += 8
        else:
            where[tag] = pos
            pos += len(blobs[tag])
    strip_at = pos + 3  # three unexplained bytes before the strips
    blobs[273] = struct.pack(e + "II", *((strip_at + 8, strip_at) if swap else (strip_at, strip_at + 8)))

    def ifd(entries, next_offset):
        out = struct.pack(e + "H", len(entries))
        for tag, typ, count, value in entries:
            if tag == 34665:
                field = struct.pack(e + "I", exif_at)
            elif value is not None:
                field = struct.pack(e + "H", value) + b"\0\0" if typ == 3 else struct.pack(e + "I", value)
            else:
                field = struct.pack(e + "I", where[tag])
            out += struct.pack(e + "HHI", tag, typ, count) + field
        return out + struct.pack(e + "I", next_offset)

    head = (b"II" if e == "<" else b"MM") + struct.pack(e + "HI", 42, entries_at)
    blob = head + ifd(ifd0, 0) + b"\0" + ifd(exif, 0)
    for tag in (279, 282, 50000, 50001, 36867, 273):
        blob += blobs[tag]
    return blob + b"\xEE" * 3 + strips[0] + strips[1]


def compare(layout, path):
    failures = []
    label = os.path.basename(path)

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, expected %r" % (label, what, got, want))

    data = layout.data
    e = "<" if data[:2] == b"II" else ">"
    # BigTIFF (magic 43): 8-byte offsets and counts, 20-byte entries whose value field holds 8 bytes.
    big = struct.unpack_from(e + "H", data, 2)[0] == 43
    offset_format, count_format, entry_size, field = ("Q", "Q", 20, 8) if big else ("I", "H", 12, 4)
    expect("status", layout.status, 0)
    expect("Header.FirstIfdOffset", layout.at("Header", field, e + offset_format),
           struct.unpack_from(e + offset_format, data, field)[0])
    dirs = tiffdump(path)
    expect("IFDs", len([n for n in layout.names("Ifd[") if n.endswith(".EntryCount")]), len(dirs))
    for k, (offset, nxt, entries) in enumerate(dirs):
        nm = "Ifd[%d]" % k
        expect(nm + ".EntryCount", (layout.offset(nm + ".EntryCount"),
                                    layout.number(nm + ".EntryCount", e + count_format)), (offset, len(entries)))
        expect(nm + ".NextIfdOffset", layout.number(nm + ".NextIfdOffset", e + offset_format), nxt)
        strips = {}
        for j, (tag, typ, count, values) in enumerate(entries):
            got = tuple(layout.at(nm + ".Entry", entry_size * j + d, e + f)
                        for d, f in ((0, "H"), (2, "H"), (4, offset_format)))
            expect("%s.Entry[%d]" % (nm, j), got, (tag, typ, count))
            size = SIZES.get(typ, 0) * count
            name = "%s.Entry[%d].Values" % (nm, j)
            if size > field:
                at = layout.at(nm + ".Entry", entry_size * j + 4 + field, e + offset_format)
                expect(name, (layout.offset(name), layout.size(name)), (at, size))
            else:
                expect(name + " present", layout.has(name), False)
            if tag in (273, 279, 324, 325):
                strips[tag] = [int(v) for v in values.split()]
        for offsets, counts, piece in ((273, 279, "Strip"), (324, 325, "Tile")):
            for s, (at, size) in enumerate(zip(strips.get(offsets, []), strips.get(counts, []))):
                name = "%s.%s[%d]" % (nm, piece, s)
                expect(name, (layout.offset(name), layout.size(name)), (at, size))
    expect("covered", layout.covered_end(), len(data))
    return failures


def check(workdir):
    failures = []
    paths = []

    def keep(name, blob):
        path = os.path.join(workdir, name)
        with open(path, "wb") as f:
            f.write(blob)
        paths.append(path)
        return path

    rgb = Image.new("RGB", (40, 30), (10, 200, 30))
    for y in range(30):
        rgb.putpixel((y, y), (255, 255, 255))
    out = io.BytesIO()
    rgb.save(out, "TIFF", tiffinfo={270: "KIVRAN test"}, dpi=(72, 72))
    base = keep("pillow.tif", out.getvalue())
    out = io.BytesIO()
    rgb.save(out, "TIFF", save_all=True, append_images=[Image.new("L", (20, 10), 9), rgb.convert("P")])
    pages = keep("pages.tif", out.getvalue())
    for name, options, source in [("big-endian.tif", ["-B"], base), ("tiles.tif", ["-t", "-w", "16", "-l", "16"], base),
                                  ("strips.tif", ["-r", "4"], base), ("lzw-be.tif", ["-B", "-c", "lzw"], pages),
                                  ("bigtiff.tif", ["-8", "-r", "4"], pages), ("bigtiff-be.tif", ["-8", "-B"], base),
                                  ("bigtiff-tiles.tif", ["-8", "-t", "-w", "16", "-l", "16"], base)]:
        target = os.path.join(workdir, name)
        subprocess.run(["tiffcp"] + options + [source, target], check=True, capture_output=True)
        paths.append(target)
    little = keep("hand-ii.tif", by_hand("<"))
    big = keep("hand-mm.tif", by_hand(">"))
    keep("hand-swapped.tif", by_hand(">", swap=True))

    for path in paths:
        layout = kivran_sym.run("TIF.SYM", path)
        failures += compare(layout, path)
        with open(path, "rb") as f:
            failures += kivran_sym.check_cut_copies("TIF.SYM", f.read(), workdir, os.path.basename(path))
    # The Exif IFD of the hand-made files, the padding and the bytes nobody names; .tiff runs the same.
    for path in (little, big):
        layout = kivran_sym.run("TIFF.SYM", path)
        e = "<" if layout.data[:2] == b"II" else ">"
        exif_at = 8 + 2 + 12 * 12 + 4 + 1
        checks = [(layout.offset("SubIfd[0].EntryCount"), exif_at),
                  (layout.at("SubIfd[0].Entry", 0, e + "H"), 36867),
                  (layout.text("SubIfd[0].Entry[0].Values"), b"2020:01:01 00:00:00"),
                  (layout.size("Padding[0]"), 1),
                  (layout.size("UnknownData[1]"), 3),
                  (layout.at("Ifd[0].Entry[10].Values", 8, e + "d"), -2.25),
                  (layout.by_name["Ifd[0].Entry[11].Values"]["type"], "SRATIONAL")]
        for got, want in checks:
            if got != want:
                failures.append("%s: %r, expected %r" % (os.path.basename(path), got, want))
    path = keep("not.tif", b"IJ*\0 is not a TIFF header")
    layout = kivran_sym.run("TIF.SYM", path)
    failures += kivran_sym.only_unknown(layout, "not.tif")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
