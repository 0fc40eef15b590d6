"""IMG: disk images partitioned by sfdisk (DOS with primary and logical partitions, GPT) and a GPT disk
of 4096-byte sectors written here, the tables and every partition against sfdisk --json and a reader of
this check (with the GPT CRCs)."""
import json
import os
import struct
import subprocess
import uuid
import zlib

import kivran_sym


def sfdisk(path, script):
    with open(path, "wb") as f:
        f.truncate(16 * 1024 * 1024)
    subprocess.run(["sfdisk", "-q", path], input=script.encode(), check=True)


def sample_files(workdir):
    dos = os.path.join(workdir, "dos.img")
    sfdisk(dos, "label: dos\nlabel-id: 0x4b495652\n"
                "{0}1 : start=2048, size=4096, type=83, bootable\n"
                "{0}2 : start=6144, size=20480, type=f\n"
                "{0}3 : start=26624, size=2048, type=c\n"
                "{0}5 : start=8192, size=2048, type=83\n"
                "{0}6 : start=12288, size=4096, type=82\n"
                "{0}7 : start=18432, size=4096, type=7\n".format(dos))
    gpt = os.path.join(workdir, "gpt.img")
    sfdisk(gpt, 'label: gpt\nsize=2M, type=linux, name="root"\nsize=1M, type=uefi, name="esp"\n'
                'size=3M, type=swap, name="swap space"\n')
    big = os.path.join(workdir, "sectors4k.img")
    with open(big, "wb") as f:
        f.write(gpt4k(4 * 1024 * 1024))
    return [dos, gpt, big]


