#include "TempFolder.h"

#include "binding/CFormatDetector.h"
#include "data/CDataStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// size bytes of zeros with the given pieces written at their offsets.
Bytes Build(size_t size, const std::vector<std::pair<size_t, std::string>>& pieces) {
    Bytes b(size);
    for (const auto& [offset, text] : pieces) {
        if (offset + text.size() > b.size()) {
            b.resize(offset + text.size());
        }
        std::memcpy(b.data() + offset, text.data(), text.size());
    }
    return b;
}

std::string Le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

std::string Le16(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string Be32(uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// A literal that may hold zero bytes.
template <size_t N> std::string Raw(const char (&bytes)[N]) {
    return std::string(bytes, N - 1);
}

// A DOS header whose e_lfanew points at a PE signature and a COFF header (machine x86-64).
Bytes Pe(uint32_t peOffset) {
    return Build(peOffset + 24 + 240, {{0, "MZ"}, {0x3C, Le32(peOffset)}, {peOffset, Raw("PE\0\0\x64\x86")}});
}

// A tar header block of one file; checksum: the correct one, or that plus delta. Without the magic (ustar
// and version) as old (v7) tars wrote it.
Bytes Tar(int delta, bool magic = true) {
    Bytes b = Build(1024, {{0, "hello.txt"},
                           {100, "0000644"},
                           {108, "0001750"},
                           {116, "0001750"},
                           {124, "00000000005"},
                           {136, "14712345670"},
                           {156, "0"},
                           {257, Raw("ustar\0")},
                           {263, "00"},
                           {512, "hello"}});
    if (!magic) {
        std::fill(b.begin() + 257, b.begin() + 265, 0);
    }
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i) {
        sum += i >= 148 && i < 156 ? ' ' : b[i];
    }
    char field[8];
    std::snprintf(field, sizeof field, "%06o", sum + static_cast<unsigned>(delta));
    std::memcpy(b.data() + 148, field, 7);
    b[155] = ' ';
    return b;
}

// Two MPEG-1 layer III frames at 128 kbit/s and 44.1 kHz (417 bytes each); second: the header of the
// second frame.
Bytes Mp3Frames(uint32_t second) {
    return Build(834, {{0, Be32(0xFFFB9000)}, {417, Be32(second)}});
}

// An icon directory (type 1 icon, 2 cursor) of count images whose first entry points at offset.
Bytes IconFile(int type, int count, uint32_t offset) {
    return Build(200, {{0, Le16(0) + Le16(static_cast<uint32_t>(type)) + Le16(static_cast<uint32_t>(count))},
                       {6, Raw("\x10\x10\0\0\x01\0\x20\0")},
                       {14, Le32(104)},
                       {18, Le32(offset)}});
}

// Bytes of a fixed pseudo-random sequence: no format's signature.
Bytes Noise(size_t size) {
    Bytes b(size);
    uint32_t x = 12345;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = static_cast<unsigned char>(x >> 16);
    }
    return b;
}

std::string DetectIn(const Bytes& data, const CFormatDetector::Availability& available = {}) {
    const CFormatDetector::Reader read = [&data](uint64_t offset, unsigned char* buffer, uint64_t count) {
        if (offset >= data.size()) {
            return uint64_t{0};
        }
        const uint64_t n = std::min<uint64_t>(count, data.size() - offset);
        std::memcpy(buffer, data.data() + offset, n);
        return n;
    };
    return available ? CFormatDetector::Detect(read, data.size(), available)
                     : CFormatDetector::Detect(read, data.size());
}

struct Case {
    const char* label;
    Bytes data;
    const char* expected;
};

