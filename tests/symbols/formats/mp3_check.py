"""MP3: files written by lame (MPEG-1, 2 and 2.5, CBR and VBR, with CRCs, ID3v1 and ID3v2.3 tags), tags in
version 2.4 added with mutagen, a version 2.2 tag and bytes that are not frames added here, and layer II
from sox; every frame checked against a frame walker of this check, the tags and stream format against
mutagen."""
import os
import struct
import subprocess

import mutagen.apev2
import mutagen.id3
import mutagen.mp3

import kivran_sym

BITRATES = {(3, 3): [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
            (3, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
            (3, 1): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
            (2, 3): [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
            (2, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
RATES = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}


def frame_length(h):
    if h >> 21 != 0x7FF:
        return 0
    version, layer, index, rate, pad = h >> 19 & 3, h >> 17 & 3, h >> 12 & 15, h >> 10 & 3, h >> 9 & 1
    if version == 1 or layer == 0 or index in (0, 15) or rate == 3:
        return 0
    kbps = BITRATES[(3 if version == 3 else 2, layer if version == 3 or layer == 3 else 2)][index] * 1000
    hz = RATES[version][rate]
    if layer == 3:
        return (12 * kbps // hz + pad) * 4
    return (72 if layer == 1 and version != 3 else 144) * kbps // hz + pad


def frames(data, start, end):
    """(offset, length) of every audio frame between start and end, searching past bytes that are not one."""
    out = []
    off = start
    while off < end:
        n = frame_length(struct.unpack(">I", data[off:off + 4])[0]) if end - off >= 4 else 0
        if n:
            out.append((off, min(n, end - off)))
            off += n
        else:
            off += 1
    return out


def syncsafe(raw):
    return raw[0] << 21 | raw[1] << 14 | raw[2] << 7 | raw[3]


def id3v2_frames(data):
    major = data[3]
    end = 10 + syncsafe(data[6:10])
    at, head, out = 10, 6 if major == 2 else 10, []
    if data[5] & 0x40:
        at += syncsafe(data[10:14]) if major == 4 else struct.unpack(">I", data[10:14])[0] + 4
    while end - at >= head and data[at] != 0:
        if major == 2:
            size = int.from_bytes(data[at + 3:at + 6], "big")
        elif major == 3:
            size = struct.unpack(">I", data[at + 4:at + 8])[0]
        else:
            size = syncsafe(data[at + 4:at + 8])
        out.append((at, data[at:at + head - (3 if major == 2 else 6)], size))
        at += head + size
    return out, end


def sample_files(workdir):
    wav = os.path.join(workdir, "in.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "1", "sine", "440"], check=True)
    out = {}
    for name, args in [("cbr.mp3", ["-b", "128", "--tt", "KIVRAN", "--ta", "Symbols", "--add-id3v2"]),
                       ("mpeg2.mp3", ["--resample", "16", "-b", "32", "-m", "m"]),
                       ("mpeg25.mp3", ["--resample", "8", "-V", "6", "-p"])]:
        path = os.path.join(workdir, name)
        subprocess.run(["lame", "--quiet"] + args + [wav, path], check=True)
        out[name] = path
    # Tags of version 2.4 with a picture and padding, written by mutagen.
    tags = mutagen.id3.ID3()
    tags.add(mutagen.id3.TIT2(encoding=3, text="Titel \u00e4"))
    tags.add(mutagen.id3.APIC(encoding=0, mime="image/png", type=3, desc="", data=b"\x89PNG" + bytes(300)))
    tags.save(out["mpeg2.mp3"], v2_version=4, padding=lambda info: 64)
    # A version 2.2 tag and bytes that are not frames between the frames.
    with open(out["mpeg25.mp3"], "rb") as f:
        data = f.read()
    body = b"TT2" + (7).to_bytes(3, "big") + b"\0KIVRAN" + b"TP1" + (4).to_bytes(3, "big") + b"\0Sym" + bytes(5)
    tag = b"ID3\x02\x00\x00" + bytes([0, 0, 0, len(body)]) + body
    spots = frames(data, 0, len(data))
    cut = spots[3][0]
    cut2 = spots[6][0]
    data = tag + data[:cut] + b"\xffjunk\xff\x00" + data[cut:cut2] + bytes(3) + data[cut2:]
    with open(out["mpeg25.mp3"], "wb") as f:
        f.write(data)
    layer2 = os.path.join(workdir, "layer2.mp2")
    subprocess.run(["sox", wav, layer2], check=True)
    return list(out.values()) + [layer2]


def compare(layout, path, label):
    failures = []
    data = layout.data
    start = 0
    if data[:3] == b"ID3":
        found, start = id3v2_frames(data)
        ref = mutagen.id3.ID3(path)
        if layout.raw("Id3v2")[3:5] != bytes(ref.version[1:]) or start != ref.size:
            failures.append("%s: ID3 header %r, mutagen version %r size %d" % (label, layout.raw("Id3v2"), ref.version,
                                                                               ref.size))
        if len(found) != len(ref.values()) or len(layout.names("Id3v2.Frame[")) != 2 * len(found):
            failures.append("%s: %d ID3 frames, mutagen reads %d" % (label, len(layout.names("Id3v2.Frame[")) // 2,
                                                                     len(ref.values())))
        for i, (at, ident, size) in enumerate(found):
            nm = "Id3v2.Frame[%d]" % i
            if layout.offset(nm) != at or layout.raw(nm)[:len(ident)] != ident or layout.size(nm + ".Data") != size:
                failures.append("%s: %s differs from the frame %r at %d" % (label, nm, ident, at))
        if ref.version[1] != 2 and sorted(f[1].decode() for f in found) != sorted(f.FrameID for f in ref.values()):
            failures.append("%s: frame IDs differ from mutagen's" % label)
    end = len(data) - 128 if data[-128:-125] == b"TAG" else len(data)
    spots = frames(data, start, end)
    for k, (off, length) in enumerate(spots):
        nm = "Frame[%d]" % k
        if not layout.has(nm + ".Header") or layout.offset(nm + ".Header") != off:
            failures.append("%s: %s is not the frame at %d" % (label, nm, off))
            break
        got = sum(layout.size(n) for n in (nm + ".Header", nm + ".Crc", nm + ".Data") if layout.has(n))
        if got != length:
            failures.append("%s: %s is %d bytes, the walker finds %d" % (label, nm, got, length))
    if layout.has("Frame[%d].Header" % len(spots)):
        failures.append("%s: more frames than the walker finds" % label)
    info = mutagen.mp3.MP3(path).info
    header = layout.number("Frame[0].Header", ">I")
    got = ({3: 1, 2: 2, 0: 2.5}[header >> 19 & 3], 4 - (header >> 17 & 3), (header >> 6 & 3) != 3,
           not header >> 16 & 1)
    want = (info.version, info.layer, info.channels == 2, info.protected)
    if got != want:
        failures.append("%s: first frame %r, mutagen %r" % (label, got, want))
    if end < len(data):
        v1 = mutagen.id3.ParseID3v1(data[-128:])
        if layout.raw("Id3v1")[3:33].rstrip(b"\0").decode() != str(v1["TIT2"]):
            failures.append("%s: ID3v1 title differs from mutagen's" % label)
    if layout.covered_end() != len(data):
        failures.append("%s: layout ends at %d of %d" % (label, layout.covered_end(), len(data)))
    return failures


def ape_tag(items):
    """An APEv2 tag with a header and a footer: (key, value) text items, little-endian numbers."""
    body = b"".join(struct.pack("<II", len(v), 0) + k + b"\0" + v for k, v in items)

    def block(flags):
        return b"APETAGEX" + struct.pack("<IIII", 2000, len(body) + 32, len(items), flags) + bytes(8)
    return block(0xA0000000) + body + block(0x80000000)


def tagged_files(workdir, cbr):
    """Failures of the tags and streams the frame walker alone does not meet: a second ID3v2 tag among the
    frames and an APEv2 tag before the ID3v1 tag (read back with mutagen), and a free-format stream."""
    failures = []
    with open(cbr, "rb") as f:
        data = f.read()
    start = 10 + syncsafe(data[6:10])
    spots = frames(data, start, len(data) - 128)
    second = mutagen.id3.ID3()
    second.add(mutagen.id3.TIT2(encoding=3, text="second"))
    path = os.path.join(workdir, "second.id3")
    open(path, "wb").close()
    second.save(path, v2_version=4, padding=lambda info: 16)
    with open(path, "rb") as f:
        second_tag = f.read()
    ape = ape_tag([(b"Title", b"KIVRAN"), (b"Artist", b"Symbols")])
    cut = spots[2][0]
    blob = data[:cut] + second_tag + data[cut:-128] + ape + data[-128:]
    path = os.path.join(workdir, "tags.mp3")
    with open(path, "wb") as f:
        f.write(blob)
    layout = kivran_sym.run("MP3.SYM", path)
    ape_at = len(blob) - 128 - len(ape)
    got = (layout.offset("Id3v2[1]") if layout.has("Id3v2[1]") else None,
           len(layout.names("Id3v2[1].Frame[")) // 2,
           layout.offset("ApeTag.Header") if layout.has("ApeTag.Header") else None,
           layout.size("ApeTag.Items") if layout.has("ApeTag.Items") else None,
           layout.offset("ApeTag.Footer") if layout.has("ApeTag.Footer") else None,
           len(layout.names("Frame[")) // 2 >= len(spots), layout.offset("Id3v1"), layout.names("Unknown["))
    want = (cut, 1, ape_at, len(ape) - 64, len(blob) - 160, True, len(blob) - 128, [])
    if got != want or sorted(mutagen.apev2.APEv2(path).keys()) != ["Artist", "Title"]:
        failures.append("tags.mp3: %r, expected %r" % (got, want))
    if layout.status != 0 or layout.covered_end() != len(blob):
        failures.append("tags.mp3: status %d, layout ends at %d of %d" % (layout.status, layout.covered_end(),
                                                                          len(blob)))
    # Free format: bit-rate index 0, every frame as long as the distance to the next header (480 bytes
    # here; the frames' bytes hold no FF, so no false header lies among them).
    header = struct.pack(">I", 0xFFFB00C4)
    blob = b"".join(header + bytes([0x55 + k]) * 476 for k in range(8))
    path = os.path.join(workdir, "free.mp3")
    with open(path, "wb") as f:
        f.write(blob)
    layout = kivran_sym.run("MP3.SYM", path)
    got = [(layout.offset("Frame[%d].Header" % k), sum(layout.size(n) for n in layout.names("Frame[%d]." % k)))
           for k in range(8) if layout.has("Frame[%d].Header" % k)]
    if got != [(480 * k, 480) for k in range(8)] or layout.status != 0:
        failures.append("free.mp3: frames %r, status %d" % (got, layout.status))
    return failures


def check(workdir):
    failures = []
    samples = sample_files(workdir)
    failures += tagged_files(workdir, samples[0])
    for path in samples:
        label = os.path.basename(path)
        layout = kivran_sym.run("MP3.SYM", path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (label, layout.status, layout.stderr))
        failures += compare(layout, path, label)
        gaps = [layout.raw(n)[:2] for n in layout.names("Unknown[")]
        if label == "mpeg25.mp3" and gaps != [b"\xffj", b"\0\0"]:
            failures.append("%s: the bytes between frames are not shown as Unknown" % label)
        failures += kivran_sym.check_cut_copies("MP3.SYM", layout.data, workdir, label)
    # Data without the signature is shown as unknown data, all of it.
    other = os.path.join(workdir, "other.mp3")
    with open(other, "wb") as f:
        f.write(b"RIFF" + bytes(60))
    failures += kivran_sym.only_unknown(kivran_sym.run("MP3.SYM", other), "other.mp3")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
