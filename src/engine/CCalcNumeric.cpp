// The numeric form of an outermost compiled evaluation: the loop conditions, counters and sums that make up
// most of a script's running time read numeric variables (and the data, through the binding's readers),
// call script functions, compute and store one number. Such an evaluation is flattened once into operations
// on a small stack of numbers, which are made into instructions for the kinds of the variables the names
// find, again only when a name finds a variable of another shape; each run finds where the variables are.
// Everything before the first call of a script function or the one store only reads, so when anything is not
// as foreseen before then the numeric form stops and the compiled sequence runs instead, with exactly its
// usual result and error; after a call the numeric form gives exactly the results and errors the sequence
// gives.
#include "engine/CCalcManager.h"

#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/FrameBody.h"
#include "engine/NameSites.h"
#include "engine/ScriptArithmetic.h"
#include "engine/StackGuard.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using ScriptArithmetic::IsNumeric;
using ScriptArithmetic::Number;

using Slot = NumericSlot;

inline Number NumberIn(const Slot& s, int32_t kind) {
    Number n;
    n.kind = kind;
    n.i = s.intValue;
    n.r = s.realValue;
    return n;
}

inline void Put(Slot& s, const Number& n) {
    s.intValue = n.i;
    s.realValue = n.r;
}

inline void PutInteger(Slot& s, int64_t value) {
    s.intValue = value;
    s.realValue = 0.0;
}

// NormalizeInteger for the integer kind whose values a shift by `shift` bits and back keeps.
inline int64_t Normalized(int64_t value, uint8_t shift, bool sign) {
    const uint64_t up = static_cast<uint64_t>(value) << shift;
    return sign ? static_cast<int64_t>(up) >> shift : static_cast<int64_t>(up >> shift);
}

// StackGuard::Floor() of the calling thread, kept where it costs least to read.
inline uintptr_t ThreadFloor() {
    static thread_local uintptr_t floor = 0;
    if (floor == 0) {
        floor = StackGuard::Floor();
    }
    return floor;
}

// The result of a numeric form's run: the one number left on its stack.
inline void Finish(const NumericProgram& p, const Slot& result, NumberResult& v) {
    v.number.kind = p.resultKind;
    v.level = p.level;
    v.number.i = result.intValue;
    v.number.r = result.realValue;
    v.cursor = p.cursor;
    v.error = kErrorNone;
}

// Where the first element of an instruction's variable (of its joined store's) is: patched into the
// instructions of a program that calls no script function, found at each run of one that does.
template <bool kCalls> inline int64_t At(const NumericInstruction& in, const NumericProgram::Name* names) {
    return kCalls ? names[in.name].base : in.at;
}
template <bool kCalls>
inline int64_t StoredAt(const NumericInstruction& in, const NumericProgram::Name* names) {
    return kCalls ? names[in.stored].base : in.storedAt;
}

// An int (sign) or unsigned int at `at`.
inline int64_t Whole(const uint8_t* at, bool sign) {
    uint32_t x;
    std::memcpy(&x, at, sizeof x);
    return sign ? static_cast<int64_t>(static_cast<int32_t>(x)) : static_cast<int64_t>(x);
}

// An integer of the int (sign) or unsigned int kind.
inline int64_t WholeOf(int64_t x, bool sign) {
    return sign ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(x)))
                : static_cast<int64_t>(static_cast<uint32_t>(x));
}

// StoreIntegerAt of x into a variable that is not read-only, `width` bytes, signed when `sign`.
inline void StoreBits(uint8_t* into, int64_t x, uint8_t width, bool sign) {
    // The signed kinds go through a 32-bit signed intermediate: a value outside it gives the indefinite
    // pattern.
    const int64_t bits = sign && (x > INT32_MAX || x < INT32_MIN) ? INT32_MIN : x;
    if (width == 1) {
        std::memcpy(into, &bits, 1);
    } else if (width == 2) {
        std::memcpy(into, &bits, 2);
    } else {
        std::memcpy(into, &bits, 4);
    }
}

// What a script function's call gave the numeric form: 1 with its number, -1 with its error.
inline int32_t Returned(const ScriptValue& returned, Number& out, int32_t& error, const char*& cursor) {
    if (returned.error) {
        error = returned.error;
        cursor = returned.cursor;
        return -1;
    }
    out = ScriptArithmetic::NumberOf(returned);
    return 1;
}

} // namespace

