// Running the compiled evaluation: the turns a CompiledSequence records are replayed on FastValues, with the
// effect of the text evaluator's loop; whatever was not foreseen when compiling is handed back to the text
// evaluator from the point where it happens.
#include "engine/CCalcManager.h"

#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/ExecContext.h"
#include "engine/ScriptArithmetic.h"
#include "engine/ScriptNames.h"
#include "engine/ScriptOperators.h"
#include "engine/StackGuard.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The argument values of one call: the first few on the stack, only as many as the call has (most calls
// have one or two), the rest in an allocation.
class ArgumentValues {
public:
    // Up to kInline values are constructed in place in the inline storage. Any larger count lives
    // only in the vector, so Data and the destructor choose the storage by comparing count with
    // kInline.
    explicit ArgumentValues(size_t n) : count(n) {
        if (n > kInline) {
            more.resize(n);
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            new (Inline() + i) FastValue();
        }
    }
    // Only inline values need explicit destruction; the vector destroys its own elements.
    ~ArgumentValues() {
        if (count <= kInline) {
            for (size_t i = 0; i < count; ++i) {
                Inline()[i].~FastValue();
            }
        }
    }
    // A memberwise copy would duplicate the raw bytes of objects made by placement new, so copying
    // is disabled.
    ArgumentValues(const ArgumentValues&) = delete;
    ArgumentValues& operator=(const ArgumentValues&) = delete;

    FastValue* Data() { return count > kInline ? more.data() : Inline(); }

private:
    static constexpr size_t kInline = 4;
    // std::launder is needed because the storage bytes hold FastValues created by placement new,
    // not by a FastValue declaration.
    FastValue* Inline() { return std::launder(reinterpret_cast<FastValue*>(storage)); }

    size_t count;
    alignas(FastValue) unsigned char storage[kInline * sizeof(FastValue)];
    std::vector<FastValue> more;
};

using ScriptArithmetic::IsNumeric;
using ScriptArithmetic::Number;
using ScriptArithmetic::NumberOf;

// A fresh numeric result (level 0, no name) at the cursor.
FastValue NumberValue(const Number& n, const char* cursor) {
    // Only kind, both number fields and the cursor are set; error, name and text keep FastValue's
    // defaults.
    FastValue v;
    v.kind = n.kind;
    v.intValue = n.i;
    v.realValue = n.r;
    v.cursor = cursor;
    return v;
}

// Makes v the value an evaluation starts with: void, at the cursor, with the precedence bound as its level.
inline void StartValue(FastValue& v, const char* cursor, int32_t level) {
    v.error = kErrorNone;
    v.kind = KindVoid;
    v.level = level;
    v.intValue = 0;
    v.realValue = 0.0;
    v.cursor = cursor;
    v.nameStep = nullptr;
    v.nameIndex = 0;
    // The same FastValue is reused across evaluations, so any text or name it still carries is
    // dropped here.
    v.extra.reset();
}

// The Extra is allocated only when text or a name is first needed, so plain numbers never
// allocate.
FastValue::Extra& ExtraOf(FastValue& v) {
    if (!v.extra) {
        v.extra = std::make_unique<FastValue::Extra>();
    }
    return *v.extra;
}

} // namespace

// A value named by a compiled step takes that step's name, with the index appended for an indexed
// step; e.g. name "a" and index 3 give "a[3]". Otherwise it takes the name held in extra, or an
// empty string when there is none.
std::string CCalcManager::NameOf(const FastValue& v) const {
    if (v.nameStep) {
        if (!v.nameStep->indexAt) {
            return v.nameStep->name;
        }
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "[%d]", static_cast<int>(v.nameIndex));
        return v.nameStep->name + buffer;
    }
    return v.extra ? v.extra->name : std::string();
}

// The name built from nameStep wins over the one in extra. Extra's text is moved out, so v is left
// without it.
ScriptValue CCalcManager::ToScript(FastValue&& v) const {
    ScriptValue s(v.cursor, v.level);
    s.error = v.error;
    s.kind = v.kind;
    s.intValue = v.intValue;
    s.realValue = v.realValue;
    if (v.nameStep) {
        s.name = NameOf(v);
    }
    if (v.extra) {
        s.text = std::move(v.extra->text);
        if (!v.nameStep) {
            s.name = std::move(v.extra->name);
        }
    }
    return s;
}

