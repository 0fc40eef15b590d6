"""ISO: images written by genisoimage (plain, Joliet and Rock Ridge, an El Torito boot record, a directory
longer than a sector), the volume descriptors against isoinfo -d, every directory record against
isoinfo -l (and -J -l for Joliet), the path tables against a reader of this check."""
import os
import re
import struct
import subprocess

import kivran_sym


def tree(root, files):
    os.makedirs(os.path.join(root, "sub", "deeper"), exist_ok=True)
    with open(os.path.join(root, "a.txt"), "w") as f:
        f.write("hello\n")
    with open(os.path.join(root, "sub", "b.bin"), "wb") as f:
        f.write(bytes(range(256)) * 20)
    with open(os.path.join(root, "sub", "deeper", "c.txt"), "w") as f:
        f.write("x\n")
    os.makedirs(os.path.join(root, "many"), exist_ok=True)
    for i in range(files):
        with open(os.path.join(root, "many", "file_with_a_long_name_%03d.txt" % i), "w") as f:
            f.write(str(i))


def sample_files(workdir):
    root = os.path.join(workdir, "tree")
    tree(root, 90)
    with open(os.path.join(root, "boot.img"), "wb") as f:
        f.write(bytes(2048))
    out = []
    for name, args in [("plain.iso", ["-V", "PLAIN"]), ("joliet.iso", ["-J", "-R", "-V", "KIVRAN"]),
                       ("boot.iso", ["-R", "-V", "BOOTABLE", "-b", "boot.img", "-no-emul-boot", "-c",
                                     "boot.cat"])]:
        path = os.path.join(workdir, name)
        subprocess.run(["genisoimage", "-quiet"] + args + ["-o", path, root], check=True)
        out.append(path)
    return out


def isoinfo(path, *flags):
    return subprocess.run(["isoinfo", "-i", path] + list(flags), capture_output=True, check=True).stdout.decode(
        "utf-8", "replace")


def listings(path, joliet):
    """{extent of the directory: [(extent, size, flags, name), ...]} from isoinfo -l."""
    text = isoinfo(path, "-l", *(["-J"] if joliet else []))
    found = {}
    current = None
    for line in text.splitlines():
        if line.startswith("Directory listing of "):
            current = []
            continue
        m = re.search(r" (\d+) \w{3} +\d+ \d{4} \[ *(\d+) ([0-9a-f]{2})\]  (.*?) ?$", line)
        if m and current is not None:
            current.append((int(m.group(2)), int(m.group(1)), int(m.group(3), 16), m.group(4)))
            if len(current) == 1:
                found[current[0][0]] = current
    return found


def record_name(raw, joliet):
    if raw in (b"\0", b"\1"):
        return "." if raw == b"\0" else ".."
    return raw.decode("utf-16-be") if joliet else raw.decode("latin-1")


def path_table(data, at, length, order):
    entries = []
    p = at
    while at + length - p >= 8:
        n, _, extent, parent = struct.unpack_from(order + "BBIH", data, p)
        entries.append((p, n, extent, parent, data[p + 8:p + 8 + n]))
        p += 8 + n + n % 2
    return entries


