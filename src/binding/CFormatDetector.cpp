#include "binding/CFormatDetector.h"

#include "binding/CSymbolFileLocator.h"
#include "data/CDataStore.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The bytes every row may look at without a further read: enough for the headers at offset 0, a tar
// header, a frame of MPEG audio after the first and the PE header of nearly every program.
const uint64_t kPrefixBytes = 4096;

// The data as the rows see it: the prefix held, other offsets read on demand, nothing past the data size.
class Probe {
public:
    Probe(const CFormatDetector::Reader& read, uint64_t size) : read(read), size(size) {
        prefix.resize(static_cast<size_t>(std::min(size, kPrefixBytes)));
        const uint64_t got = prefix.empty() ? 0 : read(0, prefix.data(), prefix.size());
        prefix.resize(static_cast<size_t>(std::min<uint64_t>(got, prefix.size())));
    }

    uint64_t Size() const { return size; }

    // Copies count bytes at offset; false when they do not all lie in the data.
    bool Read(uint64_t offset, unsigned char* out, size_t count) const {
        if (offset > size || count > size - offset) {
            return false;
        }
        if (offset + count <= prefix.size()) {
            std::memcpy(out, prefix.data() + offset, count);
            return true;
        }
        return read(offset, out, count) == count;
    }

    bool Matches(uint64_t offset, const char* bytes, size_t count) const {
        std::array<unsigned char, 32> here{};
        return count <= here.size() && Read(offset, here.data(), count) &&
               std::memcmp(here.data(), bytes, count) == 0;
    }

    // Unsigned numbers in either byte order; false when they lie past the data.
    bool Number(uint64_t offset, size_t width, bool bigEndian, uint32_t& value) const {
        std::array<unsigned char, 4> b{};
        if (width > b.size() || !Read(offset, b.data(), width)) {
            return false;
        }
        value = 0;
        for (size_t i = 0; i < width; ++i) {
            const size_t k = bigEndian ? i : width - 1 - i;
            value = (value << 8) | b[k];
        }
        return true;
    }
    uint32_t Le16(uint64_t offset) const { return NumberOr0(offset, 2, false); }
    uint32_t Le32(uint64_t offset) const { return NumberOr0(offset, 4, false); }
    uint32_t Be16(uint64_t offset) const { return NumberOr0(offset, 2, true); }
    uint32_t Be32(uint64_t offset) const { return NumberOr0(offset, 4, true); }
    int Byte(uint64_t offset) const {
        unsigned char b = 0;
        return Read(offset, &b, 1) ? b : -1;
    }

private:
    uint32_t NumberOr0(uint64_t offset, size_t width, bool bigEndian) const {
        uint32_t value = 0;
        return Number(offset, width, bigEndian, value) ? value : 0;
    }

    const CFormatDetector::Reader& read;
    uint64_t size;
    std::vector<unsigned char> prefix;
};

struct Signature {
    uint64_t offset = 0;
    const char* bytes = nullptr;
    size_t length = 0;
};

// A signature from a string literal, which may hold zero bytes: its length is that of the literal.
template <size_t N> constexpr Signature At(uint64_t offset, const char (&bytes)[N]) {
    return Signature{offset, bytes, N - 1};
}

struct FormatRow {
    const char* symbolFile;
    Signature first;
    // A second signature of the same format (a RIFF form type, a version field); length 0 when none.
    Signature second;
    // What the signatures cannot tell alone (a plausible count, a checksum); null when they suffice.
    bool (*confirm)(const Probe&);
};

// ELF: class (32 or 64 bits), byte order and the header version are each one of their few values.
bool ElfIdent(const Probe& p) {
    const int elfClass = p.Byte(4);
    const int data = p.Byte(5);
    return (elfClass == 1 || elfClass == 2) && (data == 1 || data == 2) && p.Byte(6) == 1;
}

// A DOS header whose e_lfanew points at the PE signature and a COFF header that fits the data.
bool PeHeader(const Probe& p) {
    const uint32_t peOffset = p.Le32(0x3C);
    if (peOffset < 4 || peOffset > p.Size() || p.Size() - peOffset < 24) {
        return false;
    }
    return p.Matches(peOffset, "PE\0\0", 4);
}

