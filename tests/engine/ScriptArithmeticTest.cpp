// The numeric operators of the compiled evaluation against the value operators they stand in for: every pair
// of numeric kinds, with values at the edges of each kind, through every operator.
#include "engine/ScriptArithmetic.h"
#include "engine/ScriptOperators.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using ScriptArithmetic::Number;
using namespace ScriptOperators;

// Builds the edge grid: each of the 17 integers in every kind from KindChar through KindInt, then
// each of the 12 reals as KindFloat and as KindDouble. The integers sit on and just past the
// signed and unsigned 8-, 16- and 32-bit limits.
std::vector<ScriptValue> Samples() {
    std::vector<ScriptValue> values;
    const int64_t integers[] = {0,   1,     -1,     2,     7,     -7,         127,           -128,        255,
                                300, 32767, -32768, 65535, 70000, 2147483647, -2147483648LL, 4294967295LL};
    // Relies on the integer kinds being numbered contiguously from KindChar to KindInt.
    for (int32_t kind = KindChar; kind <= KindInt; ++kind) {
        for (int64_t x : integers) {
            values.push_back(ScriptValue::Integer(kind, x));
        }
    }
    // -0.0, NaN and infinity test signs and bit patterns, 0.1 + 0.2 is inexact, 4e9 lies past the
    // 32-bit range and 1e300 lies past the float range.
    const double reals[] = {0.0,
                            -0.0,
                            0.5,
                            -3.9,
                            3.9,
                            1e10,
                            -1e10,
                            4000000000.0,
                            1e300,
                            0.1 + 0.2,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
    for (int32_t kind : {KindFloat, KindDouble}) {
        for (double x : reals) {
            values.push_back(ScriptValue::Real(kind, x));
        }
    }
    return values;
}

// Copies the kind and both payloads whatever the kind, so the compiled side sees the same bits as
// the value side; the text and the error are not carried.
Number NumberOf(const ScriptValue& v) {
    Number n;
    n.kind = v.kind;
    n.i = v.intValue;
    n.r = v.realValue;
    return n;
}

// Same kind and the same bits of the payload (NaNs compare by their bits).
void ExpectSame(const ScriptValue& expected, const Number& actual, const char* what, const ScriptValue& a,
                const ScriptValue& b) {
    // A value-side error makes the payload comparison meaningless; ASSERT_EQ returns from this
    // helper only, not from the calling test.
    ASSERT_EQ(expected.error, 0) << what;
    EXPECT_EQ(expected.kind, actual.kind) << what << " " << a.kind << "/" << b.kind;
    if (IsRealKind(expected.kind)) {
        // memcmp instead of EXPECT_EQ on doubles, so NaN still compares equal to itself and -0.0
        // is told apart from 0.0.
        EXPECT_EQ(std::memcmp(&expected.realValue, &actual.r, sizeof(double)), 0)
            << what << " " << a.kind << ":" << a.intValue << "/" << a.realValue << " " << b.kind << ":"
            << b.intValue << "/" << b.realValue << " -> " << expected.realValue << " vs " << actual.r;
    } else {
        EXPECT_EQ(expected.intValue, actual.i)
            << what << " " << a.kind << ":" << a.intValue << "/" << a.realValue << " " << b.kind << ":"
            << b.intValue << "/" << b.realValue;
    }
}

// Checks every ordered pair of samples through all four arithmetic operators, six comparisons,
// five bitwise operators, remainder and both logical operators.
TEST(ScriptArithmetic, BinaryOperatorsMatchTheValueOperators) {
    const std::vector<ScriptValue> values = Samples();
    // The arrays pair by position: compares[c] with compareIds[c], bits[k] with bitIds[k], and
    // ariths[op] with the loop index op, which is passed as the compiled operator id. Reordering
    // any one array breaks the pairing.
    const Arith ariths[] = {Arith::Add, Arith::Mul, Arith::Sub, Arith::Div};
    const Compare compares[] = {Compare::Eq, Compare::Gt, Compare::Lt, Compare::Ge, Compare::Le, Compare::Ne};
    const int32_t compareIds[] = {5, 6, 7, 8, 9, 12};
    const Bitwise bits[] = {Bitwise::And, Bitwise::Or, Bitwise::Xor, Bitwise::Shl, Bitwise::Shr};
    const int32_t bitIds[] = {14, 15, 16, 17, 18};
    int compared = 0;
    for (const ScriptValue& a : values) {
        for (const ScriptValue& b : values) {
            for (int op = 0; op < 4; ++op) {
                ScriptValue expected = Arithmetic(ariths[op], a, b);
                Number n;
                const bool ok = ScriptArithmetic::Arithmetic(op, NumberOf(a), NumberOf(b), n);
                // The compiled call may fail only where the value operator reports an error, and
                // that error must be 3.
                EXPECT_EQ(ok, expected.error == 0) << op;
                if (ok && expected.error == 0) {
                    ExpectSame(expected, n, "arithmetic", a, b);
                } else {
                    EXPECT_EQ(expected.error, 3);
                }
            }
            for (int c = 0; c < 6; ++c) {
                ScriptValue expected = Comparison(compares[c], a, b);
                // Compare gives a bare result, which is wrapped as a KindInt number, so the
                // value-side comparison must also produce KindInt.
                ExpectSame(expected,
                           ScriptArithmetic::Integer(
                               KindInt, ScriptArithmetic::Compare(compareIds[c], NumberOf(a), NumberOf(b))),
                           "comparison", a, b);
            }
            for (int k = 0; k < 5; ++k) {
                ExpectSame(Bits(bits[k], a, b), ScriptArithmetic::Bits(bitIds[k], NumberOf(a), NumberOf(b)),
                           "bits", a, b);
            }
            // Remainder is checked apart from the others because, like the arithmetic operators,
            // it can fail; a failure must match error 3.
            ScriptValue remainder = Remainder(a, b);
            Number r;
            if (ScriptArithmetic::Remainder(NumberOf(a), NumberOf(b), r)) {
                ExpectSame(remainder, r, "remainder", a, b);
            } else {
                EXPECT_EQ(remainder.error, 3);
            }
            ExpectSame(LogicalAnd(a, b), ScriptArithmetic::Logical(10, NumberOf(a), NumberOf(b)), "and", a,
                       b);
            ExpectSame(LogicalOr(a, b), ScriptArithmetic::Logical(11, NumberOf(a), NumberOf(b)), "or", a, b);
            ++compared;
        }
    }
    // Guards against the grid shrinking so far that the pair loop covers too little.
    EXPECT_GT(compared, 10000);
}

TEST(ScriptArithmetic, UnaryOperatorsAndConversionsMatch) {
    for (const ScriptValue& a : Samples()) {
        ExpectSame(Negate(a), ScriptArithmetic::Unary(20, NumberOf(a)), "negate", a, a);
        ExpectSame(Complement(a), ScriptArithmetic::Unary(19, NumberOf(a)), "complement", a, a);
        ExpectSame(LogicalNot(a), ScriptArithmetic::Unary(13, NumberOf(a)), "not", a, a);
        for (int32_t kind = KindChar; kind <= KindDouble; ++kind) {
            // ConvertTo changes its argument in place, so a copy is converted.
            ScriptValue converted = a;
            ConvertTo(converted, kind);
            ExpectSame(converted, ScriptArithmetic::Convert(NumberOf(a), kind), "convert", a, a);
        }
        ScriptValue d = a;
        ConvertTo(d, KindDouble);
        const double x = ScriptArithmetic::ToDouble(NumberOf(a));
        EXPECT_EQ(std::memcmp(&d.realValue, &x, sizeof x), 0);
    }
}

// Each operator id of the class Binary does the operation its name says, on values and on numbers alike.
TEST(ScriptArithmetic, OperatorIdsSelectTheirOperations) {
    struct Case {
        int32_t id;
        int64_t expected; // of 7 op 3
    };
    // Worked values for 7 and 3: 7 / 3 truncates to 2, 7 % 3 is 1, 7 ^ 3 is 4, 7 << 3 is 56 and 7
    // >> 3 is 0. The logical operators give 1 because both operands are nonzero.
    const Case cases[] = {
        {kOpAdd, 10},      {kOpMultiply, 21},  {kOpSubtract, 4},   {kOpDivide, 2}, {kOpRemainder, 1},
        {kOpEqual, 0},     {kOpNotEqual, 1},   {kOpGreater, 1},    {kOpLess, 0},   {kOpGreaterEqual, 1},
        {kOpLessEqual, 0}, {kOpLogicalAnd, 1}, {kOpLogicalOr, 1},  {kOpBitAnd, 3}, {kOpBitOr, 7},
        {kOpBitXor, 4},    {kOpShiftLeft, 56}, {kOpShiftRight, 0},
    };
    // The number of Binary ids in 0..kOpAddressOf must equal the number of cases, so a new binary
    // operator without a case here fails the test.
    int binaryIds = 0;
    for (int32_t id = 0; id <= kOpAddressOf; ++id) {
        binaryIds += ClassOf(id) == OperatorClass::Binary ? 1 : 0;
    }
    EXPECT_EQ(binaryIds, static_cast<int>(sizeof cases / sizeof cases[0]));
    const ScriptValue seven = ScriptValue::Integer(KindInt, 7);
    const ScriptValue three = ScriptValue::Integer(KindInt, 3);
    for (const Case& c : cases) {
        EXPECT_EQ(ClassOf(c.id), OperatorClass::Binary) << c.id;
        const ScriptValue value = BinaryOperation(c.id, seven, three);
        EXPECT_EQ(value.error, kErrorNone) << c.id;
        EXPECT_EQ(value.intValue, c.expected) << c.id;
        Number n;
        // ASSERT because n is not filled when the call fails.
        ASSERT_TRUE(ScriptArithmetic::BinaryOperation(c.id, NumberOf(seven), NumberOf(three), n)) << c.id;
        EXPECT_EQ(n.i, c.expected) << c.id;
    }
}

// Every binary id over every pair of samples; a compiled failure is accepted only when the value
// side reports kErrorDivideByZero.
TEST(ScriptArithmetic, OperatorIdsAgreeOnEveryPairOfNumbers) {
    const std::vector<ScriptValue> values = Samples();
    for (int32_t id = 0; id <= kOpAddressOf; ++id) {
        if (ClassOf(id) != OperatorClass::Binary) {
            continue;
        }
        for (const ScriptValue& a : values) {
            for (const ScriptValue& b : values) {
                const ScriptValue expected = BinaryOperation(id, a, b);
                Number n;
                if (ScriptArithmetic::BinaryOperation(id, NumberOf(a), NumberOf(b), n)) {
                    ExpectSame(expected, n, "binary", a, b);
                } else {
                    EXPECT_EQ(expected.error, kErrorDivideByZero) << id;
                }
            }
        }
    }
}

TEST(ScriptArithmetic, UnaryIdsAndTheArithmeticOfAssignments) {
    struct UnaryCase {
        int32_t id;
        int64_t expected; // of 7
    };
    // For 7: !7 is 0, ~7 is -8 in two's complement, -7 is -7 and unary plus leaves 7.
    const UnaryCase unary[] = {{kOpLogicalNot, 0}, {kOpComplement, -8}, {kOpNegate, -7}, {kOpUnaryPlus, 7}};
    for (const UnaryCase& c : unary) {
        EXPECT_EQ(ClassOf(c.id), OperatorClass::Unary) << c.id;
        const ScriptValue value = UnaryOperation(c.id, ScriptValue::Integer(KindInt, 7));
        EXPECT_EQ(value.intValue, c.expected) << c.id;
        EXPECT_EQ(ScriptArithmetic::Unary(c.id, NumberOf(ScriptValue::Integer(KindInt, 7))).i, c.expected)
            << c.id;
    }
    struct AssignCase {
        int32_t id;
        OperatorClass operatorClass;
        int32_t arithmetic;
    };
    const AssignCase assignments[] = {
        {kOpAddAssign, OperatorClass::Compound, kOpAdd},
        {kOpSubtractAssign, OperatorClass::Compound, kOpSubtract},
        {kOpMultiplyAssign, OperatorClass::Compound, kOpMultiply},
        {kOpDivideAssign, OperatorClass::Compound, kOpDivide},
        {kOpIncrement, OperatorClass::IncDec, kOpAdd},
        {kOpDecrement, OperatorClass::IncDec, kOpSubtract},
    };
    // Each compound assignment and each increment or decrement must report its class and map to
    // its underlying arithmetic id. ArithOf must give the same Arith for both ids.
    for (const AssignCase& c : assignments) {
        EXPECT_EQ(ClassOf(c.id), c.operatorClass) << c.id;
        EXPECT_EQ(ArithmeticOf(c.id), c.arithmetic) << c.id;
        EXPECT_EQ(ArithOf(c.id), ArithOf(c.arithmetic)) << c.id;
    }
}

} // namespace