// An operator result keeps its name only when it is a pointer; every other result comes out
// unnamed.
FastValue CCalcManager::FromOperator(ScriptValue&& result) {
    if (result.kind != KindPointer) {
        result.name.clear();
    }
    return FromScript(std::move(result));
}

// nameStep stays null, so a converted value can be named only through extra, which is allocated
// only when there is text or a name.
FastValue CCalcManager::FromScript(ScriptValue&& s) {
    FastValue v;
    v.error = s.error;
    v.kind = s.kind;
    v.level = s.level;
    v.intValue = s.intValue;
    v.realValue = s.realValue;
    v.cursor = s.cursor;
    if (!s.text.empty() || !s.name.empty()) {
        v.extra = std::make_unique<FastValue::Extra>();
        v.extra->text = std::move(s.text);
        v.extra->name = std::move(s.name);
    }
    return v;
}

ScriptValue CCalcManager::RunSequence(const CompiledSequence& s) {
    FastValue v;
    RunSeq(s, v);
    return ToScript(std::move(v));
}

// The compiled form is used only when it was made for exactly this cursor and bound. Otherwise, or
// when it is null, the text evaluator runs from the cursor. Two shapes skip RunSeq's loop: a lone
// non-string literal and a lone unindexed variable.
void CCalcManager::RunSub(const CompiledSequence* sub, const char* cursor, int32_t bound, FastValue& v) {
    if (sub && sub->start == cursor && sub->bound == bound) {
        if (sub->literal) {
            // One number and the end: what RunSeq does for it, without the loop.
            StartValue(v, cursor, bound);
            // These are the same depth and stack limits RunSeq enforces, with the same error.
            if (depth >= kMaxDepth || StackGuard::Frame() < stackFloor) {
                v.error = kErrorIllegalExpression;
                return;
            }
            const CompiledStep& step = sub->steps[0];
            v.kind = step.value.kind;
            v.intValue = step.value.intValue;
            v.realValue = step.value.realValue;
            // The level is 0 unless the sequence stopped at a put-back operator, whose precedence
            // becomes the level. A semicolon ending is consumed by moving the cursor past it.
            v.level = 0;
            if (sub->end == CompiledSequence::kSemicolon) {
                v.cursor = sub->endAt + 1;
            } else {
                v.cursor = sub->endAt;
                if (sub->end == CompiledSequence::kPutBack) {
                    v.level = sub->endLevel;
                }
            }
            return;
        }
        // The function version must still match, because a function registered since compiling
        // could turn the name into a call.
        if (sub->variable && sub->functionsVersion == functionsVersion) {
            // One variable and the end (RunSub runs inside a step, never as the outermost evaluation).
            StartValue(v, cursor, bound);
            if (depth >= kMaxDepth || StackGuard::Frame() < stackFloor) {
                v.error = kErrorIllegalExpression;
                return;
            }
            ++depth;
            ReadSimple(sub->steps[0], v);
            if (v.error == kErrorNone) {
                // When reading ended somewhere other than where the compiled sequence ended, the
                // text loop carries on from the value as it stands.
                if (v.cursor != sub->endAt) {
                    ScriptValue sv = ToScript(std::move(v));
                    TextLoop(sv, bound);
                    v = FromScript(std::move(sv));
                } else if (sub->end == CompiledSequence::kSemicolon) {
                    v.cursor = sub->endAt + 1;
                } else if (sub->end == CompiledSequence::kPutBack) {
                    v.level = sub->endLevel;
                }
            }
            --depth;
            return;
        }
        RunSeq(*sub, v);
        return;
    }
    // The compiled form does not match this position, so the text evaluator evaluates from the
    // cursor.
    v = FromScript(Evaluate(ScriptValue(cursor, bound)));
}

// The right operand runs from just after the operator text, with the operator's precedence as its
// bound. It therefore stops at the first operator whose precedence is not higher.
inline bool CCalcManager::StepOperand(const CompiledStep& step, FastValue& operand, FastValue& v) {
    return RunOperand(step.operand, step.afterText, step.row->precedence, operand, v);
}

