#pragma once

#include "engine/EngineErrors.h"
#include "engine/ScriptArithmetic.h"
#include "engine/ScriptOperators.h"
#include "engine/ScriptValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CompiledSequence;
struct OperatorRow;
struct VariableRecord;
struct UserFunction;

// One turn of the evaluation loop of CCalcManager, decided from the text once: what stands at the cursor and
// what the loop does with it. Running a step has exactly the effect of that turn of the loop.
struct CompiledStep {
    enum Kind : uint8_t {
        kValue,     // a literal: the value replaces the current one
        kVariable,  // a variable path of one name with at most one index: read through the registry's records
        kPath,      // any other variable path, read as the text evaluator reads it
        kFunction,  // a call of a script function
        kOperator,  // an operator row with its handler
        kExtension, // a function of the binding (IsExtension)
    };
    Kind kind = kValue;
    // kOperator: which handler runs it.
    OperatorClass operatorClass = OperatorClass::Other;
    // Where the loop stands before the step.
    const char* at = nullptr;
    // The literal value (cursor after it) for kValue.
    ScriptValue value;
    // kOperator and kExtension: the row and the position after its text.
    const OperatorRow* row = nullptr;
    const char* afterText = nullptr;
    // kFunction.
    const UserFunction* function = nullptr;
    // kVariable: the name, its interned id (of generation nameGeneration), the index expression (null: none)
    // and the position after the path.
    std::string name;
    // Interned again when the registry starts a new generation of ids.
    mutable int32_t nameId = -1;
    mutable uint32_t nameGeneration = 0;
    // The variable the name found, while the registry's visibility count stays siteVisibility.
    mutable uint64_t siteVisibility = ~0ull;
    mutable VariableRecord* siteRecord = nullptr;
    const char* indexAt = nullptr;
    const char* pathEnd = nullptr;
    // The compiled operands the handler evaluates (may be null: evaluated through the cache then), and the
    // arguments of a function call.
    const CompiledSequence* operand = nullptr;
    const CompiledSequence* operand2 = nullptr;
    std::vector<const CompiledSequence*> arguments;
};

// A compiled evaluation that reads numeric variables of the registry, calls binding functions that only read
// and script functions that take and give numbers, computes with numbers and at most stores one number as its
// last act, flattened into operations on a stack of numbers. Until its first call of a script function or its
// store nothing changes, so when anything is not as foreseen before then (a name that finds no numeric
// variable, an index outside its variable, a zero divisor, a refused store, a call the binding cannot answer)
// it stops and the evaluation runs as compiled; after that call it gives exactly the results and errors the
// compiled evaluation gives.
struct NumericOperation {
    enum Code : uint8_t {
        kLiteral,     // push the number
        kRead,        // push the element 0 of the site's variable
        kReadIndexed, // pop an index, push that element of the site's variable
        kBinary,      // pop two numbers, push the operator's result
        kUnary,       // replace the top number by the operator's result
        kTarget, // find the element stored to (popping its index when `indexed`); push its value when `read`
        kAssign, // store the top number into the target; it stays the result
        kCompound,  // pop the right number and the target's value, store and push their result
        kIncDec,    // replace the target's value by itself plus or minus one, stored (`read`: postfix)
        kExtension, // pop `arguments` numbers (0 or 1), push what the binding function id gives for them
        kFunction,  // pop `arguments` numbers, push what the script function gives for them
    };
    Code code = kLiteral;
    bool indexed = false;
    bool read = false;
    int32_t id = 0; // the operator id; for kCompound and kIncDec that of its arithmetic (ArithmeticOf)
    int32_t kind = KindInt;
    int32_t arguments = 0;
    int64_t intValue = 0;
    double realValue = 0.0;
    // The name site (kRead, kReadIndexed, kTarget) and its place among the program's names.
    const CompiledStep* site = nullptr;
    int32_t name = 0;
    // kFunction: the function, the evaluation levels entered when it is called, and where the compiled
    // evaluation stands after its ")".
    const UserFunction* function = nullptr;
    int32_t levels = 0;
    const char* cursor = nullptr;
};

