"""PCAP and PCAPNG: captures written here with struct (both byte orders, micro- and nanosecond times,
packets cut to the snap length; pcap-ng sections of both byte orders with interface, enhanced, simple,
statistics and other blocks and options), every record checked against a reader of this check and the
packets against tcpdump's reading."""
import os
import re
import struct
import subprocess

import kivran_sym


def frame(i):
    """An Ethernet frame of an experimental ether type, 60 to 1500 bytes."""
    length = 60 + (i * 97) % 1441
    return bytes.fromhex("020000000001") + bytes.fromhex("020000000002") + b"\x88\xb5" + bytes(
        (i + j) & 0xFF for j in range(length - 14))


def pcap(order, nano, count, snaplen):
    magic = 0xA1B23C4D if nano else 0xA1B2C3D4
    out = struct.pack(order + "IHHiIII", magic, 2, 4, 0, 0, snaplen, 1)
    times = []
    for i in range(count):
        data = frame(i)
        seconds, fraction = 1700000000 + i, (i * 123457) % (10 ** 9 if nano else 10 ** 6)
        times.append((seconds, fraction, len(data)))
        kept = data[:snaplen]
        out += struct.pack(order + "IIII", seconds, fraction, len(kept), len(data)) + kept
    return out, times


def option(order, code, value):
    return struct.pack(order + "HH", code, len(value)) + value + bytes((4 - len(value) % 4) % 4)


def block(order, kind, body):
    return struct.pack(order + "II", kind, len(body) + 12) + body + struct.pack(order + "I", len(body) + 12)