// Made twice, for programs that call script functions and those that do not: the run of a program without
// such calls is the hottest path of most scripts and keeps nothing it does not need.
template <bool kCalls>
[[gnu::always_inline]] inline bool CCalcManager::RunNumericCode(const NumericProgram& p,
                                                                const NumericProgram::Name* names,
                                                                Slot* stack, NumberResult& v) {
    using In = NumericInstruction;
    Slot* top = stack - 1;
    int64_t targetOffset = 0;
    uint8_t* memory = variables->MemoryBase();
    // Whether a script function has run (nothing may give way after that), and the binding's calls made.
    bool committed = false;
    int32_t callsMade = 0;
    const int32_t base = kCalls ? depth : 0;
    for (const In* in = p.code.data();; ++in) {
        switch (in->code) {
        case In::kPush:
            ++top;
            top->intValue = in->intValue;
            top->realValue = in->realValue;
            break;
        case In::kLoad:
            ++top;
            LoadNumber(in->kind, memory + At<kCalls>(*in, names), top->intValue, top->realValue);
            break;
        case In::kLoadInt: {
            int32_t x;
            std::memcpy(&x, memory + At<kCalls>(*in, names), sizeof x);
            PutInteger(*++top, x);
            break;
        }
        case In::kLoadUInt: {
            uint32_t x;
            std::memcpy(&x, memory + At<kCalls>(*in, names), sizeof x);
            PutInteger(*++top, x);
            break;
        }
        case In::kLoadUChar:
            PutInteger(*++top, memory[At<kCalls>(*in, names)]);
            break;
        case In::kLoadIndexed:
        case In::kTargetIndexed: {
            // The index as ReadSimple converts it, and the element as ElementOffset finds it.
            const int64_t index =
                in->real
                    ? static_cast<int32_t>(ScriptArithmetic::Convert(NumberIn(*top, KindDouble), KindInt).i)
                    : static_cast<int32_t>(top->intValue);
            if (index < 0 || index >= in->count) {
                return false;
            }
            const int64_t offset = At<kCalls>(*in, names) + index * in->elementSize;
            if (in->code == In::kTargetIndexed) {
                targetOffset = offset;
                if (!in->read) {
                    --top;
                    break;
                }
            }
            LoadNumber(in->kind, memory + offset, top->intValue, top->realValue);
            break;
        }
        case In::kNormalize: {
            Slot& x = in->read ? top[-1] : top[0];
            x.intValue = Normalized(x.intValue, in->shift, in->sign);
            break;
        }
        case In::kAddInt:
            --top;
            top->intValue = static_cast<int32_t>(static_cast<uint32_t>(top[0].intValue + top[1].intValue));
            break;
        case In::kSubtractInt:
            --top;
            top->intValue = static_cast<int32_t>(static_cast<uint32_t>(top[0].intValue - top[1].intValue));
            break;
        case In::kAddUInt:
            --top;
            top->intValue = static_cast<uint32_t>(top[0].intValue + top[1].intValue);
            break;
        case In::kSubtractUInt:
            --top;
            top->intValue = static_cast<uint32_t>(top[0].intValue - top[1].intValue);
            break;
        case In::kIntArithmetic: {
            const auto x = static_cast<uint64_t>(top[-1].intValue);
            const auto y = static_cast<uint64_t>(top[0].intValue);
            const uint64_t r = in->id == kOpAdd ? x + y : in->id == kOpSubtract ? x - y : x * y;
            --top;
            top->intValue = Normalized(static_cast<int64_t>(r), in->shift, in->sign);
            break;
        }
        case In::kIntDivide:
            if (top[0].intValue == 0) {
                return kCalls && committed && NumericFailed(p, kErrorDivideByZero, nullptr, callsMade, v);
            }
            --top;
            top->intValue = Normalized(top[0].intValue / top[1].intValue, in->shift, in->sign);
            break;
        case In::kCompare: {
            const int64_t x = top[-1].intValue;
            const int64_t y = top[0].intValue;
            --top;
            top->intValue = (in->intValue >> ((x > y) - (x < y) + 1)) & 1;
            break;
        }
        case In::kCompareLiteral: {
            const int64_t x = top->intValue;
            const int64_t y = in->count;
            top->intValue = (in->intValue >> ((x > y) - (x < y) + 1)) & 1;
            break;
        }
        case In::kIntBits:
            --top;
            top->intValue = ScriptArithmetic::BitsOf(in->id, static_cast<uint32_t>(top[0].intValue),
                                                     static_cast<uint32_t>(top[1].intValue));
            break;
        case In::kIntRemainder: {
            const int64_t divisor = static_cast<int32_t>(top[0].intValue);
            if (divisor == 0) {
                return kCalls && committed && NumericFailed(p, kErrorDivideByZero, nullptr, callsMade, v);
            }
            --top;
            top->intValue = NormalizeInteger(KindInt, static_cast<int32_t>(top[0].intValue) % divisor);
            break;
        }
        case In::kIntLogical: {
            const bool x = Normalized(top[-1].intValue, in->shift, in->sign) != 0;
            const bool y = Normalized(top[0].intValue, in->shift, in->sign) != 0;
            --top;
            top->intValue = in->id == kOpLogicalAnd ? (x && y) : (x || y);
            break;
        }
        case In::kIntStep: {
            const auto x = static_cast<uint64_t>(Normalized(top->intValue, in->shift, in->sign));
            const int64_t r =
                Normalized(static_cast<int64_t>(in->id == kOpAdd ? x + 1 : x - 1), in->shift, in->sign);
            PutInteger(in->read ? *++top : *top, r);
            break;
        }
        case In::kStepStore: {
            const auto x = static_cast<uint64_t>(Normalized(top->intValue, in->shift, in->sign));
            const int64_t r =
                Normalized(static_cast<int64_t>(in->id == kOpAdd ? x + 1 : x - 1), in->shift, in->sign);
            StoreBits(memory + At<kCalls>(*in, names), r, in->width, in->storeSign);
            if (!in->read) {
                top->intValue = r;
            }
            break;
        }
        case In::kStepStoreInt: {
            const int64_t r = static_cast<int32_t>(static_cast<uint32_t>(top->intValue + in->intValue));
            std::memcpy(memory + At<kCalls>(*in, names), &r, 4);
            if (!in->read) {
                top->intValue = r;
            }
            break;
        }
        case In::kStepStoreUInt: {
            const int64_t r = static_cast<uint32_t>(top->intValue + in->intValue);
            std::memcpy(memory + At<kCalls>(*in, names), &r, 4);
            if (!in->read) {
                top->intValue = r;
            }
            break;
        }
        case In::kBinary:
        case In::kArithmetic: {
            const Number a = NumberIn(top[-1], in->leftKind);
            const Number b = NumberIn(top[0], in->kind);
            Number n;
            const bool done = in->code == In::kBinary ? ScriptArithmetic::BinaryOperation(in->id, a, b, n)
                                                      : ScriptArithmetic::Arithmetic(in->id, a, b, n);
            if (!done) {
                return kCalls && committed && NumericFailed(p, kErrorDivideByZero, nullptr, callsMade, v);
            }
            --top;
            Put(*top, n);
            break;
        }
        case In::kUnary:
            Put(*top, ScriptArithmetic::Unary(in->id, NumberIn(*top, in->kind)));
            break;
        case In::kStep: {
            Number n;
            ScriptArithmetic::Arithmetic(in->id, NumberIn(*top, in->kind),
                                         ScriptArithmetic::Integer(KindChar, 1), n);
            Put(in->read ? *++top : *top, n);
            break;
        }
        case In::kStoreInteger:
            StoreBits(memory + (in->indexed ? targetOffset : At<kCalls>(*in, names)), top->intValue,
                      in->width, in->storeSign);
            top -= in->read ? 1 : 0;
            break;
        case In::kStoreWhole: {
            std::memcpy(memory + (in->indexed ? targetOffset : At<kCalls>(*in, names)), &top->intValue, 4);
            top -= in->read ? 1 : 0;
            break;
        }
        case In::kStore:
            if (!variables->StoreKindAt(*names[in->name].record,
                                        in->indexed ? targetOffset : At<kCalls>(*in, names), in->kind,
                                        top->intValue, top->realValue)) {
                return kCalls && committed && NumericFailed(p, kErrorUnknownVariable, nullptr, callsMade, v);
            }
            top -= in->read ? 1 : 0;
            break;
        case In::kCall: {
            Number argument;
            if (in->count > 0) {
                argument = NumberIn(*top, in->leftKind);
                --top;
            }
            Number out;
            if (!CallNumeric(in->id, &argument, static_cast<int32_t>(in->count), out) ||
                out.kind != in->kind) {
                return false;
            }
            callsMade += kCalls ? 1 : 0;
            Put(*++top, out);
            memory = variables->MemoryBase();
            break;
        }
        case In::kFunction: {
            if (!kCalls) {
                __builtin_unreachable();
            }
            top -= in->count;
            Number out;
            int32_t error = kErrorNone;
            const char* cursor = nullptr;
            const int32_t called = CallFromNumeric(p, *in, top + 1, base, committed, out, error, cursor);
            if (called <= 0) {
                return called < 0 && NumericFailed(p, error, cursor, callsMade, v);
            }
            Put(*++top, out);
            memory = variables->MemoryBase();
            break;
        }
        case In::kCompareWholeLiteral: {
            const int64_t x = Whole(memory + At<kCalls>(*in, names), in->sign);
            const int64_t y = in->count;
            (++top)->intValue = (in->intValue >> ((x > y) - (x < y) + 1)) & 1;
            top->realValue = 0.0;
            break;
        }
        case In::kCompareWhole: {
            const int64_t x = top->intValue;
            const int64_t y = Whole(memory + At<kCalls>(*in, names), in->sign);
            top->intValue = (in->intValue >> ((x > y) - (x < y) + 1)) & 1;
            break;
        }
        case In::kArithmeticWhole: {
            const int64_t y = Whole(memory + At<kCalls>(*in, names), in->sign);
            top->intValue = WholeOf(in->id == kOpAdd ? top->intValue + y : top->intValue - y, in->sign);
            break;
        }
        case In::kArithmeticStore:
            --top;
            top->intValue = WholeOf(in->id == kOpAdd ? top[0].intValue + top[1].intValue
                                                     : top[0].intValue - top[1].intValue,
                                    in->sign);
            std::memcpy(memory + StoredAt<kCalls>(*in, names), &top->intValue, 4);
            break;
        case In::kArithmeticWholeStore: {
            const int64_t y = Whole(memory + At<kCalls>(*in, names), in->sign);
            top->intValue = WholeOf(in->id == kOpAdd ? top->intValue + y : top->intValue - y, in->sign);
            std::memcpy(memory + StoredAt<kCalls>(*in, names), &top->intValue, 4);
            break;
        }
        case In::kCallWhole: {
            Number argument;
            argument.kind = in->leftKind;
            argument.i = Whole(memory + At<kCalls>(*in, names), in->sign);
            argument.r = 0.0;
            Number out;
            if (!CallNumeric(in->id, &argument, 1, out) || out.kind != in->kind) {
                return false;
            }
            callsMade += kCalls ? 1 : 0;
            Put(*++top, out);
            memory = variables->MemoryBase();
            break;
        }
        case In::kStepWhole: {
            const int64_t x = Whole(memory + At<kCalls>(*in, names), in->sign);
            const int64_t r = WholeOf(x + in->intValue, in->sign);
            std::memcpy(memory + At<kCalls>(*in, names), &r, 4);
            PutInteger(*++top, in->read ? x : r);
            break;
        }
        case In::kEnd:
            Finish(p, *top, v);
            ++numericRuns;
            return true;
        case In::kEndCalls:
            Finish(p, *top, v);
            ++numericRuns;
            // Counted last: what the binding does then (the host may let its events through) finds the run
            // over.
            NumericCallsMade(kCalls ? callsMade : p.calls);
            return true;
        default:
            __builtin_unreachable();
        }
    }
}

