"""AVI: videos written here chunk by chunk after the AVI and OpenDML descriptions (headers, a video and a
sound stream, odd-sized chunks with padding, a rec list, the idx1 index, INFO tags, JUNK and an AVIX
continuation), against the writer's own record of every chunk."""
import os
import struct

import kivran_sym


class Writer:
    """Builds RIFF chunks and notes (path, offset, id, size, list type) for each as it is written."""

    def __init__(self):
        self.blob = bytearray()
        self.notes = []

    def chunk(self, path, ckid, body):
        self.notes.append((path, len(self.blob), ckid, len(body), None))
        self.blob += ckid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")

    def open_list(self, path, ckid, kind):
        self.notes.append((path, len(self.blob), ckid, None, kind))
        self.blob += ckid + b"\0\0\0\0" + kind
        return len(self.notes) - 1, len(self.blob) - 12

    def close_list(self, handle):
        note, at = handle
        size = len(self.blob) - at - 8
        struct.pack_into("<I", self.blob, at + 4, size)
        path, offset, ckid, _, kind = self.notes[note]
        self.notes[note] = (path, offset, ckid, size, kind)
        if size % 2:
            self.blob += b"\0"


def make(frames, continuation, sound=True):
    w = Writer()
    riff = w.open_list("Riff[0]", b"RIFF", b"AVI ")
    hdrl = w.open_list("Riff[0].Chunk[0]", b"LIST", b"hdrl")
    w.chunk("Riff[0].Chunk[0].Chunk[0]", b"avih", struct.pack("<14I", 40000, 100000, 0, 0x910, frames, 0,
                                                              2 if sound else 1, 4096, 32, 24, 0, 0, 0, 0))
    streams = [(b"vids", b"MJPG", struct.pack("<IiiHH4sIiiII", 40, 32, 24, 1, 24, b"MJPG", 32 * 24 * 3, 0, 0, 0, 0))]
    if sound:
        streams.append((b"auds", b"\0\0\0\0", struct.pack("<HHIIHHH", 1, 1, 8000, 8000, 1, 8, 0)))
    for s, (kind, handler, fmt) in enumerate(streams):
        strl = w.open_list("Riff[0].Chunk[0].Chunk[%d]" % (s + 1), b"LIST", b"strl")
        base = "Riff[0].Chunk[0].Chunk[%d]" % (s + 1)
        w.chunk(base + ".Chunk[0]", b"strh", kind + handler + struct.pack("<IHHIIIIIIII4h", 0, 0, 0, 0, 1, 25, 0,
                                                                          frames, 4096, 0xFFFFFFFF, 0, 0, 0, 32, 24))
        w.chunk(base + ".Chunk[1]", b"strf", fmt)
        w.chunk(base + ".Chunk[2]", b"strn", b"stream%d\0" % s)  # 8 bytes, or 8 + odd: see below
        w.close_list(strl)
    w.close_list(hdrl)
    info = w.open_list("Riff[0].Chunk[1]", b"LIST", b"INFO")
    w.chunk("Riff[0].Chunk[1].Chunk[0]", b"ISFT", b"KIVRAN\0")  # odd: padded
    w.close_list(info)
    w.chunk("Riff[0].Chunk[2]", b"JUNK", bytes(27))
    movi = w.open_list("Riff[0].Chunk[3]", b"LIST", b"movi")
    movi_at = len(w.blob) - 4
    index = []
    k = 0
    for f in range(frames):
        path = "Riff[0].Chunk[3].Chunk[%d]" % k
        body = bytes((f * 3 + i) & 0xFF for i in range(51 + f))  # odd and even sizes
        if f == 2:
            rec = w.open_list(path, b"LIST", b"rec ")
            w.chunk(path + ".Chunk[0]", b"00dc", body)
            if sound:
                w.chunk(path + ".Chunk[1]", b"01wb", bytes(33))
            w.close_list(rec)
        else:
            index.append(struct.pack("<4sIII", b"00dc", 0x10, len(w.blob) - movi_at, len(body)))
            w.chunk(path, b"00dc", body)
            if sound:
                k += 1
                w.chunk("Riff[0].Chunk[3].Chunk[%d]" % k, b"01wb", bytes(40))
        k += 1
    w.close_list(movi)
    w.chunk("Riff[0].Chunk[4]", b"idx1", b"".join(index))
    w.close_list(riff)
    if continuation:
        avix = w.open_list("Riff[1]", b"RIFF", b"AVIX")
        movi = w.open_list("Riff[1].Chunk[0]", b"LIST", b"movi")
        for f in range(3):
            w.chunk("Riff[1].Chunk[0].Chunk[%d]" % f, b"00dc", bytes(range(20 + f)))
        w.close_list(movi)
        w.close_list(avix)
    return bytes(w.blob), w.notes


def compare(layout, label, notes):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, expected %r" % (label, what, got, want))

    expect("status", layout.status, 0)
    for path, offset, ckid, size, kind in notes:
        if not layout.has(path):
            failures.append("%s: no %s" % (label, path))
            continue
        expect(path, (layout.offset(path), layout.at(path, 0, "4s"), layout.at(path, 4, "<I")), (offset, ckid, size))
        if kind:
            expect(path + ".Type", layout.at(path, 8, "4s"), kind)
        else:
            expect(path + ".Pad", layout.has(path + ".Pad"), bool(size % 2))
        if ckid == b"avih":
            expect(path + ".MainHeader.TotalFrames", layout.at(path + ".MainHeader", 16, "<I"),
                   struct.unpack_from("<I", layout.data, offset + 8 + 16)[0])
        if ckid == b"strf":
            field = ".BitmapHeader" if layout.data[offset + 8:offset + 12] == b"\x28\0\0\0" else ".WaveFormat"
            expect(path + field, layout.offset(path + field), offset + 8)
        if ckid == b"idx1":
            expect(path + ".Entry", layout.size(path + ".Entry"), size)
    expect("chunks", len([r for r in layout.records if r["type"] in ("CHUNKHEAD", "LISTHEAD")]), len(notes))
    expect("covered", layout.covered_end(), len(layout.data))
    expect("UnknownData", layout.has("UnknownData"), False)
    return failures


def check(workdir):
    failures = []
    for label, frames, continuation, sound in [("plain.avi", 5, False, True), ("opendml.avi", 4, True, True),
                                               ("silent.avi", 3, False, False)]:
        blob, notes = make(frames, continuation, sound)
        path = os.path.join(workdir, label)
        with open(path, "wb") as f:
            f.write(blob)
        failures += compare(kivran_sym.run("AVI.SYM", path), label, notes)
        failures += kivran_sym.check_cut_copies("AVI.SYM", blob, workdir, label)
    # Bytes after the last RIFF chunk are unknown; data that is not AVI is all unknown data.
    blob, _ = make(3, False)
    path = os.path.join(workdir, "trailing.avi")
    with open(path, "wb") as f:
        f.write(blob + b"garbage!")
    layout = kivran_sym.run("AVI.SYM", path)
    if not layout.has("UnknownData") or layout.offset("UnknownData") != len(blob):
        failures.append("trailing.avi: no UnknownData at %d" % len(blob))
    path = os.path.join(workdir, "not.avi")
    with open(path, "wb") as f:
        f.write(b"RIFF\x10\0\0\0WAVEfmt \0\0\0\0")
    layout = kivran_sym.run("AVI.SYM", path)
    failures += kivran_sym.only_unknown(layout, "not.avi")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
