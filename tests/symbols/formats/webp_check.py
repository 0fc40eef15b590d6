"""WEBP: lossy, lossless, alpha, animated and tagged images written by Pillow and cwebp, and an image with
an odd-sized chunk of its own, against a RIFF chunk walk written here and Pillow's picture sizes."""
import io
import os
import struct
import subprocess

from PIL import Image

import kivran_sym

HEADS = {b"VP8X": ("Vp8x", 10), b"VP8 ": ("Vp8", 10), b"VP8L": ("Vp8l", 5), b"ALPH": ("AlphaFlags", 1),
         b"ANIM": ("Anim", 6)}


def chunks(blob, start, stop):
    """[(offset, id, size, [frame chunks])] of the chunks between start and stop."""
    found = []
    at = start
    while stop - at >= 8:
        tag, size = blob[at:at + 4], struct.unpack_from("<I", blob, at + 4)[0]
        inner = chunks(blob, at + 24, at + 8 + size) if tag == b"ANMF" else []
        found.append((at, tag, size, inner))
        at += 8 + size + (size & 1)
    return found


def compare(layout, label, picture):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, expected %r" % (label, what, got, want))

    data = layout.data
    expect("status", layout.status, 0)
    expect("Riff.ChunkSize", layout.at("Riff", 4, "<I"), len(data) - 8)
    found = chunks(data, 12, len(data))
    expect("chunks", len([n for n in layout.names("Chunk[") if "." not in n]), len(found))

    def one(nm, at, tag, size):
        expect(nm, (layout.offset(nm), layout.at(nm, 0, "4s"), layout.at(nm, 4, "<I")), (at, tag, size))
        field, head = HEADS.get(tag, (None, 0))
        if field and size >= head:
            expect(nm + "." + field, layout.offset(nm + "." + field), at + 8)
        data_size = size - head if field else size
        if tag != b"ANMF":
            expect(nm + ".Data", layout.size(nm + ".Data") if layout.has(nm + ".Data") else 0, data_size)
        expect(nm + ".Pad", layout.has(nm + ".Pad"), bool(size & 1))

    for k, (at, tag, size, inner) in enumerate(found):
        nm = "Chunk[%d]" % k
        one(nm, at, tag, size)
        for m, (frame_at, frame_tag, frame_size, _) in enumerate(inner):
            one("%s.Frame[%d]" % (nm, m), frame_at, frame_tag, frame_size)
        if tag == b"ANMF":
            width = int.from_bytes(data[at + 14:at + 17], "little") + 1
            expect(nm + ".Anmf.WidthMinus1", int.from_bytes(layout.raw(nm + ".Anmf")[6:9], "little") + 1, width)
        # The picture sizes the headers hold, against Pillow.
        if tag == b"VP8X":
            raw = layout.raw(nm + ".Vp8x")
            expect("canvas", (int.from_bytes(raw[4:7], "little") + 1, int.from_bytes(raw[7:10], "little") + 1),
                   picture.size)
        elif tag == b"VP8 " and not any(t == b"VP8X" for _, t, _, _ in found):
            expect("VP8 size", (layout.at(nm + ".Vp8", 6, "<H") & 0x3FFF, layout.at(nm + ".Vp8", 8, "<H") & 0x3FFF),
                   picture.size)
        elif tag == b"VP8L" and not any(t == b"VP8X" for _, t, _, _ in found):
            bits = layout.at(nm + ".Vp8l", 1, "<I")
            expect("VP8L size", ((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1), picture.size)
    expect("covered", layout.covered_end(), len(data))
    expect("UnknownData", layout.has("UnknownData"), False)
    return failures


def check(workdir):
    failures = []
    rgba = Image.new("RGBA", (33, 21), (10, 200, 30, 100))
    for y in range(21):
        rgba.putpixel((y, y), (255, 255, 255, 255))
    samples = {}

    def pillow(name, image, **options):
        out = io.BytesIO()
        image.save(out, "WEBP", **options)
        samples[name] = out.getvalue()

    pillow("lossy.webp", rgba.convert("RGB"), quality=80)
    pillow("lossless.webp", rgba, lossless=True)
    pillow("alpha.webp", rgba, quality=70)
    frames = [Image.new("RGBA", (30, 20), (i * 60, 0, 255 - i * 60, 128 + i * 40)) for i in range(3)]
    pillow("animated.webp", frames[0], save_all=True, append_images=frames[1:], duration=[100, 50, 75], loop=2)
    exif = Image.Exif()
    exif[0x010E] = "KIVRAN"
    pillow("tagged.webp", rgba, exif=exif.tobytes(), icc_profile=b"\0" * 131, xmp=b"<x:xmpmeta/>")
    png = os.path.join(workdir, "source.png")
    rgba.save(png)
    cwebp = os.path.join(workdir, "cwebp.webp")
    subprocess.run(["cwebp", "-quiet", "-q", "50", "-alpha_q", "50", png, "-o", cwebp], check=True)
    with open(cwebp, "rb") as f:
        samples["cwebp.webp"] = f.read()
    # A chunk of an unknown kind with an odd size, and its padding byte.
    blob = bytearray(samples["lossless.webp"])
    blob += b"ABCD" + struct.pack("<I", 5) + b"hello" + b"\0"
    struct.pack_into("<I", blob, 4, len(blob) - 8)
    samples["odd-chunk.webp"] = bytes(blob)

    for label, blob in samples.items():
        path = os.path.join(workdir, label)
        with open(path, "wb") as f:
            f.write(blob)
        picture = Image.open(path)
        failures += compare(kivran_sym.run("WEBP.SYM", path), label, picture)
        failures += kivran_sym.check_cut_copies("WEBP.SYM", blob, workdir, label)
    path = os.path.join(workdir, "not.webp")
    with open(path, "wb") as f:
        f.write(b"RIFF\x10\0\0\0WAVEfmt \0\0\0\0")
    layout = kivran_sym.run("WEBP.SYM", path)
    failures += kivran_sym.only_unknown(layout, "not.webp")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