TEST(CFormatDetector, SignaturesOfEveryFormatAndTheirNearMisses) {
    const Bytes riff = Build(64, {{0, "RIFF"}, {4, Le32(56)}});
    auto riffOf = [&](const char* form) { return Build(64, {{0, "RIFF"}, {4, Le32(56)}, {8, form}}); };
    const Bytes isoImage = Build(0x8800, {{0x8000, Raw("\x01"
                                                       "CD001\x01")}});
    Bytes hybridIso = isoImage;
    hybridIso[510] = 0x55;
    hybridIso[511] = 0xAA;
    Bytes selfExtracting = Pe(0x80);
    const Bytes zipTail = Of("PK\x03\x04 archive appended to a program");
    selfExtracting.insert(selfExtracting.end(), zipTail.begin(), zipTail.end());

    const std::vector<Case> cases = {
        {"ELF 64-bit",
         Build(64, {{0, Raw("\x7F"
                            "ELF\x02\x01\x01")}}),
         "ELF.SYM"},
        {"ELF 32-bit big endian",
         Build(52, {{0, Raw("\x7F"
                            "ELF\x01\x02\x01")}}),
         "ELF.SYM"},
        {"ELF with class 3",
         Build(64, {{0, Raw("\x7F"
                            "ELF\x03\x01\x01")}}),
         ""},
        {"PE", Pe(0x80), "EXE.SYM"},
        {"PE header past the first 4 KiB", Pe(0x2000), "EXE.SYM"},
        {"self-extracting archive", selfExtracting, "EXE.SYM"},
        {"DOS program without a PE header", Build(512, {{0, "MZ"}, {0x3C, Le32(0x40)}}), ""},
        {"e_lfanew past the end", Build(128, {{0, "MZ"}, {0x3C, Le32(0x1000)}}), ""},
        {"PNG", Build(40, {{0, "\x89PNG\r\n\x1A\n"}}), "PNG.SYM"},
        {"GIF87a", Of("GIF87a\x01\0\x01\0"), "GIF.SYM"},
        {"GIF89a", Of("GIF89a\x01\0\x01\0"), "GIF.SYM"},
        {"GIF88a", Of("GIF88a\x01\0\x01\0"), ""},
        {"JPEG", Build(20, {{0, "\xFF\xD8\xFF\xE0"}, {6, "JFIF"}}), "JPG.SYM"},
        {"ZIP", Build(40, {{0, "PK\x03\x04\x14"}}), "ZIP.SYM"},
        {"empty ZIP", Build(22, {{0, "PK\x05\x06"}}), "ZIP.SYM"},
        {"gzip", Build(20, {{0, "\x1F\x8B\x08"}}), "GZ.SYM"},
        {"bzip2", Of("BZh91AY&SY and more"), "BZ2.SYM"},
        {"empty bzip2", Of("BZh9\x17\x72\x45\x38\x50\x90\0\0\0\0"), "BZ2.SYM"},
        {"bzip2 level 0", Of("BZh01AY&SY and more"), ""},
        {"xz",
         Build(32, {{0, Raw("\xFD"
                            "7zXZ\0\0\x04")}}),
         "XZ.SYM"},
        {"7z", Build(32, {{0, "7z\xBC\xAF\x27\x1C"}}), "7Z.SYM"},
        {"SQLite", Build(100, {{0, Raw("SQLite format 3\0")}}), "SQLITE.SYM"},
        {"SQLite without its zero byte", Build(100, {{0, "SQLite format 3!"}}), ""},
        {"WAV", riffOf("WAVE"), "WAV.SYM"},
        {"AVI", riffOf("AVI "), "AVI.SYM"},
        {"WEBP", riffOf("WEBP"), "WEBP.SYM"},
        {"RIFF of another form", riffOf("RMID"), ""},
        {"RIFF cut after its size", Bytes(riff.begin(), riff.begin() + 8), ""},
        {"MP4", Build(40, {{0, Be32(24)}, {4, "ftypisom"}}), "MP4.SYM"},
        {"ftyp box of size 0", Build(40, {{0, Be32(0)}, {4, "ftypisom"}}), ""},
        {"Ogg", Build(40, {{0, Raw("OggS\0\x02")}}), "OGG.SYM"},
        {"Ogg version 1", Build(40, {{0, Raw("OggS\x01\x02")}}), ""},
        {"FLAC", Build(42, {{0, "fLaC"}}), "FLAC.SYM"},
        {"WebAssembly", Build(8, {{0, Raw("\0asm\x01\0\0\0")}}), "WASM.SYM"},
        {"WebAssembly version 2", Build(8, {{0, Raw("\0asm\x02\0\0\0")}}), ""},
        {"Java class", Build(32, {{0, Raw("\xCA\xFE\xBA\xBE\0\0\0\x34")}}), "CLASS.SYM"},
        {"Mach-O universal header whose slices lie inside it",
         Build(64, {{0, Raw("\xCA\xFE\xBA\xBE\0\0\0\x02")}}), ""},
        {"Mach-O universal binary",
         Build(0x1800, {{0, Raw("\xCA\xFE\xBA\xBE\0\0\0\x02")},
                        {8, Be32(0x01000007) + Be32(3) + Be32(0x1000) + Be32(0x400) + Be32(12)},
                        {28, Be32(0x0100000C) + Be32(0) + Be32(0x1400) + Be32(0x400) + Be32(12)},
                        {0x1000, "\xCF\xFA\xED\xFE"}}),
         "MACHO.SYM"},
        {"pcapng little endian",
         Build(64, {{0, Raw("\x0A\x0D\x0D\x0A")}, {4, Le32(28)}, {8, Le32(0x1A2B3C4D)}, {24, Le32(28)}}),
         "PCAPNG.SYM"},
        {"pcapng big endian",
         Build(64, {{0, Raw("\x0A\x0D\x0D\x0A")}, {4, Be32(28)}, {8, Be32(0x1A2B3C4D)}, {24, Be32(28)}}),
         "PCAPNG.SYM"},
        {"pcapng of another byte-order magic",
         Build(64, {{0, Raw("\x0A\x0D\x0D\x0A")}, {4, Le32(28)}, {8, Le32(0x1A2B3C4E)}, {24, Le32(28)}}), ""},
        {"pcapng whose length differs at the end of the block",
         Build(64, {{0, Raw("\x0A\x0D\x0D\x0A")}, {4, Le32(28)}, {8, Le32(0x1A2B3C4D)}, {24, Le32(32)}}), ""},
        {"pcap big endian", Build(24, {{0, Raw("\xA1\xB2\xC3\xD4\0\x02\0\x04")}}), "PCAP.SYM"},
        {"pcap little endian", Build(24, {{0, Raw("\xD4\xC3\xB2\xA1\x02\0\x04\0")}}), "PCAP.SYM"},
        {"pcap nanoseconds big endian", Build(24, {{0, Raw("\xA1\xB2\x3C\x4D\0\x02\0\x04")}}), "PCAP.SYM"},
        {"pcap nanoseconds little endian", Build(24, {{0, Raw("\x4D\x3C\xB2\xA1\x02\0\x04\0")}}), "PCAP.SYM"},
        {"pcap version 3", Build(24, {{0, Raw("\xD4\xC3\xB2\xA1\x03\0\x04\0")}}), ""},
        {"Mach-O 32-bit big endian", Build(32, {{0, "\xFE\xED\xFA\xCE"}}), "MACHO.SYM"},
        {"Mach-O 64-bit big endian", Build(32, {{0, "\xFE\xED\xFA\xCF"}}), "MACHO.SYM"},
        {"Mach-O 32-bit little endian", Build(32, {{0, "\xCE\xFA\xED\xFE"}}), "MACHO.SYM"},
        {"Mach-O 64-bit little endian", Build(32, {{0, "\xCF\xFA\xED\xFE"}}), "MACHO.SYM"},
        {"TIFF little endian", Build(32, {{0, Raw("II*\0")}, {4, Le32(8)}}), "TIF.SYM"},
        {"TIFF big endian", Build(32, {{0, Raw("MM\0*")}, {4, Be32(8)}}), "TIF.SYM"},
        {"TIFF whose IFD is inside the header", Build(32, {{0, Raw("II*\0")}, {4, Le32(2)}}), ""},
        {"BigTIFF little endian", Build(64, {{0, Raw("II+\0\x08\0\0\0")}, {8, Le32(16) + Le32(0)}}),
         "TIF.SYM"},
        {"BigTIFF big endian", Build(64, {{0, Raw("MM\0+\0\x08\0\0")}, {8, Be32(0) + Be32(16)}}), "TIF.SYM"},
        {"BigTIFF of 4-byte offsets", Build(64, {{0, Raw("II+\0\x04\0\0\0")}, {8, Le32(16) + Le32(0)}}), ""},
        {"font collection", Build(200, {{0, "ttcf"}, {4, Be32(0x10000) + Be32(2) + Be32(20) + Be32(100)}}),
         "TTC.SYM"},
        {"font collection of version 3", Build(200, {{0, "ttcf"}, {4, Be32(0x30000) + Be32(1) + Be32(16)}}),
         ""},
        {"TrueType", Build(200, {{0, Raw("\0\x01\0\0\0\x0A")}}), "TTF.SYM"},
        {"Apple TrueType", Build(200, {{0, Raw("true\0\x02")}}), "TTF.SYM"},
        {"OpenType", Build(200, {{0, Raw("OTTO\0\x0B")}}), "OTF.SYM"},
        {"font whose table directory does not fit", Build(40, {{0, Raw("OTTO\0\x0B")}}), ""},
        {"MP3 with ID3v2", Build(64, {{0, Raw("ID3\x04\0\0\0\0\x01\x7F")}}), "MP3.SYM"},
        {"ID3 with a size byte over 7 bits", Build(64, {{0, Raw("ID3\x04\0\0\0\0\x01\x80")}}), ""},
        {"FLAC behind an ID3v2 tag", Build(64, {{0, Raw("ID3\x03\0\0\0\0\0\x0A")}, {20, "fLaC"}}),
         "FLAC.SYM"},
        {"FLAC behind an ID3v2.4 tag with a footer",
         Build(64, {{0, Raw("ID3\x04\0\x10\0\0\0\x0A")}, {30, "fLaC"}}), "FLAC.SYM"},
        {"ID3v2 tag followed by MPEG audio",
         Build(64, {{0, Raw("ID3\x03\0\0\0\0\0\x0A")}, {20, "\xFF\xFB\x90"}}), "MP3.SYM"},
        {"MPEG audio frames", Mp3Frames(0xFFFB9000), "MP3.SYM"},
        {"MPEG audio frame followed by another layer", Mp3Frames(0xFFFD9000), ""},
        {"MPEG audio header of a bad bit rate", Build(834, {{0, Be32(0xFFFBF000)}}), ""},
        {"tar", Tar(0), "TAR.SYM"},
        {"tar with a wrong checksum", Tar(1), ""},
        {"v7 tar (no magic)", Tar(0, false), "TAR.SYM"},
        {"v7 tar with a wrong checksum", Tar(1, false), ""},
        {"ISO 9660", isoImage, "ISO.SYM"},
        {"ISO 9660 with a boot sector", hybridIso, "ISO.SYM"},
        {"BMP", Build(60, {{0, "BM"}, {2, Le32(60)}, {10, Le32(54)}, {14, Le32(40)}}), "BMP.SYM"},
        {"text starting with BM", Of("BMW and other words in a plain text file\n"), ""},
        {"icon", IconFile(1, 1, 22), "ICO.SYM"},
        {"cursor", IconFile(2, 1, 22), "CUR.SYM"},
        {"icon directory of no images", IconFile(1, 0, 22), ""},
        {"icon image inside the directory", IconFile(1, 1, 10), ""},
        {"disk image", Build(1024, {{510, "\x55\xAA"}}), "IMG.SYM"},
        // Negatives.
        {"random bytes", Noise(4096), ""},
        {"text", Of("#!/bin/sh\n# A shell script is text, not a format with a signature.\nexit 0\n"), ""},
        {"short data", Of("PK"), ""},
        {"one byte", Of("\x7F"), ""},
        {"no data", Bytes(), ""},
        {"zeros", Bytes(70000), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectIn(c.data), c.expected) << c.label;
    }
}