bool CCalcManager::RunNumericTo(const CompiledSequence& s, NumberResult& v) {
    NumericProgram* p = s.numeric.get();
    if (!p) {
        if (s.numericKnown) {
            return false;
        }
        MakeNumeric(s);
        p = s.numeric.get();
        if (!p) {
            return false;
        }
    }
    if (p->churning) {
        return false;
    }
    // Every level the sequence would enter must pass the nesting limit and the stack guard.
    if (depth >= p->depthLimit) {
        return false;
    }
    if (depth == 0) {
        exprStart = s.start;
        stackFloor = ThreadFloor();
    }
    if (StackGuard::Frame() < stackFloor + p->frames) {
        return false;
    }
    // Where the variables are holds while the names find the same ones.
    ++p->runs;
    if (p->visibility != variables->Visibility() && !ResolveNumeric(*p)) {
        return false;
    }
    if (p->functionCalls > 0) {
        return RunCallingNumeric(*p, v);
    }
    // A run that calls no script function never starts another before it ends (the binding's calls only
    // read), so the program's own stack and places serve.
    return RunNumericCode<false>(*p, p->names.data(), p->stack.data(), v);
}

[[gnu::noinline]] bool CCalcManager::RunCallingNumeric(NumericProgram& p, NumberResult& v) {
    // A script function may run this evaluation again, where its names find other variables: this run keeps
    // its own places and stack.
    NumericProgram::Name names[NumericProgram::kMaxCallingNames];
    Slot stack[NumericProgram::kMaxStack];
    std::copy(p.names.begin(), p.names.end(), names);
    ++p.active;
    const bool done = RunNumericCode<true>(p, names, stack, v);
    --p.active;
    if (done) {
        ++callingRuns;
    }
    return done;
}

