"""GZIP: members written by Python's gzip, by the gzip program and by hand (extra field, comment, header
CRC), single and concatenated, against zlib's decompression of each member."""
import gzip
import os
import struct
import subprocess
import zlib

import kivran_sym


def deflate(data, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def by_hand(data, name=None, comment=None, extra=None, hcrc=False, mtime=1234567890):
    flags = (4 if extra is not None else 0) | (8 if name else 0) | (16 if comment else 0) | (2 if hcrc else 0)
    head = struct.pack("<BBBBIBB", 0x1F, 0x8B, 8, flags, mtime, 2, 3)
    if extra is not None:
        head += struct.pack("<H", len(extra)) + extra
    if name:
        head += name + b"\0"
    if comment:
        head += comment + b"\0"
    if hcrc:
        head += struct.pack("<H", zlib.crc32(head) & 0xFFFF)
    return head + deflate(data) + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)


def members(blob):
    """(start, header end, data end, uncompressed, name) of every member, read with zlib."""
    result = []
    pos = 0
    while pos < len(blob) and blob[pos:].strip(b"\0"):
        flags = blob[pos + 3]
        p = pos + 10
        if flags & 4:
            p += 2 + struct.unpack_from("<H", blob, p)[0]
        name = None
        if flags & 8:
            name = blob[p:blob.index(b"\0", p)]
            p = blob.index(b"\0", p) + 1
        if flags & 16:
            p = blob.index(b"\0", p) + 1
        if flags & 2:
            p += 2
        d = zlib.decompressobj(-15)
        out = d.decompress(blob[p:])
        end = len(blob) - len(d.unused_data)
        result.append((pos, p, end, out, name))
        pos = end + 8
    return result


def compare(layout, label):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, expected %r" % (label, what, got, want))

    expect("status", layout.status, 0)
    found = members(layout.data)
    expect("members", len([n for n in layout.names("Member[") if "." not in n]), len(found))
    for k, (start, head_end, data_end, out, name) in enumerate(found):
        nm = "Member[%d]" % k
        blob = layout.data
        expect(nm + " offset", layout.offset(nm), start)
        expect(nm + ".Flags", layout.at(nm, 3, "B"), blob[start + 3])
        expect(nm + ".MTime", layout.at(nm, 4, "<I"), struct.unpack_from("<I", blob, start + 4)[0])
        flags = blob[start + 3]
        if flags & 8:
            expect(nm + ".FileName", layout.text(nm + ".FileName"), name)
        expect(nm + ".Comment present", layout.has(nm + ".Comment"), bool(flags & 16))
        expect(nm + ".HeaderCrc16 present", layout.has(nm + ".HeaderCrc16"), bool(flags & 2))
        if flags & 2:
            want = zlib.crc32(blob[start:head_end - 2]) & 0xFFFF
            expect(nm + ".HeaderCrc16", layout.number(nm + ".HeaderCrc16", "<H"), want)
        expect(nm + ".CompressedData", (layout.offset(nm + ".CompressedData"), layout.size(nm + ".CompressedData")),
               (head_end, data_end - head_end))
        expect(nm + ".Trailer.Crc32", layout.at(nm + ".Trailer", 0, "<I"), zlib.crc32(out))
        expect(nm + ".Trailer.ISize", layout.at(nm + ".Trailer", 4, "<I"), len(out) & 0xFFFFFFFF)
    expect("covered", layout.covered_end(), len(layout.data))
    expect("UnknownData", layout.has("UnknownData"), False)
    end = found[-1][2] + 8 if found else 0
    padding = (layout.offset("Padding"), layout.size("Padding")) if layout.has("Padding") else None
    expect("Padding", padding, (end, len(layout.data) - end) if end < len(layout.data) else None)
    return failures


def check(workdir):
    failures = []
    text = b"KIVRAN gzip sample line\n" * 300
    noise = bytes((i * 7919 + (i >> 3)) & 0xFF for i in range(20000))
    samples = {
        "python.gz": gzip.compress(text, mtime=0),
        "named.gz": None,
        "extra-comment-hcrc.gz": by_hand(noise, name=b"noise.bin", comment=b"a comment", extra=b"AB\x02\x00hi",
                                         hcrc=True),
        "empty.gz": gzip.compress(b"", mtime=5),
        "concatenated.gz": gzip.compress(text, mtime=1) + by_hand(noise, name=b"two") + gzip.compress(b"x" * 10),
        "stored.gz": gzip.compress(noise, compresslevel=0, mtime=9),
    }
    with gzip.GzipFile(os.path.join(workdir, "named.txt.gz"), "wb", mtime=77) as f:
        f.write(text)
    with open(os.path.join(workdir, "named.txt.gz"), "rb") as f:
        samples["named.gz"] = f.read()
    source = os.path.join(workdir, "program.txt")
    with open(source, "wb") as f:
        f.write(text + noise)
    subprocess.run(["gzip", "-9", "-k", "-N", source], check=True)
    with open(source + ".gz", "rb") as f:
        samples["gzip-program.gz"] = f.read()

    # Zero bytes after the last member, as tar's and dd's blocking leave them: a member of compressible
    # text, one of noise, the empty member and several members, each padded to a 512-byte block.
    for label in ["python.gz", "stored.gz", "empty.gz", "concatenated.gz", "gzip-program.gz"]:
        blob = samples[label]
        samples["padded-" + label] = blob + bytes(512 - len(blob) % 512 + 512)

    for label, blob in samples.items():
        path = os.path.join(workdir, label)
        with open(path, "wb") as f:
            f.write(blob)
        if gzip.decompress(blob) == b"" and not label.endswith("empty.gz"):
            failures.append("%s: sample is empty" % label)
        failures += compare(kivran_sym.run("GZ.SYM", path), label)
        failures += kivran_sym.check_cut_copies("GZ.SYM", blob, workdir, label)

    path = os.path.join(workdir, "not.gz")
    with open(path, "wb") as f:
        f.write(b"\x1f\x8c plain text " * 10)
    layout = kivran_sym.run("GZ.SYM", path)
    failures += kivran_sym.only_unknown(layout, "not.gz")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
