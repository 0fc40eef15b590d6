// The machine's operations that do not stand in its run's loop: paths, pointers, built-in functions,
// stores, calls and the binding's functions.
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

using MachineCells::CellNumber;
using MachineCells::MoveCell;
using MachineCells::NumericSite;
using MachineCells::SetLiteral;
using MachineCells::SetNumber;
using ScriptArithmetic::IsNumeric;
using ScriptArithmetic::Number;

// Handles the operations that go through the general value functions of calc rather than through
// the cells. Each case converts the operand registers with ToScript and calls calc. On an error it
// returns what FailWith gives. Otherwise it writes the result into register a. Any other op falls
// to default and returns true without touching a register.
bool CScriptMachine::Slow(const MachineInstruction& in, size_t frame, Failure& failure) {
    using In = MachineInstruction;
    // R points into the register vector for this frame. Such a pointer holds only while the vector
    // is not reallocated, which is why kReadPath goes through Reg again after its call.
    MachineCell* R = registers.data() + frame;
    switch (in.op) {
    case In::kReadPath: {
        // Its indices are evaluations of their own, which may move the registers.
        ScriptValue v = calc.ReadVariablePath(in.step->at);
        if (v.error) {
            return FailWith(failure, v);
        }
        FromScript(std::move(v), Reg(frame + in.a));
        return true;
    }
    case In::kDereference: {
        ScriptValue v = calc.DereferenceValue(ToScript(R[in.b]), in.cursor);
        if (v.error) {
            return FailWith(failure, v);
        }
        FromScript(std::move(v), R[in.a]);
        return true;
    }
    case In::kAddress: {
        ScriptValue v = calc.AddressOfValue(ToScript(R[in.b]));
        if (v.error) {
            return FailWith(failure, v);
        }
        FromOperator(std::move(v), R[in.a]);
        return true;
    }
    case In::kMinMax: {
        // Min and max take their two arguments from the consecutive registers b and b + 1. The
        // text resumes one character past where the second argument's evaluation ended.
        MachineCell& b = R[in.b + 1];
        const char* after = b.cursor + 1;
        // A true first argument selects the maximum; every other id of this op gives the minimum.
        ScriptValue v = calc.MinMaxValues(in.id == kOpMax, ToScript(R[in.b]), ToScript(b), after);
        if (v.error) {
            return FailWith(failure, v);
        }
        FromOperator(std::move(v), R[in.a]);
        return true;
    }
    case In::kSizeof: {
        // sizeof is computed from the step's text after the operator, not from a register, so no
        // operand evaluation precedes it.
        ScriptValue v = calc.SizeOf(ScriptValue(in.step->afterText));
        if (v.error) {
            return FailWith(failure, v);
        }
        FromOperator(std::move(v), R[in.a]);
        return true;
    }
    case In::kOneArgument: {
        const MachineCell& b = R[in.b];
        // As with min and max, the call continues one character past the end of the argument's
        // evaluation.
        const char* after = b.cursor + 1;
        ScriptValue v = calc.OneArgumentValue(in.id, ToScript(b), after);
        if (v.error) {
            return FailWith(failure, v);
        }
        FromOperator(std::move(v), R[in.a]);
        return true;
    }
    default:
        return true;
    }
}

// Succeeds only when calc allows direct access, the compiled site names a variable whose kind is
// not KindNone, and ElementOffset gives a non-negative offset for the index. Only then may the
// caller use record and offset against the variable memory. On false, record may already be set,
// so callers must take the named path instead.
bool CScriptMachine::Direct(const CompiledStep& site, int32_t index, VariableRecord*& record,
                            int64_t& offset) {
    if (!calc.UseDirect()) {
        return false;
    }
    record = SiteVariable(site, *calc.variables);
    if (!record || record->kind == KindNone) {
        return false;
    }
    offset = CVariableManager::ElementOffset(*record, index);
    return offset >= 0;
}