// On failure the operand's error value replaces v, so the caller only has to return.
inline bool CCalcManager::RunOperand(const CompiledSequence* sub, const char* cursor, int32_t bound,
                                     FastValue& operand, FastValue& v) {
    RunSub(sub, cursor, bound, operand);
    if (operand.error) {
        v = std::move(operand);
        return false;
    }
    return true;
}

// The step caches the record it resolved, keyed by the registry's visibility value. The lookup is
// redone only when visibility has changed, and the name is interned again only when the name
// generation changed or no id was taken. Resolution fails when direct access is off, the record is
// missing or of KindNone, or ElementOffset gives a negative offset.
[[gnu::always_inline]] inline bool CCalcManager::ResolveDirect(const CompiledStep& nameStep, int32_t index,
                                                               VariableRecord*& record, int64_t& offset) {
    if (!UseDirect()) {
        return false;
    }
    const uint64_t visibility = variables->Visibility();
    if (nameStep.siteVisibility != visibility) {
        if (nameStep.nameGeneration != variables->NameGeneration() || nameStep.nameId < 0) {
            nameStep.nameId = variables->InternName(nameStep.name);
            nameStep.nameGeneration = variables->NameGeneration();
        }
        nameStep.siteRecord = variables->FindVariableById(nameStep.nameId, -1);
        nameStep.siteVisibility = visibility;
    }
    record = nameStep.siteRecord;
    if (!record || record->kind == KindNone) {
        return false;
    }
    offset = CVariableManager::ElementOffset(*record, index);
    return offset >= 0;
}

[[gnu::always_inline]] inline void CCalcManager::ReadSimple(const CompiledStep& step, FastValue& v) {
    int32_t index = 0;
    const char* p = step.pathEnd;
    if (step.indexAt) {
        FastValue i;
        // The index expression runs with bound 0, so it reads up to the closing bracket.
        if (!RunOperand(step.operand, step.indexAt, 0, i, v)) {
            return;
        }
        if (*i.cursor != ']') {
            v = FastValue::Error(kErrorUnmatchedParenthesis, i.cursor);
            return;
        }
        const char* after = i.cursor + 1;
        if (!IsNumeric(i.kind)) {
            v = FastValue::Error(kErrorIllegalConversion, after);
            return;
        }
        // The index goes through the arithmetic's int conversion before it is used as an element
        // number.
        index = static_cast<int32_t>(ScriptArithmetic::Convert(NumberOf(i), KindInt).i);
        if (after != step.pathEnd) {
            // The index ended elsewhere than foreseen: read on as the text evaluator does.
            FastValue named;
            named.nameStep = &step;
            named.nameIndex = index;
            v = FromScript(ContinuePath(NameOf(named), after));
            return;
        }
        p = after;
    }
    VariableRecord* record = nullptr;
    int64_t offset = 0;
    // Without a direct record, the variable is read by its name text, including any index, from p
    // onward.
    if (!ResolveDirect(step, index, record, offset)) {
        FastValue named;
        named.nameStep = &step;
        named.nameIndex = index;
        v = FromScript(ReadPathType(NameOf(named), p));
        return;
    }
    // The value replaces the current one.
    FastValue& out = v;
    // Every field the switch below may not set is reset, so nothing of the previous value leaks
    // through. Extra is allocated again only for strings and pointers.
    out.extra.reset();
    out.error = kErrorNone;
    out.level = 0;
    out.intValue = 0;
    out.realValue = 0;
    const uint8_t* at = variables->MemoryBase() + offset;
    out.kind = record->kind;
    switch (record->kind) {
    case KindChar:
    case KindUChar:
    case KindShort:
    case KindUShort:
    case KindInt:
    case KindUInt:
    case KindFloat:
    case KindDouble:
        LoadNumber(record->kind, at, out.intValue, out.realValue);
        break;
    case KindString:
        variables->StringAt(offset, ExtraOf(out).text);
        break;
    case KindPointer:
        // A pointer's 8 address bytes go into intValue, and its text is the type name minus its
        // last character; e.g. "int*" gives "int".
        std::memcpy(&out.intValue, at, 8);
        ExtraOf(out).text = record->typeName.substr(0, record->typeName.size() - 1);
        break;
    default:
        break;
    }
    // Keeping the step and index on the value lets a following assignment or increment find the
    // record again through ResolveDirect.
    out.cursor = p;
    out.nameStep = &step;
    out.nameIndex = index;
}

