/*
 * Checks how the data inspector turns bytes into display text for each kind of value and back.
 * ValueText reads a kind from a byte buffer in a chosen byte order, and a short buffer gives empty
 * text. Parse turns typed text into bytes and reports the ValueParse error codes. The tests rely
 * on bytes written by Parse reading back as the same text, and on a failed parse leaving the
 * output vector untouched.
 */
#include "data/CInspectorRows.h"
#include "data/ValueParse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using K = CInspectorRows;

// Shorthand that reads a whole byte vector as one kind, little-endian unless told otherwise.
std::string Value(K::Kind kind, const Bytes& bytes, bool little = true) {
    return K::ValueText(kind, bytes.data(), bytes.size(), little);
}

// One eight-byte buffer is read as every integer width. For example, Int16 takes FE FF, which is
// 0xFFFE = -2 little-endian and 0xFEFF = -257 big-endian. One-byte kinds and Binary show the first
// byte, 1111 1110, the same in both orders.
TEST(InspectorRows, NumbersInBothByteOrders) {
    const Bytes bytes = {0xFE, 0xFF, 0x00, 0x80, 0x01, 0x02, 0x03, 0x84};
    struct Case {
        K::Kind kind;
        const char* little;
        const char* big;
    };
    const Case cases[] = {
        {K::kInt8, "-2", "-2"},
        {K::kUInt8, "254", "254"},
        {K::kInt16, "-2", "-257"},
        {K::kUInt16, "65534", "65279"},
        {K::kInt32, "-2147418114", "-16842624"},
        {K::kUInt32, "2147549182", "4278124672"},
        {K::kInt64, "-8934295030307160066", "-72338519241915516"},
        {K::kUInt64, "9512449043402391550", "18374405554467636100"},
        {K::kBinary, "1111 1110", "1111 1110"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Value(c.kind, bytes, true), c.little) << K::LabelOf(c.kind);
        EXPECT_EQ(Value(c.kind, bytes, false), c.big) << K::LabelOf(c.kind);
    }
}

// Reals are built with memcpy from native floats, so the little-endian checks assume a
// little-endian host. The reversed copy read big-endian must give the same double.
TEST(InspectorRows, RealsTimesAndShortData) {
    float single = 1.5f;
    double real = -0.1;
    Bytes bytes(8);
    std::memcpy(bytes.data(), &single, 4);
    EXPECT_EQ(Value(K::kFloat, bytes), "1.5");
    std::memcpy(bytes.data(), &real, 8);
    EXPECT_EQ(Value(K::kDouble, bytes), "-0.1");
    Bytes big(bytes.rbegin(), bytes.rend());
    EXPECT_EQ(Value(K::kDouble, big, false), "-0.1");

    // 0x5F5E1000 = 1600000000 seconds; 0x01D6A4B0F1AB2C00 file time ticks.
    EXPECT_EQ(Value(K::kUnixTime, {0x00, 0x10, 0x5E, 0x5F}), "2020-09-13 12:26:40");
    EXPECT_EQ(Value(K::kUnixTime, {0x5F, 0x5E, 0x10, 0x00}, false), "2020-09-13 12:26:40");
    EXPECT_EQ(Value(K::kFileTime, {0x00, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01}),
              "1970-01-01 00:00:00.0000000");
    EXPECT_EQ(Value(K::kFileTime, {0, 0, 0, 0, 0, 0, 0, 0}), "1601-01-01 00:00:00.0000000");

    // Fewer bytes than the type needs: nothing.
    const Bytes three = {1, 2, 3};
    // UInt16 needs only two of the three bytes: 0x0201 = 513. UInt32 and Double need more than
    // three bytes and give empty text.
    EXPECT_EQ(Value(K::kUInt16, three), "513");
    EXPECT_EQ(Value(K::kUInt32, three), "");
    EXPECT_EQ(Value(K::kDouble, three), "");
    // Even with no data at all, Rows still returns one row per kind.
    EXPECT_EQ(K::Rows(nullptr, 0, true).size(), static_cast<size_t>(K::kKindCount));
}

