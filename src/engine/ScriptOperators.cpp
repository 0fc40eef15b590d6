#include "engine/ScriptOperators.h"

#include "engine/EngineErrors.h"
#include "engine/ScriptArithmetic.h"
#include "platform/CodePage932.h"

namespace ScriptOperators {

namespace {

ScriptValue Failed(int32_t code, const ScriptValue& right) {
    ScriptValue v(right.cursor);
    v.error = code;
    return v;
}

ScriptValue WithCursor(ScriptValue v, const ScriptValue& right) {
    v.cursor = right.cursor;
    return v;
}

// Converts both operands to the common kind; false (and the error code) when there is none or a conversion
// fails.
bool Promote(ScriptValue& left, ScriptValue& right, int32_t& common, int32_t& error) {
    common = CommonKind(left.kind, right.kind);
    if (common == KindNone) {
        error = kErrorIllegalConversion;
        return false;
    }
    ConvertTo(left, common);
    ConvertTo(right, common);
    error = left.error > right.error ? left.error : right.error;
    return error == kErrorNone;
}

// The larger error code of two operands converted for an integer operator (0 when both converted).
int32_t ConvertPair(ScriptValue& left, ScriptValue& right, int32_t kind) {
    ConvertTo(left, kind);
    ConvertTo(right, kind);
    return left.error > right.error ? left.error : right.error;
}

} // namespace

int CompareMultibyte(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned ca = static_cast<unsigned char>(a[i++]);
        if (CodePage932::IsLeadByte(static_cast<unsigned char>(ca)) && i < a.size()) {
            ca = (ca << 8) | static_cast<unsigned char>(a[i++]);
        }
        unsigned cb = static_cast<unsigned char>(b[j++]);
        if (CodePage932::IsLeadByte(static_cast<unsigned char>(cb)) && j < b.size()) {
            cb = (cb << 8) | static_cast<unsigned char>(b[j++]);
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (i < a.size()) {
        return 1;
    }
    if (j < b.size()) {
        return -1;
    }
    return 0;
}

namespace {

using ScriptArithmetic::Number;
using ScriptArithmetic::NumberOf;

// A number that carries no error.
bool IsPlainNumber(const ScriptValue& v) {
    return ScriptArithmetic::IsNumeric(v.kind) && v.error == kErrorNone;
}

bool BothNumeric(const ScriptValue& left, const ScriptValue& right) {
    return IsPlainNumber(left) && IsPlainNumber(right);
}

// A number as a value carrying the cursor of `at`.
ScriptValue ValueOf(const Number& n, const ScriptValue& at) {
    ScriptValue v(at.cursor);
    v.kind = n.kind;
    v.intValue = n.i;
    v.realValue = n.r;
    return v;
}

// Numbers compute in ScriptArithmetic; what is left here are strings, pointers and void, whose common kind
// is a string or none.
ScriptValue Numeric(int32_t id, const ScriptValue& left, const ScriptValue& right) {
    Number out;
    if (!ScriptArithmetic::BinaryOperation(id, NumberOf(left), NumberOf(right), out)) {
        return Failed(kErrorDivideByZero, right);
    }
    return ValueOf(out, right);
}

// "+" joins two texts (a small integer becomes the text of its bytes); the other arithmetic operators refuse
// them.
ScriptValue Join(int32_t id, ScriptValue left, ScriptValue right) {
    int32_t common = KindNone;
    int32_t error = kErrorNone;
    if (!Promote(left, right, common, error)) {
        return Failed(error, right);
    }
    if (id != kOpAdd) {
        return Failed(kErrorIllegalOperator, right);
    }
    if (left.text.size() + right.text.size() > kMaxStringLength) {
        return Failed(kErrorStringLength, right);
    }
    return WithCursor(ScriptValue::String(left.text + right.text), right);
}

// The comparison operators on texts, in the multibyte order.
ScriptValue CompareTexts(int32_t id, ScriptValue left, ScriptValue right) {
    int32_t common = KindNone;
    int32_t error = kErrorNone;
    if (!Promote(left, right, common, error)) {
        return Failed(error, right);
    }
    const bool result = ScriptArithmetic::Holds<int64_t>(id, CompareMultibyte(left.text, right.text), 0);
    return WithCursor(ScriptValue::Integer(KindInt, result ? 1 : 0), right);
}

// "&&" and "||": a text has no truth value; a pointer or void operand makes the result false. Errors the
// operands carry are not looked at.
ScriptValue Logical(int32_t id, const ScriptValue& left, const ScriptValue& right) {
    if (left.kind == KindString || right.kind == KindString) {
        return Failed(kErrorIllegalConversion, right);
    }
    if (ScriptArithmetic::IsNumeric(left.kind) && ScriptArithmetic::IsNumeric(right.kind)) {
        return Numeric(id, left, right);
    }
    return WithCursor(ScriptValue::Integer(KindInt, 0), right);
}

// A unary operator on a number.
ScriptValue NumericUnary(int32_t id, const ScriptValue& v) {
    return ValueOf(ScriptArithmetic::Unary(id, NumberOf(v)), v);
}

// Negation and complement of a string or pointer are refused; void stays void.
ScriptValue NotANumber(const ScriptValue& v) {
    if (v.kind == KindString || v.kind == KindPointer) {
        return Failed(kErrorIllegalOperator, v);
    }
    ScriptValue r(v.cursor);
    r.kind = v.kind;
    return r;
}

} // namespace

ScriptValue BinaryOperation(int32_t id, ScriptValue left, ScriptValue right) {
    if (BothNumeric(left, right)) {
        return Numeric(id, left, right);
    }
    switch (id) {
    case kOpAdd:
    case kOpSubtract:
    case kOpMultiply:
    case kOpDivide:
        return Join(id, std::move(left), std::move(right));
    case kOpRemainder:
        // Anything but a number does not convert to an integer.
        return Failed(ConvertPair(left, right, KindInt), right);
    case kOpLogicalAnd:
    case kOpLogicalOr:
        return Logical(id, left, right);
    case kOpBitAnd:
    case kOpBitOr:
    case kOpBitXor:
    case kOpShiftLeft:
    case kOpShiftRight:
        return Failed(ConvertPair(left, right, KindUInt), right);
    default:
        return CompareTexts(id, std::move(left), std::move(right));
    }
}

ScriptValue Arithmetic(Arith op, ScriptValue left, ScriptValue right) {
    return BinaryOperation(static_cast<int32_t>(op), std::move(left), std::move(right));
}

ScriptValue Remainder(ScriptValue left, ScriptValue right) {
    return BinaryOperation(kOpRemainder, std::move(left), std::move(right));
}

ScriptValue Bits(Bitwise op, ScriptValue left, ScriptValue right) {
    return BinaryOperation(static_cast<int32_t>(op), std::move(left), std::move(right));
}

ScriptValue Comparison(Compare op, ScriptValue left, ScriptValue right) {
    return BinaryOperation(static_cast<int32_t>(op), std::move(left), std::move(right));
}

ScriptValue LogicalAnd(ScriptValue left, ScriptValue right) {
    return BinaryOperation(kOpLogicalAnd, std::move(left), std::move(right));
}

ScriptValue LogicalOr(ScriptValue left, ScriptValue right) {
    return BinaryOperation(kOpLogicalOr, std::move(left), std::move(right));
}

ScriptValue Negate(ScriptValue v) {
    return ScriptArithmetic::IsNumeric(v.kind) ? NumericUnary(kOpNegate, v) : NotANumber(v);
}

ScriptValue Complement(ScriptValue v) {
    return ScriptArithmetic::IsNumeric(v.kind) ? NumericUnary(kOpComplement, v) : NotANumber(v);
}

ScriptValue LogicalNot(ScriptValue v) {
    if (IsPlainNumber(v)) {
        return NumericUnary(kOpLogicalNot, v);
    }
    ConvertTo(v, KindInt);
    return Failed(v.error, v);
}

ScriptValue UnaryPlus(ScriptValue v) {
    ScriptValue r = v;
    r.name.clear();
    return r;
}

ScriptValue UnaryOperation(int32_t id, ScriptValue operand) {
    switch (id) {
    case kOpLogicalNot:
        return LogicalNot(std::move(operand));
    case kOpComplement:
        return Complement(std::move(operand));
    case kOpNegate:
        return Negate(std::move(operand));
    default:
        return UnaryPlus(std::move(operand));
    }
}

} // namespace ScriptOperators
