#pragma once

#include "engine/ScriptValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CompiledSequence;
struct CompiledStep;
struct OperatorRow;
struct MachineUnit;

// One register of the script machine: the value an evaluation builds (its kind and payload as a ScriptValue
// holds them), where it stands in the text and at which level, and the variable it names: a site of one name
// with its index, or a path held as text (none when neither).
struct MachineCell {
    int32_t kind = KindVoid;
    int32_t level = 0;
    int64_t i = 0;
    double r = 0.0;
    const char* cursor = nullptr;
    std::string text;
    const CompiledStep* site = nullptr;
    int32_t index = 0;
    bool hasPath = false;
    std::string path;

    void ClearName() {
        site = nullptr;
        hasPath = false;
    }
    bool Named() const { return site || hasPath; }
};

// One instruction of the machine. Registers are numbered from the frame of the unit that runs; a, b and c
// name them. Every turn of an evaluation's loop becomes the instructions that do what the turn does; the
// operands of a turn are evaluated into the registers after the turn's own.
struct MachineInstruction {
    enum Op : uint8_t {
        kEnter,   // a starts an evaluation (id: its nesting in the unit) at cursor with the bound `level`
        kResume,  // a goes on with the value it holds (a continuation's start)
        kLiteral, // a takes the literal of step (c 1: it is a whole evaluation at cursor with the
                  // bound `level`, which may reach the nesting limit)
        kFail,    // the evaluation ends with the error id at cursor
        kReadVariable,  // a reads the variable of step (b: its index, or none; c as for kLiteral)
        kIndex,         // b's value, which must stand before "]", becomes the int index in b
        kReadPath,      // a reads the path of step (its indices in b, b + 1, ...)
        kCallStart,     // a call of step's function may begin here (the function's interpreter and nesting)
        kArgumentStart, // the argument after b (or at cursor when b is none) must not begin with ")"
        kArgumentEnd,   // b must stand before "," (before ")" for the last argument, id 1)
        kCall,          // a takes the call of step's function on the arguments b, b + 1, ...
        kBinary,        // a takes a id b
        kBinaryOperand, // the same with the operand a literal or a variable of one name (operand: its step;
                        // its evaluation at cursor with the bound `level` ends at end, at the level c), read
                        // into b only when it is not a number for the operator at once
        kUnary,         // a takes id b
        kAssign,        // a stores b
        kCompound,      // a stores a id b
        kIncDec,        // "++" or "--" of step: postfix on a, or prefix on the operand after it
        kPrefix,        // "++" or "--" of step on b, a void before it
        kParen,         // b, which must stand before ")", becomes a
        kDereference,   // a takes what b points to (cursor: the "*")
        kAddress,       // a takes the address of b
        kExpectChar,    // b must stand before id (else error c at b's cursor)
        kEvalAfter,     // a takes the evaluation with the bound `level` one byte after b's cursor
        kMinMax,        // a takes the larger (id kOpMax) or smaller of b and b + 1, after ")"
        kSizeof,        // a takes sizeof of step's text
        kOneArgument,   // a takes the built-in function id of b, after ")"
        kExtension,     // a takes the binding's function of step
        kNumericCall,   // a takes the binding's reader of step on its argument (id 1; none when 0), evaluated
                        // by its own unit, through CallNumeric; through CallExtension when that or the
                        // argument does not answer
        kEval,          // a takes the evaluation at cursor with the bound `level`
        kContinue,      // when a's cursor is not at cursor (always when cursor is null), the evaluation goes
                        // on from a's cursor with the bound `level`, and the code goes on at `jump`
        kFinish,        // a's evaluation ends at cursor (at the level `level` when id is 1)
        kOperatorAtEnd, // an operator is the last character: error after it, at the level `level`
        kDelegate,      // statement id of a body, which is not an expression statement, runs as the statement
                   // loop runs it (after its look at the pacer); the unit ends unless it left the position
                   // where it did last time
        kStatement, // statement id of a plain body begins (cursor: its kept expression), or the body's
                    // "}" (id: the statements' count): it must still be an expression statement, and the
                    // run's pacer is looked at
    };
    static constexpr uint16_t kNone = 0xFFFF;
    Op op = kFail;
    uint16_t a = 0;
    uint16_t b = kNone;
    uint16_t c = 0;
    int32_t id = 0;
    int32_t level = 0;
    int32_t nesting = 0;
    uint32_t jump = 0;
    const char* cursor = nullptr;
    const CompiledStep* step = nullptr;
    const CompiledStep* operand = nullptr;
    // kBinaryOperand: where its operand's evaluation ends, and at which level (c).
    const char* end = nullptr;
    // kNumericCall: the unit of its argument, as last found.
    mutable const MachineUnit* unit = nullptr;
};

// The code of one evaluation: Evaluate from start with the bound, its value left in register 0.
struct MachineUnit {
    const char* start = nullptr;
    int32_t bound = 0;
    bool continuation = false;
    uint32_t functionsVersion = 0;
    int32_t registers = 1;
    // The deepest nesting of its evaluations: below it, no evaluation of the unit reaches the nesting limit.
    int32_t nesting = 0;
    std::vector<MachineInstruction> code;
    // The compiled evaluation the code was made from (the instructions point into it), and those of a plain
    // body's statements.
    std::shared_ptr<const CompiledSequence> top;
    std::vector<std::shared_ptr<const CompiledSequence>> statements;
};
