/*
 * Checks CCodeFormatter's text forms of a byte range: a C array, a Python bytes literal, a hex
 * string and Base64. Format gives the text of bytes in memory, and TextLength predicts its length
 * from the byte count alone. Build reads the bytes through a Reader callback and can stop on a
 * length limit or when the progress callback says so. BuildInto writes the same text into room the
 * caller made beforehand. Sequence supplies repeatable, varied bytes, and the Base64 form is
 * compared with Python's base64 module run in a subprocess.
 */
#include "data/CCodeFormatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using F = CCodeFormatter;

// Byte i is the low byte of i * 37 + 5, so the values vary and wrap past 255: byte 7 is 264, which
// gives 8.
Bytes Sequence(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 37 + 5);
    }
    return bytes;
}

// The Base64 of Python's base64 module, run on the same bytes.
std::string PythonBase64(const Bytes& bytes) {
    std::string hex;
    for (unsigned char b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    const std::string command =
        "/usr/bin/python3 -c 'import base64,sys; sys.stdout.write(base64.b64encode(bytes.fromhex(\"" + hex +
        "\")).decode())'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return out;
}

TEST(CodeFormatter, ExactTextsOfEachForm) {
    // The bytes sit at the edges of the ASCII and byte ranges, plus a newline. Hex digits are
    // lower-case in every form, and 5 bytes give 8 Base64 characters ending in one =.
    const Bytes bytes = {0x00, 0x7F, 0x80, 0xFF, 0x0A};
    EXPECT_EQ(F::Format(F::kCArray, bytes.data(), bytes.size()),
              "unsigned char data[5] = {\n    0x00, 0x7f, 0x80, 0xff, 0x0a\n};\n");
    EXPECT_EQ(F::Format(F::kPythonBytes, bytes.data(), bytes.size()), "b\"\\x00\\x7f\\x80\\xff\\x0a\"");
    EXPECT_EQ(F::Format(F::kHexString, bytes.data(), bytes.size()), "007f80ff0a");
    EXPECT_EQ(F::Format(F::kBase64, bytes.data(), bytes.size()), "AH+A/wo=");
}

TEST(CodeFormatter, CArrayPutsTwelveBytesOnALine) {
    // 25 bytes make lines of 12, 12 and 1 bytes, each indented by four spaces, with a comma after
    // every byte but the last.
    const Bytes bytes = Sequence(25);
    std::string expected = "unsigned char data[25] = {\n";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "0x%02x", bytes[i]);
        expected += i % 12 == 0 ? "    " : "";
        expected += cell;
        expected += i + 1 == bytes.size() ? "\n" : (i % 12 == 11 ? ",\n" : ", ");
    }
    expected += "};\n";
    EXPECT_EQ(F::Format(F::kCArray, bytes.data(), bytes.size()), expected);
}

TEST(CodeFormatter, LengthIsKnownBeforehandAndMatchesForEverySize) {
    // The counts sit around multiples of 3 and 12, where Base64 padding and C array line breaks
    // change.
    for (size_t count : {1u, 2u, 3u, 11u, 12u, 13u, 24u, 100u, 1000u}) {
        const Bytes bytes = Sequence(count);
        for (F::Form form : {F::kCArray, F::kPythonBytes, F::kHexString, F::kBase64}) {
            EXPECT_EQ(F::Format(form, bytes.data(), count).size(), F::TextLength(form, count))
                << "form " << form << " count " << count;
        }
    }
}

TEST(CodeFormatter, Base64AgreesWithPython) {
    for (size_t count : {1u, 2u, 3u, 4u, 5u, 57u, 1000u}) {
        const Bytes bytes = Sequence(count);
        EXPECT_EQ(F::Format(F::kBase64, bytes.data(), count), PythonBase64(bytes)) << count;
    }
}