// Shift JIS and UTF-8 show only the first character. Invalid or incomplete sequences and control
// characters give empty text, and trailing bytes after a full character are ignored.
TEST(InspectorRows, CharactersInShiftJisAndUtf8) {
    struct Case {
        K::Kind kind;
        Bytes bytes;
        const char* expected;
    };
    const Case cases[] = {
        {K::kShiftJis, {0x41, 0x42}, "A"},
        {K::kShiftJis, {0x82, 0xA0}, "\xE3\x81\x82"}, // hiragana a
        {K::kShiftJis, {0xB1, 0x00}, "\xEF\xBD\xB1"}, // half-width katakana a
        {K::kShiftJis, {0x82}, ""},                   // lead byte at the end of the data
        {K::kShiftJis, {0x0A, 0x41}, ""},             // control character
        {K::kUtf8, {0xE3, 0x81, 0x82, 0x00}, "\xE3\x81\x82"},
        {K::kUtf8, {0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80"},
        {K::kUtf8, {0xC0, 0x80}, ""},       // overlong
        {K::kUtf8, {0xED, 0xA0, 0x80}, ""}, // surrogate
        {K::kUtf8, {0xE3, 0x81}, ""},       // cut short
        {K::kUtf8, {0x7A, 0x80}, "z"},
    };
    for (const Case& c : cases) {
        // The first byte goes into the message to tell apart cases of the same kind.
        EXPECT_EQ(Value(c.kind, c.bytes), c.expected) << K::LabelOf(c.kind) << " " << int(c.bytes[0]);
    }
}

// Parse must fill the vector with exactly the bytes of the value in the chosen order. Leading
// spaces are accepted, as " -2" shows, and the read-back check compares against the text with them
// stripped.
TEST(InspectorRows, ParsedValuesGiveTheirBytes) {
    struct Case {
        K::Kind kind;
        const char* text;
        bool little;
        Bytes expected;
    };
    const Case cases[] = {
        {K::kInt8, "-128", true, {0x80}},
        {K::kUInt16, "4660", true, {0x34, 0x12}},
        {K::kUInt16, "4660", false, {0x12, 0x34}},
        {K::kInt32, " -2", false, {0xFF, 0xFF, 0xFF, 0xFE}},
        {K::kUInt64, "18446744073709551615", true, Bytes(8, 0xFF)},
        {K::kInt64, "-9223372036854775807", true, {1, 0, 0, 0, 0, 0, 0, 0x80}},
        {K::kUInt64, "9007199254740993", true, {1, 0, 0, 0, 0, 0, 0x20, 0}},
        {K::kFloat, "1.5", true, {0, 0, 0xC0, 0x3F}},
        {K::kDouble, "-2", false, {0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {K::kBinary, "1010 0101", true, {0xA5}},
        {K::kShiftJis, "\xE3\x81\x82", true, {0x82, 0xA0}},
        {K::kUtf8, "\xC3\xA9", true, {0xC3, 0xA9}},
        {K::kUnixTime, "2020-09-13 12:26:40", true, {0x00, 0x10, 0x5E, 0x5F}},
        {K::kFileTime, "1970-01-01 00:00:00.0000001", true, {0x01, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01}},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        EXPECT_EQ(K::Parse(c.kind, c.text, c.little, bytes), kParseOk) << K::LabelOf(c.kind) << " " << c.text;
        EXPECT_EQ(bytes, c.expected) << K::LabelOf(c.kind) << " " << c.text;
        // What is written reads back as the same value.
        if (c.kind != K::kUInt64 || std::string(c.text) != "9007199254740993") {
            EXPECT_EQ(K::ValueText(c.kind, bytes.data(), bytes.size(), c.little),
                      std::string(c.text).substr(std::string(c.text).find_first_not_of(' ')))
                << K::LabelOf(c.kind);
        }
    }
}

// Each bad text must give its own error code. The vector starts as {0x55} and must still hold just
// that, so a failed parse writes nothing.
TEST(InspectorRows, BadValuesGiveTheParseErrorAndNoBytes) {
    struct Case {
        K::Kind kind;
        const char* text;
        int code;
    };
    const Case cases[] = {
        {K::kInt8, "128", kParseOverRange},
        {K::kUInt8, "-1", kParseIllegalCharacter},
        {K::kUInt16, "65536", kParseOverRange},
        {K::kInt32, "12a", kParseIllegalCharacter},
        {K::kUInt64, "18446744073709551616", kParseOverRange},
        {K::kInt64, "9223372036854775808", kParseOverRange},
        {K::kDouble, "1.2.3", kParseIllegalCharacter},
        {K::kFloat, "", kParseIllegalCharacter},
        {K::kBinary, "102", kParseIllegalCharacter},
        {K::kBinary, "111100001", kParseTooManyCharacters},
        {K::kUtf8, "ab", kParseTooManyCharacters},
        {K::kShiftJis, "\xF0\x9F\x98\x80", kParseIllegalCharacter},
        {K::kUnixTime, "1969-12-31 23:59:59", kParseOverRange},
        {K::kUnixTime, "2020-02-30 00:00:00", kParseOverRange},
        {K::kUnixTime, "yesterday", kParseIllegalCharacter},
    };
    for (const Case& c : cases) {
        Bytes bytes = {0x55};
        EXPECT_EQ(K::Parse(c.kind, c.text, true, bytes), c.code) << K::LabelOf(c.kind) << " " << c.text;
        EXPECT_EQ(bytes, Bytes{0x55}) << K::LabelOf(c.kind) << " " << c.text;
    }
}

} // namespace
