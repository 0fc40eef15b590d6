"""BZIP2: streams written by Python's bz2 and by the bzip2 program, single and concatenated, against bz2's
decompression of each stream and the CRCs computed here."""
import bz2
import os
import subprocess

import kivran_sym

END_MAGIC = "{:048b}".format(0x177245385090)


def crc32_bzip2(data):
    """CRC-32 as bzip2 computes it: most significant bit first, polynomial 04C11DB7."""
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else (crc << 1)
            crc &= 0xFFFFFFFF
    return crc ^ 0xFFFFFFFF


def streams(blob):
    """(start, end, uncompressed) of every stream, read with bz2."""
    result = []
    pos = 0
    while pos < len(blob):
        d = bz2.BZ2Decompressor()
        out = d.decompress(blob[pos:])
        end = len(blob) - len(d.unused_data)
        result.append((pos, end, out))
        pos = end
    return result


def end_bits(blob, start, end):
    """The byte that holds the first bit of the end magic, and the combined CRC after the magic."""
    bits = "".join("{:08b}".format(b) for b in blob[start:end])
    for pad in range(8):
        at = len(bits) - pad - 80
        if bits[at:at + 48] == END_MAGIC and bits[len(bits) - pad:].count("1") == 0:
            return start + at // 8, int(bits[at + 48:at + 80], 2)
    raise AssertionError("no end magic")


def compare(layout, label, single_block):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, expected %r" % (label, what, got, want))

    expect("status", layout.status, 0)
    found = streams(layout.data)
    expect("streams", len([n for n in layout.names("Stream[") if "." not in n]), len(found))
    for k, (start, end, out) in enumerate(found):
        nm = "Stream[%d]" % k
        expect(nm + " offset", layout.offset(nm), start)
        expect(nm + " level", layout.raw(nm), layout.data[start:start + 4])
        first_end, combined = end_bits(layout.data, start, end)
        expect(nm + ".End", (layout.offset(nm + ".End"), layout.size(nm + ".End")), (first_end, end - first_end))
        if out:
            expect(nm + ".BlockMagic", layout.raw(nm + ".BlockMagic"), bytes.fromhex("314159265359"))
            data_start = start + 14
            if single_block:
                expect(nm + ".BlockCrc", layout.number(nm + ".BlockCrc", ">I"), crc32_bzip2(out))
                expect(nm + " combined CRC", combined, crc32_bzip2(out))
        else:
            expect(nm + ".BlockMagic present", layout.has(nm + ".BlockMagic"), False)
            expect(nm + " combined CRC", combined, 0)
            data_start = start + 4
        size = layout.size(nm + ".CompressedData") if layout.has(nm + ".CompressedData") else 0
        offset = layout.offset(nm + ".CompressedData") if size else data_start
        expect(nm + ".CompressedData", (offset, size), (data_start, first_end - data_start))
    expect("covered", layout.covered_end(), len(layout.data))
    expect("UnknownData", layout.has("UnknownData"), False)
    return failures


def check(workdir):
    failures = []
    text = b"KIVRAN bzip2 sample line\n" * 400
    noise = bytes((i * 7919 + (i >> 3)) & 0xFF for i in range(30000))
    samples = [
        ("text9.bz2", bz2.compress(text, 9), True),
        ("noise1.bz2", bz2.compress(noise, 1), True),
        ("empty.bz2", bz2.compress(b""), True),
        ("tiny.bz2", bz2.compress(b"a"), True),
        ("concatenated.bz2", bz2.compress(text) + bz2.compress(b"") + bz2.compress(noise, 5), True),
        ("blocks.bz2", bz2.compress(noise * 9, 1), False),
    ]
    source = os.path.join(workdir, "program.txt")
    with open(source, "wb") as f:
        f.write(noise + text)
    subprocess.run(["bzip2", "-k", "-6", source], check=True)
    with open(source + ".bz2", "rb") as f:
        samples.append(("program.bz2", f.read(), True))

    for label, blob, single_block in samples:
        path = os.path.join(workdir, label)
        with open(path, "wb") as f:
            f.write(blob)
        failures += compare(kivran_sym.run("BZ2.SYM", path), label, single_block)
        failures += kivran_sym.check_cut_copies("BZ2.SYM", blob, workdir, label)

    path = os.path.join(workdir, "not.bz2")
    with open(path, "wb") as f:
        f.write(b"BZh9 but not a bzip2 stream")
    layout = kivran_sym.run("BZ2.SYM", path)
    failures += kivran_sym.only_unknown(layout, "not.bz2")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
