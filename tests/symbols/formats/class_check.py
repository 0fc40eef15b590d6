"""CLASS: class files compiled by javac (tests/symbols/make-fixtures.sh), checked field by field against
a class reader of this check and against the javap -v listings made with them (versions, flags, counts,
every constant pool entry)."""
import os
import re
import struct

import kivran_sym

FIXTURES = os.environ.get("KIVRAN_FIXTURES_DIR",
                          os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
SIZES = {3: 4, 4: 4, 5: 8, 6: 8, 7: 2, 8: 2, 16: 2, 19: 2, 20: 2, 9: 4, 10: 4, 11: 4, 12: 4, 17: 4, 18: 4, 15: 3}
KINDS = {1: "Utf8", 3: "Integer", 4: "Float", 5: "Long", 6: "Double", 7: "Class", 8: "String", 9: "Fieldref",
         10: "Methodref", 11: "InterfaceMethodref", 12: "NameAndType", 15: "MethodHandle", 16: "MethodType",
         17: "Dynamic", 18: "InvokeDynamic", 19: "Module", 20: "Package"}


def read(data):
    """The class file's parts: pool {slot: (offset, tag, bytes)}, class fields, members and attributes."""
    out = {}
    count = struct.unpack_from(">H", data, 8)[0]
    at, slot, pool = 10, 1, {}
    while slot < count:
        tag = data[at]
        n = struct.unpack_from(">H", data, at + 1)[0] + 2 if tag == 1 else SIZES[tag]
        pool[slot] = (at, tag, data[at + 1:at + 1 + n])
        at += 1 + n
        slot += 2 if tag in (5, 6) else 1
    out["pool"] = pool
    out["class"] = (at,) + struct.unpack_from(">HHH", data, at)
    count = struct.unpack_from(">H", data, at + 6)[0]
    out["interfaces"] = list(struct.unpack_from(">%dH" % count, data, at + 8))
    at += 8 + 2 * count

    def attributes(at, n):
        found = []
        for _ in range(n):
            name, length = struct.unpack_from(">HI", data, at)
            found.append((at, name, length))
            at += 6 + length
        return found, at

    for kind in ("Field", "Method"):
        n = struct.unpack_from(">H", data, at)[0]
        at += 2
        members = []
        for _ in range(n):
            head = struct.unpack_from(">HHHH", data, at)
            attrs, end = attributes(at + 8, head[3])
            members.append((at, head, attrs))
            at = end
        out[kind] = members
    out["attributes"], out["end"] = attributes(at + 2, struct.unpack_from(">H", data, at)[0])
    return out


def javap(path):
    text = open(path, encoding="utf-8").read()
    numbers = {k: int(v, 0) for k, v in re.findall(r"^  (minor version|major version): (\d+)", text, re.M)}
    flags = int(re.search(r"^  flags: \((0x[0-9a-f]+)\)", text, re.M).group(1), 16)
    this = int(re.search(r"^  this_class: #(\d+)", text, re.M).group(1))
    sup = int(re.search(r"^  super_class: #(\d+)", text, re.M).group(1))
    counts = tuple(int(v) for v in re.search(
        r"^  interfaces: (\d+), fields: (\d+), methods: (\d+), attributes: (\d+)", text, re.M).groups())
    pool = {int(i): (kind, value) for i, kind, value in re.findall(r"^ +#(\d+) = (\w+) +(.*?)\s*$", text, re.M)}
    return numbers, flags, this, sup, counts, pool


def as_javap(text):
    """A Utf8 constant as javap lists it: control characters as \\u escapes, without outer blanks."""
    return "".join(c if 32 <= ord(c) < 127 else "\\u%04x" % ord(c) for c in text.decode("utf-8")).strip()


def compare(layout, data, listing, label):
    failures = []
    ref = read(data)
    numbers, flags, this, sup, counts, pool = javap(listing)
    head = struct.unpack(">IHHH", layout.raw("Header"))
    if head != (0xCAFEBABE, numbers["minor version"], numbers["major version"], max(pool) + 1 +
                (1 if pool[max(pool)][0] in ("Long", "Double") else 0)):
        failures.append("%s: Header %r differs from javap" % (label, head))
    for slot, (at, tag, body) in ref["pool"].items():
        nm = "Constant[%d]" % slot
        if not layout.has(nm) or layout.offset(nm) != at or layout.raw(nm)[0] != tag:
            failures.append("%s: %s is not the entry at %d" % (label, nm, at))
            continue
        kind, value = pool[slot]
        if KINDS[tag] != kind:
            failures.append("%s: %s is %s, javap reads %s" % (label, nm, KINDS[tag], kind))
        if tag == 1 and as_javap(layout.raw(nm + ".Text")) != value.strip():
            failures.append("%s: %s.Text %r, javap %r" % (label, nm, layout.raw(nm + ".Text"), value))
        elif tag in (3, 5):
            fmt = ">i" if tag == 3 else ">q"
            if struct.unpack(fmt, layout.raw(nm)[1:])[0] != int(value.rstrip("l")):
                failures.append("%s: %s value differs from javap's %s" % (label, nm, value))
        elif tag in (4, 6):
            fmt = ">f" if tag == 4 else ">d"
            if abs(struct.unpack(fmt, layout.raw(nm)[1:])[0] - float(value.rstrip("fd"))) > 1e-6:
                failures.append("%s: %s value differs from javap's %s" % (label, nm, value))
        elif tag != 1 and layout.raw(nm)[1:] != body:
            failures.append("%s: %s differs" % (label, nm))
        if tag in (5, 6) and layout.has("Constant[%d]" % (slot + 1)):
            failures.append("%s: the slot after the 8-byte %s has an entry" % (label, nm))
    if len(ref["pool"]) != len(pool):
        failures.append("%s: %d constants, javap lists %d" % (label, len(ref["pool"]), len(pool)))
    cls = struct.unpack(">HHH", layout.raw("Class"))
    if layout.offset("Class") != ref["class"][0] or cls != (flags, this, sup):
        failures.append("%s: Class %r, javap %r" % (label, cls, (flags, this, sup)))
    got = (layout.number("InterfacesCount", ">H"), layout.number("FieldsCount", ">H"),
           layout.number("MethodsCount", ">H"), layout.number("AttributesCount", ">H"))
    if got != counts:
        failures.append("%s: counts %r, javap %r" % (label, got, counts))
    if ref["interfaces"] and list(struct.unpack(">%dH" % len(ref["interfaces"]), layout.raw("Interfaces"))) != \
            ref["interfaces"]:
        failures.append("%s: Interfaces differ" % label)
    for kind in ("Field", "Method"):
        for i, (at, head, attrs) in enumerate(ref[kind]):
            nm = "%s[%d]" % (kind, i)
            if layout.offset(nm) != at or struct.unpack(">HHHH", layout.raw(nm)) != head:
                failures.append("%s: %s differs" % (label, nm))
            for j, (a_at, name, length) in enumerate(attrs):
                an = "%s.Attribute[%d]" % (nm, j)
                if layout.offset(an) != a_at or struct.unpack(">HI", layout.raw(an)) != (name, length) or \
                        (length and layout.size(an + ".Info") != length):
                    failures.append("%s: %s differs" % (label, an))
            if layout.has("%s.Attribute[%d]" % (nm, len(attrs))):
                failures.append("%s: %s has more attributes than it holds" % (label, nm))
    for j, (a_at, name, length) in enumerate(ref["attributes"]):
        an = "Attribute[%d]" % j
        if layout.offset(an) != a_at or struct.unpack(">HI", layout.raw(an)) != (name, length):
            failures.append("%s: %s differs" % (label, an))
    if layout.covered_end() != len(data) or ref["end"] != len(data):
        failures.append("%s: layout ends at %d of %d" % (label, layout.covered_end(), len(data)))
    return failures


def check(workdir):
    failures = []
    for name in ("sample", "shape", "shape-kind"):
        path = os.path.join(FIXTURES, name + ".class")
        layout = kivran_sym.run("CLASS.SYM", path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (name, layout.status, layout.stderr))
        failures += compare(layout, layout.data, os.path.join(FIXTURES, name + ".javap.txt"), name)
        failures += kivran_sym.check_cut_copies("CLASS.SYM", layout.data, workdir, name)
    # An unknown constant tag stops the reading: what follows is shown as bytes, not as made-up fields.
    with open(os.path.join(FIXTURES, "sample.class"), "rb") as f:
        data = bytearray(f.read())
    at = read(bytes(data))["pool"][20][0]
    data[at] = 99
    path = os.path.join(workdir, "bad-tag.class")
    with open(path, "wb") as f:
        f.write(data)
    layout = kivran_sym.run("CLASS.SYM", path)
    if layout.status != 0 or layout.has("Constant[20]") or not layout.has("Constant[19]") or \
            layout.offset("UnknownData") != at or layout.covered_end() != len(data):
        failures.append("bad-tag.class: the bytes from the unknown tag on are not UnknownData")
    # Data without the signature is shown as unknown data, all of it.
    other = os.path.join(workdir, "other.class")
    with open(other, "wb") as f:
        f.write(b"\xca\xfe\xba\xbf" + bytes(60))
    failures += kivran_sym.only_unknown(kivran_sym.run("CLASS.SYM", other), "other.class")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
