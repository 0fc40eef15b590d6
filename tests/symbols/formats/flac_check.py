"""FLAC: files written by flac (seek table, cue sheet, tags, picture, padding) and sox, one with an
application block added here, checked block by block and field by field against mutagen's FLAC reading."""
import os
import struct
import subprocess

import mutagen.flac
import mutagen.id3

import kivran_sym

FIXTURES = os.environ.get("KIVRAN_FIXTURES_DIR",
                          os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))


def id3_length(data):
    """The length of an ID3v2 tag in front of the stream (header, body and footer), 0 when none."""
    if data[:3] != b"ID3":
        return 0
    body = data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9]
    return 10 + body + (10 if data[5] & 0x10 else 0)


def blocks(data):
    """(offset of the header, type, last flag, length) of every metadata block."""
    out = []
    off = id3_length(data) + 4
    while len(data) - off >= 4:
        head = data[off]
        length = int.from_bytes(data[off + 1:off + 4], "big")
        out.append((off, head & 0x7F, head >> 7, length))
        off += 4 + length
        if head >> 7:
            break
    return out


def sample_files(workdir):
    wav = os.path.join(workdir, "in.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "2", "sine", "440"], check=True)
    cue = os.path.join(workdir, "in.cue")
    with open(cue, "w") as f:
        f.write('FILE "in.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
                '  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n    INDEX 01 00:01:10\n')
    full = os.path.join(workdir, "full.flac")
    subprocess.run(["flac", "-s", "-f", "--tag=TITLE=KIVRAN", "--tag=ARTIST=Symbol files",
                    "--picture=" + os.path.join(FIXTURES, "image.png"), "-S", "5x", "--padding=300",
                    "--cuesheet=" + cue, "-o", full, wav], check=True)
    # The same with an application block after the stream information.
    with open(full, "rb") as f:
        data = f.read()
    app = b"KVRN" + b"application data"
    data = data[:42] + bytes([2]) + len(app).to_bytes(3, "big") + app + data[42:]
    application = os.path.join(workdir, "application.flac")
    with open(application, "wb") as f:
        f.write(data)
    small = os.path.join(workdir, "mono8.flac")
    subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "8", small, "synth", "0.3", "square", "300"],
                   check=True)
    # An ID3v2 tag in front of the stream, as some taggers write it (mutagen reads the FLAC behind it).
    tagged = os.path.join(workdir, "id3-in-front.flac")
    tags = mutagen.id3.ID3()
    tags.add(mutagen.id3.TIT2(encoding=3, text="KIVRAN"))
    tags.add(mutagen.id3.TPE1(encoding=3, text="Symbol files"))
    with open(small, "rb") as f:
        data = f.read()
    with open(tagged, "wb") as f:
        f.write(data)
    tags.save(tagged, v2_version=3, padding=lambda info: 32)
    return [full, application, small, tagged]


def streaminfo_fields(raw):
    packed = int.from_bytes(raw[10:18], "big")
    return (struct.unpack(">H", raw[0:2])[0], struct.unpack(">H", raw[2:4])[0], int.from_bytes(raw[4:7], "big"),
            int.from_bytes(raw[7:10], "big"), packed >> 44, (packed >> 41 & 7) + 1, (packed >> 36 & 31) + 1,
            packed & (2 ** 36 - 1), int.from_bytes(raw[18:34], "big"))