bool CScriptMachine::ReadVariable(const MachineInstruction& in, size_t frame, Failure& failure) {
    const CompiledStep& step = *in.step;
    int32_t index = 0;
    // Without an index register the index stays 0, the first element.
    if (in.b != MachineInstruction::kNone) {
        const MachineCell& i = Reg(frame + in.b);
        index = static_cast<int32_t>(i.i);
        // The compiled path ends at pathEnd. When the index's evaluation stopped anywhere else,
        // the whole remainder is read by name from the index's cursor.
        if (i.cursor != step.pathEnd) {
            // The index ended elsewhere than foreseen: the path reads on from there.
            MachineCell named;
            named.site = &step;
            named.index = index;
            ScriptValue v = calc.ContinuePath(NameOf(named), i.cursor);
            if (v.error) {
                return FailWith(failure, v);
            }
            FromScript(std::move(v), Reg(frame + in.a));
            return true;
        }
    }
    MachineCell& a = Reg(frame + in.a);
    VariableRecord* record = nullptr;
    int64_t offset = 0;
    // When direct access is refused, the value comes from ReadPathType by name, which needs no
    // record.
    if (!Direct(step, index, record, offset)) {
        MachineCell named;
        named.site = &step;
        named.index = index;
        ScriptValue v = calc.ReadPathType(NameOf(named), step.pathEnd);
        if (v.error) {
            return FailWith(failure, v);
        }
        FromScript(std::move(v), a);
        return true;
    }
    const uint8_t* at = calc.variables->MemoryBase() + offset;
    // The cell is reset first so that nothing from its earlier value survives. A string read, for
    // example, leaves i and r at 0.
    a.kind = record->kind;
    a.i = 0;
    a.r = 0.0;
    a.text.clear();
    switch (record->kind) {
    case KindString:
        calc.variables->StringAt(offset, a.text);
        break;
    case KindPointer:
        // A pointer's stored 8 bytes go into i. The text keeps its type name without the last
        // character: for "int*" it becomes "int".
        std::memcpy(&a.i, at, 8);
        a.text.assign(record->typeName, 0, record->typeName.size() - 1);
        break;
    default:
        LoadNumber(record->kind, at, a.i, a.r);
        break;
    }
    // The cell keeps its site and index so that a later assignment, compound assignment or
    // increment can write straight back to the variable.
    a.site = &step;
    a.index = index;
    a.hasPath = false;
    a.cursor = step.pathEnd;
    a.level = 0;
    return true;
}

// Fuses loading a right operand with a binary operator. A temporary kLiteral or kReadVariable
// instruction fills register b. Two numeric operands are combined inline; any other pair goes to
// Binary.
bool CScriptMachine::BinaryOperand(const MachineInstruction& in, size_t frame, Failure& failure) {
    MachineInstruction read;
    read.op = in.operand->kind == CompiledStep::kValue ? MachineInstruction::kLiteral
                                                       : MachineInstruction::kReadVariable;
    read.a = in.b;
    read.step = in.operand;
    MachineCell& right = Reg(frame + in.b);
    if (read.op == MachineInstruction::kLiteral) {
        SetLiteral(right, in.operand->value);
    } else if (!ReadVariable(read, frame, failure)) {
        return false;
    }
    // Where the operand's evaluation ended.
    Reg(frame + in.b).cursor = in.end;
    // A non-zero c replaces the level that the read gave the operand.
    if (in.c) {
        Reg(frame + in.b).level = in.c;
    }
    MachineCell& left = Reg(frame + in.a);
    const MachineCell& value = Reg(frame + in.b);
    if (IsNumeric(left.kind) && IsNumeric(value.kind)) {
        Number n;
        // A refused numeric operation is reported as division by zero at the right operand, for
        // example 5 / 0.
        if (!ScriptArithmetic::BinaryOperation(in.id, CellNumber(left), CellNumber(value), n)) {
            return Fail(failure, kErrorDivideByZero, value.cursor, 0);
        }
        // The result takes the right operand's cursor, so evaluation continues after the right
        // operand.
        SetNumber(left, n, value.cursor);
        return true;
    }
    return Binary(in, frame, failure);
}

bool CScriptMachine::Binary(const MachineInstruction& in, size_t frame, Failure& failure) {
    MachineCell& left = Reg(frame + in.a);
    MachineCell& right = Reg(frame + in.b);
    // Cursor and level are set before ToScript so that the value handed to CombineValues carries
    // the operator's position.
    left.cursor = in.cursor;
    left.level = in.level;
    ScriptValue v = calc.CombineValues(in.id, ToScript(left), ToScript(right));
    if (v.error) {
        return FailWith(failure, v);
    }
    FromOperator(std::move(v), left);
    return true;
}

