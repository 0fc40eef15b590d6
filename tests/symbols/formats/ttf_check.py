"""TTF/OTF/TTC: the DejaVu fonts of the machine, small TrueType and CFF fonts built with fontTools'
FontBuilder and a collection of two of them with shared tables, against fontTools' reading (the table
directory, head, maxp and hhea)."""
import os
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont

import kivran_sym

DEJAVU = "/usr/share/fonts/truetype/dejavu"


def build(path, cff, family):
    names = [".notdef", "A", "B"]
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({65: "A", 66: "B"})
    if cff:
        strings = {}
        for name in names:
            pen = T2CharStringPen(500, None)
            pen.moveTo((50, 0))
            pen.lineTo((450, 0))
            pen.lineTo((250, 700 if name != "B" else 650))
            pen.closePath()
            strings[name] = pen.getCharString()
        fb.setupCFF(family, {"FullName": family}, strings, {})
    else:
        glyphs = {}
        for name in names:
            pen = TTGlyphPen(None)
            pen.moveTo((50, 0))
            pen.lineTo((450, 0))
            pen.lineTo((250, 700 if name != "B" else 650))
            pen.closePath()
            glyphs[name] = pen.glyph()
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (500, 50) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(path)


def sample_files(workdir):
    paths = []
    for name in ("DejaVuSans.ttf", "DejaVuSansMono-Bold.ttf"):
        if os.path.exists(os.path.join(DEJAVU, name)):
            paths.append(os.path.join(DEJAVU, name))
    if not paths:
        raise RuntimeError("no DejaVu font in " + DEJAVU)
    small = os.path.join(workdir, "small.ttf")
    build(small, False, "Kivran Sans")
    cff = os.path.join(workdir, "small.otf")
    build(cff, True, "Kivran Sans")
    other = os.path.join(workdir, "other.ttf")
    build(other, False, "Kivran Serif")
    collection = TTCollection()
    collection.fonts = [TTFont(small), TTFont(other)]
    ttc = os.path.join(workdir, "pair.ttc")
    collection.save(ttc, shareTables=True)
    return paths + [small, cff, ttc]


def table_size(layout, name):
    return sum(layout.size(n) for n in (name, name + ".Data") if layout.has(n))


def compare_font(layout, font, prefix, start, label, seen):
    failures = []
    reader = font.reader
    records = layout.raw(prefix + "TableRecord")
    if layout.offset(prefix + "Header") != start or len(records) != 16 * len(reader.tables):
        return ["%s: %sHeader or TableRecord not at %d" % (label, prefix, start)]
    for j in range(len(reader.tables)):
        tag, checksum, offset, length = struct.unpack_from(">4sIII", records, 16 * j)
        entry = reader.tables[tag.decode("latin-1")]
        if (checksum, offset, length) != (entry.checkSum, entry.offset, entry.length):
            failures.append("%s: %sTableRecord[%d] %r differs from fontTools" % (label, prefix, j, tag))
        name = prefix + tag.decode("latin-1").rstrip()
        if offset in seen:
            name = seen[offset]
        seen[offset] = name
        if not layout.has(name) or layout.offset(name) != offset or table_size(layout, name) != length:
            failures.append("%s: table %s is not laid over %d, %d bytes" % (label, name, offset, length))
    head, maxp, hhea = font["head"], font["maxp"], font["hhea"]
    name = seen[reader.tables["head"].offset]
    got = tuple(layout.at(name, at, fmt) for at, fmt in [(8, ">I"), (12, ">I"), (18, ">H"), (20, ">Q"), (28, ">Q"),
                                                          (36, ">h"), (42, ">h"), (50, ">h")])
    want = (head.checkSumAdjustment, head.magicNumber, head.unitsPerEm, head.created, head.modified, head.xMin,
            head.yMax, head.indexToLocFormat)
    if got != want:
        failures.append("%s: head %r, fontTools %r" % (label, got, want))
    name = seen[reader.tables["maxp"].offset]
    got = [layout.at(name, 0, ">I"), layout.at(name, 4, ">H")]
    want = [maxp.tableVersion, maxp.numGlyphs]
    if maxp.tableVersion == 0x10000:
        got += [layout.at(name, 6, ">H"), layout.at(name, 30, ">H")]
        want += [maxp.maxPoints, maxp.maxComponentDepth]
    if got != want:
        failures.append("%s: maxp %r, fontTools %r" % (label, got, want))
    name = seen[reader.tables["hhea"].offset]
    got = tuple(layout.at(name, at, fmt) for at, fmt in [(4, ">h"), (6, ">h"), (8, ">h"), (10, ">H"), (34, ">H")])
    want = (hhea.ascent, hhea.descent, hhea.lineGap, hhea.advanceWidthMax, hhea.numberOfHMetrics)
    if got != want:
        failures.append("%s: hhea %r, fontTools %r" % (label, got, want))
    return failures


def check(workdir):
    failures = []
    for path in sample_files(workdir):
        label = os.path.basename(path)
        symbols = os.path.splitext(label)[1][1:].upper() + ".SYM"
        layout = kivran_sym.run(symbols, path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (label, layout.status, layout.stderr))
        seen = {}
        if symbols == "TTC.SYM":
            collection = TTCollection(path)
            offsets = struct.unpack_from(">%dI" % len(collection.fonts), layout.raw("FontOffsets"))
            if layout.at("Collection", 8, ">I") != len(collection.fonts):
                failures.append("%s: number of fonts differs from fontTools" % label)
            for f, font in enumerate(collection.fonts):
                failures += compare_font(layout, font, "Font[%d]." % f, offsets[f], label, seen)
        else:
            failures += compare_font(layout, TTFont(path), "", 0, label, seen)
        if layout.covered_end() != len(layout.data):
            failures.append("%s: layout ends at %d of %d" % (label, layout.covered_end(), len(layout.data)))
        failures += kivran_sym.check_cut_copies(symbols, layout.data, workdir, label)
    # A directory listing a table twice and one past the end of the file: the layout still runs to the end.
    with open(os.path.join(workdir, "small.ttf"), "rb") as f:
        data = bytearray(f.read())
    struct.pack_into(">I", data, 12 + 16 + 8, struct.unpack_from(">I", data, 12 + 8)[0])
    struct.pack_into(">II", data, 12 + 32 + 8, len(data) - 10, 4000)
    odd = os.path.join(workdir, "odd.ttf")
    with open(odd, "wb") as f:
        f.write(data)
    layout = kivran_sym.run("TTF.SYM", odd)
    if layout.status != 0 or layout.covered_end() != len(data):
        failures.append("odd.ttf: status %d, layout ends at %d of %d" % (layout.status, layout.covered_end(),
                                                                        len(data)))
    # Data without the signature is shown as unknown data, all of it.
    other = os.path.join(workdir, "unsigned.ttf")
    with open(other, "wb") as f:
        f.write(b"\0\2\0\0" + bytes(60))
    failures += kivran_sym.only_unknown(kivran_sym.run("TTF.SYM", other), "unsigned.ttf")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