def compare(layout, path, label):
    failures = []
    ref = mutagen.flac.FLAC(path)
    found = blocks(layout.data)
    codes = [b.code for b in ref.metadata_blocks]
    if [t for _, t, _, _ in found] != codes:
        failures.append("%s: block types %r, mutagen %r" % (label, [t for _, t, _, _ in found], codes))
        return failures
    for k, (off, kind, last, length) in enumerate(found):
        nm = "Block[%d]" % k
        if layout.offset(nm) != off or layout.raw(nm) != layout.data[off:off + 4]:
            failures.append("%s: %s is not at %d" % (label, nm, off))
            continue
        contents = [n for n in layout.names(nm + ".")]
        if sum(layout.size(n) for n in contents) != length:
            failures.append("%s: %s lays out %d of %d bytes" % (label, nm, sum(layout.size(n) for n in contents),
                                                                length))
        if kind == 0:
            i = ref.info
            want = (i.min_blocksize, i.max_blocksize, i.min_framesize, i.max_framesize, i.sample_rate, i.channels,
                    i.bits_per_sample, i.total_samples, i.md5_signature)
            got = streaminfo_fields(layout.raw(nm + ".StreamInfo"))
            if got != want:
                failures.append("%s: stream information %r, mutagen %r" % (label, got, want))
        elif kind == 2:
            block = ref.metadata_blocks[k]
            if layout.raw(nm + ".ApplicationId") + layout.raw(nm + ".ApplicationData") != block.data:
                failures.append("%s: application block differs" % label)
        elif kind == 3:
            raw = layout.raw(nm + ".SeekPoint")
            got = [struct.unpack_from(">QQH", raw, 18 * j) for j in range(len(raw) // 18)]
            want = [tuple(p) for p in ref.seektable.seekpoints]
            if got != want:
                failures.append("%s: seek points %r, mutagen %r" % (label, got, want))
        elif kind == 4:
            got = [layout.raw(nm + ".VendorText").decode()]
            want = [ref.tags.vendor]
            for j in range(layout.number(nm + ".CommentCount", "<I")):
                got.append(layout.raw("%s.Comment[%d].Text" % (nm, j)).decode())
                if layout.number("%s.Comment[%d].Length" % (nm, j), "<I") != len(got[-1].encode()):
                    failures.append("%s: comment %d length differs" % (label, j))
            want += ["%s=%s" % kv for kv in ref.tags]
            if got != want:
                failures.append("%s: comments %r, mutagen %r" % (label, got, want))
        elif kind == 5:
            sheet = ref.cuesheet
            head = layout.raw(nm + ".CueSheet")
            got = [(head[:128].rstrip(b"\0"), struct.unpack(">Q", head[128:136])[0], head[136] >> 7)]
            want = [(sheet.media_catalog_number.rstrip(b"\0"), sheet.lead_in_samples, int(sheet.compact_disc))]
            for t, track in enumerate(sheet.tracks):
                raw = layout.raw("%s.Track[%d]" % (nm, t))
                indexes = []
                if layout.has("%s.Track[%d].Index" % (nm, t)):
                    idx = layout.raw("%s.Track[%d].Index" % (nm, t))
                    indexes = [(idx[12 * j + 8], struct.unpack_from(">Q", idx, 12 * j)[0])
                               for j in range(len(idx) // 12)]
                got.append((struct.unpack(">Q", raw[:8])[0], raw[8], raw[9:21].rstrip(b"\0"), indexes))
                want.append((track.start_offset, track.track_number, track.isrc.encode().rstrip(b"\0")
                             if isinstance(track.isrc, str) else track.isrc.rstrip(b"\0"),
                             [(i.index_number, i.index_offset) for i in track.indexes]))
            if got != want:
                failures.append("%s: cue sheet %r, mutagen %r" % (label, got, want))
        elif kind == 6:
            pic = ref.pictures[0]
            size = layout.raw(nm + ".PictureSize")
            got = (layout.at(nm + ".Picture", 0, ">I"), layout.raw(nm + ".Mime").decode(),
                   layout.raw(nm + ".Description").decode() if layout.has(nm + ".Description") else "",
                   struct.unpack(">IIIII", size)[:4], layout.raw(nm + ".PictureData"))
            want = (pic.type, pic.mime, pic.desc, (pic.width, pic.height, pic.depth, pic.colors), pic.data)
            if got != want:
                failures.append("%s: picture %r, mutagen %r" % (label, got[:4], want[:4]))
        elif kind == 1 and layout.raw(nm + ".Padding") != bytes(length):
            failures.append("%s: padding differs" % label)
    end = found[-1][0] + 4 + found[-1][3]
    if layout.offset("Frames") != end or layout.covered_end() != len(layout.data):
        failures.append("%s: frames do not run from %d to the end" % (label, end))
    return failures


def check(workdir):
    failures = []
    for path in sample_files(workdir):
        label = os.path.basename(path)
        layout = kivran_sym.run("FLAC.SYM", path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (label, layout.status, layout.stderr))
        failures += compare(layout, path, label)
        failures += kivran_sym.check_cut_copies("FLAC.SYM", layout.data, workdir, label)
        tag = id3_length(layout.data)
        if tag:
            frames = [n for n in layout.names("Id3v2.Frame[") if "." not in n[len("Id3v2."):]]
            if layout.offset("Signature") != tag or len(frames) != len(mutagen.id3.ID3(path).values()):
                failures.append("%s: the ID3v2 tag of %d bytes and %d frames is not laid out before fLaC" %
                                (label, tag, len(mutagen.id3.ID3(path).values())))
            # The MP3 symbol file, which a tag in front would otherwise point to, invents no frames in it.
            if kivran_sym.run("MP3.SYM", path).names("Frame["):
                failures.append("%s: MP3.SYM lays out MPEG frames in a FLAC stream" % label)
    # Data without the signature is shown as unknown data, all of it.
    other = os.path.join(workdir, "other.flac")
    with open(other, "wb") as f:
        f.write(b"fLaX" + bytes(60))
    layout = kivran_sym.run("FLAC.SYM", other)
    if [r["name"] for r in layout.records] != ["UnknownData"] or layout.covered_end() != 64:
        failures.append("other.flac: %r" % [r["name"] for r in layout.records])
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
