#pragma once

#include "engine/ScriptValue.h"

// The ids of the operator table's rows. The numbers are part of the table's contract: a binding adds its
// functions as rows with ids above kOpAddressOf (see IsExtension).
enum OperatorId : int32_t {
    kOpAdd = 0,
    kOpMultiply = 1,
    kOpSubtract = 2,
    kOpDivide = 3,
    kOpRemainder = 4,
    kOpEqual = 5,
    kOpGreater = 6,
    kOpLess = 7,
    kOpGreaterEqual = 8,
    kOpLessEqual = 9,
    kOpLogicalAnd = 10,
    kOpLogicalOr = 11,
    kOpNotEqual = 12,
    kOpLogicalNot = 13,
    kOpBitAnd = 14,
    kOpBitOr = 15,
    kOpBitXor = 16,
    kOpShiftLeft = 17,
    kOpShiftRight = 18,
    kOpComplement = 19,
    kOpNegate = 20,
    kOpUnaryPlus = 21,
    kOpAssign = 22,
    kOpCloseParen = 23,
    kOpOpenParen = 24,
    kOpComma = 25,
    kOpCloseBracket = 26,
    kOpMax = 27,
    kOpMin = 28,
    kOpAbs = 29,
    kOpStrlen = 30,
    kOpStrupr = 31,
    kOpStrlwr = 32,
    kOpTostr = 33,
    kOpTohex = 34,
    kOpSizeof = 35,
    kOpIncrement = 36,
    kOpDecrement = 37,
    kOpMultiplyAssign = 38,
    kOpDivideAssign = 39,
    kOpAddAssign = 40,
    kOpSubtractAssign = 41,
    kOpDereference = 42,
    kOpAddressOf = 43,
};

// How an evaluator runs an operator: the text evaluator and the compiled one both sort the ids with
// ClassOf, so that the two cannot disagree about what an id does.
enum class OperatorClass : uint8_t {
    Binary,   // evaluates its right operand and combines the two values (BinaryOperation)
    Unary,    // evaluates its operand and transforms it (UnaryOperation)
    Assign,   // "="
    Compound, // "*=", "/=", "+=", "-=": ArithmeticOf gives the operation
    IncDec,   // "++", "--": ArithmeticOf gives the operation
    Paren,    // "("
    Other,    // the built-in functions, "*" and "&" on pointers, the binding's functions
};

// A row of a binding (a function the engine itself does not know).
constexpr bool IsExtension(int32_t id) {
    return id > kOpAddressOf;
}

constexpr OperatorClass ClassOf(int32_t id) {
    switch (id) {
    case kOpAdd:
    case kOpMultiply:
    case kOpSubtract:
    case kOpDivide:
    case kOpRemainder:
    case kOpEqual:
    case kOpGreater:
    case kOpLess:
    case kOpGreaterEqual:
    case kOpLessEqual:
    case kOpLogicalAnd:
    case kOpLogicalOr:
    case kOpNotEqual:
    case kOpBitAnd:
    case kOpBitOr:
    case kOpBitXor:
    case kOpShiftLeft:
    case kOpShiftRight:
        return OperatorClass::Binary;
    case kOpLogicalNot:
    case kOpComplement:
    case kOpNegate:
    case kOpUnaryPlus:
        return OperatorClass::Unary;
    case kOpAssign:
        return OperatorClass::Assign;
    case kOpIncrement:
    case kOpDecrement:
        return OperatorClass::IncDec;
    case kOpMultiplyAssign:
    case kOpDivideAssign:
    case kOpAddAssign:
    case kOpSubtractAssign:
        return OperatorClass::Compound;
    case kOpOpenParen:
        return OperatorClass::Paren;
    default:
        return OperatorClass::Other;
    }
}

// ")", "," and "]": the evaluation stops before them and leaves them to the caller, which checks for them.
constexpr bool IsPutBack(int32_t id) {
    return id == kOpCloseParen || id == kOpComma || id == kOpCloseBracket;
}

