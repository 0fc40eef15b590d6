"""Mach-O: object files compiled by clang for x86-64, ARM64 and 32-bit x86 (committed fixtures), a
universal file built from them here, and a big-endian copy of the 32-bit file (header, load commands
and symbols swapped here), against python3-macholib."""
import os
import struct

from macholib.MachO import MachO

import kivran_sym

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
OBJECTS = ["macho-x86_64.o", "macho-arm64.o", "macho-i386.o"]
ZEROFILL = (1, 12, 18)


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def universal(slices):
    """A fat file: the header and arch table (big endian), each slice at a 4096-byte boundary."""
    head = struct.pack(">II", 0xCAFEBABE, len(slices))
    at = 4096
    table = b""
    body = b""
    for blob in slices:
        cpu, sub = struct.unpack_from("<ii", blob, 4)
        table += struct.pack(">iiIII", cpu, sub, at, len(blob), 12)
        body += blob + b"\0" * (-len(blob) % 4096)
        at += len(blob) + (-len(blob) % 4096)
    return (head + table).ljust(4096, b"\0") + body


def big_endian(blob):
    """The 32-bit object with its header, load commands and symbol table in big-endian order."""
    d = bytearray(blob)

    def swap(offset, fields):
        struct.pack_into(">" + fields, d, offset, *struct.unpack_from("<" + fields, d, offset))

    ncmds = struct.unpack_from("<I", d, 16)[0]
    swap(0, "7I")
    at = 28
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", d, at)
        if cmd == 1:
            nsects = struct.unpack_from("<I", d, at + 48)[0]
            swap(at, "II16x8I")
            for s in range(nsects):
                swap(at + 56 + 68 * s, "32x9I")
        elif cmd == 2:
            symoff, nsyms = struct.unpack_from("<II", d, at + 8)
            swap(at, "6I")
            for s in range(nsyms):
                swap(symoff + 12 * s, "IBBHI")
        else:
            swap(at, "%dI" % (size // 4))
        at += size
    return bytes(d)


LINKEDIT = {0x80000022: ["RebaseInfo", "BindInfo", "WeakBindInfo", "LazyBindInfo", "ExportInfo"],
            0x26: ["FunctionStarts"], 0x29: ["DataInCode"], 0x1D: ["CodeSignature"],
            0x80000033: ["ExportsTrie"], 0x80000034: ["ChainedFixups"]}


def executable():
    """A 64-bit executable as a linker lays it out: __TEXT with one section, then __LINKEDIT holding the
    dyld information, the link-edit data blocks, the symbols and the code signature, each with gaps."""
    blocks = [(0x80000022, [24, 16, 0, 8, 40]), (0x26, [8]), (0x29, [16]), (0x80000033, [32]),
              (0x80000034, [48]), (2, [2 * 16, 40]), (0x1D, [100])]
    ncmds = 1 + len(blocks)
    sizes = {0x80000022: 48, 2: 24}
    sizeofcmds = 72 + 80 + sum(sizes.get(cmd, 16) for cmd, _ in blocks)
    text_at = 32 + sizeofcmds + 20
    code = bytes(range(64))
    pos = text_at + len(code) + 12
    commands = b""
    for cmd, lengths in blocks:
        fields = []
        for length in lengths:
            fields += [pos if length else 0, length]
            pos += length + 4  # four unexplained bytes after each block
        if cmd == 2:
            fields = [fields[0], 2, fields[2], fields[3]]
        commands += struct.pack("<II%dI" % len(fields), cmd, 8 + 4 * len(fields), *fields)
    section = struct.pack("<16s16sQQIIIIIIII", b"__text", b"__TEXT", 0x1000, len(code), text_at, 4, 0, 0,
                          0x80000400, 0, 0, 0)
    segment = struct.pack("<II16sQQQQiiII", 0x19, 72 + 80, b"__TEXT", 0x1000, 0x1000, 0, text_at + len(code),
                          5, 5, 1, 0) + section
    head = struct.pack("<IiiIIIII", 0xFEEDFACF, 0x01000007, 3, 2, ncmds, sizeofcmds, 0x200085, 0)
    blob = bytearray(head + segment + commands)
    blob += b"\0" * (text_at - len(blob)) + code
    blob += bytes((i * 29) & 0xFF for i in range(pos - len(blob)))
    return bytes(blob)


def compare(layout, path, blob):
    failures = []
    label = os.path.basename(path)

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, expected %r" % (label, what, got, want))

    expect("status", layout.status, 0)
    macho = MachO(path)
    fat = len(macho.headers) > 1 or blob[:4] == b"\xca\xfe\xba\xbe"
    for k, h in enumerate(macho.headers):
        prefix = "Slice[%d]." % k if fat else ""
        e = h.endian
        wide = h.header.magic in (0xFEEDFACF,)
        expect(prefix + "Header", (layout.offset(prefix + "Header"), layout.at(prefix + "Header", 16, e + "I")),
               (h.offset, h.header.ncmds))
        at = h.offset + (32 if wide else 28)
        section = 0
        for c, (lc, cmd, data) in enumerate(h.commands):
            nm = "%sLoadCommand[%d]" % (prefix, c)
            expect(nm, (layout.offset(nm), layout.at(nm, 0, e + "I"), layout.at(nm, 4, e + "I")),
                   (at, lc.cmd, lc.cmdsize))
            if lc.cmd in (1, 0x19):
                expect(nm + ".Section count", layout.size(nm + ".Section") // (80 if wide else 68), len(data))
                for s in data:
                    name = "%sSection[%d]" % (prefix, section)
                    if s.flags & 0xFF not in ZEROFILL and s.offset and s.size:
                        expect(name + ".Data", (layout.offset(name + ".Data"), layout.size(name + ".Data")),
                               (h.offset + s.offset, s.size))
                    if s.nreloc:
                        expect(name + ".Relocations", (layout.offset(name + ".Relocations"),
                                                       layout.size(name + ".Relocations")),
                               (h.offset + s.reloff, 8 * s.nreloc))
                    section += 1
            if lc.cmd == 2:
                for name, offset, size in (("SymbolTable", cmd.symoff, cmd.nsyms * (16 if wide else 12)),
                                           ("StringTable", cmd.stroff, cmd.strsize)):
                    expect(prefix + name, (layout.offset(prefix + name), layout.size(prefix + name)),
                           (h.offset + offset, size))
            for name, (offset, size) in zip(LINKEDIT.get(lc.cmd, []), linkedit_fields(cmd)):
                if size:
                    expect(prefix + name, (layout.offset(prefix + name), layout.size(prefix + name)),
                           (h.offset + offset, size))
            at += lc.cmdsize
    if fat:
        expect("FatArch", layout.size("FatArch"), 20 * len(macho.headers))
        expect("FatMagic", (layout.raw("FatMagic"), layout.by_name["FatMagic"]["elementSize"]),
               (b"\xca\xfe\xba\xbe", 4))
        for k, h in enumerate(macho.headers):
            expect("FatArch[%d].Offset" % k, layout.at("FatArch", 20 * k + 8, ">I"), h.offset)
    expect("covered", layout.covered_end(), len(blob))
    return failures


def compare_fat_shown(symbols, path, blob):
    """The universal header is big endian whatever its slices are: its numbers as the program shows them
    (--dump-symbols) against macholib's reading and the arch table read here."""
    macho = MachO(path)
    shown = kivran_sym.shown_values(symbols, path)
    want = {"FatMagic": macho.fat.magic, "FatArchCount": macho.fat.nfat_arch}
    for k, h in enumerate(macho.headers):
        nm = "FatArch[%d]." % k
        want[nm + "CpuType"] = h.header.cputype & 0xFFFFFFFF
        want[nm + "CpuSubType"] = h.header.cpusubtype & 0xFFFFFFFF
        want[nm + "Offset"] = h.offset
        want[nm + "Size"] = h.size
        want[nm + "Align"] = struct.unpack_from(">I", blob, 8 + 20 * k + 16)[0]
        # The slices after it keep their own (little) byte order.
        want["Slice[%d].Header.NCmds" % k] = h.header.ncmds
    return ["%s: %s is shown as %r, expected %r" % (os.path.basename(path), name, shown.get(name), value)
            for name, value in sorted(want.items()) if shown.get(name) != value]


def linkedit_fields(cmd):
    """(offset, size) pairs of a dyld information or link-edit data command as macholib reads it."""
    names = ["rebase", "bind", "weak_bind", "lazy_bind", "export"]
    if hasattr(cmd, "rebase_off"):
        return [(getattr(cmd, n + "_off"), getattr(cmd, n + "_size")) for n in names]
    if hasattr(cmd, "dataoff"):
        return [(cmd.dataoff, cmd.datasize)]
    return []


def check(workdir):
    failures = []
    samples = [(name, fixture(name)) for name in OBJECTS]
    samples.append(("universal.dylib", universal([fixture(n) for n in OBJECTS])))
    samples.append(("big-endian.o", big_endian(fixture("macho-i386.o"))))
    samples.append(("program", executable()))
    for label, blob in samples:
        path = os.path.join(workdir, label)
        with open(path, "wb") as f:
            f.write(blob)
        symbols = "DYLIB.SYM" if label.endswith(".dylib") else "MACHO.SYM"
        failures += compare(kivran_sym.run(symbols, path), path, blob)
        if blob[:4] == b"\xca\xfe\xba\xbe":
            failures += compare_fat_shown(symbols, path, blob)
        failures += kivran_sym.check_cut_copies(symbols, blob, workdir, label)
    # A Java class file starts with CAFEBABE too: its version is no slice count.
    path = os.path.join(workdir, "java.o")
    with open(path, "wb") as f:
        f.write(struct.pack(">IHH", 0xCAFEBABE, 0, 52) + bytes(40))
    layout = kivran_sym.run("MACHO.SYM", path)
    failures += kivran_sym.only_unknown(layout, "java.o")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