// The body runs in a new scope, either from a frame's statement body or from the plain body, and
// LeaveCall receives the frame and the previously active frame. An error inside the body becomes
// an error at the body position. Otherwise the returned value is converted to the function's
// return kind, unnamed, with its cursor after the call.
ScriptValue CCalcManager::RunFunctionBody(const UserFunction& f, const char* cursor, StatementRecord** entry,
                                          CallFrame* frame) {
    variables->EnterScope();
    // Parameters in a frame hide nothing until they are registered, which pushes the registry's frame then.
    if (!frame) {
        variables->PushFrame();
    }
    ExecContext ctx(f.bodyText, f.bodyStart, f.textEnd);
    ScriptValue returned;
    ++callDepth;
    CallFrame* const outer = activeFrame;
    activeFrame = frame;
    if (frame) {
        flow->RunFrameBody(ctx, *frame->body, entry, f.bodyPlain, &returned);
    } else {
        flow->RunBody(ctx, entry, f.bodyPlain, &returned);
    }
    LeaveCall(frame, outer);
    // One value is returned on every path, so that it is built in place.
    if (ctx.error) {
        returned = ScriptValue::Error(ctx.error, f.bodyText + ctx.pos);
        return returned;
    }
    // A returned value that cannot be converted becomes an illegal conversion at the caller's
    // cursor, not at the return statement.
    ConvertTo(returned, f.returnKind);
    if (returned.error) {
        returned = ScriptValue::Error(kErrorIllegalConversion, cursor);
        return returned;
    }
    returned.name.clear();
    returned.cursor = cursor;
    return returned;
}

// No compiled argument forms are passed, so every argument is evaluated from the text.
ScriptValue CCalcManager::CallFunction(const UserFunction& f, const char* p) {
    FastValue v;
    CallUser(f, p, nullptr, v);
    return ToScript(std::move(v));
}

// With compiled paths and direct access, each parameter registers through a ticket kept on the
// function. The ticket vector is first sized to the parameter count, which resets every ticket.
// Otherwise plain registration is used. A nonzero result counts as success.
bool CCalcManager::RegisterParameter(const UserFunction& f, size_t i, int32_t scope) {
    const std::string& type = f.parameterTypes[i];
    const std::string& name = f.parameterNames[i];
    if (!compiledPaths || !UseDirect()) {
        return variables->RegisterVariable(type, name, 0, 0, scope) != 0;
    }
    if (f.parameterTickets.size() != f.parameterTypes.size()) {
        f.parameterTickets.assign(f.parameterTypes.size(), CVariableManager::RegistrationTicket());
    }
    return variables->RegisterVariableWith(f.parameterTickets[i], type, name, 0, 0, scope) != 0;
}