// One operation of a numeric form made for the shapes (kind, element count and size, read-only flag) of the
// variables its names find, and so for the kinds of all its numbers: each number on the stack has a kind
// known before the run, and the integer arithmetic that most loops do needs no look at a kind. A variable is
// reached through its name's place (`name`): each run finds where the variables are.
struct NumericInstruction {
    enum Code : uint8_t {
        kPush,          // push the number (intValue, realValue)
        kLoad,          // push the first element of the variable of `name`, of the kind `kind`
        kLoadInt,       // the same for an int, an unsigned int and an unsigned char
        kLoadUInt,      //
        kLoadUChar,     //
        kLoadIndexed,   // pop an index (`real`: of a real kind), push that element of the variable of name
        kTargetIndexed, // pop an index, make its element the target; push its value when `read`
        kNormalize,     // normalise the top integer (`read`: the one below it) to the integer kind of shift
                        // and sign
        // The integer operations take two integers normalised to the kind they compute in.
        kAddInt,         // "+" and "-" in int and in unsigned int
        kSubtractInt,    //
        kAddUInt,        //
        kSubtractUInt,   //
        kIntArithmetic,  // "+", "-", "*" (id), the result normalised to the kind of shift and sign
        kIntDivide,      // "/" likewise; stops for a zero divisor
        kCompare,        // a comparison of the top two integers: 1 when the order (less, equal, greater)
                         // has its bit in intValue
        kCompareLiteral, // the same with the top integer and `count`
        kIntBits,        // the bitwise operator or shift id on the top two integers, as unsigned ints
        kIntRemainder,   // "%" of the top two integers as ints; stops for a zero divisor
        kIntLogical,   // "&&" or "||" (id) of the top two integers, each tested in the kind of shift and sign
        kIntStep,      // the top integer plus or minus one (id) in the kind of shift and sign: replaces it,
                       // or is pushed above it when `read`
        kBinary,       // the operator id on the top two numbers of kinds leftKind and kind
        kUnary,        // the unary operator id on the top number of kind `kind`
        kArithmetic,   // the arithmetic id on the top two numbers of kinds leftKind and kind
        kStep,         // kIntStep for any numeric kind `kind`
        kStoreInteger, // store the top integer into an integer variable that is not read-only (name, or
                       // the target when `indexed`) of `width` bytes (`storeSign`: signed); pop it when
                       // `read`
        kStoreWhole,   // the same for a store of 4 bytes that keeps the integer as it is
        kArithmeticStore, // "+" or "-" (id) of two ints (`sign`) or unsigned ints, stored into the variable
                          // of `stored` by kStoreWhole
        kStepStore,       // kIntStep and kStoreInteger in one, the target of name; the top stays the value
                          // before when `read`, else becomes the one stored
        kStepStoreInt,    // the same for an int and an unsigned int variable, which step in their own kind:
        kStepStoreUInt,   // intValue (1 or -1) is added
        kStore,           // store the top number of kind `kind` likewise, through the registry
        kCall,            // the binding function id on `count` numbers of kind leftKind (0 or 1)
        kFunction,        // the script function on `count` numbers of the kinds from `first` on
        // A load of an int (`sign`) or unsigned int variable of name joined to the instruction after it:
        kCompareWholeLiteral,  // kLoadInt and kCompareLiteral
        kCompareWhole,         // kLoadInt as the right number of kCompare
        kArithmeticWhole,      // kLoadInt as the right number of kAddInt and the like (id)
        kWholeLiteral,         // kLoadInt, kPush of intValue and kAddInt or the like (id) after them
        kArithmeticWholeStore, // kArithmeticWhole and the kStoreWhole after it, into the variable of stored
        kStepWhole,            // kLoadInt and kStepStoreInt of the same variable
        kCallWhole,            // kLoadInt as the argument of kCall
        kEnd,                  // the result is the number left
        kEndCalls,             // the same after calls of binding functions, which are counted then
    };
    Code code = kEnd;
    bool indexed = false;
    bool read = false;
    bool real = false;
    // Integer kinds: a value is normalised to one by shifting it left by `shift` bits and back, the sign
    // extended when `sign`.
    uint8_t shift = 0;
    bool sign = false;
    uint8_t width = 0;
    bool storeSign = false;
    int32_t id = 0;
    int32_t kind = KindInt;
    int32_t leftKind = KindInt;
    int64_t intValue = 0;
    double realValue = 0.0;
    // The variable's name place, the element count and size, and the name place of a joined store; in a
    // program that calls no script function, where their first elements are for the names' variables now.
    int32_t name = 0;
    int32_t stored = 0;
    int64_t at = 0;
    int64_t storedAt = 0;
    int64_t count = 0;
    int64_t elementSize = 0;
    // kFunction: the function, the first of its arguments' kinds in the program, the evaluation levels
    // entered at the call and where an error of the call is reported.
    const UserFunction* function = nullptr;
    int32_t first = 0;
    int32_t levels = 0;
    const char* cursor = nullptr;
};