def gpt_disk(sector, total, parts, entry_count, first_usable, last_usable_gap):
    """A GPT disk: protective MBR, primary header in sector 1 with its entries of 128 bytes from sector 2, and
    the backup entries and header at the end. parts are (first, last, name) in sectors."""
    last = total // sector - 1
    entries = b""
    for i, (first, end, name) in enumerate(parts):
        entries += (uuid.UUID("0fc63daf-8483-4772-8e79-3d69d8477de4").bytes_le + uuid.UUID(int=i + 1).bytes_le +
                    struct.pack("<QQQ", first, end, 0) + name.encode("utf-16-le").ljust(72, b"\0"))
    entries = entries.ljust(128 * entry_count, b"\0")
    table_sectors = -(-len(entries) // sector)
    disk = bytearray(total)

    def header(my, alternate, table):
        fields = struct.pack("<8sIIIIQQQQ16sQIII", b"EFI PART", 0x10000, 92, 0, 0, my, alternate, first_usable,
                             last - last_usable_gap, uuid.UUID(int=0xABC).bytes_le, table, entry_count, 128,
                             zlib.crc32(entries))
        return fields[:16] + struct.pack("<I", zlib.crc32(fields)) + fields[20:]

    disk[446:462] = struct.pack("<B3sB3sII", 0, b"\0\2\0", 0xEE, b"\xff\xff\xff", 1, last)
    disk[510:512] = b"\x55\xaa"
    disk[sector:sector + 92] = header(1, last, 2)
    disk[2 * sector:2 * sector + len(entries)] = entries
    backup = last - table_sectors
    disk[backup * sector:backup * sector + len(entries)] = entries
    disk[last * sector:last * sector + 92] = header(last, 1, backup)
    return bytes(disk)


def gpt4k(total):
    """A GPT disk of 4096-byte sectors with two partitions: protective MBR, headers and entry tables."""
    return gpt_disk(4096, total, [(6, 100, "one"), (200, 900, "two")], 32, 6, 2)

def compare_dos(layout, path, label):
    failures = []
    ref = json.loads(subprocess.run(["sfdisk", "--json", path], capture_output=True, check=True).stdout)
    table = ref["partitiontable"]
    mbr = layout.raw("Mbr")
    if struct.unpack_from("<I", mbr, 440)[0] != int(table["id"], 16) or mbr[510:] != b"\x55\xaa":
        failures.append("%s: disk signature differs from sfdisk's %s" % (label, table["id"]))
    ebrs = layout.names("Ebr[")
    for part in table["partitions"]:
        number = int(part["node"][len(path):])
        kind = int(part["type"], 16)
        if number <= 4:
            entry = mbr[446 + 16 * (number - 1):446 + 16 * number]
            got = (entry[4], struct.unpack_from("<I", entry, 8)[0], struct.unpack_from("<I", entry, 12)[0],
                   entry[0] == 0x80)
            if got != (kind, part["start"], part["size"], bool(part.get("bootable"))):
                failures.append("%s: Mbr.Partition[%d] %r, sfdisk %r" % (label, number - 1, got, part))
        if kind in (5, 0xF, 0x85):
            continue
        nm = "Partition[%d]" % number
        if not layout.has(nm) or (layout.offset(nm), layout.size(nm)) != (part["start"] * 512, part["size"] * 512):
            failures.append("%s: %s is not at sector %d, %d sectors" % (label, nm, part["start"], part["size"]))
        if number >= 5:
            ebr = layout.raw("Ebr[%d]" % (number - 5))
            link = layout.offset("Ebr[%d]" % (number - 5)) // 512
            if link + struct.unpack_from("<I", ebr, 446 + 8)[0] != part["start"] or ebr[510:] != b"\x55\xaa":
                failures.append("%s: Ebr[%d] does not point at partition %d" % (label, number - 5, number))
    logical = [p for p in table["partitions"] if int(p["node"][len(path):]) >= 5]
    if len([n for n in ebrs if "." not in n]) != len(logical):
        failures.append("%s: %d EBRs for %d logical partitions" % (label, len(ebrs), len(logical)))
    return failures


def guid(raw):
    return str(uuid.UUID(bytes_le=bytes(raw))).upper()


def compare_gpt(layout, data, sector, ref, label):
    failures = []
    head = layout.raw("GptHeader")
    fields = struct.unpack("<8sIIIIQQQQ16sQIII", head)
    crc = zlib.crc32(head[:16] + bytes(4) + head[20:92])
    if layout.offset("GptHeader") != sector or fields[0] != b"EFI PART" or fields[3] != crc:
        failures.append("%s: GptHeader is not a header with a valid CRC at %d" % (label, sector))
    count, size = fields[11], fields[12]
    entries = layout.raw("GptEntry")
    if layout.offset("GptEntry") != fields[10] * sector or len(entries) != count * size or \
            zlib.crc32(entries) != fields[13]:
        failures.append("%s: GptEntry does not hold the %d entries of the CRC" % (label, count))
    backup = layout.raw("BackupGptHeader")
    if layout.offset("BackupGptHeader") != fields[6] * sector or \
            struct.unpack_from("<Q", backup, 32)[0] != 1 or \
            layout.raw("BackupGptEntry") != entries:
        failures.append("%s: the backup header or entries differ" % label)
    if ref is not None:
        table = ref["partitiontable"]
        if (fields[7], fields[8], guid(fields[9])) != (table["firstlba"], table["lastlba"], table["id"]):
            failures.append("%s: header %r, sfdisk %r" % (label, fields[7:10], table))
        want = [(p["start"], p["size"], p["type"], p["uuid"], p.get("name", "")) for p in table["partitions"]]
    else:
        want = None
    got = []
    for i in range(count):
        raw = entries[i * size:(i + 1) * size]
        if raw[:16] == bytes(16):
            continue
        first, last = struct.unpack_from("<QQ", raw, 32)
        got.append((first, last - first + 1, guid(raw[:16]), guid(raw[16:32]),
                    raw[56:128].decode("utf-16-le").rstrip("\0")))
        nm = "Partition[%d]" % (i + 1)
        if not layout.has(nm) or (layout.offset(nm), layout.size(nm)) != (first * sector, (last - first + 1) * sector):
            failures.append("%s: %s is not at sector %d" % (label, nm, first))
    if want is not None and got != want:
        failures.append("%s: entries %r, sfdisk %r" % (label, got, want))
    if not got:
        failures.append("%s: no partitions" % label)
    return failures


def fat_image(fat32):
    """A FAT16 or FAT32 file system image as the FAT file system lays itself out: boot sector, reserved
    sectors, two tables, the FAT16 root directory and the clusters; a few zero sectors after its end."""
    bps, spc, fats = 512, 4, 2
    if fat32:
        reserved, root, spf, total = 32, 0, 64, 16384
    else:
        reserved, root, spf, total = 1, 512, 8, 8192
    bpb = struct.pack("<3s8sHBHBHHBHHHII", b"\xeb\x58\x90", b"KIVRAN  ", bps, spc, reserved, fats, root,
                      0 if fat32 else total, 0xF8, 0 if fat32 else spf, 32, 64, 0, total if fat32 else 0)
    if fat32:
        bpb += struct.pack("<IHHIHH12s", spf, 0, 0, 2, 1, 6, bytes(12))
    bpb += struct.pack("<BBBI11s8s", 0x80, 0, 0x29, 0x4B495652, b"NO NAME    ", b"FAT32   " if fat32 else b"FAT16   ")
    sector = bpb + bytes(510 - len(bpb)) + b"\x55\xaa"
    image = bytearray(total * bps + 4 * bps)
    image[:512] = sector
    for k in range(fats):
        at = (reserved + k * spf) * bps
        image[at:at + 4] = b"\xf8\xff\xff\xff"
    layout = {"BootSector": (0, 512), "ReservedSectors": (512, reserved * bps - 512)}
    at = reserved * bps
    for k in range(fats):
        layout["Fat[%d]" % k] = (at, spf * bps)
        at += spf * bps
    layout["RootDirectory"] = (at, root * 32)
    at += root * 32
    layout["Data"] = (at, total * bps - at)
    layout["UnknownData"] = (total * bps, 4 * bps)
    # Parts of no bytes (FAT16's reserved sectors after the boot sector, FAT32's root directory) are no rows.
    return bytes(image), {name: span for name, span in layout.items() if span[1]}


def gpt_from_sector_0():
    """A GPT disk of 512-byte sectors whose first partition starts at sector 0, as hybrid installation images
    (an ISO 9660 image that is also a GPT disk) describe themselves."""
    return gpt_disk(512, 1024 * 1024, [(0, 999, "image"), (1000, 1500, "esp")], 128, 34, 33)

def hybrid_and_bare(workdir):
    """Failures of the images that begin like something else: a partition from sector 0 (as hybrid
    installation images are made), an MBR without partitions (sfdisk), bare FAT16 and FAT32 file systems."""
    failures = []

    def spans(layout):
        return {r["name"]: (r["offset"], max(r["count"], 1) * r["elementSize"]) for r in layout.records
                if "." not in r["name"]}

    mbr = bytearray(1024 * 1024)
    mbr[446:462] = struct.pack("<B3sB3sII", 0x80, bytes(3), 0x17, bytes(3), 0, 1024)
    mbr[462:478] = struct.pack("<B3sB3sII", 0, bytes(3), 0xEF, bytes(3), 1024, 512)
    mbr[510:512] = b"\x55\xaa"
    hybrid = os.path.join(workdir, "hybrid.img")
    with open(hybrid, "wb") as f:
        f.write(mbr)
    empty = os.path.join(workdir, "empty-table.img")
    sfdisk(empty, "label: dos\nlabel-id: 0x4b495652\n")
    hybrid_gpt = os.path.join(workdir, "hybrid-gpt.img")
    with open(hybrid_gpt, "wb") as f:
        f.write(gpt_from_sector_0())
    # The partition from sector 0 shows from the end of the MBR, the header and the entries to its last sector.
    gpt_spans = {"Mbr": (0, 512), "GptHeader": (512, 92), "GptEntry": (1024, 128 * 128),
                 "Partition[1]": (1024 + 128 * 128, 1000 * 512 - (1024 + 128 * 128)),
                 "Partition[2]": (1000 * 512, 501 * 512), "Free[0]": (1501 * 512, 1024 * 1024 - 33 * 512 - 1501 * 512),
                 "BackupGptEntry": (1024 * 1024 - 33 * 512, 128 * 128), "BackupGptHeader": (1024 * 1024 - 512, 92)}
    cases = [(hybrid_gpt, gpt_spans),
             (hybrid, {"Mbr": (0, 512), "Partition[1]": (512, 1024 * 512 - 512),
                       "Partition[2]": (1024 * 512, 512 * 512), "Free[0]": (1536 * 512, 1024 * 1024 - 1536 * 512)}),
             (empty, {"Mbr": (0, 512), "Free[0]": (512, 16 * 1024 * 1024 - 512)})]
    for fat32 in (False, True):
        blob, want = fat_image(fat32)
        path = os.path.join(workdir, "fat32.img" if fat32 else "fat16.img")
        with open(path, "wb") as f:
            f.write(blob)
        cases.append((path, want))
    for path, want in cases:
        layout = kivran_sym.run("IMG.SYM", path)
        got = spans(layout)
        if layout.status != 0 or got != want:
            failures.append("%s: %r, status %d %s; expected %r" % (os.path.basename(path), got, layout.status,
                                                                   layout.stderr.strip()[:100], want))
    return failures


def check(workdir):
    failures = []
    for path in sample_files(workdir):
        label = os.path.basename(path)
        layout = kivran_sym.run("IMG.SYM", path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (label, layout.status, layout.stderr))
        if label == "dos.img":
            failures += compare_dos(layout, path, label)
        elif label == "gpt.img":
            ref = json.loads(subprocess.run(["sfdisk", "--json", path], capture_output=True, check=True).stdout)
            failures += compare_gpt(layout, layout.data, 512, ref, label)
        else:
            failures += compare_gpt(layout, layout.data, 4096, None, label)
        if layout.covered_end() != len(layout.data):
            failures.append("%s: layout ends at %d of %d" % (label, layout.covered_end(), len(layout.data)))
        # Cut copies of the first megabyte and a half (the tables and the first partitions' starts).
        failures += kivran_sym.check_cut_copies("IMG.SYM", layout.data[:1572864], workdir, label)
    failures += hybrid_and_bare(workdir)
    # A boot sector with 55 AA whose table and parameters are neither a partition table nor a FAT file
    # system's shows as unknown data.
    path = os.path.join(workdir, "floppy.img")
    with open(path, "wb") as f:
        f.write(b"\xeb\x3c\x90MSDOS5.0" + bytes(434) + b"\x12\x34" * 32 + b"\x55\xaa" + bytes(1024))
    failures += kivran_sym.only_unknown(kivran_sym.run("IMG.SYM", path), "floppy.img")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
