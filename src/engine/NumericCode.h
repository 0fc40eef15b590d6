// The run of a numeric form's instructions, shared by the evaluations of kept expressions and by the bodies
// of calls whose parameters are in frames.
#pragma once

#include "engine/CCalcManager.h"

#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/ScriptArithmetic.h"
#include "engine/StackGuard.h"

#include <cstring>

namespace NumericCode {

using ScriptArithmetic::IsNumeric;
using ScriptArithmetic::Number;

using Slot = NumericSlot;

// Stack slots carry no kind, so the kind always comes from the instruction that reads the slot;
// only the two payloads are copied.
inline Number NumberIn(const Slot& s, int32_t kind) {
    Number n;
    n.kind = kind;
    n.i = s.intValue;
    n.r = s.realValue;
    return n;
}

// Only the payloads are written. The slot's kind stays with whatever instruction reads it next,
// which is why Put needs no kind argument.
inline void Put(Slot& s, const Number& n) {
    s.intValue = n.i;
    s.realValue = n.r;
}

// The real part is zeroed so that a slot reused from an earlier, real-valued push keeps no stale
// double beside the integer.
inline void PutInteger(Slot& s, int64_t value) {
    s.intValue = value;
    s.realValue = 0.0;
}

// NormalizeInteger for the integer kind whose values a shift by `shift` bits and back keeps.
inline int64_t Normalized(int64_t value, uint8_t shift, bool sign) {
    // Shifting left and back keeps the low (64 - shift) bits, sign-extending them when sign is
    // set. For example, with shift 56 and value 0x1FF, up is 0xFF00000000000000, which gives -1
    // when signed and 255 when unsigned.
    const uint64_t up = static_cast<uint64_t>(value) << shift;
    return sign ? static_cast<int64_t>(up) >> shift : static_cast<int64_t>(up >> shift);
}

// StackGuard::Floor() of the calling thread, kept where it costs least to read.
inline uintptr_t ThreadFloor() {
    // Zero means "not yet read", so StackGuard::Floor() runs once per thread and later calls cost
    // only a thread-local load.
    static thread_local uintptr_t floor = 0;
    if (floor == 0) {
        floor = StackGuard::Floor();
    }
    return floor;
}

// The result of a numeric form's run: the one number left on its stack.
inline void Finish(const NumericProgram& p, const Slot& result, NumberResult& v) {
    // The result's kind, level and cursor come from the program, not from the slot. The error is
    // cleared explicitly because v may hold an earlier run's error.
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
    // Offsets are relative to MemoryBase(). A program with calls reads the base from its names
    // table on every instruction, while the other form uses the offset stored in the instruction.
    return kCalls ? names[in.name].base : in.at;
}
template <bool kCalls>
inline int64_t StoredAt(const NumericInstruction& in, const NumericProgram::Name* names) {
    return kCalls ? names[in.stored].base : in.storedAt;
}

// An int (sign) or unsigned int at `at`.
inline int64_t Whole(const uint8_t* at, bool sign) {
    // memcpy reads the four bytes without any alignment requirement. With the bytes FF FF FF FF,
    // the result is -1 when sign is set and 4294967295 otherwise.
    uint32_t x;
    std::memcpy(&x, at, sizeof x);
    return sign ? static_cast<int64_t>(static_cast<int32_t>(x)) : static_cast<int64_t>(x);
}

// An integer of the int (sign) or unsigned int kind.
inline int64_t WholeOf(int64_t x, bool sign) {
    // Keeps only the low 32 bits. For example, 0x100000005 gives 5, and 0xFFFFFFFF gives -1 when
    // signed and 4294967295 when unsigned.
    return sign ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(x)))
                : static_cast<int64_t>(static_cast<uint32_t>(x));
}

// StoreIntegerAt of x into a variable that is not read-only, `width` bytes, signed when `sign`.
inline void StoreBits(uint8_t* into, int64_t x, uint8_t width, bool sign) {
    // The signed kinds go through a 32-bit signed intermediate: a value outside it gives the indefinite
    // pattern.
    const int64_t bits = sign && (x > INT32_MAX || x < INT32_MIN) ? INT32_MIN : x;
    // This copies the first width bytes of bits. For a signed store, x = 3000000000 lies outside
    // int32, so bits is INT32_MIN before the copy.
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
    // An error takes precedence over any value; the cursor of the returned value marks where that
    // error stands.
    if (returned.error) {
        error = returned.error;
        cursor = returned.cursor;
        return -1;
    }
    out = ScriptArithmetic::NumberOf(returned);
    return 1;
}

} // namespace NumericCode