// One number on the numeric form's stack; its kind is known from the instructions.
struct NumericSlot {
    int64_t intValue;
    double realValue;
};

struct NumericProgram {
    // The most numbers on the stack, names of a program that calls script functions, and parameters of the
    // functions it calls.
    static constexpr int32_t kMaxStack = 32;
    static constexpr size_t kMaxCallingNames = 16;
    static constexpr int32_t kMaxParameters = 8;
    std::vector<NumericOperation> operations;
    // Evaluation levels the compiled sequence enters at most (each counts against the nesting limit), the
    // stack the frames of those levels take at most, and the stack of numbers the operations need.
    int32_t nesting = 0;
    int32_t depthLimit = 0; // the evaluator's depth below which all of them stay within the limit
    uintptr_t frames = 0;
    int32_t stackSize = 0;
    // Calls of binding functions and of script functions each run makes, and the kinds of the script
    // functions' arguments.
    int32_t calls = 0;
    int32_t functionCalls = 0;
    std::vector<int32_t> argumentKinds;
    // Where the evaluation leaves the cursor and the level it leaves.
    const char* cursor = nullptr;
    int32_t level = 0;
    // What a name site found: its variable, where the first element is, and the shape the instructions
    // were made for (they hold for any variables of the same shapes).
    struct Shape {
        int32_t kind = KindNone;
        int32_t flags = 0;
        int64_t count = 0;
        int64_t elementSize = 0;
        bool operator==(const Shape& o) const {
            return kind == o.kind && flags == o.flags && count == o.count && elementSize == o.elementSize;
        }
    };
    struct Name {
        const CompiledStep* site = nullptr;
        VariableRecord* record = nullptr;
        int64_t base = 0;
        Shape shape;
    };
    std::vector<Name> names;
    // The instructions, their stack, and the kind of the result they leave.
    std::vector<NumericInstruction> code;
    std::vector<NumericSlot> stack;
    int32_t resultKind = KindInt;
    // The registry's visibility count the names' variables were found for.
    uint64_t visibility = ~0ull;
    // The visibility count for which the names found no variables the instructions can be made for.
    uint64_t refused = ~0ull;
    // Runs of the instructions in progress (a script function may run this evaluation again): the
    // instructions are not made again while one is.
    int32_t active = 0;
    // Runs and makings of the instructions: an evaluation whose names find variables of other shapes at
    // nearly every run is left to the compiled sequence.
    uint32_t runs = 0;
    uint32_t made = 0;
    bool churning = false;
    // The parameter each name is, in the frames of frameFunction, for the instructions made `frameMade` times
    // and the frame layout of frameTypes (frameUsable false: a name is no parameter of the function's, or
    // the instructions store through the registry).
    const UserFunction* frameFunction = nullptr;
    uint32_t frameMade = 0;
    uint32_t frameTypes = 0;
    bool frameUsable = false;
    std::vector<int8_t> frameParameters;
};

