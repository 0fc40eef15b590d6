"""PE/COFF: programs and libraries (32 and 64-bit) written here byte by byte, against python3-pefile.

The samples carry what real linkers write: a DOS stub, all sixteen data directories, sections with and
without file bytes, sections out of file order, a COFF symbol table with its string table, a certificate
table and bytes after everything (an overlay).
"""
import os
import struct

import pefile

import kivran_sym

FILE_ALIGN = 0x200


def align(n, a=FILE_ALIGN):
    return (n + a - 1) // a * a


def make_pe(wide, dll, sections, symbols=False, cert=b"", overlay=b"", reverse_raw=False):
    """A PE image: sections is a list of (name, data, characteristics); data None is uninitialised."""
    lfanew = 0x80
    stub = b"\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\x21\xb8\x01\x4c\xcd\x21This program cannot be run in DOS mode.\r\r\n$"
    dos = bytearray(64)
    struct.pack_into("<2sHH", dos, 0, b"MZ", 0x90, 3)
    struct.pack_into("<I", dos, 0x3C, lfanew)
    head = bytes(dos) + stub.ljust(lfanew - 64, b"\0")

    opt_fixed = 112 if wide else 96
    opt_size = opt_fixed + 16 * 8
    headers_end = lfanew + 4 + 20 + opt_size + 40 * len(sections)
    size_of_headers = align(headers_end)

    # File offsets of the raw data, in the order given or reversed (a linker may place them so).
    order = list(range(len(sections)))
    if reverse_raw:
        order.reverse()
    raw_at = {}
    pos = size_of_headers
    for i in order:
        data = sections[i][1]
        if data:
            raw_at[i] = pos
            pos += align(len(data))
    body_end = pos

    symtab = b""
    sym_off = 0
    nsyms = 0
    if symbols:
        sym_off = body_end
        names = [b".text\0\0\0", struct.pack("<II", 0, 4), b"_main\0\0\0"]
        for k, nm in enumerate(names):
            symtab += nm + struct.pack("<IhHBB", k * 16, 1, 0x20, 2, 0)
        nsyms = len(names)
        strings = b"a_rather_long_symbol_name\0"
        symtab += struct.pack("<I", 4 + len(strings)) + strings
    after_sym = body_end + len(symtab)
    cert_off = 0
    cert_blob = b""
    if cert:
        cert_off = (after_sym + 7) // 8 * 8
        cert_blob = struct.pack("<IHH", 8 + len(cert), 0x200, 2) + cert
    va = 0x1000
    table = b""
    for i, (name, data, chars) in enumerate(sections):
        vsize = len(data) if data else 0x800
        table += struct.pack("<8sIIIIIIHHI", name, vsize, va, align(len(data)) if data else 0, raw_at.get(i, 0), 0,
                             0, 0, 0, chars)
        va += align(vsize, 0x1000)
    size_of_image = va
    machine = 0x8664 if wide else 0x14C
    chars = 0x0022 if wide else 0x0102
    if dll:
        chars |= 0x2000
    coff = struct.pack("<HHIIIHH", machine, len(sections), 0x5F5E0FF, sym_off, nsyms, opt_size, chars)
    if wide:
        opt = struct.pack("<HBBIIIII", 0x20B, 2, 38, 0x600, 0x400, 0x800, 0x1010, 0x1000)
        opt += struct.pack("<Q", 0x140000000)
    else:
        opt = struct.pack("<HBBIIIIII", 0x10B, 2, 38, 0x600, 0x400, 0x800, 0x1010, 0x1000, 0x2000)
        opt += struct.pack("<I", 0x400000)
    opt += struct.pack("<IIHHHHHHIIIIHH", 0x1000, FILE_ALIGN, 4, 0, 1, 2, 5, 2, 0, size_of_image, size_of_headers,
                       0x1234, 3 if not dll else 2, 0x8160)
    if wide:
        opt += struct.pack("<QQQQII", 0x200000, 0x1000, 0x100000, 0x1000, 0, 16)
    else:
        opt += struct.pack("<IIIIII", 0x200000, 0x1000, 0x100000, 0x1000, 0, 16)
    assert len(opt) == opt_fixed
    dirs = [(0, 0)] * 16
    dirs[2] = (0x3000, 0x40)
    dirs[12] = (0x2000, 0x10)
    if cert:
        dirs[4] = (cert_off, len(cert_blob))
    opt += b"".join(struct.pack("<II", *d) for d in dirs)

    image = bytearray(head + b"PE\0\0" + coff + opt + table)
    image += b"\0" * (size_of_headers - len(image))
    image += b"\0" * (body_end - len(image))
    for i, offset in raw_at.items():
        data = sections[i][1]
        image[offset:offset + len(data)] = data
    image += symtab
    if cert:
        image += b"\0" * (cert_off - len(image)) + cert_blob
    image += overlay
    return bytes(image)


