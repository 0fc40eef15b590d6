#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The rows of the data inspector: the bytes at the cursor read as each common type, in one byte order, and
// the way back from a typed value to the bytes it stands for. Nothing here reads the data itself: callers
// hand over up to eight bytes, fewer near the end of the data, and a row whose type needs more shows
// nothing.
class CInspectorRows {
public:
    enum Kind {
        kInt8,
        kUInt8,
        kInt16,
        kUInt16,
        kInt32,
        kUInt32,
        kInt64,
        kUInt64,
        kFloat,
        kDouble,
        kBinary,
        kShiftJis,
        kUtf8,
        kUnixTime,
        kFileTime,
        kKindCount
    };

    struct Row {
        Kind kind;
        // The row's label as shown ("int8", "float", "Shift-JIS" ...), the same in every language.
        std::string label;
        // The value in UTF-8; empty when the bytes do not reach the type's size or do not form a character.
        std::string value;
    };

    // How many bytes a row reads; the character rows read as many as their character takes (up to 2 and 4).
    static size_t WidthOf(Kind kind);
    static std::string LabelOf(Kind kind);

    // Every row for the count bytes given (at most 8 are looked at), numbers in the given byte order.
    static std::vector<Row> Rows(const unsigned char* bytes, size_t count, bool littleEndian);
    static std::string ValueText(Kind kind, const unsigned char* bytes, size_t count, bool littleEndian);

    // The bytes a typed value (UTF-8) stands for, in the given byte order. Returns a parse result code
    // (kParseOk, kParseIllegalCharacter, kParseTooManyCharacters, kParseOverRange); bytes is filled only on
    // success. An empty text is an illegal character: there is nothing to write.
    static int Parse(Kind kind, const std::string& text, bool littleEndian,
                     std::vector<unsigned char>& bytes);

    // "YYYY-MM-DD hh:mm:ss" in UTC for seconds since 1970; the file time adds seven digits of fraction.
    static std::string FormatUnixTime(int64_t seconds);
    static std::string FormatFileTime(uint64_t ticks);
};
