"""ICO and CUR: icons written by Pillow (PNG and bitmap images, 8 and 32 bits) and by hand (1 and 4-bit
bitmaps with masks, images out of order with a gap, a cursor with hot spots), against Pillow's
IcoImagePlugin for the directory and a reading of each bitmap header for the masks."""
import io
import os
import struct

from PIL import IcoImagePlugin, Image

import kivran_sym


def bitmap(width, height, bits):
    """A bitmap image as an icon holds it: header with twice the height, palette, colours, AND mask."""
    colors = (1 << bits) if bits <= 8 else 0
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", i * 17 & 0xFF, i * 5 & 0xFF, i * 3 & 0xFF, 0) for i in range(colors))
    row = (width * bits + 31) // 32 * 4
    xor = bytes((i * 13) & 0xFF for i in range(row * height))
    mask = bytes(0x0F for _ in range((width + 31) // 32 * 4 * height))
    return header + palette + xor + mask


def directory(kind, images, order=None, gap=0, hotspots=False):
    """An icon file of (width, height, bits, blob) images, stored in the given order, gap bytes apart."""
    order = order or list(range(len(images)))
    at = 6 + 16 * len(images) + gap
    offsets = {}
    body = b"\xAA" * gap
    for i in order:
        offsets[i] = at
        body += images[i][3] + b"\xAA" * gap
        at += len(images[i][3]) + gap
    head = struct.pack("<HHH", 0, kind, len(images))
    for i, (w, h, bits, blob) in enumerate(images):
        planes, count = (w // 2, h // 3) if hotspots else (1, bits)
        head += struct.pack("<BBBBHHII", w & 0xFF, h & 0xFF, (1 << bits) & 0xFF if bits < 8 else 0, 0, planes, count,
                            len(blob), offsets[i])
    return head + body


def pillow(**save):
    out = io.BytesIO()
    Image.new("RGBA", (64, 64), (200, 30, 60, 128)).save(out, "ICO", **save)
    return out.getvalue()


def compare(layout, label):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, expected %r" % (label, what, got, want))

    data = layout.data
    expect("status", layout.status, 0)
    # Pillow reads the directory of icons only; a cursor's is the same with hot spots for planes and bits.
    ico = IcoImagePlugin.IcoFile(io.BytesIO(data[:2] + b"\1\0" + data[4:]))
    expect("Header.Count", layout.at("Header", 4, "<H"), ico.nb_items)
    by_offset = {e["offset"]: e for e in ico.entry}
    ends = []
    for k in range(ico.nb_items):
        nm = "Entry[%d]" % k
        offset = layout.at(nm, 12, "<I")
        entry = by_offset.get(offset)
        if entry is None:
            failures.append("%s: %s.ImageOffset %d is no image of Pillow's" % (label, nm, offset))
            continue
        expect(nm + ".Width", layout.at(nm, 0, "B") or 256, entry["width"])
        expect(nm + ".Height", layout.at(nm, 1, "B") or 256, entry["height"])
        expect(nm + ".Planes", layout.at(nm, 4, "<H"), entry["planes"])
        expect(nm + ".BitCount", layout.at(nm, 6, "<H"), entry["bpp"])
        expect(nm + ".BytesInRes", layout.at(nm, 8, "<I"), entry["size"])
        image = "Image[%d]" % k
        blob = data[offset:offset + entry["size"]]
        ends.append(offset + entry["size"])
        if blob[:8] == b"\x89PNG\r\n\x1a\n":
            expect(image + ".PngSignature", layout.offset(image + ".PngSignature"), offset)
            expect(image + ".PngData", layout.size(image + ".PngData"), entry["size"] - 8)
            continue
        _, width, height2, _, bits, _, _, _, _, used, _ = struct.unpack_from("<IiiHHIIiiII", blob)
        height = height2 // 2
        colors = (used or (1 << bits)) if bits <= 8 else 0
        parts = [("BitmapHeader", 40), ("Palette", 4 * colors),
                 ("XorMask", (width * bits + 31) // 32 * 4 * height)]
        left = entry["size"] - sum(size for _, size in parts)
        parts.append(("AndMask", min(left, (width + 31) // 32 * 4 * height)))
        at = offset
        for part, size in parts:
            if size:
                expect(image + "." + part, (layout.offset(image + "." + part), layout.size(image + "." + part)),
                       (at, size))
            at += size
        expect(image + ".Rest", layout.has(image + ".Rest"), at < offset + entry["size"])
    # Pillow decodes the largest image: the samples are good icons.
    Image.open(io.BytesIO(data[:2] + b"\1\0" + data[4:])).load()
    expect("covered", layout.covered_end(), len(data))
    expect("UnknownData", layout.has("UnknownData"), max(ends) < len(data))
    return failures


def check(workdir):
    failures = []
    small = [(16, 16, 1, bitmap(16, 16, 1)), (32, 32, 4, bitmap(32, 32, 4)), (24, 24, 8, bitmap(24, 24, 8)),
             (48, 48, 24, bitmap(48, 48, 24))]
    samples = [
        ("pillow-png.ico", "ICO.SYM", pillow(sizes=[(16, 16), (32, 32), (64, 64)])),
        ("pillow-bmp.ico", "ICO.SYM", pillow(sizes=[(16, 16), (48, 48)], bitmap_format="bmp")),
        ("bitmaps.ico", "ICO.SYM", directory(1, small)),
        ("reordered.ico", "ICO.SYM", directory(1, small, order=[3, 1, 0, 2], gap=6)),
        ("pointer.cur", "CUR.SYM", directory(2, small[:2], hotspots=True)),
        ("trailing.ico", "ICO.SYM", directory(1, small[:1]) + b"trailing bytes"),
    ]
    for label, symbols, blob in samples:
        path = os.path.join(workdir, label)
        with open(path, "wb") as f:
            f.write(blob)
        failures += compare(kivran_sym.run(symbols, path), label)
        failures += kivran_sym.check_cut_copies(symbols, blob, workdir, label)
    # An image of 3 bytes at the very end: too short for a signature, shown as its bytes.
    path = os.path.join(workdir, "short.ico")
    with open(path, "wb") as f:
        f.write(directory(1, [(16, 16, 32, b"\x89PN")]))
    layout = kivran_sym.run("ICO.SYM", path)
    if layout.status or not layout.has("Image[0].Data") or layout.size("Image[0].Data") != 3:
        failures.append("short.ico: status %d, records %r" % (layout.status, [r["name"] for r in layout.records]))
    # A bitmap whose header says 0 bits a pixel (and so 0 bytes a row): laid out to its end, no masks.
    path = os.path.join(workdir, "zero-bits.ico")
    image = bitmap(16, 16, 4)
    image = image[:14] + struct.pack("<H", 0) + image[16:]
    with open(path, "wb") as f:
        f.write(directory(1, [(16, 16, 0, image)]))
    layout = kivran_sym.run("ICO.SYM", path)
    if layout.status or not layout.has("Image[0].BitmapHeader") or layout.covered_end() != len(layout.data):
        failures.append("zero-bits.ico: status %d %s, records %r" % (layout.status, layout.stderr.strip()[:100],
                                                                  [r["name"] for r in layout.records]))
    path = os.path.join(workdir, "not.ico")
    with open(path, "wb") as f:
        f.write(b"\0\0\3\0 not an icon at all")
    layout = kivran_sym.run("ICO.SYM", path)
    failures += kivran_sym.only_unknown(layout, "not.ico")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