[[gnu::always_inline]] inline int32_t CCalcManager::CallOnFrame(const NumericProgram& p,
                                                                const NumericInstruction& in,
                                                                const Slot* args, int32_t base,
                                                                const FrameBody* body, Number& out,
                                                                int32_t& error, const char*& cursor) {
    const UserFunction& f = *in.function;
    const UserFunction::FrameLayout& layout = f.frame;
    // The frame takes the bytes the parameters would, one level deeper than the caller's scope.
    CallFrame frame;
    frame.function = &f;
    frame.body = body;
    frame.scope = variables->ScopeLevel() + 1;
    frame.at = variables->AllocateFrame(layout.size);
    if (frame.at < 0) {
        error = kErrorCannotRegisterVariable;
        cursor = nullptr;
        return -1;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(in.count); ++i) {
        const int32_t kind = p.argumentKinds[static_cast<size_t>(in.first + i)];
        variables->StoreKindAt(layout.shapes[i], frame.at + layout.offsets[i], kind, args[i].intValue,
                               args[i].realValue);
    }
    const int32_t saved = depth;
    depth = base + in.levels;
    ++f.frameCallsOn;
    ScriptValue returned = RunFunctionBody(f, in.cursor, &f.bodyFirst, &frame);
    if (--f.frameCallsOn == 0 && !f.retiredBodies.empty()) {
        f.retiredBodies.clear();
    }
    depth = saved;
    frameCalls += frame.registered ? 0 : 1;
    return Returned(returned, out, error, cursor);
}