TEST(CFormatDetector, ARowWhoseSymbolFileIsMissingIsSkipped) {
    Bytes hybrid = Build(0x8800, {{0x8000, Raw("\x01"
                                               "CD001\x01")},
                                  {510, "\x55\xAA"}});
    auto without = [](const std::string& missing) {
        return [missing](const std::string& name) { return name != missing; };
    };
    EXPECT_EQ(DetectIn(hybrid, without("ISO.SYM")), "IMG.SYM");
    EXPECT_EQ(DetectIn(Build(40, {{0, "PK\x03\x04"}}), without("ZIP.SYM")), "");
    // A PE program whose symbol file is missing is not mistaken for anything else.
    EXPECT_EQ(DetectIn(Pe(0x80), without("EXE.SYM")), "");
    std::vector<std::string> asked;
    EXPECT_EQ(DetectIn(Build(40, {{0, "\x89PNG\r\n\x1A\n"}}),
                       [&](const std::string& name) {
                           asked.push_back(name);
                           return true;
                       }),
              "PNG.SYM");
    // Only the rows that match are looked up.
    EXPECT_EQ(asked, std::vector<std::string>{"PNG.SYM"});
}

// Whatever the size of the data, a bounded prefix and a few small reads are all that is read.
TEST(CFormatDetector, ReadsABoundedNumberOfBytes) {
    uint64_t requested = 0;
    const CFormatDetector::Reader zeros = [&](uint64_t, unsigned char* buffer, uint64_t count) {
        requested += count;
        std::memset(buffer, 0, static_cast<size_t>(count));
        return count;
    };
    EXPECT_EQ(CFormatDetector::Detect(zeros, uint64_t{1} << 40), "");
    EXPECT_LE(requested, 8192u);
}