TEST(CodeFormatter, LimitProgressAndReadsInBlocks) {
    const uint64_t count = 3u << 20;
    uint64_t reads = 0;
    F::Reader read = [&reads](uint64_t offset, unsigned char* buffer, uint64_t length) {
        ++reads;
        for (uint64_t i = 0; i < length; ++i) {
            buffer[i] = static_cast<unsigned char>(offset + i);
        }
        return length;
    };
    std::string text = "old";
    // Hex needs 2 * count characters, one more than the limit, so Build refuses before any read
    // and empties the text.
    EXPECT_EQ(F::Build(F::kHexString, read, 0, count, 2 * count - 1, nullptr, text),
              CopyTextStatus::TooLarge);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(reads, 0u) << "nothing is read when the text would be too long";

    int calls = 0;
    // The progress callback returns false on its second call, so Build stops there, reports
    // Aborted and leaves the text empty.
    EXPECT_EQ(F::Build(
                  F::kHexString, read, 0, count, 2 * count,
                  [&calls](uint64_t done, uint64_t total) {
                      EXPECT_LT(done, total);
                      return ++calls < 2;
                  },
                  text),
              CopyTextStatus::Aborted);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(text.empty());

    reads = 0;
    // From offset 16, each byte the reader gives is its offset mod 256, so the text starts 101112.
    // The last byte, at 16 + 3 MiB - 1, is 0x0f. Build reads the range in more than one block.
    ASSERT_EQ(F::Build(F::kHexString, read, 16, count, 2 * count, nullptr, text), CopyTextStatus::Done);
    EXPECT_GT(reads, 1u);
    ASSERT_EQ(text.size(), 2 * count);
    EXPECT_EQ(text.substr(0, 6), "101112");
    EXPECT_EQ(text.substr(text.size() - 4), "0e0f");
}

TEST(CodeFormatter, ShortReadsBecomeZeros) {
    // Fills every asked byte but reports at most 2 as read.
    F::Reader shortRead = [](uint64_t, unsigned char* buffer, uint64_t length) {
        for (uint64_t i = 0; i < length; ++i) {
            buffer[i] = 0xAB;
        }
        return length > 2 ? uint64_t{2} : length;
    };
    std::string text;
    // Of 4 bytes only 2 count as read, so the rest come out as zeros: abab0000.
    ASSERT_EQ(F::Build(F::kHexString, shortRead, 0, 4, 100, nullptr, text), CopyTextStatus::Done);
    EXPECT_EQ(text, "abab0000");
}

} // namespace

namespace {

// Built into room made beforehand, every form fills exactly its length (nothing before or after it touched)
// with the text Build gives, across the blocks the data is read in.
TEST(CodeFormatterIntoTest, BuildIntoFillsExactlyTheRoomWithTheSameText) {
    const F::Form forms[] = {F::kCArray, F::kPythonBytes, F::kHexString, F::kBase64};
    // Counts run from zero bytes up to 3 MiB + 7, which Build reads in several blocks.
    for (size_t count : {size_t{0}, size_t{1}, size_t{11}, size_t{12}, size_t{13}, size_t{3 * 1048576 + 7}}) {
        const Bytes data = Sequence(count);
        const F::Reader read = [&data](uint64_t offset, unsigned char* buffer, uint64_t length) {
            std::copy(data.begin() + static_cast<std::ptrdiff_t>(offset),
                      data.begin() + static_cast<std::ptrdiff_t>(offset + length), buffer);
            return length;
        };
        for (F::Form form : forms) {
            std::string expected;
            ASSERT_EQ(F::Build(form, read, 0, count, UINT64_MAX, nullptr, expected), CopyTextStatus::Done);
            const size_t length = static_cast<size_t>(F::TextLength(form, count));
            ASSERT_EQ(expected.size(), length);
            // One guard byte on each side must stay '#'.
            std::string room(length + 2, '#');
            // BuildInto takes no length limit; the caller sizes the room from TextLength.
            ASSERT_EQ(F::BuildInto(form, read, 0, count, nullptr, room.data() + 1), CopyTextStatus::Done);
            EXPECT_EQ(room.front(), '#');
            EXPECT_EQ(room.back(), '#') << "form " << form << ", " << count << " bytes";
            EXPECT_EQ(room.substr(1, length), expected) << "form " << form << ", " << count << " bytes";
        }
    }
}

} // namespace
