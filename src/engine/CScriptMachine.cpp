// Running the machine's code.
#include "engine/CScriptMachine.h"

#include "engine/CCalcManager.h"
#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"
#include "engine/CompiledExpression.h"
#include "engine/EngineErrors.h"
#include "engine/MachineCells.h"
#include "engine/NameSites.h"
#include "engine/ScriptArithmetic.h"
#include "engine/ScriptOperators.h"
#include "engine/StackGuard.h"

#include <cstdio>
#include <cstring>

using ScriptArithmetic::IsNumeric;
using ScriptArithmetic::Number;
using ScriptArithmetic::NumberOf;

using MachineCells::CellNumber;
using MachineCells::MoveCell;
using MachineCells::NumericSite;
using MachineCells::SetLiteral;
using MachineCells::SetNumber;

// Records the error and where it was found, and returns false, so callers can end with a single
// return Fail(...).
bool CScriptMachine::Fail(Failure& failure, int32_t error, const char* cursor, int32_t level) {
    failure.error = error;
    failure.cursor = cursor;
    failure.level = level;
    return false;
}

// A cell from a site without an index takes the site's name. With indexAt set, the index follows
// in brackets, so site "a" with index 3 gives "a[3]". A cell with no site uses its path, or an
// empty name.
std::string CScriptMachine::NameOf(const MachineCell& c) const {
    if (c.site) {
        if (!c.site->indexAt) {
            return c.site->name;
        }
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "[%d]", static_cast<int>(c.index));
        return c.site->name + buffer;
    }
    return c.hasPath ? c.path : std::string();
}

ScriptValue CScriptMachine::ToScript(const MachineCell& c) const {
    ScriptValue s(c.cursor, c.level);
    s.kind = c.kind;
    s.intValue = c.i;
    s.realValue = c.r;
    s.text = c.text;
    if (c.Named()) {
        s.name = NameOf(c);
    }
    return s;
}

void CScriptMachine::FromScript(ScriptValue&& s, MachineCell& c) {
    c.kind = s.kind;
    c.i = s.intValue;
    c.r = s.realValue;
    c.text = std::move(s.text);
    c.site = nullptr;
    // hasPath is read before s.name is moved out just below. The site was dropped above, so the
    // cell is named by its path alone.
    c.hasPath = !s.name.empty();
    c.path = std::move(s.name);
    c.cursor = s.cursor;
    c.level = s.level;
}

void CScriptMachine::FromOperator(ScriptValue&& s, MachineCell& c) {
    // Only a pointer result keeps its name; a result of any other kind enters the cell unnamed.
    if (s.kind != KindPointer) {
        s.name.clear();
    }
    FromScript(std::move(s), c);
}

ScriptValue CScriptMachine::Evaluate(const ScriptValue& input) {
    if (!calc.expressions.Holds(input.cursor)) {
        // A text held elsewhere is kept once; the cursor the evaluation leaves is given back in the caller's
        // text.
        const char* copy = KeptCopy(input.cursor);
        ScriptValue v = Evaluate(ScriptValue(copy, input.level));
        const size_t length = std::strlen(copy);
        // A cursor outside the copy is left as the evaluation gave it. One inside the copy is
        // moved by the same offset into the caller's text, so offset 5 in the copy becomes
        // input.cursor + 5.
        if (v.cursor >= copy && v.cursor <= copy + length) {
            v.cursor = input.cursor + (v.cursor - copy);
        }
        return v;
    }
    Failure failure;
    const MachineCell* v = RunAt(input.cursor, input.level, failure);
    // On failure, the value carries the failure's error, cursor and level instead of a result.
    if (!v) {
        ScriptValue e(failure.cursor, failure.level);
        e.error = failure.error;
        return e;
    }
    return ToScript(*v);
}

// The caller keeps unit between runs, so a unit found once is reused while the functions version
// stays the same.
const MachineCell* CScriptMachine::RunKept(const char* kept, const MachineUnit*& unit, Failure& failure) {
    return RunEvaluation(kept, 0, &unit, failure);
}

// With no slot to keep it in, the unit is looked up again on every run.
const MachineCell* CScriptMachine::RunAt(const char* cursor, int32_t bound, Failure& failure) {
    return RunEvaluation(cursor, bound, nullptr, failure);
}