// The seven formats that come with the program are recognised in real files made by standard tools (the
// samples of the symbol-file tests), and in the machine's own programs and libraries.
TEST(CFormatDetector, RealFiles) {
    const std::string fixtures = std::string(KIVRAN_TEST_DATA_DIR) + "/symbols/fixtures/";
    const std::vector<std::pair<std::string, std::string>> files = {
        {fixtures + "anim.gif", "GIF.SYM"},        {fixtures + "archive.zip", "ZIP.SYM"},
        {fixtures + "streamed.zip", "ZIP.SYM"},    {fixtures + "argb32.bmp", "BMP.SYM"},
        {fixtures + "rle8.bmp", "BMP.SYM"},        {fixtures + "baseline.jpg", "JPG.SYM"},
        {fixtures + "progressive.jpg", "JPG.SYM"}, {fixtures + "elf32.elf", "ELF.SYM"},
        {fixtures + "elf32be.elf", "ELF.SYM"},     {fixtures + "image.png", "PNG.SYM"},
        {fixtures + "tagged.wav", "WAV.SYM"},      {"/bin/true", "ELF.SYM"},
    };
    for (const auto& [path, expected] : files) {
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(DetectIn(data), expected) << path;
    }
}

// Through the data store, with the symbol directory deciding which rows count: a library named libc.so.6
// and a program without an extension are ELF, a renamed program is PE, a .jar or .docx is a ZIP archive;
// a format whose symbol file is not in the directory gives nothing.
TEST(CFormatDetector, SymbolFileInTheDirectoryFromTheDataStore) {
    TempFolder folder;
    const std::string dir = folder.Path() + "/symbols";
    const std::string elf = folder.Write("symbols/ELF.SYM", "$char a;");
    const std::string zip = folder.Write("symbols/zip.sym", "$char a;");
    const std::string exe = folder.Write("symbols/Exe.Sym", "$char a;");
    auto write = [&](const std::string& name, const Bytes& bytes) {
        return folder.Write(name, std::string(bytes.begin(), bytes.end()));
    };
    const Bytes zipBytes = Build(40, {{0, "PK\x03\x04\x14"}});
    const std::vector<std::pair<std::string, std::string>> files = {
        {write("libc.so.6", Build(64, {{0, Raw("\x7F"
                                               "ELF\x02\x01\x01")}})),
         elf},
        {write("program", Build(64, {{0, Raw("\x7F"
                                             "ELF\x02\x01\x01")}})),
         elf},
        {write("setup.bin", Pe(0x80)), exe},
        {write("app.jar", zipBytes), zip},
        {write("letter.docx", zipBytes), zip},
        {write("photo", Build(40, {{0, "\x89PNG\r\n\x1A\n"}})), ""},
        {write("notes", Of("plain words\n")), ""},
    };
    for (const auto& [path, expected] : files) {
        CDataStore store;
        ASSERT_TRUE(store.OpenFile(path).success) << path;
        EXPECT_EQ(CFormatDetector::SymbolFileIn(store, dir), expected) << path;
    }
    CDataStore store;
    ASSERT_TRUE(store.OpenFile(files.front().first).success);
    EXPECT_EQ(CFormatDetector::SymbolFileIn(store, ""), "");
    EXPECT_EQ(CFormatDetector::SymbolFileIn(store, dir + "/missing"), "");
}

TEST(CFormatDetector, NamesEverySymbolFileOnce) {
    const std::vector<std::string> names = CFormatDetector::SymbolFileNames();
    for (const char* name :
         {"GIF.SYM", "BMP.SYM",    "PNG.SYM",  "JPG.SYM",    "WAV.SYM",  "ZIP.SYM",  "ELF.SYM",
          "EXE.SYM", "TAR.SYM",    "GZ.SYM",   "BZ2.SYM",    "XZ.SYM",   "7Z.SYM",   "ICO.SYM",
          "CUR.SYM", "TIF.SYM",    "WEBP.SYM", "AVI.SYM",    "MP4.SYM",  "OGG.SYM",  "FLAC.SYM",
          "MP3.SYM", "SQLITE.SYM", "TTF.SYM",  "OTF.SYM",    "PCAP.SYM", "WASM.SYM", "CLASS.SYM",
          "ISO.SYM", "MACHO.SYM",  "IMG.SYM",  "PCAPNG.SYM", "TTC.SYM"}) {
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
    EXPECT_EQ(names.size(), 33u);
}

} // namespace
