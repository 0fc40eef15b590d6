"""kivran --batch --disasm against the binutils' objdump on code compiled and assembled here.

Every instruction's address, length and mnemonic must equal objdump's; the two tools spell a few things
differently (objdump writes x86 segment and size prefixes as words before the mnemonic and leaves the operand size
out of string instructions), and those differences are normalised before comparing, nothing else. The AArch64 and
ARM checks need the cross binutils and are skipped without them."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

KIVRAN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.environ["KIVRAN_BINARY"])

C_SOURCE = r"""
#include <string.h>
struct point { int x, y; double w; };
static int table[64];
long mix(long a, long b, int n) {
    long r = 0;
    for (int i = 0; i < n; ++i) {
        r = r * 31 + (a ^ (b >> (i & 7)));
        table[i & 63] += (int)r;
    }
    return r / (n | 1);
}
double area(const struct point* p, int count) {
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += p[i].x * p[i].y * p[i].w;
    return sum;
}
int pick(int k) {
    switch (k) {
    case 0: return 11; case 1: return 23; case 2: return 5; case 3: return 99; case 4: return 1;
    default: return -k;
    }
}
void fill(char* d, unsigned n) {
    memset(d, 0x5a, n);
    for (unsigned i = 0; i < n; i += 3) d[i] = (char)(i * 7);
}
unsigned long long bits(unsigned long long v) {
    return __builtin_popcountll(v) + __builtin_ctzll(v | 1) + (v << 13 | v >> 51);
}
float scale(float a, float b, short s, unsigned char c) { return a * b / (s + c + 1.0f); }
"""

AARCH64_SOURCE = """
    .text