SECTIONS = [
    (b".text", bytes(range(256)) * 3 + b"\xc3", 0x60000020),
    (b".rdata", b"KIVRAN read-only data\0" * 5, 0x40000040),
    (b".bss", None, 0xC0000080),
    (b".data", b"\x01\x02\x03\x04" * 40, 0xC0000040),
]

SAMPLES = [
    ("plain32.exe", dict(wide=False, dll=False, sections=SECTIONS)),
    ("plain64.exe", dict(wide=True, dll=False, sections=SECTIONS)),
    ("library32.dll", dict(wide=False, dll=True, sections=SECTIONS, symbols=True, overlay=b"OVERLAY!" * 9)),
    ("library64.dll", dict(wide=True, dll=True, sections=SECTIONS, cert=b"\x30\x82" + bytes(61),
                           overlay=b"tail")),
    ("driver64.sys", dict(wide=True, dll=False, sections=SECTIONS, reverse_raw=True, symbols=True)),
    ("boot64.efi", dict(wide=True, dll=False, sections=SECTIONS[:2], cert=b"signed")),
]

FILE_FIELDS = [(0, "<H", "Machine"), (4, "<I", "TimeDateStamp"), (8, "<I", "PointerToSymbolTable"),
               (12, "<I", "NumberOfSymbols"), (16, "<H", "SizeOfOptionalHeader"), (18, "<H", "Characteristics")]
OPT_FIELDS = [(0, "<H", "Magic"), (4, "<I", "SizeOfCode"), (16, "<I", "AddressOfEntryPoint"),
              (20, "<I", "BaseOfCode"), (68, "<H", "Subsystem"), (70, "<H", "DllCharacteristics")]
SECTION_FIELDS = [(8, "<I", "Misc_VirtualSize"), (12, "<I", "VirtualAddress"), (16, "<I", "SizeOfRawData"),
                  (20, "<I", "PointerToRawData"), (36, "<I", "Characteristics")]