// What a numeric form gave: the number (error 0) and the level the evaluation leaves, or an error at cursor.
struct NumberResult {
    ScriptArithmetic::Number number;
    int32_t error = 0;
    const char* cursor = nullptr;
    int32_t level = 0;
};

// The compiled form of one evaluation: Evaluate from start with the precedence bound. The steps are the turns
// of the loop in order; when the cursor after a step is not where the next step was compiled for (a binding
// function may read its arguments any way it likes), the text evaluator continues from there. After the
// steps the loop ends as `end` says, at endAt.
struct CompiledSequence {
    enum End : uint8_t {
        kEndOfText,     // the zero byte: stop
        kSemicolon,     // ";": consumed, stop
        kStop,          // an operator that does not bind tighter than the bound: stop before it
        kPutBack,       // ")", "," or "]": the level becomes the row's, the cursor stays, stop
        kOperatorAtEnd, // an operator as the last character: kErrorIllegalOperator after it
        kText,          // the text evaluator runs the rest
    };
    const char* start = nullptr;
    int32_t bound = 0;
    std::vector<CompiledStep> steps;
    End end = kText;
    const char* endAt = nullptr;
    int32_t endLevel = 0;
    // The function table's version the name steps were decided with.
    uint32_t functionsVersion = 0;
    // One number literal and the end of the evaluation; one variable without index and the end.
    bool literal = false;
    bool variable = false;
    // The evaluation as operations on numbers, found when it is first run at the top (null: not possible).
    mutable bool numericKnown = false;
    mutable std::unique_ptr<NumericProgram> numeric;
};

// Whether the sequence ends plainly: at the end of the text, at a ";", before an operator that does not bind
// tighter, or at a ")", "," or "]" put back.
inline bool EndsPlainly(const CompiledSequence& s) {
    return s.end == CompiledSequence::kSemicolon || s.end == CompiledSequence::kPutBack ||
           s.end == CompiledSequence::kEndOfText || s.end == CompiledSequence::kStop;
}

// Where a sequence that ran all its steps leaves the cursor.
inline const char* CursorAfter(const CompiledSequence& s) {
    return s.end == CompiledSequence::kSemicolon ? s.endAt + 1 : s.endAt;
}

// The value of the compiled evaluation: ScriptValue without the strings that numbers do not need. A value
// read from a variable of one name (and at most one index) names it by its step and index; any other name,
// and the text of a string or the pointed-to type of a pointer, live in `extra`.
struct FastValue {
    struct Extra {
        std::string text;
        std::string name;
    };
    int32_t error = kErrorNone;
    int32_t kind = KindVoid;
    int32_t level = 0;
    int64_t intValue = 0;
    double realValue = 0.0;
    const char* cursor = nullptr;
    const CompiledStep* nameStep = nullptr;
    int32_t nameIndex = 0;
    std::unique_ptr<Extra> extra;

    FastValue() = default;
    FastValue(FastValue&&) = default;
    FastValue& operator=(FastValue&&) = default;
    FastValue(const FastValue&) = delete;
    FastValue& operator=(const FastValue&) = delete;

    static FastValue Error(int32_t code, const char* at) {
        FastValue v;
        v.error = code;
        v.cursor = at;
        return v;
    }
    FastValue Clone() const {
        FastValue v;
        v.error = error;
        v.kind = kind;
        v.level = level;
        v.intValue = intValue;
        v.realValue = realValue;
        v.cursor = cursor;
        v.nameStep = nameStep;
        v.nameIndex = nameIndex;
        if (extra) {
            v.extra = std::make_unique<Extra>(*extra);
        }
        return v;
    }
    void ClearName() {
        nameStep = nullptr;
        if (extra) {
            extra->name.clear();
        }
    }
};