// A tar header block: its checksum field (octal) is the sum of the block's bytes with the field itself
// counted as spaces; some old writers summed signed bytes.
bool TarChecksum(const Probe& p) {
    std::array<unsigned char, 512> block{};
    if (!p.Read(0, block.data(), block.size())) {
        return false;
    }
    size_t i = 148;
    while (i < 156 && block[i] == ' ') {
        ++i;
    }
    uint32_t stored = 0;
    size_t digits = 0;
    for (; i < 156 && block[i] >= '0' && block[i] <= '7'; ++i, ++digits) {
        stored = stored * 8 + static_cast<uint32_t>(block[i] - '0');
    }
    if (digits == 0) {
        return false;
    }
    int64_t unsignedSum = 0;
    int64_t signedSum = 0;
    for (size_t k = 0; k < block.size(); ++k) {
        const unsigned char b = k >= 148 && k < 156 ? ' ' : block[k];
        unsignedSum += b;
        signedSum += static_cast<signed char>(b);
    }
    return static_cast<int64_t>(stored) == unsignedSum || static_cast<int64_t>(stored) == signedSum;
}

// bzip2: a block size digit 1 to 9, then the magic of a compressed block or of the end of an empty stream.
bool Bzip2Block(const Probe& p) {
    const int level = p.Byte(3);
    return level >= '1' && level <= '9' &&
           (p.Matches(4, "\x31\x41\x59\x26\x53\x59", 6) || p.Matches(4, "\x17\x72\x45\x38\x50\x90", 6));
}

// ICO and CUR: a sane image count, the directory inside the data and the first entry pointing past it.
bool IconDirectory(const Probe& p) {
    const uint32_t count = p.Le16(4);
    const uint64_t directoryEnd = 6 + 16ULL * count;
    if (count == 0 || count > 256 || directoryEnd > p.Size()) {
        return false;
    }
    const uint32_t bytes = p.Le32(6 + 8);
    const uint32_t offset = p.Le32(6 + 12);
    return p.Byte(6 + 3) == 0 && bytes != 0 && offset >= directoryEnd;
}

// TIFF: the first IFD lies after the 8-byte header.
bool TiffHeader(const Probe& p) {
    const bool bigEndian = p.Byte(0) == 'M';
    uint32_t ifd = 0;
    return p.Number(4, 4, bigEndian, ifd) && ifd >= 8;
}

// BigTIFF: 8-byte offsets (offset size 8, a zero word) and a first IFD after the 16-byte header.
bool BigTiffHeader(const Probe& p) {
    const bool bigEndian = p.Byte(0) == 'M';
    uint32_t offsetSize = 0;
    uint32_t zero = 1;
    uint32_t low = 0;
    uint32_t high = 0;
    if (!p.Number(4, 2, bigEndian, offsetSize) || !p.Number(6, 2, bigEndian, zero) || offsetSize != 8 ||
        zero != 0) {
        return false;
    }
    if (!p.Number(bigEndian ? 12 : 8, 4, bigEndian, low) ||
        !p.Number(bigEndian ? 8 : 12, 4, bigEndian, high)) {
        return false;
    }
    return high != 0 || low >= 16;
}

