/*
 * Converts between code page 932 and UTF-8 or UTF-16 through iconv, and checks and upper-cases
 * byte strings without it. The three lossy conversions share one loop that writes a replacement
 * and steps past each sequence iconv rejects. The exact conversion instead gives up on the first
 * rejection. UTF-16 goes to and from iconv as little-endian byte pairs, built and taken apart here
 * by hand.
 */
#include "platform/CodePage932.h"

#include <cerrno>
#include <iconv.h>

namespace {

// Converts with iconv; a sequence that cannot be converted is replaced by `replacement` and skipped
// by `skip` input bytes (1, or 2 for an unconvertible double-byte pair in code page 932).
std::string Convert(const char* to, const char* from, const std::string& in, const std::string& replacement,
                    size_t unitSize, bool fromCp932) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    // An unknown pair of encodings yields an empty string, which is the same result as empty
    // input.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return out;
    }
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // iconv moves src and dst forward and counts down srcLeft and dstLeft, so whatever it
        // produced before stopping is appended, even when it stops on an error.
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1)) {
            continue;
        }
        // E2BIG only means the 1024-byte buffer is full; the next pass empties it and goes on from
        // where iconv stopped.
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL: replace one character and go on.
        out += replacement;
        size_t skip = unitSize;
        // A rejected code page 932 lead byte takes its trail byte with it, so that one replacement
        // stands for the whole character and the trail byte is not read as a character of its own.
        // Near the end of the input the skip is cut back to the bytes left.
        if (fromCp932 && CodePage932::IsLeadByte(static_cast<unsigned char>(*src)) && srcLeft >= 2) {
            skip = 2;
        }
        if (skip > srcLeft) {
            skip = srcLeft;
        }
        src += skip;
        srcLeft -= skip;
        // Returns the converter to its initial state after the skip.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::u16string CodePage932::ToUtf16(const std::string& text) {
    const char16_t fffd = 0xFFFD;
    // The two bytes of U+FFFD are taken in host order, which gives FD FF on a little-endian host,
    // the order a UTF-16LE stream needs.
    std::string bytes =
        Convert("UTF-16LE", "CP932", text, std::string(reinterpret_cast<const char*>(&fffd), 2), 1, true);
    std::u16string result(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < result.size(); ++i) {
        // Joins each little-endian pair: bytes 0x42 0x30 become U+3042. An odd trailing byte is
        // dropped by the division by two.
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return result;
}

std::string CodePage932::FromUtf16(const std::u16string& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return Convert("CP932", "UTF-16LE", bytes, "?", 2, false);
}

bool CodePage932::FromUtf16Exact(const std::u16string& text, std::string& out) {
    out.clear();
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    char* src = &bytes[0];
    size_t srcLeft = bytes.size();
    // Room for two output bytes per UTF-16 unit, plus slack. When the room runs out, iconv returns
    // -1 and the conversion is reported as failed.
    std::string result(text.size() * 2 + 4, '\0');
    char* dst = &result[0];
    size_t dstLeft = result.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // A single iconv call with no retry, so any unconvertible or incomplete character makes the
    // whole conversion fail.
    if (rc == static_cast<size_t>(-1) || srcLeft != 0) {
        return false;
    }
    result.resize(result.size() - dstLeft);
    out = result;
    return true;
}

std::string CodePage932::ToUtf8(const std::string& text) {
    return Convert("UTF-8", "CP932", text, "\xEF\xBF\xBD", 1, true);
}

std::string CodePage932::FromUtf8(const std::string& utf8) {
    return Convert("CP932", "UTF-8", utf8, "?", 1, false);
}

bool CodePage932::IsValidUtf8(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        unsigned int min = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            code = c & 0x07;
        } else {
            return false;
        }
        // All of the continuation bytes must lie inside the string. A truncated sequence at the
        // end is invalid.
        if (i + extra >= n) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (t & 0x3F);
        }
        // Rejects overlong forms, which are below the smallest value for their length (C0 80 gives
        // 0, under 0x80), values past U+10FFFF, and encoded surrogates.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string CodePage932::ToUpper(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // Steps over the trail byte, so that a trail byte in the range 'a' to 'z' is not
        // upper-cased.
        if (IsLeadByte(c) && i + 1 < out.size()) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}
