/*
 * Turns a range of bytes into one of four text forms by reading the data in blocks and appending
 * each block's text. TextLength gives the exact output size up front. Build uses it to refuse
 * oversize output and reserve a std::string once; BuildInto writes the same characters through
 * FixedText into a caller buffer of that size. Both go through WriteText, which writes the prefix,
 * passes each block to AppendBlock with its index in the whole range, and writes the suffix.
 * TextLength and the append code must therefore agree character for character.
 */
#include "data/CCodeFormatter.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Bytes read and written per step; a multiple of 12 (C lines) and of 3 (Base64 groups).
const uint64_t kBlockBytes = 12 * 3 * 29127;
const char kHexDigits[] = "0123456789abcdef";
const char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kCHead[] = "unsigned char data[";
const char kCHeadEnd[] = "] = {\n";
const char kCTail[] = "};\n";

uint64_t DecimalDigits(uint64_t value) {
    uint64_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Text written into room made for it beforehand (the exact length is known), with the operations of a
// string that the building uses.
class FixedText {
public:
    // The writer has no end of its own: at_ simply advances, and the room must be exactly
    // TextLength characters.
    explicit FixedText(char* at) : at_(at) {}
    FixedText& operator+=(char c) {
        *at_++ = c;
        return *this;
    }
    FixedText& operator+=(const char* text) {
        while (*text != '\0') {
            *at_++ = *text++;
        }
        return *this;
    }
    FixedText& operator+=(const std::string& text) {
        at_ = std::copy(text.begin(), text.end(), at_);
        return *this;
    }

private:
    char* at_;
};

// Appends the text of the bytes at index first.. of the selection; the C form needs to know where lines end.
template <class Text>
void AppendBlock(CCodeFormatter::Form form, const unsigned char* bytes, uint64_t length, uint64_t first,
                 uint64_t count, Text& out) {
    switch (form) {
    case CCodeFormatter::kCArray:
        for (uint64_t i = 0; i < length; ++i) {
            const uint64_t index = first + i;
            // Line position comes from the index in the whole selection, not in the block, so
            // lines carry on across blocks. Since kBlockBytes is a multiple of 12, every block
            // also starts a line.
            const bool lineStart = index % CCodeFormatter::kBytesPerCLine == 0;
            const bool lineEnd =
                index % CCodeFormatter::kBytesPerCLine == CCodeFormatter::kBytesPerCLine - 1 ||
                index + 1 == count;
            if (lineStart) {
                out += "    ";
            }
            out += "0x";
            out += kHexDigits[bytes[i] >> 4];
            out += kHexDigits[bytes[i] & 15];
            // The last byte of the whole selection is followed only by a newline, with no comma.
            if (index + 1 < count) {
                out += lineEnd ? ",\n" : ", ";
            } else {
                out += '\n';
            }
        }
        break;
    case CCodeFormatter::kPythonBytes:
        for (uint64_t i = 0; i < length; ++i) {
            out += "\\x";
            out += kHexDigits[bytes[i] >> 4];
            out += kHexDigits[bytes[i] & 15];
        }
        break;
    case CCodeFormatter::kHexString:
        for (uint64_t i = 0; i < length; ++i) {
            out += kHexDigits[bytes[i] >> 4];
            out += kHexDigits[bytes[i] & 15];
        }
        break;
    case CCodeFormatter::kBase64:
        // Bytes go in groups of three. A short final group gets '=' for each missing byte, so 2
        // bytes give three digits and one '='. Blocks are multiples of 3, so only the last block
        // can end short.
        for (uint64_t i = 0; i < length; i += 3) {
            const uint64_t left = std::min<uint64_t>(3, length - i);
            const uint32_t group = (uint32_t{bytes[i]} << 16) | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                                   (left > 2 ? bytes[i + 2] : 0);
            out += kBase64Digits[(group >> 18) & 63];
            out += kBase64Digits[(group >> 12) & 63];
            out += left > 1 ? kBase64Digits[(group >> 6) & 63] : '=';
            out += left > 2 ? kBase64Digits[group & 63] : '=';
        }
        break;
    }
}

} // namespace

