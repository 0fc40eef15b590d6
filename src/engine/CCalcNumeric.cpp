// The numeric form of an outermost compiled evaluation: the loop conditions, counters and sums that make up
// most of a script's running time read numeric variables (and the data, through the binding's readers),
// compute and store one number. Such an evaluation is flattened once into operations on a small stack of
// numbers, which are made into instructions for the variables the names find and the kinds those have, again
// whenever the registry's visibility count changes. Everything before the one store only reads, so when
// anything is not as foreseen the numeric form stops before the store and the compiled sequence runs instead,
// with exactly its usual result and error.
#include "engine/CCalcManager.h"

#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/ScriptArithmetic.h"
#include "engine/StackGuard.h"

#include <algorithm>
#include <cstring>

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
inline void Finish(const NumericProgram& p, const Slot& result, TreeResult& v) {
    v.number.kind = p.resultKind;
    v.level = p.level;
    v.number.i = result.intValue;
    v.number.r = result.realValue;
    v.cursor = p.cursor;
    v.error = kErrorNone;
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

} // namespace

bool CCalcManager::RunNumericTo(const CompiledSequence& s, TreeResult& v) {
    using In = NumericInstruction;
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
    // The instructions hold while the names find the same variables.
    const uint64_t visibility = variables->Visibility();
    ++p->runs;
    if (p->visibility != visibility) {
        if (p->made >= 8 && p->made * 4 > p->runs) {
            p->churning = true;
            return false;
        }
        if (p->refused == visibility || !PrepareNumeric(*p)) {
            return false;
        }
        ++p->made;
    }
    // A run never starts another before it ends (the binding's calls only read), so the program's own stack
    // serves.
    Slot* top = p->stack.data() - 1;
    int64_t targetOffset = 0;
    uint8_t* memory = variables->MemoryBase();
    for (const In* in = p->code.data();; ++in) {
        switch (in->code) {
        case In::kPush:
            ++top;
            top->intValue = in->intValue;
            top->realValue = in->realValue;
            break;
        case In::kLoad:
            ++top;
            LoadNumber(in->kind, memory + in->offset, top->intValue, top->realValue);
            break;
        case In::kLoadInt: {
            int32_t x;
            std::memcpy(&x, memory + in->offset, sizeof x);
            PutInteger(*++top, x);
            break;
        }
        case In::kLoadUInt: {
            uint32_t x;
            std::memcpy(&x, memory + in->offset, sizeof x);
            PutInteger(*++top, x);
            break;
        }
        case In::kLoadUChar:
            PutInteger(*++top, memory[in->offset]);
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
            const int64_t offset = in->offset + index * in->elementSize;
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
                return false;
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
            StoreBits(memory + in->offset, r, in->width, in->storeSign);
            if (!in->read) {
                top->intValue = r;
            }
            break;
        }
        case In::kStepStoreInt: {
            const int64_t r = static_cast<int32_t>(static_cast<uint32_t>(top->intValue + in->intValue));
            std::memcpy(memory + in->offset, &r, 4);
            if (!in->read) {
                top->intValue = r;
            }
            break;
        }
        case In::kStepStoreUInt: {
            const int64_t r = static_cast<uint32_t>(top->intValue + in->intValue);
            std::memcpy(memory + in->offset, &r, 4);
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
                return false;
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
            StoreBits(memory + (in->indexed ? targetOffset : in->offset), top->intValue, in->width,
                      in->storeSign);
            top -= in->read ? 1 : 0;
            break;
        case In::kStoreWhole: {
            std::memcpy(memory + (in->indexed ? targetOffset : in->offset), &top->intValue, 4);
            top -= in->read ? 1 : 0;
            break;
        }
        case In::kStore:
            if (!variables->StoreKindAt(*in->record, in->indexed ? targetOffset : in->offset, in->kind,
                                        top->intValue, top->realValue)) {
                return false;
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
            Put(*++top, out);
            memory = variables->MemoryBase();
            break;
        }
        case In::kCompareWholeLiteral: {
            const int64_t x = Whole(memory + in->offset, in->sign);
            const int64_t y = in->count;
            (++top)->intValue = (in->intValue >> ((x > y) - (x < y) + 1)) & 1;
            top->realValue = 0.0;
            break;
        }
        case In::kCompareWhole: {
            const int64_t x = top->intValue;
            const int64_t y = Whole(memory + in->offset, in->sign);
            top->intValue = (in->intValue >> ((x > y) - (x < y) + 1)) & 1;
            break;
        }
        case In::kArithmeticWhole: {
            const int64_t y = Whole(memory + in->offset, in->sign);
            top->intValue = WholeOf(in->id == kOpAdd ? top->intValue + y : top->intValue - y, in->sign);
            break;
        }
        case In::kArithmeticStore:
            --top;
            top->intValue = WholeOf(in->id == kOpAdd ? top[0].intValue + top[1].intValue
                                                     : top[0].intValue - top[1].intValue,
                                    in->sign);
            std::memcpy(memory + in->stored, &top->intValue, 4);
            break;
        case In::kArithmeticWholeStore: {
            const int64_t y = Whole(memory + in->offset, in->sign);
            top->intValue = WholeOf(in->id == kOpAdd ? top->intValue + y : top->intValue - y, in->sign);
            std::memcpy(memory + in->stored, &top->intValue, 4);
            break;
        }
        case In::kCallWhole: {
            Number argument;
            argument.kind = in->leftKind;
            argument.i = Whole(memory + in->offset, in->sign);
            argument.r = 0.0;
            Number out;
            if (!CallNumeric(in->id, &argument, 1, out) || out.kind != in->kind) {
                return false;
            }
            Put(*++top, out);
            memory = variables->MemoryBase();
            break;
        }
        case In::kStepWhole: {
            const int64_t x = Whole(memory + in->offset, in->sign);
            const int64_t r = WholeOf(x + in->intValue, in->sign);
            std::memcpy(memory + in->offset, &r, 4);
            PutInteger(*++top, in->read ? x : r);
            break;
        }
        case In::kEnd:
            Finish(*p, *top, v);
            ++numericRuns;
            return true;
        case In::kEndCalls:
            Finish(*p, *top, v);
            ++numericRuns;
            // Counted last: what the binding does then (the host may let its events through) finds the run
            // over.
            NumericCallsMade(p->calls);
            return true;
        default:
            __builtin_unreachable();
        }
    }
}
