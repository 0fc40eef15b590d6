"""The machine code the ELF, PE and Mach-O symbol files name to the disassembly (--code-sections): the
architecture from the header and each code section's file offset, size and address, against readelf,
python3-pefile and python3-macholib. The ELF samples are compiled and assembled here (a program linked at a
64-bit address, an object file, AArch64 and ARM objects with the cross binutils when present); the PE samples
are written by pe_check; the Mach-O samples are the fixtures. Then the first instructions of each section decode
from the section's address."""
import os
import re
import shutil
import subprocess

import pefile
from macholib.MachO import MachO

import kivran_sym
import pe_check

C_SOURCE = b"""
int twice(int x) { return 2 * x; }
int start(void) { return twice(21) - 42; }
"""

ARM64_SOURCE = b"    .text\nf:\n    mov x0, #1\n    ret\n    .section .init, \"ax\"\n    nop\n"
ARM_SOURCE = b"    .arm\n    .text\nf:\n    mov r0, #1\n    bx lr\n"


def code_sections(symbol_file, path):
    home = os.path.dirname(path)
    env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_STATE_HOME=home, HOME=home, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([kivran_sym.KIVRAN, "--batch", "--symbols", os.path.join(kivran_sym.SYMBOLS, symbol_file),
                           "--code-sections", path], capture_output=True, timeout=60, env=env)
    lines = done.stdout.decode().splitlines()
    return done.returncode, [(a, int(o, 16), int(s, 16), int(v, 16)) for a, o, s, v in
                             (line.split("\t") for line in lines)]


def readelf_code(path, arch):
    """(arch, offset, size, address) of every PROGBITS section with the flag X, from readelf."""
    out = subprocess.run(["readelf", "-SW", path], capture_output=True, check=True).stdout.decode()
    found = []
    for line in out.splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+\S+\s+(\S*)", line)
        if m and m.group(2) == "PROGBITS" and "X" in m.group(6) and int(m.group(5), 16) > 0:
            found.append((arch, int(m.group(4), 16), int(m.group(5), 16), int(m.group(3), 16)))
    return found


def first_instruction(path, arch, section):
    _, offset, size, address = section
    home = os.path.dirname(path)
    env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_STATE_HOME=home, HOME=home, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([kivran_sym.KIVRAN, "--batch", "--no-symbols", "--disasm", arch, hex(offset), hex(size),
                           "--base", hex(address), path], capture_output=True, timeout=60, env=env)
    return done.returncode, done.stdout.decode().split("\n")[0].split("\t")[0]


def check(workdir):
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append("%s: %r, expected %r" % (what, got, want))

    samples = []
    source = os.path.join(workdir, "code.c")
    with open(source, "wb") as f:
        f.write(C_SOURCE)
    obj = os.path.join(workdir, "code.o")
    subprocess.run(["gcc", "-O1", "-c", source, "-o", obj], check=True)
    samples.append((obj, "x86-64"))
    # Linked at an address above 4 GB: the address needs both halves.
    high = os.path.join(workdir, "kernel.elf")
    subprocess.run(["gcc", "-O1", "-nostdlib", "-static", "-no-pie", "-Wl,-e,start",
                    "-Wl,-Ttext=0xffffffff81000000", source, "-o", high], check=True)
    samples.append((high, "x86-64"))
    for prefix, text, arch in (("aarch64-linux-gnu-", ARM64_SOURCE, "arm64"),
                               ("arm-linux-gnueabihf-", ARM_SOURCE, "arm")):
        if shutil.which(prefix + "as"):
            asm = os.path.join(workdir, arch + ".s")
            with open(asm, "wb") as f:
                f.write(text)
            out = os.path.join(workdir, arch + ".o")
            subprocess.run([prefix + "as", asm, "-o", out], check=True)
            samples.append((out, arch))
    for path, arch in samples:
        status, got = code_sections("ELF.SYM", path)
        expect(path + " status", status, 0)
        want = readelf_code(path, arch)
        expect(path + " sections", got, want)
        if path == high:
            expect("a 64-bit address", [s[3] for s in got if s[3] >= 1 << 32] != [], True)
        for section in got:
            expect(path + " first instruction", first_instruction(path, arch, section), (0, "0x%X" % section[3]))

    for name, options in pe_check.SAMPLES:
        path = os.path.join(workdir, name)
        with open(path, "wb") as f:
            f.write(pe_check.make_pe(**options))
        pe = pefile.PE(path)
        arch = {0x14C: "x86-32", 0x8664: "x86-64"}[pe.FILE_HEADER.Machine]
        want = [(arch, s.PointerToRawData, min(s.SizeOfRawData, s.Misc_VirtualSize or s.SizeOfRawData),
                 pe.OPTIONAL_HEADER.ImageBase + s.VirtualAddress)
                for s in pe.sections if s.Characteristics & 0x20000020 and s.SizeOfRawData]
        status, got = code_sections("EXE.SYM", path)
        expect(name + " status", status, 0)
        expect(name + " sections", got, want)

    fixtures = os.environ.get("KIVRAN_FIXTURES_DIR", "")
    for name, arch in (("macho-arm64.o", "arm64"), ("macho-i386.o", "x86-32"), ("macho-x86_64.o", "x86-64")):
        path = os.path.join(fixtures, name)
        want = []
        for header in MachO(path).headers:
            for _, _, data in header.commands:
                for s in data if isinstance(data, list) else []:
                    if hasattr(s, "flags") and s.flags & 0x80000400:
                        want.append((arch, header.offset + s.offset, s.size, s.addr))
        status, got = code_sections("MACHO.SYM", path)
        expect(name + " status", status, 0)
        expect(name + " sections", got, want)
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
