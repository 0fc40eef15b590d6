"""OGG: Vorbis files written by sox and Opus streams written here page by page, every page checked against a
page walker of this check (with the CRC) and mutagen's page reading; the identification headers against
mutagen's OggVorbis and OggOpus."""
import os
import struct
import subprocess

import mutagen.ogg
import mutagen.oggopus
import mutagen.oggvorbis

import kivran_sym


def crc(data):
    value = 0
    for byte in data:
        value ^= byte << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7) if value & 0x80000000 else value << 1
            value &= 0xFFFFFFFF
    return value


def page(kind, granule, serial, sequence, packets, open_end=False):
    """A page with its CRC; with open_end the last packet (a multiple of 255 bytes) goes on in the next page."""
    table = b""
    body = b""
    for packet in packets:
        table += b"\xff" * (len(packet) // 255) + bytes([len(packet) % 255])
        body += packet
    if open_end:
        table = table[:-1]
    header = b"OggS" + struct.pack("<BBqIII", 0, kind, granule, serial, sequence, 0) + bytes([len(table)])
    data = bytearray(header + table + body)
    struct.pack_into("<I", data, 22, crc(data))
    return bytes(data)


def opus_stream(serial, channels, pages):
    head = b"OpusHead" + struct.pack("<BBHIhB", 1, channels, 312, 48000, 0, 0)
    tags = b"OpusTags" + struct.pack("<I", 6) + b"KIVRAN" + struct.pack("<I", 1) + struct.pack("<I", 9) + b"TITLE=Sym"
    out = [page(2, 0, serial, 0, [head]), page(0, 0, serial, 1, [tags])]
    for i in range(pages):
        packets = [bytes([(i * 7 + j) & 0xFF]) * (40 + 100 * j) for j in range(3)]
        out.append(page(4 if i == pages - 1 else 0, 960 * 3 * (i + 1), serial, i + 2, packets))
    return out


def sample_files(workdir):
    paths = []
    for name, args in [("tone.ogg", ["-r", "44100", "-c", "2", "synth", "1", "sine", "440"]),
                       ("long.oga", ["-r", "8000", "-c", "1", "synth", "6", "pinknoise"])]:
        path = os.path.join(workdir, name)
        subprocess.run(["sox", "-n"] + args[:4] + ["-t", "ogg", path] + args[4:], check=True, capture_output=True)
        paths.append(path)
    # Opus: one stream with a packet longer than 255 bytes (lacing values of 255), a 1000-byte packet
    # spanning two pages, and a second file with bytes that are not a page between pages.
    pages = opus_stream(0x1234, 2, 5)
    big = bytes(range(256)) * 4
    pages[3:3] = [page(0, -1, 0x1234, 3, [big[:510]], open_end=True), page(1, 960, 0x1234, 4, [big[510:]])]
    path = os.path.join(workdir, "stream.opus")
    with open(path, "wb") as f:
        f.write(b"".join(pages))
    paths.append(path)
    path = os.path.join(workdir, "gaps.opus")
    with open(path, "wb") as f:
        f.write(b"".join(p + (b"junk" * i if i % 2 else b"") for i, p in enumerate(pages)) + b"Og")
    paths.append(path)
    return paths


def walk(data):
    """(offset, header, segment table, payload length) of every page, skipping bytes that are no page."""
    pages = []
    off = 0
    while off < len(data):
        if data[off:off + 4] != b"OggS" or len(data) - off < 27:
            nxt = data.find(b"OggS", off + 1)
            if nxt < 0:
                break
            off = nxt
            continue
        count = min(data[off + 26], len(data) - off - 27)
        table = data[off + 27:off + 27 + count]
        length = min(sum(table), len(data) - off - 27 - count)
        pages.append((off, data[off:off + 27], table, length))
        off += 27 + count + length
    return pages


def compare(layout, data, label):
    failures = []
    pages = walk(data)
    for k, (off, header, table, length) in enumerate(pages):
        nm = "Page[%d]" % k
        if not layout.has(nm) or layout.offset(nm) != off or layout.raw(nm) != header:
            failures.append("%s: %s is not the page at %d" % (label, nm, off))
            break
        got_table = layout.raw(nm + ".SegmentTable") if table else b""
        if got_table != table:
            failures.append("%s: %s.SegmentTable differs" % (label, nm))
        names = [n for n in layout.names(nm + ".") if n != nm + ".SegmentTable"]
        body = sum(layout.size(n) for n in names)
        if body != length:
            failures.append("%s: %s has %d payload bytes, the walker finds %d" % (label, nm, body, length))
        if len(data) - off >= 27 + len(table) + length and len(table) == data[off + 26]:
            whole = bytearray(data[off:off + 27 + len(table) + length])
            want = struct.unpack_from("<I", whole, 22)[0]
            whole[22:26] = bytes(4)
            if crc(whole) != want:
                failures.append("%s: page %d has a wrong CRC: the sample or the walker is broken" % (label, k))
    if layout.has("Page[%d]" % len(pages)):
        failures.append("%s: more pages than the walker finds" % label)
    if layout.covered_end() != len(data):
        failures.append("%s: layout ends at %d of %d" % (label, layout.covered_end(), len(data)))
    return failures


def compare_mutagen(layout, path, label):
    failures = []
    with open(path, "rb") as f:
        k = 0
        while True:
            try:
                ref = mutagen.ogg.OggPage(f)
            except EOFError:
                break
            nm = "Page[%d]" % k
            got = (layout.offset(nm), layout.at(nm, 6, "<q"), layout.at(nm, 14, "<I"), layout.at(nm, 18, "<I"),
                   layout.at(nm, 5, "<B") & 1, layout.at(nm, 5, "<B") >> 1 & 1, layout.at(nm, 5, "<B") >> 2 & 1)
            want = (ref.offset, ref.position, ref.serial, ref.sequence, int(ref.continued), int(ref.first),
                    int(ref.last))
            if got != want:
                failures.append("%s: %s reads %r, mutagen %r" % (label, nm, got, want))
            k += 1
    if layout.has("Page[%d]" % k):
        failures.append("%s: more pages than mutagen reads" % label)
    if label.endswith(".opus"):
        info = mutagen.oggopus.OggOpus(path).info
        if layout.at("Page[0].Opus", 9, "<B") != info.channels:
            failures.append("%s: Opus channels differ from mutagen's" % label)
    else:
        info = mutagen.oggvorbis.OggVorbis(path).info
        got = (layout.at("Page[0].Vorbis", 11, "<B"), layout.at("Page[0].Vorbis", 12, "<I"),
               layout.at("Page[0].Vorbis", 20, "<i"))
        if got != (info.channels, info.sample_rate, info.bitrate):
            failures.append("%s: Vorbis header %r, mutagen %r" % (label, got, (info.channels, info.sample_rate,
                                                                              info.bitrate)))
    return failures


def check(workdir):
    failures = []
    for path in sample_files(workdir):
        label = os.path.basename(path)
        symbols = os.path.splitext(label)[1][1:].upper() + ".SYM"
        layout = kivran_sym.run(symbols, path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (label, layout.status, layout.stderr))
        failures += compare(layout, layout.data, label)
        if not label.startswith("gaps"):
            failures += compare_mutagen(layout, path, label)
        else:
            gaps = layout.names("Unknown[")
            if len(gaps) < 3 or any(not layout.raw(n).startswith(b"junk") for n in gaps[:-1]):
                failures.append("%s: the bytes between pages are not shown as Unknown: %r" % (label, gaps))
        failures += kivran_sym.check_cut_copies(symbols, layout.data, workdir, label)
    # Data without the signature is shown as unknown data, all of it.
    other = os.path.join(workdir, "other.ogg")
    with open(other, "wb") as f:
        f.write(b"OggT" + bytes(60))
    failures += kivran_sym.only_unknown(kivran_sym.run("OGG.SYM", other), "other.ogg")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