bool CScriptMachine::Unary(const MachineInstruction& in, size_t frame, Failure& failure) {
    MachineCell& operand = Reg(frame + in.b);
    MachineCell& a = Reg(frame + in.a);
    // Values that are not numbers, such as strings and pointers, go through ScriptOperators, which
    // can fail.
    if (!IsNumeric(operand.kind)) {
        ScriptValue v = ScriptOperators::UnaryOperation(in.id, ToScript(operand));
        if (v.error) {
            return FailWith(failure, v);
        }
        FromOperator(std::move(v), a);
        return true;
    }
    // Unary plus only drops the operand's name, so the result no longer stands for the variable,
    // and moves the cell into a.
    if (in.id == kOpUnaryPlus) {
        operand.ClearName();
        MoveCell(operand, a);
        return true;
    }
    SetNumber(a, ScriptArithmetic::Unary(in.id, CellNumber(operand)), operand.cursor);
    return true;
}

// A direct store is taken when the left cell names a directly reachable variable that is not a
// pointer. A string target takes the right value converted to a string. A numeric target needs a
// numeric right value, or the assignment fails as an illegal conversion. Every other case goes to
// AssignRight.
bool CScriptMachine::Assign(const MachineInstruction& in, size_t frame, Failure& failure) {
    MachineCell& left = Reg(frame + in.a);
    MachineCell& right = Reg(frame + in.b);
    VariableRecord* record = nullptr;
    int64_t offset = 0;
    if (left.site && Direct(*left.site, left.index, record, offset) && record->kind != KindPointer) {
        int32_t error = kErrorNone;
        if (left.kind == KindString) {
            ScriptValue text = ToScript(right);
            ConvertTo(text, KindString);
            if (text.error) {
                error = text.error;
            } else if (!calc.variables->StoreStringAt(*record, offset, text.text)) {
                error = kErrorUnknownVariable;
            }
        } else if (!IsNumeric(right.kind)) {
            error = kErrorIllegalConversion;
        } else if (!calc.variables->StoreKindAt(*record, offset, right.kind, right.i, right.r)) {
            error = kErrorUnknownVariable;
        }
        if (error) {
            return Fail(failure, error, right.cursor, 0);
        }
        // After storing, the right cell is moved into the left as the value of the assignment. Its
        // name is cleared first, except for a pointer.
        if (right.kind != KindPointer) {
            right.ClearName();
        }
        MoveCell(right, left);
        return true;
    }
    left.cursor = in.cursor;
    left.level = in.level;
    ScriptValue v = calc.AssignRight(ToScript(left), ToScript(right));
    if (v.error) {
        return FailWith(failure, v);
    }
    FromOperator(std::move(v), left);
    return true;
}

// Takes the direct path only for numbers. For example, with int x = 3, x += 2 maps += to its
// arithmetic op through ArithmeticOf, stores 5 and leaves 5 in the left cell.
bool CScriptMachine::Compound(const MachineInstruction& in, size_t frame, Failure& failure) {
    MachineCell& left = Reg(frame + in.a);
    MachineCell& right = Reg(frame + in.b);
    VariableRecord* record = nullptr;
    int64_t offset = 0;
    if (IsNumeric(left.kind) && IsNumeric(right.kind) && left.site &&
        Direct(*left.site, left.index, record, offset) && record->kind != KindPointer) {
        Number n;
        if (!ScriptArithmetic::Arithmetic(ScriptOperators::ArithmeticOf(in.id), CellNumber(left),
                                          CellNumber(right), n)) {
            return Fail(failure, kErrorDivideByZero, right.cursor, 0);
        }
        if (!calc.variables->StoreKindAt(*record, offset, n.kind, n.i, n.r)) {
            return Fail(failure, kErrorUnknownVariable, right.cursor, 0);
        }
        SetNumber(left, n, right.cursor);
        return true;
    }
    left.cursor = in.cursor;
    left.level = in.level;
    ScriptValue v = calc.CompoundRight(in.id, ToScript(left), ToScript(right));
    if (v.error) {
        return FailWith(failure, v);
    }
    FromOperator(std::move(v), left);
    return true;
}