const MachineCell* CScriptMachine::RunEvaluation(const char* cursor, int32_t bound, const MachineUnit** found,
                                                 Failure& failure) {
    const int32_t base = calc.depth;
    // Only the outermost evaluation, at depth 0, records where the expression starts.
    if (base == 0) {
        calc.exprStart = cursor;
    }
    if (base >= CCalcManager::kMaxDepth || StackGuard::Frame() < StackGuard::Floor()) {
        Fail(failure, kErrorIllegalExpression, cursor, bound);
        return nullptr;
    }
    std::unique_ptr<MachineUnit> held;
    const MachineUnit* unit = found ? *found : nullptr;
    // A kept unit is used only while its functions version matches calc's. Otherwise UnitFor gives
    // one, marked as outermost at depth 0 and as following when deeper.
    if (!unit || unit->functionsVersion != calc.functionsVersion) {
        unit = &UnitFor(cursor, bound, base == 0 ? StartKind::kOutermost : StartKind::kFollowing, held);
        if (found) {
            // A unit the cache does not keep lives only for this run.
            *found = held ? nullptr : unit;
        }
    }
    // The unit's frame starts at the current top, and its result is left in the frame's first
    // register. The returned pointer points into registers, so it holds only until they next grow.
    const size_t frame = top;
    const bool done = Run(*unit, frame, base, failure);
    // The depth goes back to base whether the run succeeded or failed.
    calc.depth = base;
    return done ? &Reg(frame) : nullptr;
}

bool CScriptMachine::RunNested(size_t reg, const char* cursor, int32_t bound, StartKind kind, int32_t base,
                               Failure& failure) {
    if (StackGuard::NearLimit()) {
        return Fail(failure, kErrorIllegalExpression, cursor, bound);
    }
    std::unique_ptr<MachineUnit> held;
    const MachineUnit& u = UnitFor(cursor, bound, kind, held);
    const size_t frame = top;
    // The frame is grown here, with 64 spare cells, because a continuation moves a value into it
    // before Run would grow it.
    if (registers.size() < frame + static_cast<size_t>(u.registers)) {
        registers.resize(frame + static_cast<size_t>(u.registers) + 64);
    }
    // A continuation starts from the value already in reg, which moves into the nested frame's
    // first register.
    if (kind == StartKind::kContinuation) {
        MoveCell(Reg(reg), Reg(frame));
    }
    if (!Run(u, frame, base, failure)) {
        return false;
    }
    // The nested result moves back into reg; top was put back when Run returned, so the nested
    // frame is free again.
    MoveCell(Reg(frame), Reg(reg));
    return true;
}

namespace {

// "+", "-" and the comparisons of two ints, the commonest operators of loops; false for anything else.
inline bool IntOperator(int32_t id, int64_t x, int64_t y, int64_t& out) {
    // "+" and "-" are done in 32-bit unsigned arithmetic and read back as a 32-bit int, so
    // 2147483647 + 1 gives -2147483648. The comparisons give 0 or 1.
    switch (id) {
    case kOpAdd:
        out = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
        return true;
    case kOpSubtract:
        out = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(y));
        return true;
    case kOpLess:
        out = x < y;
        return true;
    case kOpGreater:
        out = x > y;
        return true;
    case kOpLessEqual:
        out = x <= y;
        return true;
    case kOpGreaterEqual:
        out = x >= y;
        return true;
    case kOpEqual:
        out = x == y;
        return true;
    case kOpNotEqual:
        out = x != y;
        return true;
    default:
        return false;
    }
}

} // namespace

