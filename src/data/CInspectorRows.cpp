/*
 * Turns up to eight bytes at the cursor into display text for each inspector type, and turns typed
 * text back into bytes. Rows walks every Kind through ValueText, which builds the value in the
 * chosen byte order with Assemble and formats it; Parse goes the other way, checking the text with
 * the shared value parsers or ParseTime, then laying the result out with Disassemble. The
 * character rows use the code page helpers or a local UTF-8 decoder and refuse control characters.
 * The two time rows share one proleptic Gregorian day-count conversion in both directions.
 */
#include "data/CInspectorRows.h"

#include "data/ValueFormat.h"
#include "data/ValueParse.h"
#include "platform/CodePage932.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Indexed by Kind, so its order must follow the enum; LabelOf guards the index.
const char* const kLabels[CInspectorRows::kKindCount] = {
    "int8",  "uint8",  "int16",  "uint16",    "int32", "uint32",    "int64",           "uint64",
    "float", "double", "binary", "Shift-JIS", "UTF-8", "Unix time", "Windows FILETIME"};

// Seconds between 1601-01-01 (the file time's epoch) and 1970-01-01.
const int64_t kFileTimeEpochSeconds = 11644473600;
// File times count 100-nanosecond ticks; this is also the scale of the seven fraction digits that
// FormatFileTime writes and ParseTime reads.
const uint64_t kTicksPerSecond = 10000000;

// Builds the unsigned value of width bytes, most significant first; for little-endian the bytes
// are taken from the end. Example: bytes 01 02 with width 2 give 0x0201 little-endian and 0x0102
// big-endian.
uint64_t Assemble(const unsigned char* bytes, size_t width, bool littleEndian) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        const unsigned char b = littleEndian ? bytes[width - 1 - i] : bytes[i];
        value = (value << 8) | b;
    }
    return value;
}

// Inverse of Assemble: byte i of the value, counted from the least significant, goes to index i
// for little-endian or to width - 1 - i for big-endian; bytes is resized to width.
void Disassemble(uint64_t value, size_t width, bool littleEndian, std::vector<unsigned char>& bytes) {
    bytes.assign(width, 0);
    for (size_t i = 0; i < width; ++i) {
        const auto b = static_cast<unsigned char>(value >> (8 * i));
        bytes[littleEndian ? i : width - 1 - i] = b;
    }
}

// Flipping the sign bit and then subtracting it fills the upper bits with copies of it. Example
// with width 1: 0xFF ^ 0x80 = 0x7F, minus 0x80 wraps to -1; 0x7F gives 0xFF - 0x80 = 127. At eight
// bytes the value already holds every bit.
int64_t SignExtend(uint64_t value, size_t width) {
    if (width >= 8) {
        return static_cast<int64_t>(value);
    }
    const uint64_t sign = uint64_t{1} << (8 * width - 1);
    return static_cast<int64_t>((value ^ sign) - sign);
}