start:
    stp x29, x30, [sp, #-32]!
    mov x29, sp
    ldr w0, [x1, #8]
    add x2, x3, x4, lsl #2
    sub w5, w6, #12
    cmp x0, #0
    b.ne start
    cbz w7, 1f
    movz x8, #0x1234, lsl #16
    movk x8, #0x5678
    madd x9, x10, x11, x12
    udiv w13, w14, w15
    fadd d0, d1, d2
    fcvtzs w0, s3
    ldr q4, [x5], #16
    str x6, [x7, x8, lsl #3]
    csel x0, x1, x2, lt
    tbz x3, #5, start
    adrp x0, start
1:  ubfx x1, x2, #4, #8
    and x3, x4, #0xff
    eor w5, w6, w7, ror #3
    ldxr w0, [x1]
    stxr w2, w3, [x4]
    dmb ish
    nop
    bl start
    ldp x29, x30, [sp], #32
    ret
"""

ARM_SOURCE = """
    .syntax unified
    .fpu vfpv3
    .arm
    .text
start:
    push {r4, r5, r6, lr}
    mov r4, r0
    add r0, r1, r2, lsl #3
    subs r3, r3, #1
    bne start
    ldr r5, [r6, #-4]!
    str r7, [r8], #8
    mul r0, r1, r2
    mla r3, r4, r5, r6
    and r0, r0, #255
    orr r1, r2, r3, asr #5
    cmp r0, #10
    movgt r0, #1
    ldm r0!, {r1, r2, r3}
    stmdb sp!, {r4, r5}
    bl start
    vadd.f64 d0, d1, d2
    ldrb r0, [r1, r2]
    strh r3, [r4, #2]
    bx lr
    pop {r4, r5, r6, pc}
"""

THUMB_SOURCE = """
    .syntax unified
    .cpu cortex-m4
    .thumb
    .text
start:
    push {r4, r5, lr}
    movs r0, #1
    adds r1, r2, r3
    ldr r4, [r5, #4]
    str.w r6, [r7, #1024]
    cmp r0, r1
    beq start
    cbz r2, 1f
    mov.w r8, #0x10000
    movw r9, #0x1234
    lsls r0, r0, #2
    uxtb r1, r2
1:  bl start
    sdiv r0, r1, r2
    mul r3, r4, r3
    ldrb r0, [r1, r2]
    strh r3, [r4, #2]
    add.w r0, r1, r2, lsl #3
    subs r3, #1
    bne 1b
    mvns r1, r1
    tst r0, #0xff00
    ubfx r1, r2, #4, #8
    pop {r4, r5, pc}
"""

# Prefixes objdump writes as words before the mnemonic (Capstone folds them into the operands or drops them).
X86_PREFIX_WORDS = {"data16", "addr32", "cs", "ds", "es", "ss", "fs", "gs", "notrack", "bnd", "rex", "rex.w",
                    "rep", "repz", "repe", "repnz", "repne", "lock"}


def tool(name):
    return shutil.which(name)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, check=True, **kw).stdout.decode("utf-8")


def objdump_instructions(objdump, obj, *options):
    """(address, length, mnemonic) of each instruction objdump lists in .text."""
    out = run([objdump, "-d", "--insn-width=16", *options, obj])
    result = []
    line_re = re.compile(r"^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*(?:\t(.*))?$")
    for line in out.splitlines():
        m = line_re.match(line)
        if not m:
            continue
        address = int(m.group(1), 16)
        # ARM objdump prints whole words ("e92d4070"), x86 single bytes; either way two digits are a byte.
        length = len(m.group(2).replace(" ", "")) // 2
        text = (m.group(3) or "").strip()
        if not text and result:
            # A continuation line of a long instruction's bytes.
            a, n, mnemonic = result[-1]
            result[-1] = (a, n + length, mnemonic)
            continue
        result.append((address, length, text.split()[0] if text else ""))
    return result


def text_bytes(objcopy, obj, workdir):
    out = os.path.join(workdir, "text.bin")
    run([objcopy, "-O", "binary", "--only-section=.text", obj, out])
    with open(out, "rb") as f:
        return out, f.read()


def kivran_disasm(env, arch, path, offset, length, *extra):
    done = subprocess.run([KIVRAN, "--batch", "--no-symbols", "--disasm", arch, str(offset), str(length), *extra,
                           path], env=env, capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def parse_lines(text):
    """(address, length, instruction text) of each line kivran prints."""
    result = []
    for line in text.splitlines():
        address, hex_bytes, instruction = line.split("\t")
        result.append((int(address, 16), len(hex_bytes.split(" ")), instruction))
    return result


def normal_x86(mnemonic_words):
    words = [w for w in mnemonic_words.lower().split() if w not in X86_PREFIX_WORDS]
    return words[0] if words else mnemonic_words


class Workspace(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="kivran-disasm-")
        self.addCleanup(self.tmp.cleanup)
        self.env = dict(os.environ)
        for var in ("HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            self.env[var] = self.tmp.name
        self.env["QT_QPA_PLATFORM"] = "offscreen"

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def compare(self, arch, expected, binary, size, base, same_mnemonic):
        status, out, err = kivran_disasm(self.env, arch, binary, 0, size, "--base", hex(base))
        self.assertEqual((status, err), (0, ""))
        got = parse_lines(out)
        self.assertGreater(len(expected), 20)
        self.assertEqual([(a - base, n) for a, n, _ in got], [(a, n) for a, n, _ in expected])
        for (address, _, mine), (_, _, theirs) in zip(got, expected):
            self.assertTrue(same_mnemonic(mine, theirs), "0x%X: kivran %s, objdump %s" % (address, mine, theirs))


class AgainstObjdump(Workspace):
    def x86_line_mnemonics(self, obj):
        """objdump's x86 mnemonic with its prefix words, for normal_x86."""
        out = run(["objdump", "-d", "-M", "intel", "--insn-width=16", obj])
        words = {}
        for line in out.splitlines():
            m = re.match(r"^\s*([0-9a-f]+):\t[0-9a-f ]+\t(.*)$", line)
            if m:
                # The mnemonic and its prefixes are the words before the operands: up to the first word
                # holding an operand character.
                text = m.group(2).split("#")[0]
                head = []
                for word in text.split():
                    head.append(word)
                    if word not in X86_PREFIX_WORDS:
                        break
                words[int(m.group(1), 16)] = " ".join(head)
        return words

    @unittest.skipUnless(tool("gcc") and tool("objdump") and tool("objcopy"), "needs gcc and binutils")
    def test_x86_64_compiled_code(self):
        source = self.write("code.c", C_SOURCE.encode())
        obj = self.path("code.o")
        for optimisation in ("-O0", "-O2", "-Os"):
            with self.subTest(optimisation=optimisation):
                run(["gcc", optimisation, "-c", source, "-o", obj])
                expected = objdump_instructions("objdump", obj, "-M", "intel")
                words = self.x86_line_mnemonics(obj)
                expected = [(a, n, words[a]) for a, n, _ in expected]
                binary, data = text_bytes("objcopy", obj, self.tmp.name)

                def same(mine, theirs):
                    mine = normal_x86(mine)
                    theirs = normal_x86(theirs)
                    # String instructions: objdump "stos" with operands, Capstone "stosq".
                    return mine == theirs or (mine[:-1] == theirs and mine[-1] in "bwdq")

                self.compare("x86-64", expected, binary, len(data), 0x401000, same)

    def cross(self, prefix, source_text, arch, aliases, width_suffixes=False):
        assembler, objdump, objcopy = (tool(prefix + t) for t in ("as", "objdump", "objcopy"))
        if not (assembler and objdump and objcopy):
            self.skipTest("needs %sbinutils" % prefix)
        source = self.write("code.s", source_text.encode())
        obj = self.path("code.o")
        run([assembler, source, "-o", obj])
        expected = objdump_instructions(objdump, obj)
        binary, data = text_bytes(objcopy, obj, self.tmp.name)

        def same(mine, theirs):
            mine = mine.split(" ")[0]
            if width_suffixes:
                # Thumb: objdump marks the narrow and wide encodings (".n", ".w") where Capstone does not.
                mine, theirs = (re.sub(r"\.[nw]$", "", m) for m in (mine, theirs))
            return mine == theirs or mine in aliases.get(theirs, ())

        self.compare(arch, expected, binary, len(data), 0x10000, same)

    def test_aarch64_assembled_code(self):
        # objdump writes the preferred alias "mov" of a wide immediate move, Capstone 4 its name "movz".
        self.cross("aarch64-linux-gnu-", AARCH64_SOURCE, "arm64", {"mov": ("movz",)})

    def test_arm_assembled_code(self):
        self.cross("arm-linux-gnueabihf-", ARM_SOURCE, "arm", {})

    def test_thumb_assembled_code(self):
        self.cross("arm-linux-gnueabihf-", THUMB_SOURCE, "thumb", {}, width_suffixes=True)


class Contract(Workspace):
    def test_line_format_base_and_length_past_the_end(self):
        code = bytes([0x90, 0x55, 0x48, 0x89, 0xE5, 0x06, 0xC3])
        path = self.write("code.bin", b"\xCC" * 16 + code)
        status, out, err = kivran_disasm(self.env, "x86-64", path, "0x10", "1000", "--base", "0xFFFFFFFF80000000")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "0xFFFFFFFF80000000\t90\tnop\n"
                              "0xFFFFFFFF80000001\t55\tpush rbp\n"
                              "0xFFFFFFFF80000002\t48 89 e5\tmov rbp, rsp\n"
                              "0xFFFFFFFF80000005\t06\t.byte 0x06\n"
                              "0xFFFFFFFF80000006\tc3\tret\n")
        # Without --base the address is the offset; decimal numbers; the length stops before the end.
        status, out, _ = kivran_disasm(self.env, "x86-64", path, "17", "4")
        self.assertEqual((status, out), (0, "0x11\t55\tpush rbp\n0x12\t48 89 e5\tmov rbp, rsp\n"))

    def test_bad_architecture_and_offset_past_the_end_exit_2(self):
        path = self.write("code.bin", b"\x90" * 8)
        for args in (("x86", "0", "8"), ("x86-64", "8", "1"), ("x86-64", "0x100", "1"), ("x86-64", "zero", "1"),
                     ("arm64", "0", "1", "--base", "-5")):
            with self.subTest(args=args):
                status, out, err = kivran_disasm(self.env, args[0], path, args[1], args[2], *args[3:])
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertNotEqual(err, "")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