// p must point at the opening parenthesis. All arguments are evaluated first, then the parameters
// are registered one scope level above the caller's and given their values, and then the body
// runs.
void CCalcManager::CallUser(const UserFunction& f, const char* p,
                            const std::vector<const CompiledSequence*>* compiled, FastValue& v) {
    if (*p != '(' || !flow || !variables) {
        v = FastValue::Error(kErrorIllegalFunctionCall, p);
        return;
    }
    // Both the call-depth limit and the stack limit report kErrorMaximumLoop.
    if (callDepth >= kMaxCallDepth || StackGuard::Frame() < StackGuard::Floor()) {
        v = FastValue::Error(kErrorMaximumLoop, p);
        return;
    }
    const int32_t outerLevel = variables->ScopeLevel();
    // Parameters registered before a failure are dropped again so that the registry stays in stack order.
    auto fail = [&](FastValue error) {
        variables->EnterScope();
        variables->LeaveScope();
        v = std::move(error);
    };
    const char* cursor = p + 1;
    const size_t count = f.parameterTypes.size();
    // Every argument is evaluated in the caller's scope before the first parameter is registered, so that an
    // argument never sees a parameter of the call it belongs to. The values of the first few wait on the
    // stack, which saves an allocation for most calls.
    ArgumentValues values(count);
    FastValue* const arguments = values.Data();
    for (size_t i = 0; i < count; ++i) {
        // A closing parenthesis here means fewer arguments than parameters. No parameter is
        // registered yet, so this and the checks below return without fail.
        if (*cursor == ')') {
            v = FastValue::Error(kErrorIllegalParameterCount, cursor);
            return;
        }
        FastValue arg;
        // The compiled form of argument i is used when one is given; a null entry makes RunSub
        // evaluate the argument from the text.
        const CompiledSequence* form = compiled && i < compiled->size() ? (*compiled)[i] : nullptr;
        if (!RunOperand(form, cursor, 0, arg, v)) {
            return;
        }
        const char c = *arg.cursor;
        const bool last = i + 1 == count;
        // Every argument but the last must end at a comma, and the last must end at the closing
        // parenthesis; e.g. with two parameters, "f(1)" fails because the first argument ends at
        // the closing parenthesis.
        if ((c != ',' && c != ')') || (c == ')' && !last) || (c == ',' && last)) {
            v = FastValue::Error(kErrorIllegalParameterCount, arg.cursor);
            return;
        }
        cursor = arg.cursor + 1;
        arguments[i] = std::move(arg);
    }
    for (size_t i = 0; i < count; ++i) {
        FastValue& arg = arguments[i];
        const std::string& type = f.parameterTypes[i];
        const std::string& name = f.parameterNames[i];
        // The count before registration lets NewParameter pick out the record just added.
        const size_t before = variables->VariableCount();
        if (!RegisterParameter(f, i, outerLevel + 1)) {
            fail(FastValue::Error(kErrorCannotRegisterVariable, arg.cursor));
            return;
        }
        // A numeric argument for a non-pointer parameter is stored directly into the new record
        // when it can be found, and through StoreNumber otherwise. Every other argument goes
        // through StoreArgument, whose error undoes the registrations.
        if (IsNumeric(arg.kind) && !type.empty() && type.back() != '*') {
            // StoreArgument for a number: SetNumber of the value as a double, whose failure is ignored. The
            // parameter just registered is the newest variable of its name, and visible.
            const VariableRecord* record =
                compiledPaths && UseDirect() ? NewParameter(f, i, before) : nullptr;
            if (record && record->kind != KindNone) {
                const int64_t at = CVariableManager::ElementOffset(*record, 0);
                variables->StoreKindAt(*record, at, arg.kind, arg.intValue, arg.realValue);
            } else {
                StoreNumber(name, ToScript(std::move(arg)), false);
            }
        } else {
            ScriptValue stored = StoreArgument(type, name, ToScript(std::move(arg)));
            if (stored.error) {
                fail(FromScript(std::move(stored)));
                return;
            }
        }
    }
    // With no parameters the list must be exactly "()". With parameters, the last argument's
    // closing parenthesis has already been passed.
    if (count == 0) {
        if (*cursor != ')') {
            fail(FastValue::Error(kErrorIllegalParameterCount, cursor));
            return;
        }
        ++cursor;
    }
    // The body's entry cache is handed over only when compiled paths are on.
    v = FromScript(RunFunctionBody(f, cursor, compiledPaths ? &f.bodyFirst : nullptr));
}

// The text evaluator's operator runs on the value converted back. The name survives only for
// operators that KeepsName or for pointer results.
void CCalcManager::SlowOperator(const CompiledStep& step, FastValue& v) {
    const int32_t id = step.row->id;
    ScriptValue result = RunOperator(*step.row, ToScript(std::move(v)), step.at);
    if (!(KeepsName(id) || result.kind == KindPointer)) {
        result.name.clear();
    }
    v = FromScript(std::move(result));
}

void CCalcManager::RunBinary(const CompiledStep& step, FastValue& v) {
    const int32_t id = step.row->id;
    // A non-numeric left value goes to the text operator before any right operand is run, so the
    // text operator reads the right side itself.
    if (!IsNumeric(v.kind)) {
        SlowOperator(step, v);
        return;
    }
    FastValue right;
    if (!StepOperand(step, right, v)) {
        return;
    }
    if (!IsNumeric(right.kind)) {
        // Strings and pointers: the operators of the text evaluator on the values as they are.
        v = FromOperator(CombineValues(id, ToScript(std::move(v)), ToScript(std::move(right))));
        return;
    }
    Number n;
    // A false result from BinaryOperation is reported as division by zero at the right operand's
    // end.
    if (!ScriptArithmetic::BinaryOperation(id, NumberOf(v), NumberOf(right), n)) {
        v = FastValue::Error(kErrorDivideByZero, right.cursor);
        return;
    }
    v = NumberValue(n, right.cursor);
}

