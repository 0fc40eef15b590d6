// The instructions of the numeric forms: a form's operations made into instructions for the kinds of the
// variables its names find, the commonest integer operations of loops given instructions of their own and
// the loads of whole numbers joined to the instructions that take them.
#include "engine/CCalcManager.h"

#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/ScriptArithmetic.h"

#include <algorithm>

namespace {

using ScriptArithmetic::IsNumeric;
using ScriptArithmetic::Number;

constexpr int32_t kMaxNumericStack = NumericProgram::kMaxStack;

// Whether every value of the integer kind `from` is one of the integer kind `to` (normalising leaves it).
bool Within(int32_t from, int32_t to) {
    auto least = [](int32_t kind) {
        return IsSignedIntegerKind(kind) ? -(int64_t{1} << (8 * KindWidth(kind) - 1)) : 0;
    };
    auto most = [](int32_t kind) {
        return (int64_t{1} << (8 * KindWidth(kind) - (IsSignedIntegerKind(kind) ? 1 : 0))) - 1;
    };
    return least(to) <= least(from) && most(from) <= most(to);
}

// Joins the load of an int or unsigned int variable to the instruction after it where that one takes the
// loaded number straight away.
void JoinLoads(std::vector<NumericInstruction>& code) {
    using In = NumericInstruction;
    std::vector<In> joined;
    joined.reserve(code.size());
    for (size_t i = 0; i < code.size(); ++i) {
        const In& load = code[i];
        const In* next = i + 1 < code.size() ? &code[i + 1] : nullptr;
        if (!next || (load.code != In::kLoadInt && load.code != In::kLoadUInt)) {
            joined.push_back(load);
            continue;
        }
        In in = *next;
        in.name = load.name;
        in.sign = load.code == In::kLoadInt;
        // A sum or difference of the variable and an integer: the push holds it in the operation's kind.
        const In* after = i + 2 < code.size() ? &code[i + 2] : nullptr;
        if (next->code == In::kPush && after &&
            (after->code == (in.sign ? In::kAddInt : In::kAddUInt) ||
             after->code == (in.sign ? In::kSubtractInt : In::kSubtractUInt))) {
            in.code = In::kWholeLiteral;
            in.id = after->code == In::kAddInt || after->code == In::kAddUInt ? kOpAdd : kOpSubtract;
            joined.push_back(in);
            i += 2;
            continue;
        }
        switch (next->code) {
        case In::kCompareLiteral:
            in.code = In::kCompareWholeLiteral;
            break;
        case In::kCompare:
            in.code = In::kCompareWhole;
            break;
        case In::kAddInt:
        case In::kAddUInt:
            in.code = In::kArithmeticWhole;
            in.id = kOpAdd;
            break;
        case In::kSubtractInt:
        case In::kSubtractUInt:
            in.code = In::kArithmeticWhole;
            in.id = kOpSubtract;
            break;
        case In::kStepStoreInt:
        case In::kStepStoreUInt:
            in.code = next->name == load.name ? In::kStepWhole : In::kEnd;
            break;
        case In::kCall:
            in.code = next->count == 1 ? In::kCallWhole : In::kEnd;
            break;
        default:
            in.code = In::kEnd;
            break;
        }
        // The integer operations compute in the kind of their numbers.
        const bool intOperation = next->code == In::kAddInt || next->code == In::kSubtractInt;
        if (in.code == In::kArithmeticWhole && intOperation != in.sign) {
            in.code = In::kEnd;
        }
        if (in.code == In::kEnd) {
            joined.push_back(load);
            continue;
        }
        joined.push_back(in);
        ++i;
    }
    // A sum or difference of whole numbers stored straight away.
    code.clear();
    for (size_t i = 0; i < joined.size(); ++i) {
        In in = joined[i];
        const bool stored = i + 1 < joined.size() && joined[i + 1].code == In::kStoreWhole &&
                            !joined[i + 1].indexed && !joined[i + 1].read;
        const bool intOperation = in.code == In::kAddInt || in.code == In::kSubtractInt;
        const bool uintOperation = in.code == In::kAddUInt || in.code == In::kSubtractUInt;
        if (stored && in.code == In::kArithmeticWhole) {
            in.code = In::kArithmeticWholeStore;
        } else if (stored && (intOperation || uintOperation)) {
            in.sign = intOperation;
            in.id = in.code == In::kAddInt || in.code == In::kAddUInt ? kOpAdd : kOpSubtract;
            in.code = In::kArithmeticStore;
        } else {
            code.push_back(in);
            continue;
        }
        in.stored = joined[i + 1].name;
        code.push_back(in);
        ++i;
    }
}

// The kind an operation on numbers of the given kinds gives: the operators' results have kinds that depend
// on their operands' kinds alone, so trying them on ones tells.
Number One(int32_t kind) {
    Number n;
    n.kind = kind;
    n.i = 1;
    n.r = 1.0;
    return n;
}

int32_t BinaryKind(int32_t id, int32_t left, int32_t right) {
    Number n;
    ScriptArithmetic::BinaryOperation(id, One(left), One(right), n);
    return n.kind;
}

int32_t ArithmeticKind(int32_t id, int32_t left, int32_t right) {
    Number n;
    ScriptArithmetic::Arithmetic(id, One(left), One(right), n);
    return n.kind;
}

// The instruction that loads an element of the kind.
NumericInstruction::Code LoadCode(int32_t kind) {
    return kind == KindInt     ? NumericInstruction::kLoadInt
           : kind == KindUInt  ? NumericInstruction::kLoadUInt
           : kind == KindUChar ? NumericInstruction::kLoadUChar
                               : NumericInstruction::kLoad;
}

// The shift and sign of Normalized for an integer kind.
void SetIntegerKind(NumericInstruction& in, int32_t kind) {
    in.shift = static_cast<uint8_t>(64 - 8 * KindWidth(kind));
    in.sign = IsSignedIntegerKind(kind);
}

// The width and signedness StoreIntegerAt writes an integer variable with.
void SetStoredKind(NumericInstruction& in, int32_t kind) {
    in.width = static_cast<uint8_t>(KindWidth(kind));
    in.storeSign = IsSignedIntegerKind(kind);
}

// The orders (bit 0: less, bit 1: equal, bit 2: greater) for which a comparison of two integers holds; 0 for
// an operator that is no comparison.
int64_t ComparisonMask(int32_t id) {
    switch (id) {
    case kOpLess:
        return 1;
    case kOpLessEqual:
        return 3;
    case kOpEqual:
        return 2;
    case kOpNotEqual:
        return 5;
    case kOpGreater:
        return 4;
    case kOpGreaterEqual:
        return 6;
    default:
        return 0;
    }
}

} // namespace

