"""ELF: every section header of object files made by the assembler, against readelf -S --wide.

One object holds thousands of sections (with names longer than 64 characters); the section header table must
show each header's name, offset and size as readelf reads them, and each section with bytes in the file must be
laid out under its own name at its offset with its size.
"""
import os
import re
import struct
import subprocess

import kivran_sym

# readelf -S --wide: "  [Nr] Name Type Address Off Size ES Flg Lk Inf Al"; the null entry [ 0] has no name.
HEADER_ROW = re.compile(r"^\s*\[\s*(\d+)\]\s+(.*)$")


def assemble(workdir, name, sections, flags):
    source = os.path.join(workdir, name + ".s")
    with open(source, "w") as f:
        for i, section in enumerate(sections):
            f.write('.section %s,"a",@progbits\n.byte %s\n' % (section, ", ".join(str((i + k) & 0xFF)
                                                                                   for k in range(i % 5 + 1))))
    obj = os.path.join(workdir, name + ".o")
    subprocess.run(["as"] + flags + ["-o", obj, source], check=True)
    return obj


def readelf_sections(path):
    out = subprocess.run(["readelf", "-S", "--wide", path], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in out.splitlines():
        m = HEADER_ROW.match(line)
        if not m:
            continue
        fields = m.group(2).split()
        if int(m.group(1)) == 0:
            fields.insert(0, "")
        rows.append({"index": int(m.group(1)), "name": fields[0], "type": fields[1],
                     "offset": int(fields[3], 16), "size": int(fields[4], 16)})
    return rows


def check_object(obj, failures):
    with open(obj, "rb") as f:
        data = f.read()
    wide = data[4] == 2
    big = data[5] == 2
    order = ">" if big else "<"
    layout = kivran_sym.run("ELF.SYM", obj, timeout=120)
    if layout.status != 0:
        failures.append("%s: status %d %s" % (obj, layout.status, layout.stderr.strip()[:200]))
        return
    rows = readelf_sections(obj)
    if not layout.has("SectionHeader"):
        failures.append("%s: no SectionHeader" % obj)
        return
    table = layout.by_name["SectionHeader"]
    if table["count"] != len(rows):
        failures.append("%s: %d section headers, readelf shows %d" % (obj, table["count"], len(rows)))
    entry = table["elementSize"]
    strndx = struct.unpack(order + "H", data[0x3E:0x40] if wide else data[0x32:0x34])[0]
    fields = (24, 32, "Q") if wide else (16, 20, "I")
    shstr = layout.at("SectionHeader", strndx * entry + fields[0], order + fields[2])
    for row in rows:
        base = row["index"] * entry
        offset = layout.at("SectionHeader", base + fields[0], order + fields[2])
        size = layout.at("SectionHeader", base + fields[1], order + fields[2])
        name_at = layout.at("SectionHeader", base, order + "I")
        name = data[shstr + name_at:].split(b"\0", 1)[0].decode("ascii")
        if (name, offset, size) != (row["name"], row["offset"], row["size"]):
            failures.append("%s [%d]: header reads %r, readelf %r" % (obj, row["index"], (name, offset, size),
                                                                   (row["name"], row["offset"], row["size"])))
            continue
        if row["type"] in ("NULL", "NOBITS") or row["size"] == 0:
            continue
        # Sections whose names appear more than once (.rela, .group) are checked through the table only.
        if sum(1 for r in rows if r["name"] == row["name"]) > 1:
            continue
        if not layout.has(row["name"]):
            failures.append("%s: section %s (%d characters) not laid out" % (obj, row["name"], len(row["name"])))
        elif (layout.offset(row["name"]), layout.size(row["name"])) != (row["offset"], row["size"]):
            failures.append("%s: section %s at %d size %d, readelf %d size %d" % (
                obj, row["name"], layout.offset(row["name"]), layout.size(row["name"]), row["offset"],
                row["size"]))
    covered = layout.covered_end()
    if covered != len(data):
        failures.append("%s: layout ends at %d of %d bytes" % (obj, covered, len(data)))


def check(workdir):
    failures = []
    many = [".data.item_%04d" % i for i in range(4000)]
    # Names of 65 to 255 characters, the longest a name may be.
    long_names = [".rodata." + ("n%d_" % i) * 3 + "x" * (57 + i * 19) for i in range(11)]
    long_names = [name[:255] for name in long_names] + [".rodata." + "y" * 247]
    for name, sections, flags in [("many64", many + long_names, ["--64"]), ("long32", long_names, ["--32"])]:
        obj = assemble(workdir, name, sections, flags)
        check_object(obj, failures)
    obj = assemble(workdir, "cut", many[:200], ["--64"])
    with open(obj, "rb") as f:
        failures += kivran_sym.check_cut_copies("ELF.SYM", f.read(), workdir, "cut")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
