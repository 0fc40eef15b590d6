"""MP4/MOV: boxes written here by hand (nested containers, meta in both forms, 64-bit sizes, a box running
to the end), checked against a box walker of this check and against mutagen's atom tree and MP4 reading."""
import os
import struct

import mutagen.mp4

import kivran_sym

CONTAINERS = {b"moov", b"trak", b"mdia", b"minf", b"stbl", b"udta", b"edts", b"dinf", b"mvex", b"moof", b"traf",
              b"mfra", b"ilst", b"meta"}


def box(kind, payload=b""):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full(kind, version, payload):
    return box(kind, bytes([version, 0, 0, 0]) + payload)


def mvhd(version, timescale, duration, next_track):
    if version == 0:
        times = struct.pack(">IIII", 3000000000, 3000000100, timescale, duration)
    else:
        times = struct.pack(">QQIQ", 3000000000, 3000000100, timescale, duration)
    matrix = struct.pack(">9i", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
    return full(b"mvhd", version, times + struct.pack(">ih", 0x10000, 0x100) + bytes(10) + matrix + bytes(24) +
                struct.pack(">I", next_track))


def tkhd(version, track, duration, width, height):
    if version == 0:
        times = struct.pack(">IIIII", 1, 2, track, 0, duration)
    else:
        times = struct.pack(">QQIIQ", 1, 2, track, 0, duration)
    matrix = struct.pack(">9i", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
    return full(b"tkhd", version, times + bytes(8) + struct.pack(">hhhH", 0, 0, 0x100, 0) + matrix +
                struct.pack(">II", width << 16, height << 16))


def mdhd(version, timescale, duration):
    if version == 0:
        times = struct.pack(">IIII", 5, 6, timescale, duration)
    else:
        times = struct.pack(">QQIQ", 5, 6, timescale, duration)
    return full(b"mdhd", version, times + struct.pack(">HH", 0x55C4, 0))


def hdlr(handler, name):
    return full(b"hdlr", 0, struct.pack(">I", 0) + handler + bytes(12) + name + b"\0")


def audio_track(version):
    esds = full(b"esds", 0, bytes.fromhex("03190000000411400000000000000000000000000502139006010280"))
    mp4a = box(b"mp4a", bytes(6) + struct.pack(">H", 1) + bytes(8) + struct.pack(">HHHHI", 2, 16, 0, 0, 44100 << 16)
               + esds)
    stsd = full(b"stsd", 0, struct.pack(">I", 1) + mp4a)
    stts = full(b"stts", 0, struct.pack(">III", 1, 10, 1024))
    stbl = box(b"stbl", stsd + stts + full(b"stsz", 0, struct.pack(">II", 0, 0)))
    dinf = box(b"dinf", full(b"dref", 0, struct.pack(">I", 1) + full(b"url ", 0, b"")[:-4] + b"\0\0\0\1"))
    minf = box(b"minf", full(b"smhd", 0, bytes(4)) + dinf + stbl)
    mdia = box(b"mdia", mdhd(version, 44100, 441000) + hdlr(b"soun", b"SoundHandler") + minf)
    edts = box(b"edts", full(b"elst", 0, struct.pack(">IIIi", 1, 10000, 0, 0x10000)))
    return box(b"trak", tkhd(version, 1, 10000, 0, 0) + edts + mdia)


def tags(iso_meta):
    ilst = box(b"ilst", box(b"\xa9nam", box(b"data", struct.pack(">II", 1, 0) + b"KIVRAN title")) +
               box(b"\xa9ART", box(b"data", struct.pack(">II", 1, 0) + b"Artist")))
    handler = hdlr(b"mdir", b"")
    if iso_meta:
        meta = full(b"meta", 0, handler + ilst)
    else:
        meta = box(b"meta", handler + ilst)
    return box(b"udta", meta)


def sample_files(workdir):
    files = []
    # An M4A: ftyp, moov with an audio track and tags (ISO meta), free, mdat with a 64-bit size.
    ftyp = box(b"ftyp", b"M4A " + struct.pack(">I", 512) + b"M4A mp42isom\0\0\0\0")
    moov = box(b"moov", mvhd(0, 1000, 10000, 2) + audio_track(0) + tags(True))
    payload = bytes(range(256)) * 3
    mdat = struct.pack(">I", 1) + b"mdat" + struct.pack(">Q", 16 + len(payload)) + payload
    files.append(("tagged.m4a", ftyp + moov + box(b"free", bytes(20)) + mdat))
    # A MOV: version 1 headers, a QuickTime meta without version and flags, and an mdat of size 0 (to the end).
    ftyp = box(b"ftyp", b"qt  " + struct.pack(">I", 0x200) + b"qt  ")
    moov = box(b"moov", mvhd(1, 600, 6000, 3) + audio_track(1) + tags(False))
    mdat = struct.pack(">I", 0) + b"mdat" + bytes(100)
    files.append(("movie.mov", ftyp + box(b"wide") + moov + mdat))
    # A 3GP whose edit box claims more than its track holds, cut inside the track.
    ftyp = box(b"ftyp", b"3gp4" + struct.pack(">I", 0) + b"3gp4isom")
    inner = audio_track(0)
    inner = inner[:100] + struct.pack(">I", 5000) + inner[104:]
    files.append(("broken.3gp", (ftyp + box(b"moov", mvhd(0, 90000, 1, 2) + inner))[:-50]))
    paths = []
    for name, data in files:
        path = os.path.join(workdir, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def walk(data):
    """Every box in file order: (offset, size, header length, type, end of the box holding it)."""
    boxes = []
    stack = [(0, len(data))]
    while stack:
        off, end = stack.pop()
        children = []
        while end - off >= 8:
            size, kind = struct.unpack_from(">I4s", data, off)
            header = 8
            if size == 1:
                if end - off < 16:
                    break
                header = 16
                size = struct.unpack_from(">Q", data, off + 8)[0]
                if size >= 2 ** 31:
                    size = end - off
            elif size == 0 or size >= 2 ** 31:
                size = end - off
            if size < header:
                break
            size = min(size, end - off)
            boxes.append((off, size, header, kind))
            start = off + header
            if kind in CONTAINERS:
                if kind == b"meta" and size - header >= 4:
                    if not (size - header >= 12 and data[start + 4:start + 8] == b"hdlr"):
                        start += 4
                children.append((start, off + size))
            off += size
        # The stack pops in reverse: push the children so that they come out in file order, but boxes are
        # numbered in file order only when sorted afterwards.
        for child in reversed(children):
            stack.append(child)
    return sorted(boxes)


def compare(layout, data, label):
    failures = []
    boxes = walk(data)
    for k, (off, size, header, kind) in enumerate(boxes):
        nm = "Box[%d]" % k
        if not layout.has(nm):
            failures.append("%s: %s missing (%r at %d)" % (label, nm, kind, off))
            break
        got = (layout.offset(nm), layout.raw(nm)[4:8])
        if got != (off, kind):
            failures.append("%s: %s is %r, the walker finds %r" % (label, nm, got, (off, kind)))
            break
        if header == 16 and layout.number(nm + ".LargeSize", ">Q") != size:
            failures.append("%s: %s.LargeSize differs" % (label, nm))
        fields = {b"mvhd": ("MovieHeader", [(0, 12, ">I", 20, ">I"), (0, 16, ">I", 24, ">Q"),
                                             (0, 92, ">I", 104, ">I")]),
                  b"tkhd": ("TrackHeader", [(0, 8, ">I", 16, ">I"), (0, 16, ">I", 24, ">Q"),
                                            (0, 72, ">I", 84, ">I"), (0, 76, ">I", 88, ">I")]),
                  b"mdhd": ("MediaHeader", [(0, 8, ">I", 16, ">I"), (0, 12, ">I", 20, ">Q")])}
        if kind in fields:
            member, checks = fields[kind]
            version = data[off + header]
            for _, at0, f0, at1, f1 in checks:
                at, fmt = (at0, f0) if version == 0 else (at1, f1)
                want = struct.unpack_from(fmt, data, off + header + 4 + at)[0]
                if layout.at("%s.%s" % (nm, member), at, fmt) != want:
                    failures.append("%s: %s.%s at %d is not %d" % (label, nm, member, at, want))
        if kind == b"ftyp":
            brands = (size - header - 8) // 4
            got = [layout.raw("%s.CompatibleBrands" % nm)[i * 4:i * 4 + 4] for i in range(brands)]
            want = [data[off + header + 8 + 4 * i:off + header + 12 + 4 * i] for i in range(brands)]
            if got != want or layout.raw(nm + ".FileType")[:4] != data[off + header:off + header + 4]:
                failures.append("%s: brands %r, file has %r" % (label, got, want))
    if layout.has("Box[%d]" % len(boxes)):
        failures.append("%s: more boxes than the walker finds" % label)
    if layout.covered_end() != len(data):
        failures.append("%s: layout ends at %d of %d" % (label, layout.covered_end(), len(data)))
    return failures


def compare_mutagen(layout, path, label):
    """Every atom of mutagen's tree is a box of the layout with the same offset and size."""
    failures = []
    with open(path, "rb") as f:
        atoms = mutagen.mp4.Atoms(f)
    by_offset = {layout.offset(n): n for n in layout.names("Box[") if "." not in n}
    todo = list(atoms.atoms)
    while todo:
        atom = todo.pop()
        nm = by_offset.get(atom.offset)
        if nm is None or layout.raw(nm)[4:8] != atom.name:
            failures.append("%s: mutagen's %r at %d is no box of the layout" % (label, atom.name, atom.offset))
            continue
        size = layout.number(nm + ".LargeSize", ">Q") if layout.raw(nm)[:4] == b"\0\0\0\1" else None
        if size is None:
            size = layout.at(nm, 0, ">I") if layout.raw(nm)[:4] != b"\0\0\0\0" else len(layout.data) - atom.offset
        if size != atom.length:
            failures.append("%s: %s is %d bytes, mutagen reads %d" % (label, nm, size, atom.length))
        todo += atom.children or []
    return failures


def check(workdir):
    failures = []
    for path in sample_files(workdir):
        label = os.path.basename(path)
        # Each sample goes through the symbol file of its extension, which includes MP4.SYM.
        symbols = os.path.splitext(label)[1][1:].upper() + ".SYM"
        layout = kivran_sym.run(symbols, path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (label, layout.status, layout.stderr))
        failures += compare(layout, layout.data, label)
        if label.endswith(".m4a"):
            # mutagen takes every meta box for the ISO form, so its tree is compared for that form only.
            failures += compare_mutagen(layout, path, label)
            if mutagen.mp4.MP4(path).tags.get("\xa9nam") != ["KIVRAN title"]:
                failures.append("%s: mutagen does not read the sample's tags" % label)
        if not label.startswith("broken"):
            info = mutagen.mp4.MP4(path)
            mdhd = [n for n in layout.names("Box[") if n.endswith(".MediaHeader")][0]
            version = layout.raw(mdhd.replace("MediaHeader", "FullBox"))[0]
            scale = layout.at(mdhd, 8 if version == 0 else 16, ">I")
            duration = layout.at(mdhd, 12, ">I") if version == 0 else layout.at(mdhd, 20, ">Q")
            if abs(duration / scale - info.info.length) > 1e-6:
                failures.append("%s: duration %f, mutagen reads %f" % (label, duration / scale, info.info.length))
        failures += kivran_sym.check_cut_copies(symbols, layout.data, workdir, label)
    # Files that do not start like a movie are shown as unknown data, all of it.
    other = os.path.join(workdir, "other.mp4")
    with open(other, "wb") as f:
        f.write(b"\0\0\0\x10RIFFxxxxyyyy" + bytes(20))
    failures += kivran_sym.only_unknown(kivran_sym.run("MP4.SYM", other), "other.mp4")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
