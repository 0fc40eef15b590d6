"""WASM: modules written by wat2wasm (every standard section, a name section) and custom sections with
padded multi-byte sizes added here, every section against `wasm-objdump -h`."""
import os
import re
import subprocess

import kivran_sym

MODULE = """(module
  (type $t (func (param i32 i32) (result i32)))
  (import "env" "log" (func $log (param i32)))
  (func $add (type $t) (local.get 0) (local.get 1) (i32.add))
  (func $start (call $log (i32.const 7)))
  (table 2 funcref)
  (memory 1)
  (global $g (mut i32) (i32.const 5))
  (export "add" (func $add))
  (export "mem" (memory 0))
  (start $start)
  (elem (i32.const 0) $add $start)
  (data (i32.const 16) "KIVRAN")
  %s
)
"""

IDS = {"Custom": 0, "Type": 1, "Import": 2, "Function": 3, "Table": 4, "Memory": 5, "Global": 6, "Export": 7,
       "Start": 8, "Elem": 9, "Code": 10, "Data": 11, "DataCount": 12, "Tag": 13}


def leb(value, width=0):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | 0x80)
        if value == 0 and len(out) >= width:
            break
    out[-1] &= 0x7F
    return bytes(out)


def sample_files(workdir):
    paths = []
    for name, extra, flags in [("full.wasm", "", ["--debug-names"]),
                               ("many.wasm", "\n".join("(func (result i32) (i32.const %d))" % i for i in range(300)),
                                [])]:
        wat = os.path.join(workdir, name + ".wat")
        with open(wat, "w") as f:
            f.write(MODULE % extra)
        path = os.path.join(workdir, name)
        subprocess.run(["wat2wasm"] + flags + [wat, "-o", path], check=True)
        paths.append(path)
    # Custom sections with a 5-byte size and a 3-byte name length, at the front and at the end.
    with open(paths[0], "rb") as f:
        data = f.read()
    body = leb(9, 3) + b"kivran.v1" + bytes(range(200))
    custom = b"\0" + leb(len(body), 5) + body
    data = data[:8] + custom + data[8:] + custom
    path = os.path.join(workdir, "custom.wasm")
    with open(path, "wb") as f:
        f.write(data)
    paths.append(path)
    return paths


def objdump(path):
    out = subprocess.run(["wasm-objdump", "-h", path], capture_output=True, text=True, check=True).stdout
    sections = []
    for line in out.splitlines():
        m = re.match(r'\s*(\w+) start=0x([0-9a-f]+) end=0x([0-9a-f]+) \(size=0x([0-9a-f]+)\)\s*(.*)', line)
        if m:
            rest = m.group(5)
            count = re.match(r"count: (\d+)", rest)
            name = re.match(r'"(.*)"', rest)
            sections.append((IDS[m.group(1)], int(m.group(2), 16), int(m.group(3), 16), int(m.group(4), 16),
                             int(count.group(1)) if count else None, name.group(1) if name else None))
    return sections


def leb_value(raw):
    return sum((b & 0x7F) << (7 * i) for i, b in enumerate(raw))


def compare(layout, path, label):
    failures = []
    sections = objdump(path)
    if not sections:
        failures.append("%s: wasm-objdump lists no sections" % label)
    if layout.raw("Header") != layout.data[:8]:
        failures.append("%s: Header differs" % label)
    for k, (ident, start, end, size, count, name) in enumerate(sections):
        nm = "Section[%d]" % k
        if not layout.has(nm + ".Id") or layout.raw(nm + ".Id")[0] != ident:
            failures.append("%s: %s is not a section of id %d" % (label, nm, ident))
            break
        size_raw = layout.raw(nm + ".Size")
        got = (layout.offset(nm + ".Size") + len(size_raw), leb_value(size_raw), layout.offset(nm + ".Contents") +
               layout.size(nm + ".Contents"))
        if got != (start, size, end):
            failures.append("%s: %s starts, has, ends %r, wasm-objdump %r" % (label, nm, got, (start, size, end)))
        if count is not None and leb_value(layout.raw(nm + ".Count")) != count:
            failures.append("%s: %s.Count differs from %d" % (label, nm, count))
        if name is not None and layout.raw(nm + ".Name").decode() != name:
            failures.append("%s: %s.Name is not %r" % (label, nm, name))
    if layout.has("Section[%d].Id" % len(sections)):
        failures.append("%s: more sections than wasm-objdump lists" % label)
    if layout.covered_end() != len(layout.data):
        failures.append("%s: layout ends at %d of %d" % (label, layout.covered_end(), len(layout.data)))
    return failures


def check(workdir):
    failures = []
    for path in sample_files(workdir):
        label = os.path.basename(path)
        layout = kivran_sym.run("WASM.SYM", path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (label, layout.status, layout.stderr))
        failures += compare(layout, path, label)
        failures += kivran_sym.check_cut_copies("WASM.SYM", layout.data, workdir, label)
    # Data without the signature is shown as unknown data, all of it.
    other = os.path.join(workdir, "other.wasm")
    with open(other, "wb") as f:
        f.write(b"\0asn\1\0\0\0" + bytes(60))
    failures += kivran_sym.only_unknown(kivran_sym.run("WASM.SYM", other), "other.wasm")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