// Operators that may stand as the last character of an expression (the rest need something after them).
constexpr bool MayEndExpression(int32_t id) {
    return id == kOpCloseParen || id == kOpCloseBracket || id == kOpIncrement || id == kOpDecrement;
}

// Operators whose result keeps the name of the value it came from ("*p" and "(x)" still denote a variable).
constexpr bool KeepsName(int32_t id) {
    return id == kOpDereference || id == kOpOpenParen;
}

// Operators whose operand is the expression after them up to their own precedence.
constexpr bool TakesRightOperand(int32_t id) {
    return (id >= kOpAdd && id <= kOpAssign) || (id >= kOpMultiplyAssign && id <= kOpAddressOf);
}

// The operators of the engine. Each takes its operands by value and returns a new value whose cursor is the
// right operand's (or the single operand's); a failure is an error code in the result, never an exception.
namespace ScriptOperators {

// Longest string an operator may build; a longer result is kErrorStringLength instead of
// exhausting memory in a runaway loop.
constexpr size_t kMaxStringLength = 16 * 1024 * 1024;

// The operators by group; each names its row's id.
enum class Arith : int32_t { Add = kOpAdd, Sub = kOpSubtract, Mul = kOpMultiply, Div = kOpDivide };
enum class Bitwise : int32_t {
    Shl = kOpShiftLeft,
    Shr = kOpShiftRight,
    And = kOpBitAnd,
    Or = kOpBitOr,
    Xor = kOpBitXor
};
enum class Compare : int32_t {
    Eq = kOpEqual,
    Ne = kOpNotEqual,
    Lt = kOpLess,
    Le = kOpLessEqual,
    Gt = kOpGreater,
    Ge = kOpGreaterEqual
};

// The arithmetic an operator of the classes Binary, Compound or IncDec does: kOpAdd, kOpMultiply,
// kOpSubtract or kOpDivide ("+=" and "++" add, and so on).
constexpr int32_t ArithmeticOf(int32_t id) {
    switch (id) {
    case kOpMultiplyAssign:
        return kOpMultiply;
    case kOpDivideAssign:
        return kOpDivide;
    case kOpAddAssign:
    case kOpIncrement:
        return kOpAdd;
    case kOpSubtractAssign:
    case kOpDecrement:
        return kOpSubtract;
    default:
        return id;
    }
}

// The group row of the arithmetic an operator does (anything that is not "+", "-" or "*" divides).
constexpr Arith ArithOf(int32_t id) {
    const int32_t op = ArithmeticOf(id);
    return op == kOpAdd || op == kOpSubtract || op == kOpMultiply ? static_cast<Arith>(op) : Arith::Div;
}

// The operator of the class Binary on two values; "+" and "-" with a pointer operand are the evaluator's own
// (pointer arithmetic needs the variables), every other combination is answered here.
ScriptValue BinaryOperation(int32_t id, ScriptValue left, ScriptValue right);
// The operator of the class Unary on its operand.
ScriptValue UnaryOperation(int32_t id, ScriptValue operand);

ScriptValue Arithmetic(Arith op, ScriptValue left, ScriptValue right);
ScriptValue Remainder(ScriptValue left, ScriptValue right);
ScriptValue Bits(Bitwise op, ScriptValue left, ScriptValue right);
ScriptValue Comparison(Compare op, ScriptValue left, ScriptValue right);
ScriptValue LogicalAnd(ScriptValue left, ScriptValue right);
ScriptValue LogicalOr(ScriptValue left, ScriptValue right);

ScriptValue Negate(ScriptValue operand);
ScriptValue Complement(ScriptValue operand);
ScriptValue LogicalNot(ScriptValue operand);
ScriptValue UnaryPlus(ScriptValue operand);

// The multibyte comparison of code page 932: byte order, a double-byte character compared as one unit
// (so the double-byte character 0x8140 sorts after the single byte 0xA1). <0, 0 or >0.
int CompareMultibyte(const std::string& a, const std::string& b);

} // namespace ScriptOperators
