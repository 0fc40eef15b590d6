"""7Z: archives made by the 7z program (p7zip-full): solid and not, compressed and plain headers, stored
files, an archive of empty files. Checked against the signature header's CRCs and against what 7z lists
(physical size, headers size, packed size of every block)."""
import os
import re
import struct
import subprocess
import zlib

import kivran_sym


def listing(path):
    """The archive's Physical Size and Headers Size and the Packed Size of each block's first file (folders
    and empty files list 0, the other files of a block nothing)."""
    out = subprocess.run(["7z", "l", "-slt", path], capture_output=True, check=True).stdout.decode()
    head, _, files = out.partition("----------")
    archive = dict(re.findall(r"^(Physical Size|Headers Size) = (\d+)$", head, re.M))
    packed = [int(v) for v in re.findall(r"^Packed Size = (\d+)$", files, re.M) if int(v)]
    return int(archive["Physical Size"]), int(archive.get("Headers Size", 0)), packed


def compare(layout, path):
    failures = []
    label = os.path.basename(path)

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, expected %r" % (label, what, got, want))

    data = layout.data
    expect("status", layout.status, 0)
    start_crc, next_off, next_size, next_crc = struct.unpack_from("<IQQI", data, 8)
    expect("StartHeaderCrc", zlib.crc32(data[12:32]), start_crc)
    expect("SignatureHeader.NextHeaderOffset", layout.at("SignatureHeader", 12, "<Q"), next_off)
    expect("SignatureHeader.NextHeaderSize", layout.at("SignatureHeader", 20, "<Q"), next_size)
    expect("NextHeader", (layout.offset("NextHeader"), layout.size("NextHeader")), (32 + next_off, next_size))
    expect("NextHeaderCrc", zlib.crc32(layout.raw("NextHeader")), next_crc)
    physical, headers, packed = listing(path)
    expect("covered", layout.covered_end(), physical)
    encoded = [layout.size(n) for n in layout.names("EncodedHeaderStream[")]
    expect("headers size", 32 + next_size + sum(encoded), headers)
    streams = [layout.size(n) for n in layout.names("PackedStream[")]
    if data[32 + next_off] == 0x17:
        expect("encoded header stream", len(encoded) > 0, True)
        expect("PackedStreams", layout.size("PackedStreams") if layout.has("PackedStreams") else 0, sum(packed))
    else:
        expect("PackedStream sizes", streams, packed)
    expect("UnknownData", layout.has("UnknownData") or layout.has("UnknownPackedData"), False)
    return failures


def check(workdir):
    failures = []
    src = os.path.join(workdir, "src")
    os.makedirs(os.path.join(src, "sub"))
    files = {"a.txt": b"hello 7z\n" * 50, "sub/b.bin": bytes((i * 7919 + (i >> 3)) & 0xFF for i in range(9000)),
             "c.txt": b"KIVRAN " * 700}
    for name, content in files.items():
        with open(os.path.join(src, name), "wb") as f:
            f.write(content)
    empty = os.path.join(workdir, "empty")
    os.makedirs(empty)
    open(os.path.join(empty, "nothing.txt"), "wb").close()
    runs = [
        ("solid.7z", [], src),
        ("plain-header.7z", ["-mhc=off"], src),
        ("not-solid.7z", ["-ms=off", "-mhc=off"], src),
        ("not-solid-encoded.7z", ["-ms=off"], src),
        ("stored.7z", ["-m0=Copy", "-mhc=off"], src),
        ("empty-files.7z", [], empty),
    ]
    for name, options, folder in runs:
        path = os.path.join(workdir, name)
        subprocess.run(["7z", "a", "-bd", "-y", "-mtm=off", "-mtc=off", "-mta=off"] + options + [path, "."],
                       cwd=folder, capture_output=True, check=True)
        failures += compare(kivran_sym.run("7Z.SYM", path), path)
        with open(path, "rb") as f:
            failures += kivran_sym.check_cut_copies("7Z.SYM", f.read(), workdir, name)
    # A header of one byte, the last byte of the file.
    head = struct.pack("<QQI", 0, 1, zlib.crc32(b"\1"))
    path = os.path.join(workdir, "one-byte-header.7z")
    with open(path, "wb") as f:
        f.write(b"7z\xbc\xaf\x27\x1c\0\4" + struct.pack("<I", zlib.crc32(head)) + head + b"\1")
    layout = kivran_sym.run("7Z.SYM", path)
    if layout.status or [r["name"] for r in layout.records] != ["SignatureHeader", "NextHeader"]:
        failures.append("one-byte-header.7z: status %d, records %r" % (layout.status,
                                                                      [r["name"] for r in layout.records]))
    path = os.path.join(workdir, "not.7z")
    with open(path, "wb") as f:
        f.write(b"7z but not an archive" * 3)
    layout = kivran_sym.run("7Z.SYM", path)
    failures += kivran_sym.only_unknown(layout, "not.7z")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
