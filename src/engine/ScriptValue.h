#pragma once

#include "engine/EngineErrors.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

// The kinds a script value can have. Note the order within the pairs: for 8 bits the signed kind has the
// lower tag, for 16 and 32 bits the unsigned kind has.
enum ValueKind : int32_t {
    KindChar = 0,
    KindUChar = 1,
    KindUShort = 2,
    KindShort = 3,
    KindUInt = 4,
    KindInt = 5,
    KindFloat = 6,
    KindDouble = 7,
    KindString = 8,
    KindPointer = 9,
    KindVoid = 10,
    KindNone = 11,
};

// The one value type of the script language: every literal, variable read, operator result and function
// result. Integer kinds keep their value in intValue normalised to their width and signedness (an unsigned
// char 200 is 200, a char 200 is -56); float keeps its single-precision value in realValue.
struct ScriptValue {
    int32_t error = kErrorNone;
    int32_t level = 0;
    const char* cursor = nullptr;
    std::string name;
    int32_t kind = KindVoid;
    int64_t intValue = 0;
    double realValue = 0.0;
    std::string text;

    ScriptValue() = default;
    explicit ScriptValue(const char* cursor, int32_t level = 0) : level(level), cursor(cursor) {}
    // Makes this a default value in place, keeping the strings' storage.
    void Clear() {
        error = kErrorNone;
        level = 0;
        cursor = nullptr;
        name.clear();
        kind = KindVoid;
        intValue = 0;
        realValue = 0.0;
        text.clear();
    }

    static ScriptValue Integer(int32_t kind, int64_t value);
    static ScriptValue Real(int32_t kind, double value);
    static ScriptValue String(const std::string& text);
    static ScriptValue Pointer(int64_t offset, const std::string& pointedType);
    static ScriptValue Error(int32_t code, const char* cursor);
};

inline bool IsIntegerKind(int32_t kind) {
    return kind >= KindChar && kind <= KindInt;
}

inline bool IsRealKind(int32_t kind) {
    return kind == KindFloat || kind == KindDouble;
}

inline bool IsSignedIntegerKind(int32_t kind) {
    return kind == KindChar || kind == KindShort || kind == KindInt;
}

// Width in bytes of a number of a numeric kind or of a pointer as memory holds it (1, 2, 4 or 8); 0 for the
// other kinds.
inline int KindWidth(int32_t kind) {
    switch (kind) {
    case KindChar:
    case KindUChar:
        return 1;
    case KindUShort:
    case KindShort:
        return 2;
    case KindUInt:
    case KindInt:
    case KindFloat:
        return 4;
    case KindDouble:
    case KindPointer:
        return 8;
    default:
        return 0;
    }
}

// A condition is true for a non-zero integer or floating value (not-a-number counts as true) and a non-empty
// string (hasText); a pointer or void condition is false.
inline bool IsTrueCondition(int32_t kind, int64_t intValue, double realValue, bool hasText) {
    if (IsIntegerKind(kind)) {
        return intValue != 0;
    }
    if (IsRealKind(kind)) {
        return realValue != 0.0;
    }
    return kind == KindString && hasText;
}

// Wraps a 64-bit integer to the width and signedness of an integer kind.
inline int64_t NormalizeInteger(int32_t kind, int64_t value) {
    uint64_t bits = static_cast<uint64_t>(value);
    switch (kind) {
    case KindChar:
        return static_cast<int8_t>(static_cast<uint8_t>(bits));
    case KindUChar:
        return static_cast<uint8_t>(bits);
    case KindUShort:
        return static_cast<uint16_t>(bits);
    case KindShort:
        return static_cast<int16_t>(static_cast<uint16_t>(bits));
    case KindUInt:
        return static_cast<uint32_t>(bits);
    case KindInt:
        return static_cast<int32_t>(static_cast<uint32_t>(bits));
    default:
        return value;
    }
}

// A number of a numeric kind as memory holds it (host byte order): an integer kind into i, normalised, float
// and double into r; the other field becomes zero. The one reading of numbers out of the variables' memory
// and out of bound data.
inline void LoadNumber(int32_t kind, const uint8_t* at, int64_t& i, double& r) {
    i = 0;
    r = 0.0;
    switch (kind) {
    case KindChar:
        i = static_cast<int8_t>(at[0]);
        break;
    case KindUChar:
        i = at[0];
        break;
    case KindShort: {
        int16_t x;
        std::memcpy(&x, at, 2);
        i = x;
        break;
    }
    case KindUShort: {
        uint16_t x;
        std::memcpy(&x, at, 2);
        i = x;
        break;
    }
    case KindInt: {
        int32_t x;
        std::memcpy(&x, at, 4);
        i = x;
        break;
    }
    case KindUInt: {
        uint32_t x;
        std::memcpy(&x, at, 4);
        i = x;
        break;
    }
    case KindFloat: {
        float x;
        std::memcpy(&x, at, 4);
        r = x;
        break;
    }
    default:
        std::memcpy(&r, at, 8);
        break;
    }
}

// The declared type name's kind: base names by exact comparison, any other name ending in "*" is a pointer,
// anything else (a struct or unknown name) is KindNone.
int32_t KindOfTypeName(const std::string& typeName);
// Bytes the value occupies when written into data.
int64_t SizeOfValue(const ScriptValue& value);

// The kind in which a binary operator computes, or KindNone.
inline int32_t CommonKind(int32_t left, int32_t right) {
    static const int8_t table[9][9] = {
        {0, 0, 2, 3, 4, 5, 6, 7, 8},  {0, 1, 2, 3, 4, 5, 6, 7, 8},  {2, 2, 2, 3, 4, 5, 6, 7, 8},
        {3, 3, 3, 3, 4, 5, 6, 7, 8},  {4, 4, 4, 4, 4, 5, 6, 7, 8},  {5, 5, 5, 5, 5, 5, 6, 7, 8},
        {6, 6, 6, 6, 6, 6, 6, 7, 11}, {7, 7, 7, 7, 7, 7, 7, 7, 11}, {8, 8, 8, 8, 8, 8, 11, 11, 8},
    };
    if (left < 0 || left > 8 || right < 0 || right > 8) {
        return KindNone;
    }
    return table[left][right];
}
// Converts in place; always sets kind to the target and sets kErrorIllegalConversion when the conversion is
// not allowed (the payload is then left as it was). Between integer kinds (most returns and arguments) it is
// done here; ConvertValue does every conversion.
void ConvertValue(ScriptValue& value, int32_t kind);
inline void ConvertTo(ScriptValue& value, int32_t kind) {
    if (IsIntegerKind(value.kind) && IsIntegerKind(kind)) {
        value.intValue = NormalizeInteger(kind, value.intValue);
        value.kind = kind;
        return;
    }
    ConvertValue(value, kind);
}

// Float or double to a 32-bit or 64-bit signed integer by truncation; values outside the range and
// not-a-number give the integer indefinite pattern (0x80000000 or 0x8000000000000000), as the x86 conversion
// does.
inline int32_t TruncateToInt32(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(x);
}

inline int64_t TruncateToInt64(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(x);
}