def compare(layout, pe, path):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %s is %r, pefile reads %r" % (path, what, got, want))

    expect("status", layout.status, 0)
    expect("LfaNew", layout.at("DosHeader", 0x3C, "<I"), pe.DOS_HEADER.e_lfanew)
    expect("DosStub", layout.size("DosStub"), pe.DOS_HEADER.e_lfanew - 64)
    expect("Signature", layout.raw("Signature"), b"PE\0\0")
    for delta, fmt, field in FILE_FIELDS:
        expect("FileHeader." + field, layout.at("FileHeader", delta, fmt), getattr(pe.FILE_HEADER, field))
    expect("NumberOfSections", layout.at("FileHeader", 2, "<H"), len(pe.sections))
    opt = pe.OPTIONAL_HEADER
    wide = opt.Magic == 0x20B
    expect("OptionalHeader size", layout.size("OptionalHeader"), 112 if wide else 96)
    for delta, fmt, field in OPT_FIELDS + [(24 if wide else 28, "<Q" if wide else "<I", "ImageBase"),
                                           (32, "<I", "SectionAlignment"), (36, "<I", "FileAlignment"),
                                           (56, "<I", "SizeOfImage"), (60, "<I", "SizeOfHeaders"),
                                           (108 if wide else 92, "<I", "NumberOfRvaAndSizes")]:
        expect("OptionalHeader." + field, layout.at("OptionalHeader", delta, fmt), getattr(opt, field))
    names = layout.names("DataDirectory.")
    expect("directories", len(names), len(opt.DATA_DIRECTORY))
    for name, d in zip(names, opt.DATA_DIRECTORY):
        expect(name, (layout.at(name, 0, "<I"), layout.at(name, 4, "<I")), (d.VirtualAddress, d.Size))
    expect("SectionHeader offset", layout.offset("SectionHeader"), pe.sections[0].get_file_offset())
    expect("SectionHeader count", layout.size("SectionHeader"), 40 * len(pe.sections))
    for k, s in enumerate(pe.sections):
        base = 40 * k
        expect("SectionHeader[%d].Name" % k, layout.raw("SectionHeader")[base:base + 8], s.Name)
        for delta, fmt, field in SECTION_FIELDS:
            expect("SectionHeader[%d].%s" % (k, field), layout.at("SectionHeader", base + delta, fmt),
                   getattr(s, field))
        data = "Section[%d].Data" % k
        if s.SizeOfRawData:
            expect(data + " offset", layout.offset(data), s.PointerToRawData)
            expect(data, layout.raw(data), s.get_data())
        else:
            expect(data + " present", layout.has(data), False)
    if pe.FILE_HEADER.PointerToSymbolTable:
        expect("SymbolTable offset", layout.offset("SymbolTable"), pe.FILE_HEADER.PointerToSymbolTable)
        expect("SymbolTable size", layout.size("SymbolTable"), 18 * pe.FILE_HEADER.NumberOfSymbols)
        expect("StringTable end", layout.offset("StringTable") + layout.size("StringTable"),
               layout.offset("StringTableSize") + layout.number("StringTableSize", "<I"))
    security = opt.DATA_DIRECTORY[4]
    if security.Size:
        expect("CertificateTable", (layout.offset("CertificateTable"), layout.size("CertificateTable")),
               (security.VirtualAddress, security.Size))
    # pefile's overlay is everything after the last section; the symbol and certificate tables in it are
    # laid out by name, the bytes after them as the Overlay.
    tail_start = pe.get_overlay_data_start_offset()
    if tail_start is not None:
        sym = pe.FILE_HEADER.PointerToSymbolTable
        if sym:
            strings = sym + 18 * pe.FILE_HEADER.NumberOfSymbols
            tail_start = max(tail_start, strings + struct.unpack_from("<I", layout.data, strings)[0])
        if security.Size:
            tail_start = max(tail_start, security.VirtualAddress + security.Size)
    overlay = pe.get_overlay()[tail_start - pe.get_overlay_data_start_offset():] if tail_start else b""
    if overlay:
        expect("Overlay", layout.raw("Overlay"), overlay)
    else:
        expect("Overlay present", layout.has("Overlay"), False)
    expect("covered", layout.covered_end(), len(layout.data))
    return failures


def check(workdir):
    failures = []
    for name, args in SAMPLES:
        path = os.path.join(workdir, name)
        data = make_pe(**args)
        with open(path, "wb") as f:
            f.write(data)
        pe = pefile.PE(path, fast_load=True)
        failures += compare(kivran_sym.run("EXE.SYM", path), pe, name)
        # The other extensions run the same description.
        ext = name.rsplit(".", 1)[1].upper() + ".SYM"
        other = kivran_sym.run(ext, path)
        if [r["name"] for r in other.records] != [r["name"] for r in kivran_sym.run("EXE.SYM", path).records]:
            failures.append("%s: %s lays out other records than EXE.SYM" % (name, ext))
        failures += kivran_sym.check_cut_copies("EXE.SYM", data, workdir, name)

    # An MS-DOS program without a PE header: its header and the rest as the DOS program; other data: unknown data.
    dos = bytearray(make_pe(False, False, SECTIONS)[:0x200])
    dos[0x80:0x84] = b"NE\0\0"
    path = os.path.join(workdir, "dos.exe")
    with open(path, "wb") as f:
        f.write(dos)
    layout = kivran_sym.run("EXE.SYM", path)
    if [r["name"] for r in layout.records] != ["DosHeader", "DosProgram"] or layout.covered_end() != len(dos):
        failures.append("dos.exe: records %r" % [r["name"] for r in layout.records])
    path = os.path.join(workdir, "text.exe")
    with open(path, "wb") as f:
        f.write(b"Not a program at all, just text. " * 8)
    layout = kivran_sym.run("EXE.SYM", path)
    failures += kivran_sym.only_unknown(layout, "text.exe")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
