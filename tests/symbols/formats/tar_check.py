"""TAR: ustar, GNU and pax archives written by Python's tarfile and by GNU tar, against tarfile's reading."""
import io
import os
import subprocess
import tarfile

import kivran_sym

NO_DATA = b"123456"  # links, devices, folders and FIFOs


def fill(tf, fmt):
    def add(name, data=b"", kind=tarfile.REGTYPE, link=""):
        info = tarfile.TarInfo(name)
        info.type = kind
        info.size = len(data)
        info.mtime = 1700000000
        info.linkname = link
        tf.addfile(info, io.BytesIO(data) if data else None)

    add("hello.txt", b"Hello, KIVRAN!\n")
    add("docs", kind=tarfile.DIRTYPE)
    add("docs/exact.bin", bytes(range(256)) * 4)
    add("empty")
    add("link-to-hello", kind=tarfile.SYMTYPE, link="hello.txt")
    add("hard-hello", kind=tarfile.LNKTYPE, link="hello.txt")
    add("pipe", kind=tarfile.FIFOTYPE)
    long_dir = "a-folder-with-a-long-name/" * 3
    add(long_dir + "file.txt", b"in a deep folder\n" * 30)  # ustar prefix
    if fmt != tarfile.USTAR_FORMAT:
        add("x" * 150 + "/" + "y" * 120 + ".dat", b"long name\n")  # GNU L or pax path
        add("odd", bytes(513))


def header_offsets(layout):
    return {layout.offset(r["name"]): r["name"] for r in layout.records if r["type"] == "TARHEADER"}


def octal(raw):
    if raw[0] & 0x80:
        return int.from_bytes(raw[1:], "big")
    return int(raw.split(b"\0", 1)[0].strip() or b"0", 8)


def compare(layout, path):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, tarfile reads %r" % (os.path.basename(path), what, got, want))

    expect("status", layout.status, 0)
    headers = header_offsets(layout)
    covered = set()
    with tarfile.open(path) as tf:
        members = tf.getmembers()
        end = tf.offset
    for m in members:
        header = m.offset_data - 512
        if m.type == tarfile.GNUTYPE_SPARSE:
            # An old GNU sparse file: its header, extension blocks with the rest of its map, the data.
            header = m.offset
            blocks = (m.offset_data - m.offset) // 512 - 1
            expect(headers.get(header, "?") + " sparse blocks", len(layout.names(headers.get(header, "?") +
                                                                               ".SparseHeader[")), blocks)
        name = headers.get(header)
        if name is None:
            failures.append("%s: no entry at %d for %s" % (path, header, m.name))
            continue
        covered.add(header)
        raw = layout.raw(name)
        if len(m.name) <= 100 and not m.pax_headers.get("path"):
            # tarfile drops the slash after a folder's name.
            full = (raw[345:500].split(b"\0")[0] + b"/" if raw[345] else b"") + raw[:100].split(b"\0")[0]
            expect(name + ".Name", full.rstrip(b"/") if m.isdir() else full, m.name.encode())
        expect(name + ".TypeFlag", raw[156:157], m.type)
        stored = octal(raw[124:136])
        if "size" in m.pax_headers:
            # A pax header's size record stands for the member's size whatever its Size field holds.
            stored = int(m.pax_headers["size"])
        if m.type not in NO_DATA and not m.issparse():
            expect(name + ".Size", stored, m.size)
        want = 0 if m.type in NO_DATA else stored
        expect(name + ".Data", (layout.offset(name + ".Data"), layout.size(name + ".Data"))
               if layout.has(name + ".Data") else (m.offset_data, 0), (m.offset_data, want))
        pad = -want % 512
        expect(name + ".Padding", layout.size(name + ".Padding") if layout.has(name + ".Padding") else 0, pad)
        expect(name + " checksum", octal(raw[148:156]), sum(raw[:148]) + 256 + sum(raw[156:512]))
        # Every header before the member's own (pax and GNU long-name headers) is an entry of its own.
        for extra in range(m.offset, header, 512):
            if extra in headers:
                covered.add(extra)
                kind = layout.raw(headers[extra])[156:157]
                if kind not in b"xgLK":
                    failures.append("%s: header at %d of type %r before %s" % (path, extra, kind, m.name))
    expect("entries", sorted(headers), sorted(covered))
    expect("EndOfArchive offset", layout.offset("EndOfArchive"), end)
    expect("covered", layout.covered_end(), len(layout.data))
    return failures