bool CScriptMachine::IncDec(const MachineInstruction& in, size_t frame, int32_t base, bool prefixKnown,
                            Failure& failure) {
    Reg(frame + in.a).cursor = in.cursor;
    Reg(frame + in.a).level = in.level;
    // When the compiler could not tell prefix from postfix, a void cell in a means that no operand
    // was evaluated before the operator, so it is a prefix. Otherwise it is a postfix whose
    // operand is the value already in a.
    const bool postfix = !prefixKnown && Reg(frame + in.a).kind != KindVoid;
    if (!prefixKnown && !postfix) {
        // A prefix where a postfix was foreseen: its operand is evaluated now.
        calc.depth = base + in.nesting;
        if (!RunNested(frame + in.b, in.cursor, in.level, StartKind::kFollowing, base + in.nesting + 1,
                       failure)) {
            return false;
        }
    }
    MachineCell& v = Reg(frame + in.a);
    MachineCell& operand = postfix ? v : Reg(frame + in.b);
    VariableRecord* record = nullptr;
    int64_t offset = 0;
    if (IsNumeric(operand.kind) && operand.site && Direct(*operand.site, operand.index, record, offset) &&
        record->kind != KindPointer) {
        Number n;
        // The step is the char-kind integer 1. With int i = 4, ++i stores 5 and leaves 5 in v,
        // while i++ stores 5 but keeps 4 in v.
        ScriptArithmetic::Arithmetic(ScriptOperators::ArithmeticOf(in.id), CellNumber(operand),
                                     ScriptArithmetic::Integer(KindChar, 1), n);
        if (!calc.variables->StoreKindAt(*record, offset, n.kind, n.i, n.r)) {
            return Fail(failure, kErrorUnknownVariable, operand.cursor, 0);
        }
        if (postfix) {
            // The old value as it was read; the name goes as after every operator.
            v.ClearName();
        } else {
            SetNumber(v, n, operand.cursor);
        }
        return true;
    }
    // For a postfix, the current value serves both as the old value and as the operand.
    ScriptValue current = ToScript(v);
    ScriptValue result =
        calc.IncrementDecrementOperand(in.id, current, postfix ? current : ToScript(operand));
    if (result.error) {
        return FailWith(failure, result);
    }
    FromOperator(std::move(result), v);
    return true;
}

// Calls a built-in numeric function. Every refusal returns false without filling any Failure, and
// the Failure of a nested run is dropped too. in.id goes to CallNumeric together with args; when
// it is zero, no argument is read.
bool CScriptMachine::NumericCall(const MachineInstruction& in, size_t frame, int32_t base) {
    const CompiledStep& step = *in.step;
    Number args[1];
    const char* after = step.afterText;
    const VariableRecord* record = nullptr;
    // A literal or variable argument is read here, unless its evaluation would reach the nesting limit.
    const bool single = in.id && in.operand && base + in.nesting + 1 < CCalcManager::kMaxDepth;
    if (single && in.operand->kind == CompiledStep::kValue) {
        args[0] = ScriptArithmetic::NumberOf(in.operand->value);
        after = in.end;
    } else if (single && (record = NumericSite(*in.operand, *calc.variables, calc.direct)) != nullptr) {
        args[0].kind = record->kind;
        LoadNumber(record->kind, calc.variables->MemoryBase() + record->storage, args[0].i, args[0].r);
        after = in.end;
    } else if (in.id) {
        const MachineUnit* unit = in.unit;
        std::unique_ptr<MachineUnit> held;
        // in.unit caches the compiled argument unit until functionsVersion changes. A unit owned
        // by held is never cached, because held is destroyed when this branch ends.
        if (!unit || unit->functionsVersion != calc.functionsVersion) {
            unit = &UnitFor(after, 0, StartKind::kFollowing, held);
            in.unit = held ? nullptr : unit;
        }
        // The argument is evaluated into the free registers at top, above every frame in use.
        const size_t argumentFrame = top;
        Failure failure;
        if (!Run(*unit, argumentFrame, base + in.nesting + 1, failure)) {
            return false;
        }
        const MachineCell& argument = Reg(argumentFrame);
        // The argument must be numeric and must end at ')'; anything else returns false.
        if (!IsNumeric(argument.kind) || *argument.cursor != ')') {
            return false;
        }
        args[0] = CellNumber(argument);
        after = argument.cursor;
    }
    Number out;
    if (!calc.CallNumeric(step.row->id, args, in.id, out)) {
        return false;
    }
    calc.NumericCallsMade(1);
    MachineCell& a = Reg(frame + in.a);
    // The result's cursor is one character past after, and its level is the function's precedence.
    SetNumber(a, out, after + 1);
    a.level = step.row->precedence;
    return true;
}