// Every result of the value operators and conversions over the edge grid, with texts, a pointer, void and an
// operand that carries an error added, folded into one FNV-1a digest (a NaN counts as one value, whatever its
// bits). The figure was taken from the operators when the value operators still computed numbers themselves;
// any operator or operand kind whose result changes changes it.
TEST(ScriptArithmetic, ResultsOverTheEdgeGridStayAsTheyWere) {
    // mix folds bytes in FNV-1a order: first XOR, then multiply, one byte at a time. Because the
    // order matters, reordering any loop below changes the digest.
    uint64_t digest = 1469598103934665603ull;
    auto mix = [&digest](const void* p, size_t n) {
        const auto* bytes = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            digest = (digest ^ bytes[i]) * 1099511628211ull;
        }
    };
    auto add = [&mix](const ScriptValue& v) {
        // error and kind are mixed as 4 bytes each; a value with an error adds only these, so its
        // payload may change without changing the digest.
        mix(&v.error, 4);
        mix(&v.kind, 4);
        if (v.error) {
            return;
        }
        if (IsRealKind(v.kind)) {
            // Mixing the text "nan" in place of the bytes makes every NaN hash the same, whatever
            // its bits.
            std::isnan(v.realValue) ? mix("nan", 3) : mix(&v.realValue, 8);
        } else {
            mix(&v.intValue, 8);
        }
        // The text is mixed for every value without an error; an empty text adds nothing.
        mix(v.text.data(), v.text.size());
    };
    std::vector<ScriptValue> values = Samples();
    values.push_back(ScriptValue::String("AB"));
    values.push_back(ScriptValue::String(""));
    values.push_back(ScriptValue::Pointer(16, "int"));
    // A default-constructed ScriptValue is the void operand.
    values.push_back(ScriptValue());
    ScriptValue failed = ScriptValue::Integer(KindInt, 5);
    // An operand that arrives already carrying an error, with a code past kErrorIllegalConversion.
    failed.error = kErrorIllegalConversion + 1;
    values.push_back(failed);
    // Each operator id is tried on every operand for the unary class and on every pair for the
    // binary class. Ids of other classes add nothing.
    for (int32_t id = 0; id <= kOpAddressOf; ++id) {
        for (const ScriptValue& a : values) {
            if (ClassOf(id) == OperatorClass::Unary) {
                add(UnaryOperation(id, a));
            }
            for (const ScriptValue& b : values) {
                if (ClassOf(id) == OperatorClass::Binary) {
                    add(BinaryOperation(id, a, b));
                }
            }
        }
    }
    for (const ScriptValue& a : values) {
        for (const ScriptValue& b : values) {
            add(Arithmetic(Arith::Add, a, b));
            add(Arithmetic(Arith::Div, a, b));
            add(Remainder(a, b));
            add(Bits(Bitwise::Shr, a, b));
            add(Comparison(Compare::Le, a, b));
            add(LogicalAnd(a, b));
            add(LogicalOr(a, b));
        }
    }
    for (const ScriptValue& a : values) {
        add(Negate(a));
        add(Complement(a));
        add(LogicalNot(a));
        add(UnaryPlus(a));
        // Runs through KindNone, one range wider than the unit test above, so conversion to that
        // kind is covered too.
        for (int32_t kind = KindChar; kind <= KindNone; ++kind) {
            ScriptValue converted = a;
            ConvertTo(converted, kind);
            add(converted);
        }
    }
    EXPECT_EQ(digest, 0x63199a7edf575115ull);
}
