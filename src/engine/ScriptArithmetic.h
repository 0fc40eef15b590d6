#pragma once

#include "engine/ScriptOperators.h"
#include "engine/ScriptValue.h"

#include <cmath>
#include <cstdint>

// The operators of ScriptOperators for numeric operands (the integer kinds, float and double) on bare
// numbers, with the same results: the compiled evaluation uses them and leaves strings, pointers and void to
// ScriptOperators.
namespace ScriptArithmetic {

struct Number {
    int32_t kind = KindInt;
    int64_t i = 0; // integer kinds, normalised to the kind
    double r = 0;  // float (single precision value) and double
};

inline bool IsNumeric(int32_t kind) {
    return kind >= KindChar && kind <= KindDouble;
}

// ConvertTo between numeric kinds.
inline Number Convert(const Number& n, int32_t kind) {
    Number out;
    out.kind = kind;
    if (IsIntegerKind(n.kind)) {
        if (IsIntegerKind(kind)) {
            out.i = NormalizeInteger(kind, n.i);
        } else if (kind == KindFloat) {
            out.r = static_cast<double>(static_cast<float>(n.i));
        } else {
            out.r = static_cast<double>(n.i);
        }
    } else if (IsIntegerKind(kind)) {
        const int64_t t = IsSignedIntegerKind(kind) ? TruncateToInt32(n.r) : TruncateToInt64(n.r);
        out.i = NormalizeInteger(kind, t);
    } else {
        out.r = kind == KindFloat ? static_cast<double>(static_cast<float>(n.r)) : n.r;
    }
    return out;
}

inline double ToDouble(const Number& n) {
    return IsIntegerKind(n.kind) ? static_cast<double>(n.i) : n.r;
}

inline bool IsZero(const Number& n) {
    return IsRealKind(n.kind) ? n.r == 0.0 : n.i == 0;
}

inline Number Integer(int32_t kind, int64_t value) {
    Number n;
    n.kind = kind;
    n.i = NormalizeInteger(kind, value);
    return n;
}

inline Number Real(int32_t kind, double value) {
    Number n;
    n.kind = kind;
    n.r = kind == KindFloat ? static_cast<double>(static_cast<float>(value)) : value;
    return n;
}

// The number a value holds (ScriptValue, FastValue and the like: kind, intValue, realValue).
template <class Value> inline Number NumberOf(const Value& v) {
    Number n;
    n.kind = v.kind;
    n.i = v.intValue;
    n.r = v.realValue;
    return n;
}

// Two reals within this distance are equal (for floats, the same figure taken as a float).
constexpr double kEqualTolerance = 2.220446049250313e-16;

inline bool Near(int64_t x, int64_t y) {
    return x == y;
}
inline bool Near(float x, float y) {
    return std::fabs(x - y) <= static_cast<float>(kEqualTolerance);
}
inline bool Near(double x, double y) {
    return std::fabs(x - y) <= kEqualTolerance;
}
// Not Near; a NaN is neither near nor apart.
inline bool Apart(int64_t x, int64_t y) {
    return x != y;
}
inline bool Apart(float x, float y) {
    return std::fabs(x - y) > static_cast<float>(kEqualTolerance);
}
inline bool Apart(double x, double y) {
    return std::fabs(x - y) > kEqualTolerance;
}

// The comparison operator id (kOpEqual, kOpNotEqual, kOpGreater, kOpLess, kOpGreaterEqual, kOpLessEqual) on
// two numbers of one type; texts compare through the sign of their order.
template <class T> inline bool Holds(int32_t id, T x, T y) {
    switch (id) {
    case kOpEqual:
        return Near(x, y);
    case kOpNotEqual:
        return Apart(x, y);
    case kOpGreater:
        return x > y;
    case kOpLess:
        return x < y;
    case kOpGreaterEqual:
        return x >= y;
    default:
        return x <= y;
    }
}

// "+", "-", "*" or "/" on two reals of one type (the divisor is not zero).
template <class T> inline T Apply(int32_t op, T x, T y) {
    return op == kOpAdd ? x + y : op == kOpSubtract ? x - y : op == kOpMultiply ? x * y : x / y;
}

// The arithmetic operator op (kOpAdd, kOpMultiply, kOpSubtract or kOpDivide): false (kErrorDivideByZero)
// for a zero divisor.
inline bool Arithmetic(int32_t op, const Number& left, const Number& right, Number& out) {
    const int32_t common = CommonKind(left.kind, right.kind);
    if (IsIntegerKind(common)) {
        // Two integers: the conversions only wrap; the sums and products wrap too.
        const int64_t x = NormalizeInteger(common, left.i);
        const int64_t y = NormalizeInteger(common, right.i);
        if (op == kOpDivide) {
            if (y == 0) {
                return false;
            }
            out = Integer(common, x / y);
        } else {
            out = Integer(
                common, static_cast<int64_t>(Apply(op, static_cast<uint64_t>(x), static_cast<uint64_t>(y))));
        }
        return true;
    }
    const Number a = Convert(left, common);
    const Number b = Convert(right, common);
    if (op == kOpDivide && IsZero(b)) {
        return false;
    }
    out = common == KindFloat ? Real(KindFloat, Apply(op, static_cast<float>(a.r), static_cast<float>(b.r)))
                              : Real(KindDouble, Apply(op, a.r, b.r));
    return true;
}

// The comparison operators kOpEqual, kOpNotEqual, kOpGreater, kOpLess, kOpGreaterEqual, kOpLessEqual.
inline int64_t Compare(int32_t id, const Number& left, const Number& right) {
    const int32_t common = CommonKind(left.kind, right.kind);
    if (IsIntegerKind(common)) {
        return Holds(id, NormalizeInteger(common, left.i), NormalizeInteger(common, right.i)) ? 1 : 0;
    }
    const Number a = Convert(left, common);
    const Number b = Convert(right, common);
    const bool result = common == KindFloat ? Holds(id, static_cast<float>(a.r), static_cast<float>(b.r))
                                            : Holds(id, a.r, b.r);
    return result ? 1 : 0;
}

// "%": false (kErrorDivideByZero) for a zero divisor.
inline bool Remainder(const Number& left, const Number& right, Number& out) {
    const Number a = Convert(left, KindInt);
    const Number b = Convert(right, KindInt);
    if (b.i == 0) {
        return false;
    }
    out = Integer(KindInt, a.i % b.i);
    return true;
}

// The bitwise operators and shifts kOpBitAnd, kOpBitOr, kOpBitXor, kOpShiftLeft, kOpShiftRight on the two
// numbers as unsigned ints.
inline uint32_t BitsOf(int32_t id, uint32_t a, uint32_t b) {
    switch (id) {
    case kOpShiftLeft:
        return a << (b % 32);
    case kOpShiftRight:
        return (b % 64) >= 32 ? 0 : a >> (b % 64);
    case kOpBitAnd:
        return a & b;
    case kOpBitOr:
        return a | b;
    default:
        return a ^ b;
    }
}

inline Number Bits(int32_t id, const Number& left, const Number& right) {
    return Integer(KindUInt, BitsOf(id, static_cast<uint32_t>(Convert(left, KindUInt).i),
                                    static_cast<uint32_t>(Convert(right, KindUInt).i)));
}

// kOpLogicalAnd and kOpLogicalOr.
inline Number Logical(int32_t id, const Number& left, const Number& right) {
    const int32_t common = CommonKind(left.kind, right.kind);
    const bool a = !IsZero(Convert(left, common));
    const bool b = !IsZero(Convert(right, common));
    return Integer(KindInt, (id == kOpLogicalAnd ? (a && b) : (a || b)) ? 1 : 0);
}

// The operators of the class Unary: kOpNegate, kOpComplement, kOpLogicalNot; kOpUnaryPlus leaves the number
// as it is.
inline Number Unary(int32_t id, const Number& n) {
    switch (id) {
    case kOpNegate:
        return IsIntegerKind(n.kind) ? Integer(n.kind, static_cast<int64_t>(0 - static_cast<uint64_t>(n.i)))
                                     : Real(n.kind, -n.r);
    case kOpComplement:
        return IsIntegerKind(n.kind) ? Integer(n.kind, ~n.i) : Integer(KindInt, ~Convert(n, KindInt).i);
    case kOpLogicalNot:
        return Integer(KindInt, Convert(n, KindInt).i == 0 ? 1 : 0);
    default:
        return n;
    }
}

// The operator of the class Binary on two numbers: false (kErrorDivideByZero) for a zero divisor of "/" or
// "%".
inline bool BinaryOperation(int32_t id, const Number& left, const Number& right, Number& out) {
    // Tested in the order of how often scripts use them; the ids of a group are consecutive.
    static_assert(kOpAdd == 0 && kOpDivide == 3, "the arithmetic ids come first");
    static_assert(kOpShiftRight - kOpBitAnd == 4 && ClassOf(kOpShiftRight + 1) != OperatorClass::Binary,
                  "the bitwise ids are the last binary ones");
    if (id <= kOpDivide) {
        return Arithmetic(id, left, right, out);
    }
    if (id == kOpRemainder) {
        return Remainder(left, right, out);
    }
    if (id == kOpLogicalAnd || id == kOpLogicalOr) {
        out = Logical(id, left, right);
    } else if (id >= kOpBitAnd) {
        out = Bits(id, left, right);
    } else {
        out = Integer(KindInt, Compare(id, left, right));
    }
    return true;
}

} // namespace ScriptArithmetic