int32_t CCalcManager::CallFromNumeric(const NumericProgram& p, const NumericInstruction& in, const Slot* args,
                                      int32_t base, bool& committed, Number& out, int32_t& error,
                                      const char*& cursor) {
    const UserFunction& f = *in.function;
    if (callDepth >= kMaxCallDepth || StackGuard::Frame() < StackGuard::Floor()) {
        if (!committed) {
            return 0;
        }
        error = kErrorMaximumLoop;
        cursor = nullptr;
        return -1;
    }
    committed = true;
    if (FrameReady(f, in.count)) {
        // Only a body laid out for frames runs with its parameters in one.
        const FrameBody* held = f.frameBody.get();
        const FrameBody* body =
            held && held->MadeFor(f.bodyFirst, variables->TypesVersion(), functionsVersion) &&
                    held->rangesChecked == flow->RangesRun()
                ? held
                : flow->FrameBodyOf(f);
        if (body) {
            return CallOnFrame(p, in, args, base, body, out, error, cursor);
        }
    }
    // The arguments were evaluated in the caller's scope; the parameters are registered one level deeper.
    const int32_t outerLevel = variables->ScopeLevel();
    for (int32_t i = 0; i < static_cast<int32_t>(in.count); ++i) {
        const size_t before = variables->VariableCount();
        if (!RegisterParameter(f, static_cast<size_t>(i), outerLevel + 1)) {
            // Parameters registered before the failure are dropped again.
            variables->EnterScope();
            variables->LeaveScope();
            error = kErrorCannotRegisterVariable;
            cursor = nullptr;
            return -1;
        }
        const VariableRecord* record = NewParameter(f, static_cast<size_t>(i), before);
        if (record && record->kind != KindNone) {
            const int32_t kind = p.argumentKinds[static_cast<size_t>(in.first + i)];
            variables->StoreKindAt(*record, CVariableManager::ElementOffset(*record, 0), kind,
                                   args[i].intValue, args[i].realValue);
        }
    }
    // The function's statements run at the depth the sequence would have reached at the call.
    const int32_t saved = depth;
    depth = base + in.levels;
    ScriptValue returned = RunFunctionBody(f, in.cursor, compiledPaths ? &f.bodyFirst : nullptr);
    depth = saved;
    return Returned(returned, out, error, cursor);
}