void CCalcManager::RunUnary(const CompiledStep& step, FastValue& v) {
    const int32_t id = step.row->id;
    FastValue operand;
    if (!StepOperand(step, operand, v)) {
        return;
    }
    if (!IsNumeric(operand.kind)) {
        v = FromOperator(ScriptOperators::UnaryOperation(id, ToScript(std::move(operand))));
        return;
    }
    // Unary plus returns the operand itself, unnamed. Every other numeric unary operator computes
    // a fresh number.
    if (id == kOpUnaryPlus) {
        operand.ClearName();
        v = std::move(operand);
        return;
    }
    v = NumberValue(ScriptArithmetic::Unary(id, NumberOf(operand)), operand.cursor);
}

void CCalcManager::RunAssign(const CompiledStep& step, FastValue& v) {
    FastValue right;
    if (!StepOperand(step, right, v)) {
        return;
    }
    VariableRecord* record = nullptr;
    int64_t offset = 0;
    // The direct store is used only when the left value came from a compiled name that resolves to
    // a non-pointer record. Anything else goes through AssignRight.
    if (v.nameStep && ResolveDirect(*v.nameStep, v.nameIndex, record, offset) &&
        record->kind != KindPointer) {
        int32_t error = kErrorNone;
        if (v.kind == KindString) {
            // The right value is cloned so that it keeps its own text for the result. A string
            // variable takes the right side converted to a string, while a numeric variable takes
            // only numeric right values.
            ScriptValue text = ToScript(right.Clone());
            ConvertTo(text, KindString);
            if (text.error) {
                error = text.error;
            } else if (!variables->StoreStringAt(*record, offset, text.text)) {
                error = kErrorUnknownVariable;
            }
        } else if (!IsNumeric(right.kind)) {
            error = kErrorIllegalConversion;
        } else if (!variables->StoreKindAt(*record, offset, right.kind, right.intValue, right.realValue)) {
            error = kErrorUnknownVariable;
        }
        if (error) {
            v = FastValue::Error(error, right.cursor);
            return;
        }
        if (right.kind != KindPointer) {
            right.ClearName();
        }
        // The assignment's value is the right side, unnamed unless it is a pointer.
        v = std::move(right);
        return;
    }
    v = FromOperator(AssignRight(ToScript(std::move(v)), ToScript(std::move(right))));
}

void CCalcManager::RunCompound(const CompiledStep& step, FastValue& v) {
    const int32_t id = step.row->id;
    FastValue right;
    if (!StepOperand(step, right, v)) {
        return;
    }
    VariableRecord* record = nullptr;
    int64_t offset = 0;
    // The direct path needs both sides numeric and the left name resolving. E.g. with x = 5, "x +=
    // 2" stores 7 and yields an unnamed 7. A false result from Arithmetic is reported as division
    // by zero.
    if (IsNumeric(v.kind) && IsNumeric(right.kind) && v.nameStep &&
        ResolveDirect(*v.nameStep, v.nameIndex, record, offset) && record->kind != KindPointer) {
        Number n;
        if (!ScriptArithmetic::Arithmetic(ScriptOperators::ArithmeticOf(id), NumberOf(v), NumberOf(right),
                                          n)) {
            v = FastValue::Error(kErrorDivideByZero, right.cursor);
            return;
        }
        if (!variables->StoreKindAt(*record, offset, n.kind, n.i, n.r)) {
            v = FastValue::Error(kErrorUnknownVariable, right.cursor);
            return;
        }
        v = NumberValue(n, right.cursor);
        return;
    }
    v = FromOperator(CompoundRight(id, ToScript(std::move(v)), ToScript(std::move(right))));
}