bool CScriptMachine::Run(const MachineUnit& u, size_t frame, int32_t base, Failure& failure) {
    using In = MachineInstruction;
    // The run claims the unit's registers above frame. TopRestore puts top back on every return,
    // the early failures included.
    const size_t savedTop = top;
    top = frame + static_cast<size_t>(u.registers);
    if (registers.size() < top) {
        registers.resize(top + 64);
    }
    struct TopRestore {
        size_t& top;
        size_t saved;
        ~TopRestore() { top = saved; }
    } restore{top, savedTop};
    const In* code = u.code.data();
    const size_t end = u.code.size();
    CVariableManager& variables = *calc.variables;
    const bool direct = calc.direct;
    // The frame's registers; found again after anything that may run another evaluation (the registers may
    // move then).
    MachineCell* R = registers.data() + frame;
    // Whether an evaluation of the unit may reach the nesting limit (a literal or variable that is a whole
    // evaluation then checks it itself).
    const bool deep = base + u.nesting >= CCalcManager::kMaxDepth;
    // pc moves on before the instruction runs, so kContinue's jump replaces the next step.
    for (size_t pc = 0; pc < end;) {
        const In& in = code[pc++];
        switch (in.op) {
        case In::kEnter: {
            // kEnter checks the nesting limit, then empties the destination cell: void, zero, no
            // text and no name, with the instruction's cursor and level.
            if (base + in.nesting >= CCalcManager::kMaxDepth) {
                return Fail(failure, kErrorIllegalExpression, in.cursor, in.level);
            }
            MachineCell& a = R[in.a];
            a.kind = KindVoid;
            a.i = 0;
            a.r = 0.0;
            if (!a.text.empty()) {
                a.text.clear();
            }
            a.ClearName();
            a.cursor = in.cursor;
            a.level = in.level;
            break;
        }
        case In::kResume:
            break;
        case In::kLiteral: {
            if (deep && in.c && base + in.nesting >= CCalcManager::kMaxDepth) {
                return Fail(failure, kErrorIllegalExpression, in.cursor, in.level);
            }
            SetLiteral(R[in.a], in.step->value);
            break;
        }
        case In::kFail:
            // kFail reports the error held in in.id, with level 0.
            return Fail(failure, in.id, in.cursor, 0);
        case In::kReadVariable: {
            if (deep && in.c && base + in.nesting >= CCalcManager::kMaxDepth) {
                return Fail(failure, kErrorIllegalExpression, in.cursor, in.level);
            }
            // A number of a variable found before, without an index: read straight from its record.
            const CompiledStep& site = *in.step;
            // The direct read needs no index register (b is kNone) and a record from NumericSite.
            // The cell keeps the site so a later assignment or "++" can store through it, and its
            // cursor stands at the end of the path.
            const VariableRecord* record = in.b == In::kNone ? NumericSite(site, variables, direct) : nullptr;
            if (record) {
                MachineCell& a = R[in.a];
                a.kind = record->kind;
                LoadNumber(record->kind, variables.MemoryBase() + record->storage, a.i, a.r);
                if (!a.text.empty()) {
                    a.text.clear();
                }
                a.site = &site;
                a.index = 0;
                a.hasPath = false;
                a.cursor = site.pathEnd;
                a.level = 0;
                break;
            }
            // Any other read goes through ReadVariable, which may run other evaluations, so R is
            // found again before its result is looked at.
            const bool read = ReadVariable(in, frame, failure);
            R = registers.data() + frame;
            if (!read) {
                return false;
            }
            break;
        }
        case In::kIndex: {
            MachineCell& i = R[in.b];
            // The index evaluation must stop on ']'. A numeric index becomes an int, and the
            // cursor moves past the ']'.
            if (*i.cursor != ']') {
                return Fail(failure, kErrorUnmatchedParenthesis, i.cursor, 0);
            }
            const char* after = i.cursor + 1;
            if (!IsNumeric(i.kind)) {
                return Fail(failure, kErrorIllegalConversion, after, 0);
            }
            i.i = ScriptArithmetic::Convert(CellNumber(i), KindInt).i;
            i.kind = KindInt;
            i.cursor = after;
            break;
        }
        case In::kCallStart: {
            // Only checks before the call: errors point just after the function name, and reaching
            // the call-depth limit or the stack floor is reported as kErrorMaximumLoop.
            const char* p = in.step->at + in.step->name.size();
            if (!calc.flow || !calc.variables) {
                return Fail(failure, kErrorIllegalFunctionCall, p, 0);
            }
            if (calc.callDepth >= CCalcManager::kMaxCallDepth || StackGuard::Frame() < StackGuard::Floor()) {
                return Fail(failure, kErrorMaximumLoop, p, 0);
            }
            break;
        }
        case In::kArgumentStart: {
            // Without its own cursor, the argument starts one past cell b's cursor. A ')' there
            // means no argument where one is expected, which is a parameter-count error.
            const char* c = in.cursor ? in.cursor : R[in.b].cursor + 1;
            if (*c == ')') {
                return Fail(failure, kErrorIllegalParameterCount, c, 0);
            }
            break;
        }
        case In::kArgumentEnd: {
            const char* c = R[in.b].cursor;
            // in.id marks the last argument, which must end on ')', while any other argument ends
            // on ','. With two arguments expected, "f(1)" ends the first argument, not the last,
            // on ')' and fails.
            const bool last = in.id != 0;
            if ((*c != ',' && *c != ')') || (*c == ')' && !last) || (*c == ',' && last)) {
                return Fail(failure, kErrorIllegalParameterCount, c, 0);
            }
            break;
        }
        case In::kCall: {
            const bool called = Call(in, frame, base, failure);
            R = registers.data() + frame;
            if (!called) {
                return false;
            }
            break;
        }
        case In::kBinary: {
            MachineCell& left = R[in.a];
            const MachineCell& right = R[in.b];
            // Two ints that IntOperator handles keep KindInt, with the result in left.i, no name,
            // and the right operand's cursor.
            if (left.kind == KindInt && right.kind == KindInt &&
                IntOperator(in.id, left.i, right.i, left.i)) {
                left.ClearName();
                left.cursor = right.cursor;
                left.level = 0;
                break;
            }
            // Any other pair of numbers goes through BinaryOperation, whose refusal is reported as
            // division by zero; other kinds go to Binary.
            if (IsNumeric(left.kind) && IsNumeric(right.kind)) {
                Number n;
                if (!ScriptArithmetic::BinaryOperation(in.id, CellNumber(left), CellNumber(right), n)) {
                    return Fail(failure, kErrorDivideByZero, right.cursor, 0);
                }
                SetNumber(left, n, right.cursor);
                break;
            }
            if (!Binary(in, frame, failure)) {
                return false;
            }
            break;
        }
        case In::kBinaryOperand: {
            if (deep && base + in.nesting >= CCalcManager::kMaxDepth) {
                return Fail(failure, kErrorIllegalExpression, in.cursor, in.level);
            }
            MachineCell& left = R[in.a];
            // The right operand is read without a register: a literal's value, or a number
            // variable read straight from its record. Otherwise, or when the left side is no
            // number, BinaryOperand does the whole step.
            const CompiledStep& operand = *in.operand;
            Number right;
            bool number = true;
            if (operand.kind == CompiledStep::kValue) {
                right.kind = operand.value.kind;
                right.i = operand.value.intValue;
                right.r = operand.value.realValue;
            } else if (const VariableRecord* record = NumericSite(operand, variables, direct)) {
                right.kind = record->kind;
                LoadNumber(record->kind, variables.MemoryBase() + record->storage, right.i, right.r);
            } else {
                number = false;
            }
            // The result's cursor is the end the instruction records, after the operand.
            const char* end = in.end;
            if (number && IsNumeric(left.kind)) {
                if (left.kind == KindInt && right.kind == KindInt &&
                    IntOperator(in.id, left.i, right.i, left.i)) {
                    left.ClearName();
                } else {
                    Number n;
                    if (!ScriptArithmetic::BinaryOperation(in.id, CellNumber(left), right, n)) {
                        return Fail(failure, kErrorDivideByZero, end, 0);
                    }
                    SetNumber(left, n, end);
                }
                left.cursor = end;
                left.level = 0;
                break;
            }
            const bool done = BinaryOperand(in, frame, failure);
            R = registers.data() + frame;
            if (!done) {
                return false;
            }
            break;
        }
        case In::kUnary:
            if (!Unary(in, frame, failure)) {
                return false;
            }
            break;
        case In::kAssign: {
            MachineCell& left = R[in.a];
            const MachineCell& right = R[in.b];
            const VariableRecord* record =
                left.site && left.index == 0 ? NumericSite(*left.site, variables, direct) : nullptr;
            if (record && IsNumeric(right.kind)) {
                // A number into a number variable found before: stored through its record.
                if (!variables.StoreKindAt(*record, record->storage, right.kind, right.i, right.r)) {
                    return Fail(failure, kErrorUnknownVariable, right.cursor, 0);
                }
                // The assignment's value is the right side's number as given, not read back from
                // the variable after storing.
                left.kind = right.kind;
                left.i = right.i;
                left.r = right.r;
                left.ClearName();
                left.cursor = right.cursor;
                left.level = right.level;
                break;
            }
            if (!Assign(in, frame, failure)) {
                return false;
            }
            break;
        }
        case In::kCompound:
            if (!Compound(in, frame, failure)) {
                return false;
            }
            break;
        case In::kIncDec: {
            // The new value is computed with ArithmeticOf(in.id) and a char 1 and then stored,
            // while the cell keeps the old value: with i at 5, "i++" gives 5 and leaves 6 in i.
            MachineCell& a = R[in.a];
            const VariableRecord* record = IsNumeric(a.kind) && a.site && a.index == 0
                                               ? NumericSite(*a.site, variables, direct)
                                               : nullptr;
            if (record) {
                // A postfix "++" or "--" of a number variable found before: the old value stays the value.
                Number n;
                ScriptArithmetic::Arithmetic(ScriptOperators::ArithmeticOf(in.id), CellNumber(a),
                                             ScriptArithmetic::Integer(KindChar, 1), n);
                a.cursor = in.cursor;
                a.level = in.level;
                if (!variables.StoreKindAt(*record, record->storage, n.kind, n.i, n.r)) {
                    return Fail(failure, kErrorUnknownVariable, a.cursor, 0);
                }
                a.ClearName();
                break;
            }
            // IncDec handles the other postfix cases (false) and kPrefix (true). It may run other
            // evaluations, so R is found again.
            const bool done = IncDec(in, frame, base, false, failure);
            R = registers.data() + frame;
            if (!done) {
                return false;
            }
            break;
        }
        case In::kPrefix:
            if (!IncDec(in, frame, base, true, failure)) {
                return false;
            }
            break;
        case In::kParen: {
            MachineCell& inner = R[in.b];
            // The inner evaluation must stop on ')'. The cursor moves past it before the value
            // moves into the destination cell.
            if (*inner.cursor != ')') {
                return Fail(failure, kErrorUnmatchedParenthesis, inner.cursor, 0);
            }
            ++inner.cursor;
            // The evaluation inside ended before ")", which leaves its level.
            inner.level = in.level;
            MoveCell(inner, R[in.a]);
            break;
        }
        case In::kExpectChar: {
            const MachineCell& b = R[in.b];
            // in.id holds the expected character, and in.c the error to report when cell b stops
            // elsewhere.
            if (*b.cursor != static_cast<char>(in.id)) {
                return Fail(failure, in.c, b.cursor, 0);
            }
            break;
        }
        case In::kEvalAfter: {
            // calc.depth is raised to this nesting first, because an evaluation started by
            // RunEvaluation takes calc.depth as its base. This evaluation starts one past cell b's
            // cursor.
            calc.depth = base + in.nesting;
            const bool done = RunNested(frame + in.a, R[in.b].cursor + 1, in.level, StartKind::kFollowing,
                                        base + in.nesting, failure);
            R = registers.data() + frame;
            if (!done) {
                return false;
            }
            break;
        }
        case In::kNumericCall: {
            if (NumericCall(in, frame, base)) {
                R = registers.data() + frame;
                break;
            }
            // The binding's own reading of its argument, which only computes: evaluated again, it gives the
            // same, or the error the binding makes of the argument's.
            const bool done = Extension(in, frame, base, failure);
            R = registers.data() + frame;
            if (!done) {
                return false;
            }
            break;
        }
        case In::kExtension: {
            const bool done = Extension(in, frame, base, failure);
            R = registers.data() + frame;
            if (!done) {
                return false;
            }
            break;
        }
        case In::kEval: {
            calc.depth = base + in.nesting;
            const bool done = RunNested(frame + in.a, in.cursor, in.level, StartKind::kFollowing,
                                        base + in.nesting, failure);
            R = registers.data() + frame;
            if (!done) {
                return false;
            }
            break;
        }
        case In::kContinue: {
            const char* at = R[in.a].cursor;
            // When cell a already stands at the instruction's cursor, nothing follows and the
            // instruction does nothing. Otherwise the rest runs as a continuation of a's value,
            // with the depth one above this nesting, and pc then goes to in.jump.
            if (in.cursor && at == in.cursor) {
                break;
            }
            calc.depth = base + in.nesting + 1;
            const bool done =
                RunNested(frame + in.a, at, in.level, StartKind::kContinuation, base + in.nesting, failure);
            R = registers.data() + frame;
            if (!done) {
                return false;
            }
            pc = in.jump;
            break;
        }
        case In::kFinish: {
            MachineCell& a = R[in.a];
            // The cursor is always set; the level is set only when in.id is nonzero.
            a.cursor = in.cursor;
            if (in.id) {
                a.level = in.level;
            }
            break;
        }
        case In::kOperatorAtEnd:
            return Fail(failure, kErrorIllegalOperator, in.cursor, in.level);
        case In::kStatement:
            // A false return from StatementStart ends the run as a success, not a failure, and the
            // frame's first register is then the result.
            if (!StatementStart(in, base)) {
                return true;
            }
            break;
        case In::kDelegate: {
            // In the same way, Delegate returning false ends the run as a success.
            const bool goesOn = Delegate(in, base);
            R = registers.data() + frame;
            if (!goesOn) {
                return true;
            }
            break;
        }
        default: {
            // Every other instruction goes to Slow, and R is found again after it, as after the
            // other out-of-line steps.
            const bool done = Slow(in, frame, failure);
            R = registers.data() + frame;
            if (!done) {
                return false;
            }
            break;
        }
        }
    }
    return true;
}