bool CScriptMachine::Extension(const MachineInstruction& in, size_t frame, int32_t base, Failure& failure) {
    const CompiledStep& step = *in.step;
    MachineCell& a = Reg(frame + in.a);
    a.cursor = step.afterText;
    a.level = step.row->precedence;
    // The input is whatever register a holds, with the cursor and level just set from the step.
    ScriptValue input = ToScript(a);
    calc.depth = base + in.nesting + 1;
    ScriptValue v = calc.CallExtension(step.row->id, input);
    if (v.error) {
        return FailWith(failure, v);
    }
    FromOperator(std::move(v), Reg(frame + in.a));
    return true;
}

bool CScriptMachine::Call(const MachineInstruction& in, size_t frame, int32_t base, Failure& failure) {
    const CompiledStep& step = *in.step;
    const UserFunction& f = *step.function;
    // p points just past the function's name in the source text.
    const char* p = step.at + step.name.size();
    CVariableManager* variables = calc.variables;
    const size_t count = f.parameterTypes.size();
    // Without parameters, the text resumes two characters past the name, for example after the
    // "()" of "f()". Otherwise it resumes one character past where the last argument's evaluation
    // ended.
    const char* after = count == 0 ? p + 2 : Reg(frame + in.b + count - 1).cursor + 1;
    const int32_t outerLevel = variables->ScopeLevel();
    // Parameters registered before a failure are dropped again so that the registry stays in stack order.
    auto fail = [&](int32_t error, const char* cursor, int32_t level) {
        variables->EnterScope();
        variables->LeaveScope();
        return Fail(failure, error, cursor, level);
    };
    const bool direct = calc.UseDirect();
    // One ticket per parameter. They are reset whenever their number differs from the parameter
    // count.
    if (direct && f.parameterTickets.size() != count) {
        f.parameterTickets.assign(count, CVariableManager::RegistrationTicket());
    }
    for (size_t i = 0; i < count; ++i) {
        MachineCell& arg = Reg(frame + in.b + i);
        const std::string& type = f.parameterTypes[i];
        const std::string& name = f.parameterNames[i];
        const size_t before = variables->VariableCount();
        // A registry of this engine's own class keeps what it looked up for the parameter in its ticket.
        const bool registered = direct ? variables->RegisterVariableWith(f.parameterTickets[i], type, name, 0,
                                                                         0, outerLevel + 1) != 0
                                       : variables->RegisterVariable(type, name, 0, 0, outerLevel + 1) != 0;
        if (!registered) {
            return fail(kErrorCannotRegisterVariable, arg.cursor, 0);
        }
        // A numeric argument to a type that is not a pointer is stored without conversion.
        // Pointers and all other values go through StoreArgument, whose error ends the call.
        if (IsNumeric(arg.kind) && !type.empty() && type.back() != '*') {
            // A refused store of a number is not an error of the call. The parameter just registered is the
            // newest variable of its name, and visible.
            const VariableRecord* record = direct ? calc.NewParameter(f, i, before) : nullptr;
            if (record && record->kind != KindNone) {
                // The argument goes into element 0 of the new parameter. Its return value is
                // ignored on purpose, as the comment above says.
                variables->StoreKindAt(*record, CVariableManager::ElementOffset(*record, 0), arg.kind, arg.i,
                                       arg.r);
            } else {
                ScriptValue number(arg.cursor, arg.level);
                number.kind = arg.kind;
                number.intValue = arg.i;
                number.realValue = arg.r;
                calc.StoreNumber(name, number, false);
            }
        } else {
            ScriptValue stored = calc.StoreArgument(type, name, ToScript(arg));
            if (stored.error) {
                return fail(stored.error, stored.cursor, stored.level);
            }
        }
    }
    calc.depth = base + in.nesting + 1;
    // entry points at the function's compiled machine code before the body runs.
    entry = &f.machineFirst;
    ScriptValue v = calc.RunFunctionBody(f, after, nullptr);
    if (v.error) {
        return FailWith(failure, v);
    }
    FromScript(std::move(v), Reg(frame + in.a));
    return true;
}
