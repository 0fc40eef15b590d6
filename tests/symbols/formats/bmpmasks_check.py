"""BMP with BITFIELDS compression: masks stored after the 40-byte header, and masks left out (OffBits 54, the
default masks of the bit count apply). The pixel rows must start at OffBits either way.

The files are written here from the layout of the Windows bitmap headers; the reference reading is the same
documented layout read with struct: header fields, OffBits, row size (rounded up to 4 bytes) and row count.
"""
import os
import struct

import kivran_sym


def make(path, width, height, bits, masks):
    stride = ((width * bits + 31) // 32) * 4
    stored = struct.pack("<III", *masks) if masks else b""
    off_bits = 14 + 40 + len(stored)
    pixels = bytes((i * 13) & 0xFF for i in range(stride * abs(height)))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 3, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", off_bits + len(pixels), 0, 0, off_bits)
    with open(path, "wb") as f:
        f.write(head + info + stored + pixels)


def reference(path):
    with open(path, "rb") as f:
        data = f.read()
    off_bits = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    stride = ((width * bits + 31) // 32) * 4
    return off_bits, stride, abs(height), bits


def check(workdir):
    failures = []
    cases = [
        # name, width, height, bits, masks written after the header (None: left out)
        ("rgb565.bmp", 7, 5, 16, (0xF800, 0x07E0, 0x001F)),
        ("rgb555-nomasks.bmp", 7, 5, 16, None),
        ("xrgb32-nomasks.bmp", 3, -4, 32, None),
        ("xrgb32.bmp", 3, 4, 32, (0xFF0000, 0x00FF00, 0x0000FF)),
    ]
    for name, width, height, bits, masks in cases:
        path = os.path.join(workdir, name)
        make(path, width, height, bits, masks)
        off_bits, stride, rows, _ = reference(path)
        layout = kivran_sym.run("BMP.SYM", path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (name, layout.status, layout.stderr.strip()[:200]))
            continue
        if layout.has("ColorMasks") != (masks is not None):
            failures.append("%s: ColorMasks shown: %r" % (name, layout.has("ColorMasks")))
        if masks is not None and layout.has("ColorMasks"):
            got = struct.unpack("<III", layout.raw("ColorMasks"))
            if got != masks:
                failures.append("%s: masks %r, the file holds %r" % (name, got, masks))
        if not layout.has("PixelRow"):
            failures.append("%s: no PixelRow" % name)
            continue
        record = layout.by_name["PixelRow"]
        got = (record["offset"], record["elementSize"], record["count"])
        if got != (off_bits, stride, rows):
            failures.append("%s: PixelRow at %d, %d bytes, %d rows; the header says %r" %
                            ((name,) + got + ((off_bits, stride, rows),)))
        for stray in ("Gap", "ImageData", "TrailingData", "UnknownData"):
            if layout.has(stray):
                failures.append("%s: shows %s" % (name, stray))
        if layout.covered_end() != len(layout.data):
            failures.append("%s: symbols end at %d of %d" % (name, layout.covered_end(), len(layout.data)))
        with open(path, "rb") as f:
            failures += kivran_sym.check_cut_copies("BMP.SYM", f.read(), workdir, name)
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