uint64_t CCodeFormatter::TextLength(Form form, uint64_t count) {
    switch (form) {
    case kCArray: {
        // "    0x.., 0x..,\n" per line: 4 of indent and 4 per byte; 2 after every byte but the last (", "
        // inside a line, ",\n" at its end) and 1 after the last ("\n").
        const uint64_t lines = (count + kBytesPerCLine - 1) / kBytesPerCLine;
        // For 13 bytes there are 2 lines, and the body is 2×4 + 13×6 − 1 = 85. The whole text is
        // 19 + 2 + 6 + 85 + 3 = 115 characters.
        const uint64_t body = count == 0 ? 0 : lines * 4 + count * 6 - 1;
        return sizeof kCHead - 1 + DecimalDigits(count) + sizeof kCHeadEnd - 1 + body + sizeof kCTail - 1;
    }
    case kPythonBytes:
        // The 3 covers the b prefix and its two quotes; each byte takes four characters as \xNN.
        return 3 + count * 4;
    case kHexString:
        return count * 2;
    case kBase64:
        // Every started group of three bytes gives four characters: 4 bytes make 2 groups, so 8.
        return (count + 2) / 3 * 4;
    }
    return 0;
}

namespace {

// The text of count bytes read from start into out, a block of the data at a time.
template <class Text>
CopyTextStatus WriteText(CCodeFormatter::Form form, const CCodeFormatter::Reader& read, uint64_t start,
                         uint64_t count, const CopyTextProgress& progress, Text& text) {
    using F = CCodeFormatter;
    std::vector<unsigned char> block;
    try {
        // The buffer is only as large as a small selection needs, at most one block. A failed
        // allocation becomes a status instead of an exception.
        block.resize(static_cast<size_t>(std::min(count, kBlockBytes)));
    } catch (const std::bad_alloc&) {
        return CopyTextStatus::NoMemory;
    }
    if (form == F::kCArray) {
        text += kCHead;
        text += std::to_string(count);
        text += kCHeadEnd;
    } else if (form == F::kPythonBytes) {
        text += "b\"";
    }
    for (uint64_t done = 0; done < count;) {
        const uint64_t part = std::min(count - done, kBlockBytes);
        const uint64_t got = read(start + done, block.data(), part);
        // What the data source does not give is taken as zero, as Copy does.
        std::fill(block.begin() + static_cast<std::ptrdiff_t>(std::min(got, part)),
                  block.begin() + static_cast<std::ptrdiff_t>(part), 0);
        AppendBlock(form, block.data(), part, done, count, text);
        done += part;
        // Progress is asked only between blocks, never after the last one, so a stop always leaves
        // the text unfinished.
        if (done < count && progress && !progress(done, count)) {
            return CopyTextStatus::Aborted;
        }
    }
    if (form == F::kCArray) {
        text += kCTail;
    } else if (form == F::kPythonBytes) {
        text += '"';
    }
    return CopyTextStatus::Done;
}

} // namespace

CopyTextStatus CCodeFormatter::Build(Form form, const Reader& read, uint64_t start, uint64_t count,
                                     uint64_t limit, const CopyTextProgress& progress, std::string& text) {
    text.clear();
    const uint64_t length = TextLength(form, count);
    // The check comes before any memory is taken. max_size also covers the size_t cast in reserve.
    if (length > limit || length > text.max_size()) {
        return CopyTextStatus::TooLarge;
    }
    try {
        text.reserve(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return CopyTextStatus::NoMemory;
    }
    const CopyTextStatus status = WriteText(form, read, start, count, progress, text);
    if (status != CopyTextStatus::Done) {
        // On failure or abort, text is left empty. Swapping with a fresh string also gives back
        // the reserved capacity.
        std::string().swap(text);
    }
    return status;
}

CopyTextStatus CCodeFormatter::BuildInto(Form form, const Reader& read, uint64_t start, uint64_t count,
                                         const CopyTextProgress& progress, char* out) {
    // No size check is made here, and no terminating zero is written after the text.
    FixedText text(out);
    return WriteText(form, read, start, count, progress, text);
}

std::string CCodeFormatter::Format(Form form, const unsigned char* bytes, uint64_t count) {
    std::string text;
    // There is no limit and no progress callback. The status is ignored, so NoMemory yields an
    // empty string.
    Build(
        form,
        [bytes](uint64_t offset, unsigned char* buffer, uint64_t length) {
            std::copy(bytes + offset, bytes + offset + length, buffer);
            return length;
        },
        0, count, UINT64_MAX, nullptr, text);
    return text;
}