[[gnu::always_inline]] inline bool CCalcManager::RunFrameNumeric(const CompiledSequence& s, NumberResult& v) {
    NumericProgram* p = s.numeric.get();
    // The checks of RunNumericTo; the instructions are those the registered parameters had.
    if (!p || p->churning || p->code.empty() || depth >= p->depthLimit ||
        StackGuard::Frame() < stackFloor + p->frames) {
        return false;
    }
    const CallFrame& frame = *activeFrame;
    const UserFunction& f = *frame.function;
    if (p->frameFunction != &f || p->frameMade != p->made || p->frameTypes != f.frame.stamp) {
        MapFrame(*p, f);
    }
    if (!p->frameUsable) {
        return false;
    }
    // Only the places are read: a store through a record is not made for frames.
    alignas(NumericProgram::Name) unsigned char
        room[sizeof(NumericProgram::Name) * NumericProgram::kMaxCallingNames];
    auto* names = reinterpret_cast<NumericProgram::Name*>(room);
    for (size_t j = 0; j < p->names.size(); ++j) {
        new (&names[j]) NumericProgram::Name();
        names[j].base = frame.at + f.frame.offsets[p->frameParameters[j]];
    }
    Slot stack[NumericProgram::kMaxStack];
    ++p->runs;
    ++p->active;
    const bool done = RunNumericCode<true>(*p, names, stack, v);
    --p->active;
    if (done && p->functionCalls > 0) {
        ++callingRuns;
    }
    return done;
}

bool CCalcManager::RunOnFrame(const CompiledSequence* program, NumberResult& result) {
    if (compiledPaths && program && program->functionsVersion == functionsVersion &&
        RunFrameNumeric(*program, result)) {
        return true;
    }
    RegisterFrameParameters();
    return EvaluateKeptNumber(program, result);
}

void CCalcManager::MapFrame(NumericProgram& p, const UserFunction& f) {
    p.frameFunction = &f;
    p.frameMade = p.made;
    p.frameTypes = f.frame.stamp;
    p.frameUsable = false;
    if (p.names.size() > NumericProgram::kMaxCallingNames) {
        return;
    }
    p.frameParameters.assign(p.names.size(), 0);
    for (size_t j = 0; j < p.names.size(); ++j) {
        const std::string& name = p.names[j].site->name;
        const auto found = std::find(f.parameterNames.begin(), f.parameterNames.end(), name);
        if (found == f.parameterNames.end()) {
            return;
        }
        const auto k = static_cast<size_t>(found - f.parameterNames.begin());
        const VariableRecord& shape = f.frame.shapes[k];
        NumericProgram::Shape wanted;
        wanted.kind = shape.kind;
        wanted.elementSize = shape.elementSize;
        if (!(p.names[j].shape == wanted)) {
            return;
        }
        p.frameParameters[j] = static_cast<int8_t>(k);
    }
    // A store through the registry needs the variable's record.
    for (const NumericInstruction& in : p.code) {
        if (in.code == NumericInstruction::kStore) {
            return;
        }
    }
    p.frameUsable = true;
}

bool CCalcManager::NumericFailed(const NumericProgram& p, int32_t error, const char* cursor,
                                 int32_t callsMade, NumberResult& v) {
    // Errors the numeric form reports itself happen in the kept text: the statement reports them where it
    // begins.
    v.error = error;
    v.cursor = cursor ? cursor : p.cursor;
    ++numericRuns;
    if (callsMade > 0) {
        NumericCallsMade(callsMade);
    }
    return true;
}

bool CCalcManager::RunOutermost(const CompiledSequence& s, FastValue& v) {
    NumberResult r;
    if (!RunNumericTo(s, r)) {
        return false;
    }
    if (r.error) {
        v = FastValue::Error(r.error, r.cursor);
        return true;
    }
    v.kind = r.number.kind;
    v.level = r.level;
    v.intValue = r.number.i;
    v.realValue = r.number.r;
    v.cursor = r.cursor;
    return true;
}