// std::to_chars without a format gives the shortest text that reads back to the same value.
template <typename T> std::string ShortestText(T value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Pads with leading zeros up to digits characters and leaves longer text as is. Example: 7 gives
// "07", and 2024 with 4 digits stays "2024"; FormatFileTime asks for 7 digits for the fraction.
std::string TwoDigits(int64_t value, int digits = 2) {
    std::string text = std::to_string(value);
    while (static_cast<int>(text.size()) < digits) {
        text.insert(text.begin(), '0');
    }
    return text;
}

// Civil date of a day count since 1970-01-01 (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    // Shifts the count so that years start on 1 March, which puts the leap day at the end of a
    // year. 146097 is the number of days in 400 Gregorian years, so era is the floored 400-year
    // cycle, negative counts included.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Removes the leap days of the 4-, 100- and 400-year rules within the era to get a year of the
    // era from 0 to 399.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // mp is the month counted from March (0 = March ... 11 = February), and (153 * mp + 2) / 5 is
    // the day of the shifted year on which that month starts.
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next civil year in the shifted count. Example: days 0
    // gives era 4, day of year 306, mp 10, and so 1970-01-01.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Inverse of CivilFromDays with the same March-based years and 400-year eras. Example: 1970-01-01
// becomes year 1969, day of year 306, and 584388 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// month must be 1..12, which ParseTime checks before calling. Leap years follow the Gregorian
// rule: February has 29 days in 2000 and 28 in 1900.
int DaysInMonth(int64_t year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// One code point from the start of UTF-8 bytes; 0 when they do not start with a well-formed character.
size_t DecodeUtf8(const unsigned char* bytes, size_t count, uint32_t& codePoint) {
    if (count == 0) {
        return 0;
    }
    const unsigned char lead = bytes[0];
    size_t length = 0;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // A character cut off by the end of the bytes given counts as malformed.
    if (count < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    // Refuses overlong forms (a value that fits a shorter sequence), values past U+10FFFF and
    // UTF-16 surrogates. Example: E0 80 80 decodes to 0, below the 0x800 minimum, so the result is
    // 0.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// C0 controls, DEL and C1 controls; the character rows neither show nor accept them.
bool IsControl(uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
}

// The one character of a UTF-8 text; false when it holds none or more than one.
int SingleCharacter(const std::string& text, uint32_t& codePoint) {
    if (text.empty()) {
        return kParseIllegalCharacter;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = DecodeUtf8(bytes, text.size(), codePoint);
    if (length == 0 || IsControl(codePoint)) {
        return kParseIllegalCharacter;
    }
    // A valid first character followed by more bytes is too many: "ab" decodes 'a' with length 1
    // of 2, giving kParseTooManyCharacters.
    return length == text.size() ? kParseOk : kParseTooManyCharacters;
}

// Decodes the one character at the start of the bytes: two bytes when the first is a lead byte of
// the code page, otherwise one. A lead byte with no byte after it, or a single control byte, shows
// nothing.
std::string ShiftJisText(const unsigned char* bytes, size_t count) {
    if (count == 0) {
        return std::string();
    }
    size_t length = 1;
    if (CodePage932::IsLeadByte(bytes[0])) {
        if (count < 2) {
            return std::string();
        }
        length = 2;
    } else if (bytes[0] < 0x20 || bytes[0] == 0x7F) {
        return std::string();
    }
    const std::string character(reinterpret_cast<const char*>(bytes), length);
    const std::u16string wide = CodePage932::ToUtf16(character);
    // A replacement character in the result means the bytes do not map to a character.
    if (wide.empty() || wide.find(u'\xFFFD') != std::u16string::npos) {
        return std::string();
    }
    // Single bytes without a character in the code page come back as a question mark.
    if (wide == u"?" && character != "?") {
        return std::string();
    }
    // Converted again from the same bytes to get the UTF-8 text; the UTF-16 result only served the
    // checks.
    return CodePage932::ToUtf8(character);
}

// Only the first character is shown, even when more well-formed UTF-8 follows in the bytes given.
std::string Utf8Text(const unsigned char* bytes, size_t count) {
    uint32_t codePoint = 0;
    const size_t length = DecodeUtf8(bytes, count, codePoint);
    if (length == 0 || IsControl(codePoint)) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Leading and trailing white space removed.
std::string Trimmed(const std::string& text) {
    // An all-blank text gives an empty string, and Parse takes that as nothing typed.
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int ParseInteger(CInspectorRows::Kind kind, const std::string& text, bool littleEndian,
                 std::vector<unsigned char>& bytes) {
    const size_t width = CInspectorRows::WidthOf(kind);
    const bool isSigned = kind == CInspectorRows::kInt8 || kind == CInspectorRows::kInt16 ||
                          kind == CInspectorRows::kInt32 || kind == CInspectorRows::kInt64;
    unsigned char scratch[8] = {0};
    // Only syntax verdicts from the shared parser are passed on; the range is decided again below
    // and the scratch bytes are dropped.
    const int code = ParseIntegerText(text, width, isSigned, scratch);
    if (code == kParseIllegalCharacter || code == kParseTooManyCharacters) {
        return code;
    }
    // The value parser compares in double precision; the exact value is taken here so that every 64-bit
    // value can be typed.
    const std::string digits = Trimmed(text);
    // errno is cleared so that an ERANGE seen afterwards can only come from this conversion.
    errno = 0;
    char* end = nullptr;
    uint64_t bits = 0;
    if (isSigned) {
        const long long value = std::strtoll(digits.c_str(), &end, 10);
        // Bounds of a two's complement integer of width bytes, e.g. -128..127 for one byte; eight
        // bytes take the int64_t limits directly because 1 << 63 does not fit int64_t.
        const int64_t low =
            width >= 8 ? std::numeric_limits<int64_t>::min() : -(int64_t{1} << (8 * width - 1));
        const int64_t high =
            width >= 8 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << (8 * width - 1)) - 1;
        if (errno == ERANGE || value < low || value > high) {
            return kParseOverRange;
        }
        bits = static_cast<uint64_t>(value);
    } else {
        const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
        // A 64-bit shift is undefined, hence the separate eight-byte case; one byte gives (1 << 8)
        // - 1 = 255.
        const uint64_t high =
            width >= 8 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << (8 * width)) - 1;
        if (errno == ERANGE || value > high) {
            return kParseOverRange;
        }
        bits = value;
    }
    // The text was trimmed first, so only non-blank leftovers such as "12x" or a fraction stop end
    // short of the terminator.
    if (end == nullptr || *end != '\0') {
        return kParseIllegalCharacter;
    }
    Disassemble(bits, width, littleEndian, bytes);
    return kParseOk;
}

// "YYYY-MM-DD hh:mm:ss" with an optional fraction of up to seven digits; seconds since 1970 and ticks.
int ParseTime(const std::string& text, bool allowFraction, int64_t& seconds, uint64_t& fractionTicks) {
    const std::string t = Trimmed(text);
    int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int read = 0;
    long long y = 0;
    // %n stores how many characters the six fields took and is not counted in sscanf's result, so
    // 6 means every field matched.
    if (std::sscanf(t.c_str(), "%lld-%d-%d %d:%d:%d%n", &y, &month, &day, &hour, &minute, &second, &read) !=
        6) {
        return kParseIllegalCharacter;
    }
    year = y;
    fractionTicks = 0;
    size_t position = static_cast<size_t>(read);
    // A fraction is read only for file times; for Unix time the '.' stays in rest and makes the
    // text illegal.
    if (position < t.size() && t[position] == '.' && allowFraction) {
        ++position;
        // scale starts at a tenth of a second in ticks, so digits are worth 1000000, 100000, ...
        // 1, and an eighth digit meets scale 0. Example: ".25" gives 2 * 1000000 + 5 * 100000 =
        // 2500000 ticks.
        uint64_t scale = kTicksPerSecond / 10;
        while (position < t.size() && t[position] >= '0' && t[position] <= '9') {
            if (scale == 0) {
                return kParseTooManyCharacters;
            }
            fractionTicks += static_cast<uint64_t>(t[position] - '0') * scale;
            scale /= 10;
            ++position;
        }
    }
    const std::string rest = Trimmed(t.substr(position));
    // Apart from blanks, a trailing "UTC" is the only text allowed after the time.
    if (!rest.empty() && rest != "UTC") {
        return kParseIllegalCharacter;
    }
    // A second of 60 is refused. With the year within ±100000 the seconds stay near ±3.2e12, well
    // inside int64_t.
    if (month < 1 || month > 12 || day < 1 || year < -100000 || year > 100000 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59) {
        return kParseOverRange;
    }
    // Example: 1970-01-02 00:00:01 gives 1 * 86400 + 1 = 86401.
    seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return kParseOk;
}

} // namespace

// The character rows report their largest width; kInt64, kUInt64, kDouble and kFileTime fall to
// the default of 8.
size_t CInspectorRows::WidthOf(Kind kind) {
    switch (kind) {
    case kInt8:
    case kUInt8:
    case kBinary:
        return 1;
    case kInt16:
    case kUInt16:
    case kShiftJis:
        return 2;
    case kInt32:
    case kUInt32:
    case kFloat:
    case kUnixTime:
    case kUtf8:
        return 4;
    default:
        return 8;
    }
}

// Kinds out of range, kKindCount included, get an empty label instead of an index past kLabels.
std::string CInspectorRows::LabelOf(Kind kind) {
    return kind >= 0 && kind < kKindCount ? kLabels[kind] : std::string();
}

std::vector<CInspectorRows::Row> CInspectorRows::Rows(const unsigned char* bytes, size_t count,
                                                      bool littleEndian) {
    std::vector<Row> rows;
    // One row per kind in enum order, so the rows come in the order the enum declares.
    for (int k = 0; k < kKindCount; ++k) {
        const auto kind = static_cast<Kind>(k);
        rows.push_back({kind, LabelOf(kind), ValueText(kind, bytes, count, littleEndian)});
    }
    return rows;
}

std::string CInspectorRows::ValueText(Kind kind, const unsigned char* bytes, size_t count,
                                      bool littleEndian) {
    // A null pointer counts as no bytes, and more than eight are never looked at; rows wider than
    // what remains show empty text.
    count = bytes == nullptr ? 0 : std::min<size_t>(count, 8);
    // The character rows take only the bytes their character needs, so they are handled before the
    // width check.
    if (kind == kShiftJis) {
        return ShiftJisText(bytes, count);
    }
    if (kind == kUtf8) {
        return Utf8Text(bytes, count);
    }
    const size_t width = WidthOf(kind);
    if (count < width) {
        return std::string();
    }
    const uint64_t value = Assemble(bytes, width, littleEndian);
    switch (kind) {
    case kInt8:
    case kInt16:
    case kInt32:
    case kInt64:
        // Example: FF FE as little-endian int16 assembles to 0xFEFF, which sign-extends to -257.
        return std::to_string(SignExtend(value, width));
    case kUInt8:
    case kUInt16:
    case kUInt32:
    case kUInt64:
        return std::to_string(value);
    case kFloat: {
        // The low 32 bits are copied bit for bit into a float.
        const auto bits = static_cast<uint32_t>(value);
        float single;
        std::memcpy(&single, &bits, sizeof single);
        return ShortestText(single);
    }
    case kDouble: {
        double real;
        std::memcpy(&real, &value, sizeof real);
        return ShortestText(real);
    }
    case kBinary:
        // Only the first byte, taken straight from bytes, since byte order does not apply to one
        // byte.
        return FormatBitText(bytes, 1);
    case kUnixTime:
        // The 32 bits are unsigned, so this row covers 1970 up to 2106 only.
        return FormatUnixTime(static_cast<int64_t>(value));
    case kFileTime:
        return FormatFileTime(value);
    default:
        return std::string();
    }
}

// Division truncates toward zero, so a negative remainder is moved into the previous day: -1 gives
// day -1 and 86399 seconds, 1969-12-31 23:59:59.
std::string CInspectorRows::FormatUnixTime(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    return TwoDigits(year, 4) + "-" + TwoDigits(month) + "-" + TwoDigits(day) + " " + TwoDigits(rest / 3600) +
           ":" + TwoDigits(rest / 60 % 60) + ":" + TwoDigits(rest % 60);
}

std::string CInspectorRows::FormatFileTime(uint64_t ticks) {
    // Whole seconds since 1601 are moved to the 1970 epoch, and the ticks left over become the
    // seven-digit fraction. Example: 116444736000000000 ticks give 1970-01-01 00:00:00.0000000.
    const auto seconds = static_cast<int64_t>(ticks / kTicksPerSecond) - kFileTimeEpochSeconds;
    return FormatUnixTime(seconds) + "." + TwoDigits(static_cast<int64_t>(ticks % kTicksPerSecond), 7);
}

int CInspectorRows::Parse(Kind kind, const std::string& text, bool littleEndian,
                          std::vector<unsigned char>& bytes) {
    // The character rows decide for themselves: SingleCharacter refuses an empty text, while a
    // blank such as " " is still one valid character for them.
    if (Trimmed(text).empty() && kind != kShiftJis && kind != kUtf8) {
        return kParseIllegalCharacter;
    }
    switch (kind) {
    case kInt8:
    case kUInt8:
    case kInt16:
    case kUInt16:
    case kInt32:
    case kUInt32:
    case kInt64:
    case kUInt64:
        return ParseInteger(kind, text, littleEndian, bytes);
    case kFloat:
    case kDouble: {
        double value = 0;
        // Both widths are parsed as double; the float row narrows afterwards.
        const int code = ParseRealText(text, value);
        if (code != kParseOk) {
            return code;
        }
        uint64_t bits = 0;
        if (kind == kFloat) {
            // As the value parser does: values beyond single precision become infinities.
            const auto single = static_cast<float>(value);
            uint32_t narrow;
            std::memcpy(&narrow, &single, sizeof narrow);
            bits = narrow;
        } else {
            std::memcpy(&bits, &value, sizeof bits);
        }
        Disassemble(bits, WidthOf(kind), littleEndian, bytes);
        return kParseOk;
    }
    case kBinary: {
        unsigned char byte = 0;
        // bytes is set only on success, as Parse promises.
        const int code = ParseBitText(text, 1, &byte);
        if (code == kParseOk) {
            bytes.assign(1, byte);
        }
        return code;
    }
    case kUtf8: {
        uint32_t codePoint = 0;
        const int code = SingleCharacter(text, codePoint);
        if (code == kParseOk) {
            // SingleCharacter has shown the text is exactly one well-formed character, so its
            // bytes are written as typed and byte order does not apply.
            bytes.assign(text.begin(), text.end());
        }
        return code;
    }
    case kShiftJis: {
        uint32_t codePoint = 0;
        const int code = SingleCharacter(text, codePoint);
        if (code != kParseOk) {
            return code;
        }
        std::string encoded;
        // Characters outside the Basic Multilingual Plane do not fit one char16_t and are refused,
        // as is any character the code page cannot encode exactly.
        if (codePoint >= 0x10000 ||
            !CodePage932::FromUtf16Exact(std::u16string(1, static_cast<char16_t>(codePoint)), encoded) ||
            encoded.empty()) {
            return kParseIllegalCharacter;
        }
        bytes.assign(encoded.begin(), encoded.end());
        return kParseOk;
    }
    case kUnixTime:
    case kFileTime: {
        int64_t seconds = 0;
        uint64_t fraction = 0;
        // Only the file-time row accepts a fraction.
        const int code = ParseTime(text, kind == kFileTime, seconds, fraction);
        if (code != kParseOk) {
            return code;
        }
        uint64_t value = 0;
        if (kind == kUnixTime) {
            // Unix time is written as 32 unsigned bits, from 1970-01-01 00:00:00 up to 2106-02-07
            // 06:28:15.
            if (seconds < 0 || seconds > int64_t{UINT32_MAX}) {
                return kParseOverRange;
            }
            value = static_cast<uint64_t>(seconds);
        } else {
            const int64_t since1601 = seconds + kFileTimeEpochSeconds;
            // Checks that since1601 * kTicksPerSecond + fraction fits 64 bits before multiplying;
            // a date before 1601 falls below zero and is over range.
            if (since1601 < 0 ||
                static_cast<uint64_t>(since1601) > (UINT64_MAX - fraction) / kTicksPerSecond) {
                return kParseOverRange;
            }
            value = static_cast<uint64_t>(since1601) * kTicksPerSecond + fraction;
        }
        Disassemble(value, WidthOf(kind), littleEndian, bytes);
        return kParseOk;
    }
    default:
        return kParseIllegalCharacter;
    }
}