// ISO base media: the first box is an ftyp box of a plausible size with a printable major brand.
bool FileTypeBox(const Probe& p) {
    const uint32_t boxSize = p.Be32(0);
    if (boxSize < 16 || boxSize > 4096) {
        return false;
    }
    for (uint64_t i = 8; i < 12; ++i) {
        const int c = p.Byte(i);
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// Ogg: stream structure version 0.
bool OggVersion(const Probe& p) {
    return p.Byte(4) == 0;
}

// ID3v2: a major version 2 to 4 and a size of four 7-bit bytes.
bool Id3Header(const Probe& p) {
    const int major = p.Byte(3);
    if (major < 2 || major > 4 || p.Byte(4) == 0xFF) {
        return false;
    }
    for (uint64_t i = 6; i < 10; ++i) {
        const int b = p.Byte(i);
        if (b < 0 || b >= 0x80) {
            return false;
        }
    }
    return true;
}

// The length in bytes of the MPEG audio frame whose header is h; 0 when h is no valid frame header.
uint32_t MpegFrameLength(uint32_t h) {
    static const uint16_t kBitrates[5][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},    // MPEG-2 and 2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},         // MPEG-2 and 2.5 II, III
    };
    static const uint32_t kRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    if ((h & 0xFFE00000u) != 0xFFE00000u) {
        return 0;
    }
    const uint32_t version = (h >> 19) & 3;   // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const uint32_t layerBits = (h >> 17) & 3; // 1 layer III, 2 layer II, 3 layer I
    const uint32_t bitrateIndex = (h >> 12) & 15;
    const uint32_t rateIndex = (h >> 10) & 3;
    const uint32_t padding = (h >> 9) & 1;
    if (version == 1 || layerBits == 0 || rateIndex == 3 || (h & 3) == 2) {
        return 0;
    }
    const uint32_t layer = 4 - layerBits;
    const int table = version == 3 ? static_cast<int>(layer) - 1 : (layer == 1 ? 3 : 4);
    const uint32_t bitrate = kBitrates[table][bitrateIndex] * 1000u;
    const uint32_t rate = kRates[version][rateIndex];
    if (bitrate == 0 || rate == 0) {
        return 0;
    }
    if (layer == 1) {
        return (12 * bitrate / rate + padding) * 4;
    }
    const uint32_t perFrame = layer == 3 && version != 3 ? 72 : 144;
    return perFrame * bitrate / rate + padding;
}

// MPEG audio without a tag: a valid frame header at 0, and where the data goes on, a second frame of the
// same version, layer and sample rate right after the first.
bool MpegFrames(const Probe& p) {
    uint32_t first = 0;
    if (!p.Number(0, 4, true, first)) {
        return false;
    }
    const uint32_t length = MpegFrameLength(first);
    if (length == 0) {
        return false;
    }
    uint32_t second = 0;
    if (!p.Number(length, 4, true, second)) {
        // The data ends within the first frame or just after it.
        return true;
    }
    const uint32_t kStreamBits = 0xFFFE0C00u; // sync, version, layer, protection and sample rate
    return MpegFrameLength(second) != 0 && (first & kStreamBits) == (second & kStreamBits);
}

// TrueType and OpenType: a table count whose directory fits the data.
bool FontTables(const Probe& p) {
    const uint32_t tables = p.Be16(4);
    return tables >= 1 && tables <= 1024 && 12 + 16ULL * tables <= p.Size();
}

// pcap: major version 2 in the byte order the magic number shows.
bool PcapVersion(const Probe& p) {
    const bool bigEndian = p.Byte(0) == 0xA1;
    uint32_t major = 0;
    return p.Number(4, 2, bigEndian, major) && major == 2;
}

// A Java class file: the major version of a released Java (45 is 1.0); a Mach-O universal binary, which
// starts with the same four bytes, has a small architecture count there instead.
bool ClassVersion(const Probe& p) {
    const uint32_t major = p.Be16(6);
    return major >= 45 && major <= 200;
}

// A Mach-O universal (fat) header, always big endian: a few architectures whose slices lie after the
// table and inside the data. A Java class file has its version where this has the count.
bool FatArchitectures(const Probe& p) {
    const uint32_t count = p.Be32(4);
    const uint64_t tableEnd = 8 + 20ULL * count;
    if (count == 0 || count > 64 || tableEnd > p.Size()) {
        return false;
    }
    const uint32_t offset = p.Be32(8 + 8);
    const uint32_t size = p.Be32(8 + 12);
    return offset >= tableEnd && size != 0 && offset <= p.Size();
}

// pcapng: a section header block whose byte-order magic tells the order of its length, and whose length is
// the same at its end when that lies in the data.
bool PcapNgSection(const Probe& p) {
    const bool bigEndian = p.Matches(8, "+<M", 4);
    if (!bigEndian && !p.Matches(8, "M<+", 4)) {
        return false;
    }
    uint32_t length = 0;
    if (!p.Number(4, 4, bigEndian, length) || length < 28 || length % 4 != 0) {
        return false;
    }
    uint32_t trailing = 0;
    return !p.Number(length - 4, 4, bigEndian, trailing) || trailing == length;
}

// A font collection: version 1 or 2 and a number of fonts whose offsets fit the data.
bool FontCollection(const Probe& p) {
    const uint32_t version = p.Be32(4);
    const uint32_t fonts = p.Be32(8);
    return (version == 0x10000 || version == 0x20000) && fonts >= 1 && fonts <= 65536 &&
           12 + 4ULL * fonts <= p.Size();
}

// The length of an ID3v2 tag at offset 0 (its header, its size of four 7-bit bytes and a footer when
// flag 0x10 says so).
uint64_t Id3TagLength(const Probe& p) {
    uint64_t length = 0;
    for (uint64_t i = 6; i < 10; ++i) {
        length = (length << 7) | static_cast<uint64_t>(p.Byte(i) & 0x7F);
    }
    return 10 + length + ((p.Byte(5) & 0x10) ? 10 : 0);
}

// FLAC behind an ID3v2 tag: the tag, then the stream marker.
bool Id3ThenFlac(const Probe& p) {
    return Id3Header(p) && p.Matches(Id3TagLength(p), "fLaC", 4);
}

// ISO 9660: a volume descriptor type (boot record, primary, supplementary, partition, terminator) and
// version 1.
bool VolumeDescriptor(const Probe& p) {
    const int type = p.Byte(0x8000);
    return ((type >= 0 && type <= 3) || type == 255) && p.Byte(0x8006) == 1;
}

// BMP: after the file header, an info header of one of the known sizes.
bool BitmapInfoHeader(const Probe& p) {
    switch (p.Le32(14)) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

// Rows are tried in this order; the first that matches and whose symbol file is available wins.
const FormatRow kRows[] = {
    // Signatures of four bytes or more at offset 0.
    {"ELF.SYM",
     At(0, "\x7F"
           "ELF"),
     {},
     ElfIdent},
    {"EXE.SYM", At(0, "MZ"), {}, PeHeader},
    {"PNG.SYM", At(0, "\x89PNG\r\n\x1A\n"), {}, nullptr},
    {"GIF.SYM", At(0, "GIF87a"), {}, nullptr},
    {"GIF.SYM", At(0, "GIF89a"), {}, nullptr},
    {"JPG.SYM", At(0, "\xFF\xD8\xFF"), {}, nullptr},
    {"ZIP.SYM", At(0, "PK\x03\x04"), {}, nullptr},
    {"ZIP.SYM", At(0, "PK\x05\x06"), {}, nullptr},
    {"GZ.SYM", At(0, "\x1F\x8B\x08"), {}, nullptr},
    {"BZ2.SYM", At(0, "BZh"), {}, Bzip2Block},
    {"XZ.SYM",
     At(0, "\xFD"
           "7zXZ\0"),
     {},
     nullptr},
    {"7Z.SYM", At(0, "7z\xBC\xAF\x27\x1C"), {}, nullptr},
    {"SQLITE.SYM", At(0, "SQLite format 3\0"), {}, nullptr},
    {"WAV.SYM", At(0, "RIFF"), At(8, "WAVE"), nullptr},
    {"AVI.SYM", At(0, "RIFF"), At(8, "AVI "), nullptr},
    {"WEBP.SYM", At(0, "RIFF"), At(8, "WEBP"), nullptr},
    {"MP4.SYM", At(4, "ftyp"), {}, FileTypeBox},
    {"OGG.SYM", At(0, "OggS"), {}, OggVersion},
    {"FLAC.SYM", At(0, "fLaC"), {}, nullptr},
    {"WASM.SYM", At(0, "\0asm"), At(4, "\x01\0\0\0"), nullptr},
    {"CLASS.SYM", At(0, "\xCA\xFE\xBA\xBE"), {}, ClassVersion},
    {"PCAP.SYM", At(0, "\xA1\xB2\xC3\xD4"), {}, PcapVersion},
    {"PCAP.SYM", At(0, "\xD4\xC3\xB2\xA1"), {}, PcapVersion},
    {"PCAP.SYM", At(0, "\xA1\xB2\x3C\x4D"), {}, PcapVersion},
    {"PCAP.SYM", At(0, "\x4D\x3C\xB2\xA1"), {}, PcapVersion},
    {"MACHO.SYM", At(0, "\xCA\xFE\xBA\xBE"), {}, FatArchitectures},
    {"PCAPNG.SYM", At(0, "\x0A\x0D\x0D\x0A"), {}, PcapNgSection},
    {"MACHO.SYM", At(0, "\xFE\xED\xFA\xCE"), {}, nullptr},
    {"MACHO.SYM", At(0, "\xFE\xED\xFA\xCF"), {}, nullptr},
    {"MACHO.SYM", At(0, "\xCE\xFA\xED\xFE"), {}, nullptr},
    {"MACHO.SYM", At(0, "\xCF\xFA\xED\xFE"), {}, nullptr},
    {"TIF.SYM", At(0, "II*\0"), {}, TiffHeader},
    {"TIF.SYM", At(0, "MM\0*"), {}, TiffHeader},
    {"TIF.SYM", At(0, "II+\0"), {}, BigTiffHeader},
    {"TIF.SYM", At(0, "MM\0+"), {}, BigTiffHeader},
    {"TTC.SYM", At(0, "ttcf"), {}, FontCollection},
    {"TTF.SYM", At(0, "\0\x01\0\0"), {}, FontTables},
    {"TTF.SYM", At(0, "true"), {}, FontTables},
    {"OTF.SYM", At(0, "OTTO"), {}, FontTables},
    {"FLAC.SYM", At(0, "ID3"), {}, Id3ThenFlac},
    {"MP3.SYM", At(0, "ID3"), {}, Id3Header},
    // Signatures further in.
    {"TAR.SYM", At(257, "ustar"), {}, TarChecksum},
    {"ISO.SYM", At(0x8001, "CD001"), {}, VolumeDescriptor},
    // Weak signatures, each with a check of what follows.
    {"BMP.SYM", At(0, "BM"), {}, BitmapInfoHeader},
    {"ICO.SYM", At(0, "\0\0\x01\0"), {}, IconDirectory},
    {"CUR.SYM", At(0, "\0\0\x02\0"), {}, IconDirectory},
    {"MP3.SYM", {}, {}, MpegFrames},
    // An old (v7) tar archive has no magic: its first header's checksum alone tells it.
    {"TAR.SYM", {}, {}, TarChecksum},
    // A boot sector mark says little about the rest: only when nothing else matched.
    {"IMG.SYM", At(510, "\x55\xAA"), {}, nullptr},
};

bool RowMatches(const FormatRow& row, const Probe& p) {
    if (row.first.length != 0 && !p.Matches(row.first.offset, row.first.bytes, row.first.length)) {
        return false;
    }
    if (row.second.length != 0 && !p.Matches(row.second.offset, row.second.bytes, row.second.length)) {
        return false;
    }
    return row.confirm == nullptr || row.confirm(p);
}

} // namespace

std::string CFormatDetector::Detect(const Reader& read, uint64_t size, const Availability& available) {
    if (size == 0) {
        return std::string();
    }
    const Probe probe(read, size);
    for (const FormatRow& row : kRows) {
        if (RowMatches(row, probe) && (!available || available(row.symbolFile))) {
            return row.symbolFile;
        }
    }
    return std::string();
}

std::string CFormatDetector::Detect(const Reader& read, uint64_t size) {
    return Detect(read, size, Availability());
}

std::string CFormatDetector::SymbolFileIn(const CDataStore& store, const std::string& dir) {
    if (dir.empty()) {
        return std::string();
    }
    const Reader read = [&store](uint64_t offset, unsigned char* buffer, uint64_t count) {
        return store.ReadData(offset, buffer, count);
    };
    std::string path;
    const std::string name = Detect(read, store.GetDataSize(), [&](const std::string& candidate) {
        path = CSymbolFileLocator::FileIn(dir, candidate);
        return !path.empty();
    });
    return name.empty() ? std::string() : path;
}

std::vector<std::string> CFormatDetector::SymbolFileNames() {
    std::vector<std::string> names;
    for (const FormatRow& row : kRows) {
        if (std::find(names.begin(), names.end(), row.symbolFile) == names.end()) {
            names.push_back(row.symbolFile);
        }
    }
    return names;
}