def check(workdir):
    failures = []
    samples = []
    for label, fmt in [("ustar", tarfile.USTAR_FORMAT), ("gnu", tarfile.GNU_FORMAT), ("pax", tarfile.PAX_FORMAT)]:
        path = os.path.join(workdir, label + ".tar")
        with tarfile.open(path, "w", format=fmt) as tf:
            if fmt == tarfile.PAX_FORMAT:
                tf.pax_headers = {"comment": "global header"}
            fill(tf, fmt)
        samples.append(path)
    # GNU tar over a folder of its own, with a file of 10,000 bytes and a name in UTF-8.
    tree = os.path.join(workdir, "tree")
    os.makedirs(os.path.join(tree, "sub"))
    with open(os.path.join(tree, "sub", "ten-thousand.bin"), "wb") as f:
        f.write(bytes(i % 251 for i in range(10000)))
    with open(os.path.join(tree, "名前.txt"), "wb") as f:
        f.write(b"utf-8 name\n")
    path = os.path.join(workdir, "gnutar.tar")
    subprocess.run(["tar", "--sort=name", "--mtime=@0", "-cf", path, "-C", tree, "."], check=True)
    samples.append(path)
    # A file with eight pieces of data between holes, stored by GNU tar as an old sparse file: four
    # pieces in the header, the others in an extension block.
    holes = os.path.join(workdir, "holes")
    os.makedirs(holes)
    with open(os.path.join(holes, "holes.bin"), "wb") as f:
        for i in range(8):
            f.seek(i * 65536)
            f.write(b"piece %d " % i * 100)
        f.truncate(9 * 65536)
    path = os.path.join(workdir, "sparse.tar")
    subprocess.run(["tar", "--format=gnu", "--sparse", "--mtime=@0", "-cf", path, "-C", holes, "holes.bin"],
                   check=True)
    samples.append(path)

    # The first member's size written as a binary number (first byte 80, then big endian), as GNU tar
    # writes sizes that octal digits cannot hold, and a size with leading blanks as old tars write it.
    with open(samples[1], "rb") as f:
        blob = bytearray(f.read())
    for label, field in [("binary-size.tar", b"\x80" + (15).to_bytes(11, "big")), ("blank-size.tar", b"        17 \0")]:
        copy = bytearray(blob)
        copy[124:136] = field
        copy[148:156] = b" " * 8
        copy[148:156] = b"%06o\0 " % sum(copy[:512])
        path = os.path.join(workdir, label)
        with open(path, "wb") as f:
            f.write(copy)
        samples.append(path)

    # A pax header whose size record gives the member's size while the header's Size field says 0, as
    # writers do for members too large for the field.
    path = os.path.join(workdir, "pax-size.tar")
    with tarfile.open(path, "w", format=tarfile.PAX_FORMAT) as tf:
        data = bytes(range(250)) * 4
        info = tarfile.TarInfo("sized.bin")
        info.size = len(data)
        info.mtime = 1700000000
        info.pax_headers = {"size": str(len(data))}
        tf.addfile(info, io.BytesIO(data))
        info = tarfile.TarInfo("after.txt")
        info.size = 6
        tf.addfile(info, io.BytesIO(b"after\n"))
    with open(path, "rb") as f:
        blob = bytearray(f.read())
    member = 512 + (-(-octal(blob[124:136]) // 512)) * 512
    blob[member + 124:member + 136] = b"00000000000\0"
    blob[member + 148:member + 156] = b" " * 8
    blob[member + 148:member + 156] = b"%06o\0 " % sum(blob[member:member + 512])
    with open(path, "wb") as f:
        f.write(blob)
    samples.append(path)
    # An old v7 archive (no magic) and a GNU archive that begins with a volume label.
    for label, options in [("v7.tar", ["--format=v7"]), ("label.tar", ["--format=gnu", "--label=KIVRAN volume"])]:
        path = os.path.join(workdir, label)
        subprocess.run(["tar"] + options + ["--mtime=@0", "-cf", path, "-C", holes, "holes.bin"], check=True)
        samples.append(path)

    for path in samples:
        failures += compare(kivran_sym.run("TAR.SYM", path), path)
        with open(path, "rb") as f:
            failures += kivran_sym.check_cut_copies("TAR.SYM", f.read(), workdir, os.path.basename(path))

    # Data that is no archive shows as unknown data, all of it.
    path = os.path.join(workdir, "plain.tar")
    with open(path, "wb") as f:
        f.write(b"just text\n" * 100)
    layout = kivran_sym.run("TAR.SYM", path)
    if [r["name"] for r in layout.records] != ["UnknownData"] or layout.covered_end() != 1000 or layout.status:
        failures.append("plain.tar: %r, status %d" % ([r["name"] for r in layout.records], layout.status))
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
