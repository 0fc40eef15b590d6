"""XZ: streams written by Python's lzma and by the xz program (several blocks, check types, stream
padding, concatenated streams), against a walk of each stream from its footer written here after the
xz file format's description, with lzma's decompression confirming the samples."""
import lzma
import os
import struct
import subprocess
import zlib

import kivran_sym

CHECK_SIZES = {0: 0, 1: 4, 4: 8, 10: 32}


def number(blob, at):
    value = shift = 0
    p = at
    while True:
        c = blob[p]
        value |= (c & 0x7F) << shift
        shift += 7
        p += 1
        if not c & 0x80:
            return value, p


def walk(blob):
    """Every stream from the end: (start, check type, [(block offset, header size, unpadded)], index
    offset, record count, footer offset, end with padding)."""
    found = []
    end = len(blob)
    while end > 0:
        stop = end
        while blob[stop - 4:stop] == b"\0\0\0\0":
            stop -= 4
        footer = stop - 12
        crc, backward = struct.unpack_from("<II", blob, footer)
        assert blob[footer + 10:footer + 12] == b"YZ" and crc == zlib.crc32(blob[footer + 4:footer + 10])
        index = footer - (backward + 1) * 4
        assert zlib.crc32(blob[index:footer - 4]) == struct.unpack_from("<I", blob, footer - 4)[0]
        count, p = number(blob, index + 1)
        sizes = []
        for _ in range(count):
            unpadded, p = number(blob, p)
            _, p = number(blob, p)
            sizes.append(unpadded)
        start = index - sum((u + 3) // 4 * 4 for u in sizes) - 12
        assert blob[start:start + 6] == b"\xfd7zXZ\0"
        blocks = []
        at = start + 12
        for u in sizes:
            blocks.append((at, (blob[at] + 1) * 4, u))
            at += (u + 3) // 4 * 4
        found.insert(0, (start, blob[start + 7] & 15, blocks, index, count, footer, end))
        end = start
    return found


def compare(layout, label):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, expected %r" % (label, what, got, want))

    expect("status", layout.status, 0)
    streams = walk(layout.data)
    headers = [n for n in layout.names("Stream[") if n.count(".") == 1 and n.endswith(".Header")]
    expect("streams", len(headers), len(streams))
    for k, (start, check, blocks, index, count, footer, end) in enumerate(streams):
        nm = "Stream[%d]" % k
        expect(nm + ".Header", layout.offset(nm + ".Header"), start)
        expect(nm + ".Header.Flags", layout.at(nm + ".Header", 7, "B"), check)
        for j, (at, header, unpadded) in enumerate(blocks):
            b = "%s.Block[%d]" % (nm, j)
            expect(b + ".Header", (layout.offset(b + ".Header"), layout.size(b + ".Header")), (at, header))
            expect(b + ".CompressedData", (layout.offset(b + ".CompressedData"), layout.size(b + ".CompressedData")),
                   (at + header, unpadded - header - CHECK_SIZES[check]))
            pad = -unpadded % 4
            expect(b + ".Padding", layout.size(b + ".Padding") if layout.has(b + ".Padding") else 0, pad)
            if check:
                expect(b + ".Check", layout.offset(b + ".Check"), at + unpadded - CHECK_SIZES[check] + pad)
                expect(b + ".Check size", layout.size(b + ".Check"), CHECK_SIZES[check])
        expect(nm + ".Index.Indicator", layout.offset(nm + ".Index.Indicator"), index)
        expect(nm + " index records", len(layout.names(nm + ".Index.Record[")), 2 * count)
        expect(nm + ".Index.Crc32", layout.offset(nm + ".Index.Crc32"), footer - 4)
        expect(nm + ".Footer", layout.offset(nm + ".Footer"), footer)
        expect(nm + ".Footer.BackwardSize", layout.at(nm + ".Footer", 4, "<I"), (footer - index) // 4 - 1)
        expect(nm + ".Padding", layout.size(nm + ".Padding") if layout.has(nm + ".Padding") else 0, end - footer - 12)
    expect("covered", layout.covered_end(), len(layout.data))
    expect("UnknownData", layout.has("UnknownData"), False)
    return failures


def check(workdir):
    failures = []
    text = b"KIVRAN xz sample line\n" * 500
    noise = bytes((i * 7919 + (i >> 3)) & 0xFF for i in range(40000))
    samples = {
        "crc64.xz": lzma.compress(text),
        "crc32.xz": lzma.compress(noise, check=lzma.CHECK_CRC32),
        "none.xz": lzma.compress(text, check=lzma.CHECK_NONE),
        "sha256.xz": lzma.compress(noise, check=lzma.CHECK_SHA256),
        "empty.xz": lzma.compress(b""),
        "concatenated.xz": lzma.compress(text) + b"\0" * 8 + lzma.compress(noise, check=lzma.CHECK_CRC32)
        + b"\0" * 4,
    }
    source = os.path.join(workdir, "program.bin")
    with open(source, "wb") as f:
        f.write(noise * 5 + text)
    subprocess.run(["xz", "-k", "-1", "--block-size=50000", source], check=True)
    with open(source + ".xz", "rb") as f:
        samples["blocks.xz"] = f.read()

    for label, blob in samples.items():
        lzma.decompress(blob)  # the samples are good xz files
        path = os.path.join(workdir, label)
        with open(path, "wb") as f:
            f.write(blob)
        failures += compare(kivran_sym.run("XZ.SYM", path), label)
        failures += kivran_sym.check_cut_copies("XZ.SYM", blob, workdir, label)
    if len(walk(samples["blocks.xz"])[0][2]) < 4:
        failures.append("blocks.xz: fewer blocks than asked for")

    path = os.path.join(workdir, "not.xz")
    with open(path, "wb") as f:
        f.write(b"\xfd7zXY\0 not an xz file")
    layout = kivran_sym.run("XZ.SYM", path)
    failures += kivran_sym.only_unknown(layout, "not.xz")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