// Made twice, for programs that call script functions and those that do not: the run of a program without
// such calls is the hottest path of most scripts and keeps nothing it does not need.
template <bool kCalls>
[[gnu::always_inline]] inline bool CCalcManager::RunNumericCode(const NumericProgram& p,
                                                                const NumericProgram::Name* names,
                                                                NumericSlot* stack, NumberResult& v) {
    using namespace NumericCode;
    using In = NumericInstruction;
    // top starts one below the stack, and every push increments it before writing. top therefore
    // always points at the last pushed slot, and stack - 1 means empty.
    Slot* top = stack - 1;
    // kTargetIndexed sets this offset, and indexed stores (in->indexed) read it. The target
    // instruction must therefore precede its store.
    int64_t targetOffset = 0;
    // This base is read again after every binding or script call (kCall, kFunction, kCallWhole).
    // The code never assumes it stays fixed across them.
    uint8_t* memory = variables->MemoryBase();
    // Whether a script function has run (nothing may give way after that), and the binding's calls made.
    bool committed = false;
    int32_t callsMade = 0;
    // This is the nesting depth when the run began, handed to each script call made from this run.
    const int32_t base = kCalls ? depth : 0;
    // The loop has no bound of its own. It leaves only at kEnd, kEndCalls or a failing return, so
    // every program must end with one of the two end instructions.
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
            // An index outside the array makes the run give way by returning false, without
            // filling v.
            if (index < 0 || index >= in->count) {
                return false;
            }
            // For example, a base of 100, index 3 and elementSize 4 give the offset 112.
            const int64_t offset = At<kCalls>(*in, names) + index * in->elementSize;
            // The target keeps the offset for the store that follows. Without read, the index is
            // popped because the store needs no old value. With read, the element's current value
            // replaces the index on the stack.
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
            // Wraps through uint32 to a signed 32-bit value, so 2147483647 + 1 gives -2147483648.
            top->intValue = static_cast<int32_t>(static_cast<uint32_t>(top[0].intValue + top[1].intValue));
            break;
        case In::kSubtractInt:
            --top;
            top->intValue = static_cast<int32_t>(static_cast<uint32_t>(top[0].intValue - top[1].intValue));
            break;
        case In::kAddUInt:
            --top;
            // Wraps to unsigned 32 bits, so 0 - 1 gives 4294967295.
            top->intValue = static_cast<uint32_t>(top[0].intValue + top[1].intValue);
            break;
        case In::kSubtractUInt:
            --top;
            top->intValue = static_cast<uint32_t>(top[0].intValue - top[1].intValue);
            break;
        case In::kIntArithmetic: {
            const auto x = static_cast<uint64_t>(top[-1].intValue);
            const auto y = static_cast<uint64_t>(top[0].intValue);
            // The arithmetic is done in uint64 so that overflow is defined. Any id other than add
            // or subtract is taken as multiply. Normalized then cuts the result to the kind's
            // width.
            const uint64_t r = in->id == kOpAdd ? x + y : in->id == kOpSubtract ? x - y : x * y;
            --top;
            top->intValue = Normalized(static_cast<int64_t>(r), in->shift, in->sign);
            break;
        }
        case In::kIntDivide:
            // The divisor is checked before popping. Without calls, or before any script function
            // ran, the run just gives way by returning false. After a script function ran, the
            // error is reported through NumericFailed instead.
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
            // in->intValue is a three-bit mask indexed by the comparison: 0 for less, 1 for equal,
            // 2 for greater. For example, a mask of 3 (less and equal) gives 1 exactly when x <=
            // y.
            top->intValue = (in->intValue >> ((x > y) - (x < y) + 1)) & 1;
            break;
        }
        case In::kCompareLiteral: {
            const int64_t x = top->intValue;
            // For this form, the literal being compared against is held in count.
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
            // The divisor is cut to int32 before the zero check, so a value of 0x100000000 counts
            // as a division by zero.
            const int64_t divisor = static_cast<int32_t>(top[0].intValue);
            if (divisor == 0) {
                return kCalls && committed && NumericFailed(p, kErrorDivideByZero, nullptr, callsMade, v);
            }
            --top;
            top->intValue = NormalizeInteger(KindInt, static_cast<int32_t>(top[0].intValue) % divisor);
            break;
        }
        case In::kIntLogical: {
            // Both operands are normalized first, so bits outside the kind's width do not count.
            // With shift 56, the value 256 becomes 0 and tests false.
            const bool x = Normalized(top[-1].intValue, in->shift, in->sign) != 0;
            const bool y = Normalized(top[0].intValue, in->shift, in->sign) != 0;
            --top;
            top->intValue = in->id == kOpLogicalAnd ? (x && y) : (x || y);
            break;
        }
        case In::kIntStep: {
            // With read, the old value stays and the stepped value is pushed above it; without
            // read, the stepped value replaces it. For an unsigned 8-bit kind (shift 56), 255
            // steps up to 0.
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
            // The stepped value goes to the variable. On the stack, the old value is kept when
            // read is set; otherwise top takes the new value.
            StoreBits(memory + At<kCalls>(*in, names), r, in->width, in->storeSign);
            if (!in->read) {
                top->intValue = r;
            }
            break;
        }
        case In::kStepStoreInt: {
            // in->intValue is the step amount. The sum wraps to a signed 32-bit value before the
            // four bytes are stored.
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
            // Any failure of either operation is reported as a division by zero, under the same
            // give-way rule as the integer division.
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
            // Non-integer kinds step by adding or subtracting a char 1 through the general
            // arithmetic, so a double x of 2.5 becomes 3.5. Arithmetic's result flag is not
            // checked here.
            ScriptArithmetic::Arithmetic(in->id, NumberIn(*top, in->kind),
                                         ScriptArithmetic::Integer(KindChar, 1), n);
            Put(in->read ? *++top : *top, n);
            break;
        }
        case In::kStoreInteger:
            // An indexed store writes at the offset its kTargetIndexed found. The stored value is
            // popped only when read is set.
            StoreBits(memory + (in->indexed ? targetOffset : At<kCalls>(*in, names)), top->intValue,
                      in->width, in->storeSign);
            top -= in->read ? 1 : 0;
            break;
        case In::kStoreWhole: {
            // Copies four bytes of intValue straight into the variable, with no range conversion.
            std::memcpy(memory + (in->indexed ? targetOffset : At<kCalls>(*in, names)), &top->intValue, 4);
            top -= in->read ? 1 : 0;
            break;
        }
        case In::kStore:
            // This general store goes through the registry with the variable's record. A refusal
            // is reported as an unknown variable once a script function has run, and otherwise
            // makes the run give way.
            if (!variables->StoreKindAt(*names[in->name].record,
                                        in->indexed ? targetOffset : At<kCalls>(*in, names), in->kind,
                                        top->intValue, top->realValue)) {
                return kCalls && committed && NumericFailed(p, kErrorUnknownVariable, nullptr, callsMade, v);
            }
            top -= in->read ? 1 : 0;
            break;
        case In::kCall: {
            Number argument;
            // A binding call takes at most one argument, popped from the stack. With count 0, a
            // default Number is passed.
            if (in->count > 0) {
                argument = NumberIn(*top, in->leftKind);
                --top;
            }
            Number out;
            // A refused call, or a result of another kind than the program was made for, gives
            // way, even after a script function ran.
            if (!CallNumeric(in->id, &argument, static_cast<int32_t>(in->count), out) ||
                out.kind != in->kind) {
                return false;
            }
            // Only the calls form counts calls as it runs. The other form reports the program's
            // fixed p.calls at kEndCalls.
            callsMade += kCalls ? 1 : 0;
            Put(*++top, out);
            memory = variables->MemoryBase();
            break;
        }
        case In::kFunction: {
            // Script calls appear only in programs made for the calls form, so the other form
            // treats this case as impossible.
            if (!kCalls) {
                __builtin_unreachable();
            }
            // The arguments are popped, and top + 1 then points at the first of them, which is
            // passed to CallFromNumeric.
            top -= in->count;
            Number out;
            int32_t error = kErrorNone;
            const char* cursor = nullptr;
            const int32_t called = CallFromNumeric(p, *in, top + 1, base, committed, out, error, cursor);
            // A positive result pushes the returned number. Zero gives way by returning false. A
            // negative result reports the call's error and cursor through NumericFailed.
            if (called <= 0) {
                return called < 0 && NumericFailed(p, error, cursor, callsMade, v);
            }
            Put(*++top, out);
            memory = variables->MemoryBase();
            break;
        }
        case In::kCompareWholeLiteral: {
            // Compares a 32-bit variable directly with the literal in count, pushing the 0 or 1
            // result with a cleared real part.
            const int64_t x = Whole(memory + At<kCalls>(*in, names), in->sign);
            const int64_t y = in->count;
            (++top)->intValue = (in->intValue >> ((x > y) - (x < y) + 1)) & 1;
            top->realValue = 0.0;
            break;
        }
        case In::kCompareWhole: {
            const int64_t x = top->intValue;
            // Compares the top slot with a 32-bit variable, replacing the top with the 0 or 1
            // result.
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
            // Pops two operands, wraps their sum or difference to 32 bits, stores it in the stored
            // variable and leaves it on top as the expression's value.
            --top;
            top->intValue = WholeOf(in->id == kOpAdd ? top[0].intValue + top[1].intValue
                                                     : top[0].intValue - top[1].intValue,
                                    in->sign);
            std::memcpy(memory + StoredAt<kCalls>(*in, names), &top->intValue, 4);
            break;
        case In::kWholeLiteral: {
            // Pushes the variable plus or minus the literal, wrapped to 32 bits, without storing
            // it.
            const int64_t x = Whole(memory + At<kCalls>(*in, names), in->sign);
            PutInteger(*++top, WholeOf(in->id == kOpAdd ? x + in->intValue : x - in->intValue, in->sign));
            break;
        }
        case In::kArithmeticWholeStore: {
            // Like kArithmeticWhole, but the wrapped result is also written to the stored
            // variable.
            const int64_t y = Whole(memory + At<kCalls>(*in, names), in->sign);
            top->intValue = WholeOf(in->id == kOpAdd ? top->intValue + y : top->intValue - y, in->sign);
            std::memcpy(memory + StoredAt<kCalls>(*in, names), &top->intValue, 4);
            break;
        }
        case In::kCallWhole: {
            Number argument;
            argument.kind = in->leftKind;
            // The single argument is read straight from a 32-bit variable instead of from the
            // stack.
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
            // Steps the variable in place. For an unsigned variable holding 4294967295 and a step
            // of +1, 0 is stored, and 4294967295 is pushed when read is set (otherwise 0).
            const int64_t x = Whole(memory + At<kCalls>(*in, names), in->sign);
            const int64_t r = WholeOf(x + in->intValue, in->sign);
            std::memcpy(memory + At<kCalls>(*in, names), &r, 4);
            PutInteger(*++top, in->read ? x : r);
            break;
        }
        case In::kEnd:
            // Exactly one slot should remain at this point; its payload becomes the result.
            Finish(p, *top, v);
            ++numericRuns;
            return true;
        case In::kEndCalls:
            // The calls form reports the calls counted during this run, while the other form
            // reports the program's fixed count p.calls.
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

// The run of a kept expression's numeric form found ready (NumberReady) for the registry as it is: what
// RunNumericTo does after its checks.
[[gnu::always_inline]] inline bool CCalcManager::RunReadyNumber(const CompiledSequence& s,
                                                                NumberResult& result) {
    // The program is non-const because its run count and its own stack change.
    NumericProgram& p = *s.numeric;
    // Only the outermost evaluation (depth 0) sets the expression start and stack floor; nested
    // evaluations keep those of the evaluation around them.
    if (depth == 0) {
        exprStart = s.start;
        stackFloor = NumericCode::ThreadFloor();
    }
    ++p.runs;
    // The no-calls form is used, so the names table passed here is never read: stored offsets are
    // used instead.
    return RunNumericCode<false>(p, p.names.data(), p.stack.data(), result);
}