void CCalcManager::RunIncDec(const CompiledStep& step, FastValue& v) {
    const int32_t id = step.row->id;
    // A sequence starts with a void value, so a non-void current value means postfix, which works
    // on a clone of that value. A void value means prefix, and the operand expression runs first.
    const bool postfix = v.kind != KindVoid;
    FastValue operand;
    if (postfix) {
        operand = v.Clone();
    } else if (!StepOperand(step, operand, v)) {
        return;
    }
    VariableRecord* record = nullptr;
    int64_t offset = 0;
    if (IsNumeric(operand.kind) && operand.nameStep &&
        ResolveDirect(*operand.nameStep, operand.nameIndex, record, offset) && record->kind != KindPointer) {
        Number n;
        // The variable is stepped by a char-kind 1 combined through the operator's arithmetic.
        // Postfix yields the old value, prefix the new one.
        ScriptArithmetic::Arithmetic(ScriptOperators::ArithmeticOf(id), NumberOf(operand),
                                     ScriptArithmetic::Integer(KindChar, 1), n);
        if (!variables->StoreKindAt(*record, offset, n.kind, n.i, n.r)) {
            v = FastValue::Error(kErrorUnknownVariable, operand.cursor);
            return;
        }
        if (postfix) {
            // The old value, as it was read; the name goes as after every operator.
            operand.cursor = v.cursor;
            operand.ClearName();
            v = std::move(operand);
        } else {
            v = NumberValue(n, operand.cursor);
        }
        return;
    }
    // In the text fallback, postfix passes the current value as both the value and the operand.
    ScriptValue current = ToScript(std::move(v));
    v = FromOperator(
        IncrementDecrementOperand(id, current, postfix ? current : ToScript(std::move(operand))));
}

void CCalcManager::RunParen(const CompiledStep& step, FastValue& v) {
    FastValue inner;
    // The inner expression runs with bound 0 up to its closing parenthesis, which is consumed. The
    // result is the inner value itself, name included.
    if (!RunOperand(step.operand, step.afterText, 0, inner, v)) {
        return;
    }
    if (*inner.cursor != ')') {
        v = FastValue::Error(kErrorUnmatchedParenthesis, inner.cursor);
        return;
    }
    ++inner.cursor;
    v = std::move(inner);
}

void CCalcManager::RunOperatorStep(const CompiledStep& step, FastValue& v) {
    using Handler = void (CCalcManager::*)(const CompiledStep&, FastValue&);
    // The handler of each operator class, in the order of OperatorClass.
    static constexpr Handler kHandlers[] = {&CCalcManager::RunBinary,   &CCalcManager::RunUnary,
                                            &CCalcManager::RunAssign,   &CCalcManager::RunCompound,
                                            &CCalcManager::RunIncDec,   &CCalcManager::RunParen,
                                            &CCalcManager::SlowOperator};
    // Only the table's length is checked against OperatorClass; its order must follow the enum by
    // hand.
    static_assert(static_cast<int>(OperatorClass::Other) + 1 == sizeof kHandlers / sizeof kHandlers[0],
                  "one handler per operator class");
    // Cursor and level are set before dispatch, so a handler that falls back to the text evaluator
    // hands it a value positioned after the operator.
    v.cursor = step.afterText;
    v.level = step.row->precedence;
    (this->*kHandlers[static_cast<size_t>(step.operatorClass)])(step, v);
}