def compare(layout, path, label):
    failures = []
    data = layout.data
    info = isoinfo(path, "-d")
    volume = re.search(r"^Volume id: (.*)$", info, re.M).group(1)
    block = int(re.search(r"^Logical block size is: (\d+)", info, re.M).group(1))
    sectors = int(re.search(r"^Volume size is: (\d+)", info, re.M).group(1))
    pvd = layout.raw("Descriptor[0]")
    got = (pvd[0], pvd[1:6], pvd[40:72].decode().rstrip(), struct.unpack_from("<I", pvd, 80)[0],
           struct.unpack_from(">I", pvd, 84)[0], struct.unpack_from("<H", pvd, 128)[0])
    if layout.offset("Descriptor[0]") != 32768 or got != (1, b"CD001", volume, sectors, sectors, block):
        failures.append("%s: primary descriptor %r, isoinfo %r" % (label, got, (volume, sectors, block)))
    torito = re.search(r"El Torito VD version 1 found, boot catalog is in sector (\d+)", info)
    kinds = [layout.raw(n)[0] for n in layout.names("Descriptor[") if "." not in n]
    if torito:
        k = kinds.index(0)
        boot = layout.raw("Descriptor[%d]" % k)
        catalog = struct.unpack_from("<I", boot, 71)[0]
        if not boot[7:39].startswith(b"EL TORITO ") or catalog != int(torito.group(1)):
            failures.append("%s: boot record differs from isoinfo's" % label)
    if kinds[-1] != 255:
        failures.append("%s: descriptors %r do not end with the terminator" % (label, kinds))
    # Path tables: the L and M tables of each descriptor, in the order of their sectors.
    expected = []
    for k, kind in enumerate(kinds):
        if kind in (1, 2):
            raw = layout.raw("Descriptor[%d]" % k)
            size = struct.unpack_from("<I", raw, 132)[0]
            expected.append((struct.unpack_from("<I", raw, 140)[0] * 2048, size, "<"))
            expected.append((struct.unpack_from(">I", raw, 148)[0] * 2048, size, ">"))
    expected.sort()
    directories = {}
    for t, (at, size, order) in enumerate(expected):
        entries = path_table(data, at, size, order)
        for e, (p, n, extent, parent, name) in enumerate(entries):
            nm = "PathTable[%d].Entry[%d]" % (t, e)
            if not layout.has(nm) or layout.offset(nm) != p or \
                    struct.unpack(order + "BBIH", layout.raw(nm)) != (n, 0, extent, parent) or \
                    layout.raw(nm + ".Name")[:n] != name:
                failures.append("%s: %s differs from the table at %d" % (label, nm, at))
                break
            if order == "<":
                directories[extent] = t
    joliet_tables = len(expected) > 2
    refs = listings(path, False)
    plain = set(refs)
    if joliet_tables:
        refs.update(listings(path, True))
    by_offset = {layout.offset(n): n[:-len(".Record[0]")] for n in layout.names("Directory[")
                 if n.endswith(".Record[0]")}
    if len(by_offset) != len(directories) or len(refs) != len(directories):
        failures.append("%s: %d directories laid out, %d in the path tables, %d listed by isoinfo" %
                        (label, len(by_offset), len(directories), len(refs)))
    for extent, records in refs.items():
        nm = by_offset.get(extent * 2048)
        if nm is None:
            failures.append("%s: the directory at sector %d is not laid out" % (label, extent))
            continue
        for r, (rec_extent, size, flags, name) in enumerate(records):
            rn = "%s.Record[%d]" % (nm, r)
            if not layout.has(rn):
                failures.append("%s: %s missing (%s)" % (label, rn, name))
                break
            raw = layout.raw(rn)
            got = (struct.unpack_from("<I", raw, 2)[0], struct.unpack_from("<I", raw, 10)[0], raw[25] & 0xFF)
            if got != (rec_extent, size, flags):
                failures.append("%s: %s %r, isoinfo %r" % (label, rn, got, (rec_extent, size, flags)))
            if record_name(layout.raw(rn + ".Name"), extent not in plain) != name:
                failures.append("%s: %s.Name %r, isoinfo %r" % (label, rn, layout.raw(rn + ".Name"), name))
        if layout.has("%s.Record[%d]" % (nm, len(records))):
            failures.append("%s: %s has more records than isoinfo lists" % (label, nm))
    if layout.covered_end() != len(data):
        failures.append("%s: layout ends at %d of %d" % (label, layout.covered_end(), len(data)))
    return failures


def check(workdir):
    failures = []
    samples = sample_files(workdir)
    # The big-endian (M) path table moved to sector 0x90: a sector number whose big-endian bytes, read
    # little endian, make a value of 2^31 or more.
    with open(samples[0], "rb") as f:
        blob = bytearray(f.read())
    size = struct.unpack_from("<I", blob, 32768 + 132)[0]
    table = struct.unpack_from(">I", blob, 32768 + 148)[0] * 2048
    blob += bytes(max(0, 0x91 * 2048 - len(blob)))
    blob[0x90 * 2048:0x90 * 2048 + size] = blob[table:table + size]
    struct.pack_into(">II", blob, 32768 + 148, 0x90, 0)
    moved = os.path.join(workdir, "moved-m-table.iso")
    with open(moved, "wb") as f:
        f.write(blob)
    layout = kivran_sym.run("ISO.SYM", moved)
    failures += compare(layout, moved, "moved-m-table.iso")
    for path in samples:
        label = os.path.basename(path)
        layout = kivran_sym.run("ISO.SYM", path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (label, layout.status, layout.stderr))
        failures += compare(layout, path, label)
        if not any(n.endswith(".Record[60]") for n in layout.names("Directory[")):
            failures.append("%s: no directory runs over more than one sector" % label)
        # Cut copies of the first 200 kB (descriptors, path tables and directories).
        failures += kivran_sym.check_cut_copies("ISO.SYM", layout.data[:200000], workdir, label)
    # Data without the signature is shown as unknown data, all of it.
    other = os.path.join(workdir, "other.iso")
    with open(other, "wb") as f:
        f.write(bytes(32769) + b"CD002" + bytes(4096))
    failures += kivran_sym.only_unknown(kivran_sym.run("ISO.SYM", other), "other.iso")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