bool CCalcManager::PrepareNumeric(NumericProgram& program) {
    using In = NumericInstruction;
    std::vector<In>& code = program.code;
    code.clear();
    program.argumentKinds.clear();
    code.reserve(program.operations.size() * 2);
    // The kinds of the numbers on the stack, as the operations leave them.
    std::vector<int32_t> kinds;
    kinds.reserve(program.operations.size() + 1);
    const VariableRecord* target = nullptr;
    int32_t targetName = 0;
    bool targetIndexed = false;
    // Stores the top number into the target; pops it when `pop`.
    auto store = [&](bool pop) {
        In in;
        const int32_t kind = kinds.back();
        in.name = targetName;
        in.indexed = targetIndexed;
        in.read = pop;
        // A read-only variable is stored to through the registry, which knows whether that is allowed.
        if (IsIntegerKind(kind) && IsIntegerKind(target->kind) && (target->flags & 1) == 0) {
            SetStoredKind(in, target->kind);
            // Only an unsigned int may lie outside the 32-bit signed range that the signed kinds pass.
            in.code =
                in.width == 4 && !(in.storeSign && kind == KindUInt) ? In::kStoreWhole : In::kStoreInteger;
        } else {
            in.code = In::kStore;
        }
        in.kind = kind;
        code.push_back(in);
        if (pop) {
            kinds.pop_back();
        }
    };
    // Normalises the top number (below: the one under it) to an integer kind.
    auto normalize = [&](bool below, int32_t kind) {
        In in;
        in.code = In::kNormalize;
        in.read = below;
        SetIntegerKind(in, kind);
        code.push_back(in);
    };
    // The arithmetic or comparison id on two integers of the kinds, computed in their integer kind common:
    // the right one, when it is a literal just pushed, goes into the comparison.
    auto integerOperation = [&](int32_t id, int32_t left, int32_t right, int32_t common) {
        In in;
        in.id = id;
        SetIntegerKind(in, common);
        const int64_t mask = ComparisonMask(id);
        if (mask != 0 && code.back().code == In::kPush) {
            in.code = In::kCompareLiteral;
            in.intValue = mask;
            in.count = NormalizeInteger(common, code.back().intValue);
            code.pop_back();
            if (!Within(left, common)) {
                normalize(false, common);
            }
            code.push_back(in);
            return;
        }
        if (!Within(left, common)) {
            normalize(true, common);
        }
        if (!Within(right, common)) {
            normalize(false, common);
        }
        if (mask != 0) {
            in.code = In::kCompare;
            in.intValue = mask;
        } else if (id == kOpDivide) {
            in.code = In::kIntDivide;
        } else if (common == KindInt && id != kOpMultiply) {
            in.code = id == kOpAdd ? In::kAddInt : In::kSubtractInt;
        } else if (common == KindUInt && id != kOpMultiply) {
            in.code = id == kOpAdd ? In::kAddUInt : In::kSubtractUInt;
        } else {
            in.code = In::kIntArithmetic;
        }
        code.push_back(in);
    };
    // The operator id (arithmetic: only "+", "-", "*" and "/") on the top two numbers.
    auto binary = [&](int32_t id, bool arithmetic) {
        const int32_t right = kinds.back();
        kinds.pop_back();
        const int32_t left = kinds.back();
        const int32_t common = CommonKind(left, right);
        const bool integers = IsIntegerKind(left) && IsIntegerKind(right);
        const bool logical = id == kOpLogicalAnd || id == kOpLogicalOr;
        if (IsIntegerKind(common) && (id <= kOpDivide || ComparisonMask(id) != 0)) {
            integerOperation(id, left, right, common);
        } else if (!arithmetic && integers && (id >= kOpBitAnd || id == kOpRemainder || logical)) {
            // Bits and remainders take their numbers as unsigned ints and ints, the logical operators test
            // them in their common kind.
            In in;
            in.id = id;
            in.code = id == kOpRemainder ? In::kIntRemainder : logical ? In::kIntLogical : In::kIntBits;
            SetIntegerKind(in, common);
            code.push_back(in);
        } else {
            In in;
            in.code = arithmetic ? In::kArithmetic : In::kBinary;
            in.id = id;
            in.leftKind = left;
            in.kind = right;
            code.push_back(in);
        }
        kinds.back() = arithmetic ? ArithmeticKind(id, left, right) : BinaryKind(id, left, right);
    };
    size_t most = 0;
    for (const NumericOperation& op : program.operations) {
        In in;
        switch (op.code) {
        case NumericOperation::kLiteral:
            // The integer operations take their numbers normalised and without a real part, as the
            // registry's and the operators' numbers are.
            if (IsIntegerKind(op.kind) &&
                (op.intValue != NormalizeInteger(op.kind, op.intValue) || op.realValue != 0.0)) {
                return false;
            }
            in.code = In::kPush;
            in.intValue = op.intValue;
            in.realValue = op.realValue;
            code.push_back(in);
            kinds.push_back(op.kind);
            break;
        case NumericOperation::kRead:
        case NumericOperation::kReadIndexed:
        case NumericOperation::kTarget: {
            const VariableRecord* record = program.names[static_cast<size_t>(op.name)].record;
            const bool indexed = op.code == NumericOperation::kReadIndexed || op.indexed;
            const bool push = op.code != NumericOperation::kTarget || op.read;
            in.kind = record->kind;
            in.name = op.name;
            in.count = CVariableManager::ElementCount(record->count);
            in.elementSize = record->elementSize;
            in.read = push;
            if (indexed) {
                in.real = IsRealKind(kinds.back());
                kinds.pop_back();
            }
            if (op.code == NumericOperation::kTarget) {
                target = record;
                targetName = op.name;
                targetIndexed = indexed;
            }
            if (indexed) {
                in.code = op.code == NumericOperation::kTarget ? In::kTargetIndexed : In::kLoadIndexed;
                code.push_back(in);
            } else if (push) {
                in.code = LoadCode(record->kind);
                code.push_back(in);
            }
            if (push) {
                kinds.push_back(record->kind);
            }
            break;
        }
        case NumericOperation::kBinary:
            binary(op.id, false);
            break;
        case NumericOperation::kUnary:
            in.code = In::kUnary;
            in.id = op.id;
            in.kind = kinds.back();
            kinds.back() = ScriptArithmetic::Unary(op.id, One(in.kind)).kind;
            code.push_back(in);
            break;
        case NumericOperation::kAssign:
            store(false);
            break;
        case NumericOperation::kCompound:
            binary(op.id, true);
            store(false);
            break;
        case NumericOperation::kIncDec: {
            // The value plus or minus a char 1, replacing it (prefix) or above it (postfix).
            in.id = op.id;
            in.kind = kinds.back();
            in.read = op.read;
            const int32_t common = CommonKind(in.kind, KindChar);
            const int32_t kind = ArithmeticKind(op.id, in.kind, KindChar);
            if (IsIntegerKind(common) && IsIntegerKind(target->kind) && !targetIndexed &&
                (target->flags & 1) == 0) {
                // An int and an unsigned int step in their own kind.
                in.code = common == KindInt && in.kind == KindInt     ? In::kStepStoreInt
                          : common == KindUInt && in.kind == KindUInt ? In::kStepStoreUInt
                                                                      : In::kStepStore;
                in.intValue = op.id == kOpAdd ? 1 : -1;
                SetIntegerKind(in, common);
                SetStoredKind(in, target->kind);
                in.name = targetName;
                code.push_back(in);
                if (!op.read) {
                    kinds.back() = kind;
                }
                break;
            }
            if (IsIntegerKind(common)) {
                in.code = In::kIntStep;
                SetIntegerKind(in, common);
            } else {
                in.code = In::kStep;
            }
            if (op.read) {
                kinds.push_back(kind);
            } else {
                kinds.back() = kind;
            }
            code.push_back(in);
            most = std::max(most, kinds.size());
            store(op.read);
            break;
        }
        case NumericOperation::kExtension:
            in.code = In::kCall;
            in.id = op.id;
            in.count = op.arguments;
            if (op.arguments > 0) {
                in.leftKind = kinds.back();
                kinds.pop_back();
            }
            in.kind = NumericCallKind(op.id);
            if (!IsNumeric(in.kind)) {
                return false;
            }
            kinds.push_back(in.kind);
            code.push_back(in);
            break;
        case NumericOperation::kFunction:
            // The arguments keep their kinds; the result has the function's.
            in.code = In::kFunction;
            in.function = op.function;
            in.count = op.arguments;
            in.levels = op.levels;
            in.cursor = op.cursor;
            in.first = static_cast<int32_t>(program.argumentKinds.size());
            program.argumentKinds.insert(program.argumentKinds.end(), kinds.end() - op.arguments,
                                         kinds.end());
            kinds.resize(kinds.size() - static_cast<size_t>(op.arguments));
            kinds.push_back(op.function->returnKind);
            code.push_back(in);
            break;
        }
        most = std::max(most, kinds.size());
    }
    if (kinds.size() != 1 || most > static_cast<size_t>(kMaxNumericStack)) {
        return false;
    }
    In end;
    end.code = program.calls > 0 ? In::kEndCalls : In::kEnd;
    code.push_back(end);
    JoinLoads(code);
    program.stack.resize(most);
    program.resultKind = kinds[0];
    return true;
}