// Steps are replayed while each one starts where the value's cursor stands. When a cursor differs,
// or a step other than a value or operator meets a changed function version, the rest goes to the
// text loop. The recorded ending applies only if the cursor reaches the compiled end; otherwise
// the text loop continues from there.
void CCalcManager::RunSeq(const CompiledSequence& s, FastValue& v) {
    if (s.functionsVersion != functionsVersion) {
        // A function was registered since the analysis: a name may mean something else now.
        if (const CompiledSequence* fresh = CompiledFor(s.start, s.bound, 0)) {
            RunSeq(*fresh, v);
            return;
        }
    }
    StartValue(v, s.start, s.bound);
    // Only the outermost evaluation records where the expression starts and the stack floor;
    // nested evaluations reuse them.
    if (depth == 0) {
        exprStart = v.cursor;
        stackFloor = StackGuard::Floor();
    }
    if (depth >= kMaxDepth || StackGuard::Frame() < stackFloor) {
        v.error = kErrorIllegalExpression;
        return;
    }
    ++depth;
    bool text = false;
    for (const CompiledStep& step : s.steps) {
        if (v.cursor != step.at ||
            (step.kind != CompiledStep::kValue && step.kind != CompiledStep::kOperator &&
             s.functionsVersion != functionsVersion)) {
            text = true;
            break;
        }
        switch (step.kind) {
        case CompiledStep::kValue:
            // The literal replaces the current value.
            v.error = kErrorNone;
            v.level = 0;
            v.kind = step.value.kind;
            v.intValue = step.value.intValue;
            v.realValue = step.value.realValue;
            v.cursor = step.value.cursor;
            v.nameStep = nullptr;
            v.nameIndex = 0;
            if (step.value.text.empty()) {
                v.extra.reset();
            } else {
                ExtraOf(v).text = step.value.text;
                v.extra->name.clear();
            }
            break;
        case CompiledStep::kVariable:
            ReadSimple(step, v);
            break;
        case CompiledStep::kPath:
            // Paths with more than one part are read by the text evaluator from the step's
            // position.
            v = FromScript(ReadVariablePath(step.at));
            break;
        case CompiledStep::kFunction:
            // The call's text starts right after the function name, at its opening parenthesis.
            CallUser(*step.function, step.at + step.name.size(), &step.arguments, v);
            break;
        case CompiledStep::kOperator:
            RunOperatorStep(step, v);
            break;
        case CompiledStep::kExtension:
            // A binding function always goes through the text operator, which reads its own
            // arguments.
            v.cursor = step.afterText;
            v.level = step.row->precedence;
            SlowOperator(step, v);
            break;
        }
        // An error ends the run at once with v holding it, and depth is restored first.
        if (v.error) {
            --depth;
            return;
        }
    }
    // An analysis that stopped early, ended on an operator at the text's end, or whose cursor
    // moved elsewhere leaves the rest to the text loop, starting from the current value.
    if (text || s.end == CompiledSequence::kText || s.end == CompiledSequence::kOperatorAtEnd ||
        v.cursor != s.endAt) {
        ScriptValue sv = ToScript(std::move(v));
        TextLoop(sv, s.bound);
        v = FromScript(std::move(sv));
    } else if (s.end == CompiledSequence::kSemicolon) {
        v.cursor = s.endAt + 1;
    } else if (s.end == CompiledSequence::kPutBack) {
        v.level = s.endLevel;
    }
    --depth;
}

// The compiled form is cached in the caller's pointer and compiled again when missing or stale,
// but only for text held in the kept expressions. Otherwise the text evaluator runs.
ScriptValue CCalcManager::EvaluateKept(const char* kept, const CompiledSequence*& program) {
    SettleFrame();
    if (compiledPaths && (!program || program->functionsVersion != functionsVersion)) {
        program = expressions.Holds(kept) ? CompiledFor(kept, 0, 0) : nullptr;
    }
    if (!compiledPaths || !program) {
        return Evaluate(ScriptValue(kept, 0));
    }
    FastValue v;
    RunSeq(*program, v);
    return ToScript(std::move(v));
}

ScriptValue CCalcManager::EvaluateKeptUnnamed(const char* kept, const CompiledSequence*& program) {
    SettleFrame();
    if (compiledPaths && program && program->functionsVersion == functionsVersion) {
        NumberResult r;
        // The numeric-only run is tried first; when it declines, the full replay runs. The name is
        // dropped on every path.
        if (RunNumericTo(*program, r)) {
            ScriptValue s(r.cursor, r.level);
            s.error = r.error;
            s.kind = r.number.kind;
            s.intValue = r.number.i;
            s.realValue = r.number.r;
            return s;
        }
        FastValue v;
        RunSeq(*program, v);
        v.ClearName();
        return ToScript(std::move(v));
    }
    // A missing or stale program goes through EvaluateKept, which compiles it again when it can.
    ScriptValue s = EvaluateKept(kept, program);
    s.name.clear();
    return s;
}

// This works like EvaluateKept but returns the FastValue itself, without converting it to a
// ScriptValue.
FastValue CCalcManager::EvaluateKeptSlow(const char* kept, const CompiledSequence*& program) {
    SettleFrame();
    if (compiledPaths && (!program || program->functionsVersion != functionsVersion)) {
        program = expressions.Holds(kept) ? CompiledFor(kept, 0, 0) : nullptr;
    }
    if (!compiledPaths || !program) {
        return FromScript(Evaluate(ScriptValue(kept, 0)));
    }
    FastValue v;
    RunSeq(*program, v);
    return v;
}