def pcapng(count, orders):
    out = b""
    times = []
    for order in orders:
        end = option(order, 0, b"")
        out += block(order, 0x0A0D0D0A, struct.pack(order + "IHHq", 0x1A2B3C4D, 1, 0, -1) +
                     option(order, 4, b"KIVRAN check") + end)
        out += block(order, 1, struct.pack(order + "HHI", 1, 0, 128) + option(order, 2, b"eth0") + end)
        for i in range(count):
            data = frame(i)
            kept = data[:128]
            stamp = (1700000000 + i) * 10 ** 6 + i * 7
            times.append((stamp // 10 ** 6, stamp % 10 ** 6, len(data)))
            body = struct.pack(order + "IIIII", 0, stamp >> 32, stamp & 0xFFFFFFFF, len(kept), len(data)) + kept
            body += bytes((4 - len(kept) % 4) % 4)
            if i % 3 == 0:
                body += option(order, 1, b"comment %d" % i) + end
            out += block(order, 6, body)
        data = frame(count)
        out += block(order, 3, struct.pack(order + "I", len(data)) + data[:128])
        times.append((0, 0, len(data)))
        out += block(order, 4, struct.pack(order + "HH", 1, 9) + bytes([10, 0, 0, 1]) + b"host\0" + bytes(7))
        out += block(order, 5, struct.pack(order + "III", 0, 0, 5) + end)
    return out, times


def read_pcap(data):
    order = "<" if data[:4] in (b"\xd4\xc3\xb2\xa1", b"\x4d\x3c\xb2\xa1") else ">"
    records = []
    off = 24
    while len(data) - off >= 16:
        head = struct.unpack_from(order + "IIII", data, off)
        records.append((off, head, min(head[2], len(data) - off - 16)))
        off += 16 + records[-1][2]
    return order, records


def read_pcapng(data):
    blocks = []
    off = 0
    order = "<"
    while len(data) - off >= 12:
        if data[off:off + 4] == b"\x0a\x0d\x0d\x0a":
            order = "<" if data[off + 8] == 0x4D else ">"
        kind, total = struct.unpack_from(order + "II", data, off)
        if total < 12 or total > len(data) - off:
            blocks.append((off, kind, None, order))
            break
        blocks.append((off, kind, total, order))
        off += total
    return blocks


def tcpdump(path, nano):
    args = ["tcpdump", "-r", path, "-nn", "-tt", "-e"]
    if nano:
        args.append("--time-stamp-precision=nano")
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        m = re.match(r"(\d+)\.(\d+) .* length (\d+)", line)
        if m:
            found.append(tuple(int(g) for g in m.groups()))
    return found


def compare_pcap(layout, path, nano, times, label):
    failures = []
    order, records = read_pcap(layout.data)
    if layout.raw("Header") != layout.data[:24]:
        failures.append("%s: Header differs" % label)
    for k, (off, head, length) in enumerate(records):
        nm = "Packet[%d]" % k
        if layout.offset(nm) != off or struct.unpack(order + "IIII", layout.raw(nm)) != head:
            failures.append("%s: %s is not the record at %d" % (label, nm, off))
            break
        if layout.size(nm + ".Data") != length or layout.offset(nm + ".Data") != off + 16:
            failures.append("%s: %s.Data is not %d bytes" % (label, nm, length))
    if layout.has("Packet[%d]" % len(records)):
        failures.append("%s: more packets than the reader finds" % label)
    got = [struct.unpack(order + "IIII", layout.raw("Packet[%d]" % k)) for k in range(len(records))]
    if [(s, f, o) for s, f, _, o in got] != tcpdump(path, nano) or [(s, f, o) for s, f, _, o in got] != times:
        failures.append("%s: packets differ from tcpdump's reading" % label)
    return failures


def compare_pcapng(layout, path, times, label, with_tcpdump):
    failures = []
    blocks = read_pcapng(layout.data)
    packets = []
    for k, (off, kind, total, order) in enumerate(blocks):
        nm = "Block[%d]" % k
        if layout.offset(nm) != off or struct.unpack(order + "II", layout.raw(nm))[0] != kind:
            failures.append("%s: %s is not the block at %d" % (label, nm, off))
            break
        parts = layout.names(nm + ".")
        if total is not None and sum(layout.size(n) for n in parts) + 8 != total:
            failures.append("%s: %s covers %d of %d bytes" % (label, nm, sum(layout.size(n) for n in parts) + 8,
                                                            total))
        if total is not None and layout.number(nm + ".TotalLength2", order + "I") != total:
            failures.append("%s: %s.TotalLength2 differs" % (label, nm))
        if kind == 6:
            f = struct.unpack(order + "IIIII", layout.raw(nm + ".Packet"))
            stamp = f[1] << 32 | f[2]
            packets.append((stamp // 10 ** 6, stamp % 10 ** 6, f[4]))
            if layout.size(nm + ".Data") != f[3]:
                failures.append("%s: %s.Data is not %d bytes" % (label, nm, f[3]))
        elif kind == 3:
            packets.append((0, 0, layout.number(nm + ".Simple", order + "I")))
        elif kind == 1 and layout.at(nm + ".Interface", 4, order + "I") != 128:
            failures.append("%s: %s snap length differs" % (label, nm))
    if packets != times or (with_tcpdump and packets != tcpdump(path, False)):
        failures.append("%s: packets differ from tcpdump's reading" % label)
    return failures


PACKET_FIELDS = ("InterfaceId", "TimestampHigh", "TimestampLow", "CapturedLength", "OriginalLength")


def compare_shown(symbols, path, data, label):
    """The numbers as the program shows them (--dump-symbols), each section in its own byte order, against
    the reader here."""
    failures = []
    shown = kivran_sym.shown_values(symbols, path)
    for k, (off, kind, total, order) in enumerate(read_pcapng(data)):
        nm = "Block[%d]" % k
        want = {nm + ".Type": kind, nm + ".TotalLength": struct.unpack_from(order + "I", data, off + 4)[0]}
        if total is not None:
            want[nm + ".TotalLength2"] = total
        if kind == 0x0A0D0D0A:
            want[nm + ".Section.ByteOrderMagic"] = 0x1A2B3C4D
            want[nm + ".Section.VersionMajor"] = 1
        elif kind == 1:
            want[nm + ".Interface.LinkType"] = 1
            want[nm + ".Interface.SnapLen"] = 128
        elif kind == 6:
            for i, field in enumerate(PACKET_FIELDS):
                want[nm + ".Packet." + field] = struct.unpack_from(order + "I", data, off + 8 + 4 * i)[0]
        elif kind == 3:
            want[nm + ".Simple.OriginalLength"] = struct.unpack_from(order + "I", data, off + 8)[0]
        for name, value in sorted(want.items()):
            if shown.get(name) != value:
                got = shown.get(name)
                failures.append("%s: %s is shown as %s, expected %08X (%s section)" % (
                    label, name, "none" if got is None else "%08X" % got, value,
                    "big-endian" if order == ">" else "little-endian"))
                return failures
    return failures


def check(workdir):
    failures = []
    samples = [("le-micro.pcap", "<", False, 40, 65535), ("be-nano.pcap", ">", True, 25, 65535),
               ("le-snap.pcap", "<", False, 30, 100)]
    for name, order, nano, count, snaplen in samples:
        data, times = pcap(order, nano, count, snaplen)
        path = os.path.join(workdir, name)
        with open(path, "wb") as f:
            f.write(data)
        # Tools name captures of either format .pcap or .pcapng: both symbol files read both.
        for symbols in ("PCAP.SYM", "PCAPNG.SYM"):
            layout = kivran_sym.run(symbols, path)
            if layout.status != 0:
                failures.append("%s: status %d %s" % (name, layout.status, layout.stderr))
            failures += compare_pcap(layout, path, nano, times, name + " by " + symbols)
        failures += kivran_sym.check_cut_copies("PCAP.SYM", data, workdir, name)
    # tcpdump reads sections of one byte order only: the file that changes it is checked by the reader here.
    for name, orders in [("le.pcapng", "<"), ("be.pcapng", ">"), ("two.pcapng", "<<"), ("mixed.pcapng", "<>"),
                         ("be-le.pcapng", "><")]:
        data, times = pcapng(12, orders)
        path = os.path.join(workdir, name)
        with open(path, "wb") as f:
            f.write(data)
        for symbols in ("PCAPNG.SYM", "PCAP.SYM"):
            layout = kivran_sym.run(symbols, path)
            if layout.status != 0:
                failures.append("%s: status %d %s" % (name, layout.status, layout.stderr))
            failures += compare_pcapng(layout, path, times, name + " by " + symbols, len(set(orders)) == 1)
            # Every section's numbers are shown in that section's byte order.
            failures += compare_shown(symbols, path, data, name + " by " + symbols)
        failures += kivran_sym.check_cut_copies("PCAPNG.SYM", data, workdir, name)
    # A cut copy still lays out every whole block before the cut.
    cut = os.path.join(workdir, "cut.pcapng")
    with open(cut, "wb") as f:
        f.write(data[:len(data) // 2])
    layout = kivran_sym.run("PCAPNG.SYM", cut)
    whole = [b for b in read_pcapng(data[:len(data) // 2]) if b[2] is not None]
    if len(layout.names("Block[")) == 0 or not layout.has("Block[%d].TotalLength2" % (len(whole) - 1)) or \
            layout.covered_end() != len(data) // 2:
        failures.append("cut.pcapng: the whole blocks before the cut are not all laid out")
    # Data without the signature is shown as unknown data, all of it.
    other = os.path.join(workdir, "other.pcap")
    with open(other, "wb") as f:
        f.write(b"\xa1\xb2\xc3\xd5" + bytes(60))
    for symbols in ("PCAP.SYM", "PCAPNG.SYM"):
        layout = kivran_sym.run(symbols, other)
        if [r["name"] for r in layout.records] != ["UnknownData"] or layout.covered_end() != 64:
            failures.append("other.pcap by %s: %r" % (symbols, [r["name"] for r in layout.records]))
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
