"""ZIP archives that Python's zipfile writes to a stream that cannot seek back, with ZIP64 fields: every entry,
its data descriptor, the central directory, the ZIP64 end records and the end record, against zipfile's reading.

Such archives have sizes of 0 in the local headers, flag bit 3, a ZIP64 extra field and a 24-byte data
descriptor after each file's data. The ZIP64 end records are written by zipfile only for archives past its
limits (more than 65535 entries, or offsets past 2 GB); the checks lower those limits while writing, so that a
small archive takes the same shape as a large one.
"""
import io
import os
import struct
import zipfile

import kivran_sym

FIXED = (2001, 2, 3, 4, 5, 6)
CONTENTS = [
    ("hello.txt", b"Hello, KIVRAN!\n", zipfile.ZIP_STORED),
    ("data.bin", bytes(range(256)) * 8, zipfile.ZIP_DEFLATED),
    ("empty", b"", zipfile.ZIP_STORED),
    ("docs/readme.md", b"# Read me\n" * 30, zipfile.ZIP_DEFLATED),
]


class Unseekable(io.RawIOBase):
    """A stream that can only be appended to, like a pipe."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def seekable(self):
        return False

    def write(self, b):
        self.data += b
        return len(b)


def make(path, count_limit=None, size_limit=None):
    saved = (zipfile.ZIP_FILECOUNT_LIMIT, zipfile.ZIP64_LIMIT)
    try:
        if count_limit is not None:
            zipfile.ZIP_FILECOUNT_LIMIT = count_limit
        if size_limit is not None:
            zipfile.ZIP64_LIMIT = size_limit
        stream = Unseekable()
        with zipfile.ZipFile(stream, "w") as z:
            for name, content, method in CONTENTS:
                info = zipfile.ZipInfo(name, FIXED)
                info.compress_type = method
                with z.open(info, "w", force_zip64=True) as f:
                    f.write(content)
    finally:
        zipfile.ZIP_FILECOUNT_LIMIT, zipfile.ZIP64_LIMIT = saved
    with open(path, "wb") as f:
        f.write(stream.data)


def expect(failures, label, what, got, wanted):
    if got != wanted:
        failures.append("%s: %s is %r, zipfile reads %r" % (label, what, got, wanted))


def check_archive(path, failures):
    label = os.path.basename(path)
    layout = kivran_sym.run("ZIP.SYM", path)
    if layout.status != 0:
        failures.append("%s: status %d %s" % (label, layout.status, layout.stderr.strip()[:200]))
        return
    data = layout.data
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
    with open(path, "rb") as f:
        end = zipfile._EndRecData(f)
    cd_offset, cd_size, total = end[zipfile._ECD_OFFSET], end[zipfile._ECD_SIZE], end[zipfile._ECD_ENTRIES_TOTAL]
    eocd_at = end[zipfile._ECD_LOCATION]

    def records(prefix):
        return len([n for n in layout.names(prefix) if "." not in n])

    expect(failures, label, "local files", records("LocalFile["), len(infos))
    expect(failures, label, "directory entries", records("CentralDirectory["), total)
    central_at = cd_offset
    for k, info in enumerate(infos):
        local = "LocalFile[%d]" % k
        if not layout.has(local):
            failures.append("%s: no %s" % (label, local))
            continue
        expect(failures, label, local + " offset", layout.offset(local), info.header_offset)
        expect(failures, label, local + ".Flags bit 3", layout.at(local, 6, "<H") & 8, 8)
        expect(failures, label, local + ".FileName", layout.text(local + ".FileName").decode(), info.filename)
        name_len, extra_len = struct.unpack_from("<HH", data, info.header_offset + 26)
        data_at = info.header_offset + 30 + name_len + extra_len
        if info.compress_size:
            expect(failures, label, local + ".FileData offset", layout.offset(local + ".FileData"), data_at)
            expect(failures, label, local + ".FileData size", layout.size(local + ".FileData"),
                   info.compress_size)
        descriptor = local + ".DataDescriptor"
        if not layout.has(descriptor):
            failures.append("%s: no %s" % (label, descriptor))
            continue
        record = layout.by_name[descriptor]
        expect(failures, label, descriptor + " offset", record["offset"], data_at + info.compress_size)
        if record["type"] != "DATADESCRIPTOR64":
            failures.append("%s: %s is a %s" % (label, descriptor, record["type"]))
            continue
        fields = struct.unpack("<IIQQ", layout.raw(descriptor))
        expect(failures, label, descriptor + " fields", fields,
               (0x08074B50, info.CRC, info.compress_size, info.file_size))

        entry = "CentralDirectory[%d]" % k
        if not layout.has(entry):
            failures.append("%s: no %s" % (label, entry))
            continue
        expect(failures, label, entry + " offset", layout.offset(entry), central_at)
        expect(failures, label, entry + ".FileName", layout.text(entry + ".FileName").decode(), info.filename)
        expect(failures, label, entry + ".Crc32", layout.at(entry, 16, "<I"), info.CRC)
        extra = len(info.extra)
        if extra:
            expect(failures, label, entry + ".ExtraField", layout.raw(entry + ".ExtraField"), info.extra)
        central_at += 46 + len(info.orig_filename.encode()) + extra + len(info.comment)

    expect(failures, label, "central directory end", central_at, cd_offset + cd_size)
    if end[zipfile._ECD_SIGNATURE] == zipfile.stringEndArchive64:
        record_at = eocd_at - zipfile.sizeEndCentDir64Locator - zipfile.sizeEndCentDir64
        for name, at in (("Zip64EndOfCentralDirectory", record_at),
                         ("Zip64Locator", eocd_at - zipfile.sizeEndCentDir64Locator)):
            if not layout.has(name):
                failures.append("%s: no %s" % (label, name))
            else:
                expect(failures, label, name + " offset", layout.offset(name), at)
        if layout.has("Zip64EndOfCentralDirectory"):
            expect(failures, label, "Zip64EndOfCentralDirectory.TotalEntries",
                   layout.at("Zip64EndOfCentralDirectory", 32, "<Q"), total)
            expect(failures, label, "Zip64EndOfCentralDirectory.CentralDirectoryOffset",
                   layout.at("Zip64EndOfCentralDirectory", 48, "<Q"), cd_offset)
        if layout.has("Zip64Locator"):
            expect(failures, label, "Zip64Locator.EndRecordOffset", layout.at("Zip64Locator", 8, "<Q"),
                   record_at)
    elif layout.has("Zip64EndOfCentralDirectory"):
        failures.append("%s: a ZIP64 end record where zipfile reads none" % label)
    if not layout.has("EndOfCentralDirectory"):
        failures.append("%s: no EndOfCentralDirectory" % label)
    else:
        expect(failures, label, "EndOfCentralDirectory offset", layout.offset("EndOfCentralDirectory"), eocd_at)
    expect(failures, label, "UnknownData", layout.has("UnknownData"), False)
    expect(failures, label, "end of the symbols", layout.covered_end(), len(data))


def check(workdir):
    failures = []
    variants = [
        ("zip64-stream.zip", {}),
        # More entries than the end record can count: ZIP64 end record and locator.
        ("zip64-many.zip", {"count_limit": 2}),
        # Offsets and sizes past the limit: FFFFFFFF in the directory, the values in its ZIP64 fields.
        ("zip64-large.zip", {"size_limit": 100}),
    ]
    for name, limits in variants:
        path = os.path.join(workdir, name)
        make(path, **limits)
        check_archive(path, failures)
        with open(path, "rb") as f:
            failures += kivran_sym.check_cut_copies("ZIP.SYM", f.read(), workdir, name)
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
