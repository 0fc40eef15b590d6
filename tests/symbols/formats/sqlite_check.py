"""SQLITE: databases written by Python's sqlite3 (tables, an index, overflow pages, a freelist after
deletes, auto-vacuum pointer maps, page sizes 512 to 65536, UTF-16), the header against the PRAGMAs and a
reading of this check, every page against the dbstat table (type and cell count) and the freelist."""
import os
import sqlite3
import struct

import kivran_sym


def make(path, page_size, auto_vacuum, encoding, rows, blob):
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size=%d" % page_size)
    db.execute("PRAGMA auto_vacuum=%d" % auto_vacuum)
    db.execute('PRAGMA encoding="%s"' % encoding)
    db.execute("PRAGMA user_version=42")
    db.execute("PRAGMA application_id=1262835278")
    db.execute("CREATE TABLE t(a INTEGER, b TEXT, c BLOB)")
    db.executemany("INSERT INTO t VALUES (?, ?, ?)",
                   [(i, "row %d " % i * (i % 7), bytes(blob) if i % 50 == 0 else None) for i in range(rows)])
    db.execute("CREATE INDEX ia ON t(a, b)")
    db.commit()
    db.execute("DELETE FROM t WHERE a %% 3 = 0 AND a > %d" % (rows // 2))
    db.commit()
    db.close()


def reference(path):
    db = sqlite3.connect(path)
    pragmas = {name: db.execute("PRAGMA %s" % name).fetchone()[0]
               for name in ("page_size", "page_count", "freelist_count", "schema_version", "user_version",
                            "application_id", "encoding")}
    stat = {row[0]: (row[1], row[2]) for row in db.execute("SELECT pageno, pagetype, ncell FROM dbstat")}
    db.close()
    return pragmas, stat


def compare(layout, path, label):
    failures = []
    data = layout.data
    pragmas, stat = reference(path)
    head = layout.raw("Header")
    fields = struct.unpack(">16sHBBBBBBIIIIIIIIIIII20sII", head)
    page_size = 65536 if fields[1] == 1 else fields[1]
    encodings = {1: "UTF-8", 2: "UTF-16le", 3: "UTF-16be"}
    got = (page_size, fields[9], fields[11], fields[12], encodings.get(fields[16]), fields[17], fields[19])
    want = (pragmas["page_size"], pragmas["page_count"], pragmas["freelist_count"], pragmas["schema_version"],
            pragmas["encoding"], pragmas["user_version"], pragmas["application_id"])
    if layout.offset("Header") != 0 or got != want:
        failures.append("%s: header %r, sqlite3 reads %r" % (label, got, want))
    free = 0
    maps = 0
    for page in range(1, pragmas["page_count"] + 1):
        nm = "Page[%d]" % page
        start = (page - 1) * page_size
        parts = layout.names(nm + ".")
        first = start + (100 if page == 1 else 0)
        if not parts or layout.offset(parts[0]) != first:
            failures.append("%s: %s does not start at %d" % (label, nm, first))
            continue
        covered = sum(layout.size(n) for n in parts)
        if covered != page_size - (first - start):
            failures.append("%s: %s covers %d bytes" % (label, nm, covered))
        kind, cells = stat.get(page, (None, None))
        if kind in ("internal", "leaf"):
            raw = layout.raw(nm + ".BTreeHeader") if layout.has(nm + ".BTreeHeader") else b""
            at = first
            want_header = data[at:at + (12 if kind == "internal" else 8)]
            if raw != want_header or struct.unpack(">H", raw[3:5])[0] != cells:
                failures.append("%s: %s is not a %s page of %d cells" % (label, nm, kind, cells))
                continue
            pointers = layout.raw(nm + ".CellPointers") if cells else b""
            if pointers != data[at + len(raw):at + len(raw) + 2 * cells]:
                failures.append("%s: %s cell pointers differ" % (label, nm))
            content = struct.unpack(">H", raw[5:7])[0] or 65536
            if layout.offset(nm + ".Content") != start + content:
                failures.append("%s: %s content does not start at %d" % (label, nm, content))
        elif kind == "overflow":
            if parts != [nm + ".Data"]:
                failures.append("%s: overflow %s laid out as %r" % (label, nm, parts))
        elif parts[0] in (nm + ".Freelist", nm + ".Free"):
            free += 1
        elif parts == [nm + ".PointerMap"]:
            maps += 1
        else:
            failures.append("%s: %s is neither in dbstat nor in the freelist: %r" % (label, nm, parts))
    if free != pragmas["freelist_count"]:
        failures.append("%s: %d freelist pages, sqlite3 counts %d" % (label, free, pragmas["freelist_count"]))
    if layout.covered_end() != len(data):
        failures.append("%s: layout ends at %d of %d" % (label, layout.covered_end(), len(data)))
    return failures, maps


def check(workdir):
    failures = []
    for name, page_size, vacuum, encoding, rows, blob in [("plain.sqlite", 4096, 0, "UTF-8", 3000, 9000),
                                                          ("small.db", 512, 1, "UTF-8", 400, 1500),
                                                          ("wide.sqlite3", 65536, 0, "UTF-16le", 2000, 70000)]:
        path = os.path.join(workdir, name)
        make(path, page_size, vacuum, encoding, rows, blob)
        symbols = os.path.splitext(name)[1][1:].upper() + ".SYM"
        layout = kivran_sym.run(symbols, path)
        if layout.status != 0:
            failures.append("%s: status %d %s" % (name, layout.status, layout.stderr))
        found, maps = compare(layout, path, name)
        failures += found
        if vacuum and maps == 0:
            failures.append("%s: no pointer-map pages in an auto-vacuum database" % name)
        data = layout.data
        if len(data) > 200000:
            data = data[:200000]
        failures += kivran_sym.check_cut_copies(symbols, data, workdir, name)
    # Data without the signature is shown as unknown data, all of it.
    other = os.path.join(workdir, "other.sqlite")
    with open(other, "wb") as f:
        f.write(b"SQLite format 2\0" + bytes(4096))
    failures += kivran_sym.only_unknown(kivran_sym.run("SQLITE.SYM", other), "other.sqlite")
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
