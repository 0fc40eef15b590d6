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
        // a starts an evaluation (id: its nesting in the unit) at cursor with the bound `level`.
        kEnter,
        // a goes on with the value it holds (a continuation's start).
        kResume,
        // a takes the literal of step (c 1: it is a whole evaluation at cursor with the bound `level`, which
        // may reach the nesting limit).
        kLiteral,
        // The evaluation ends with the error id at cursor.
        kFail,
        // a reads the variable of step (b: its index, or none; c as for kLiteral).
        kReadVariable,
        // b's value, which must stand before "]", becomes the int index in b.
        kIndex,
        // a reads the path of step as the registry's paths read.
        kReadPath,
        // A call of step's function may begin here (the function's interpreter and nesting).
        kCallStart,
        // The argument after b (or at cursor when b is none) must not begin with ")".
        kArgumentStart,
        // b must stand before "," (before ")" for the last argument, id 1).
        kArgumentEnd,
        // a takes the call of step's function on the arguments b, b + 1, ...
        kCall,
        // a takes a id b.
        kBinary,
        // The same with the operand a literal or a variable of one name (operand: its step; its evaluation
        // at cursor with the bound `level` ends at end, at the level c), read into b only when it is not a
        // number for the operator at once.
        kBinaryOperand,
        // a takes id b.
        kUnary,
        // a stores b.
        kAssign,
        // a stores a id b.
        kCompound,
        // "++" or "--" of step: postfix on a, or prefix on the operand after it.
        kIncDec,
        // "++" or "--" of step on b, a void before it.
        kPrefix,
        // b, which must stand before ")", becomes a.
        kParen,
        // a takes what b points to (cursor: the "*").
        kDereference,
        // a takes the address of b.
        kAddress,
        // b must stand before id (else error c at b's cursor).
        kExpectChar,
        // a takes the evaluation with the bound `level` one byte after b's cursor.
        kEvalAfter,
        // a takes the larger (id kOpMax) or smaller of b and b + 1, after ")".
        kMinMax,
        // a takes sizeof of step's text.
        kSizeof,
        // a takes the built-in function id of b, after ")".
        kOneArgument,
        // a takes the binding's function of step.
        kExtension,
        // a takes the binding's reader of step on its argument (id 1; none when 0) through CallNumeric: a
        // literal or variable argument (operand, ending at end) read in place, any other evaluated by its own
        // unit; through CallExtension when that or the argument does not answer.
        kNumericCall,
        // a takes the evaluation at cursor with the bound `level`.
        kEval,
        // When a's cursor is not at cursor (always when cursor is null), the evaluation goes on from a's
        // cursor with the bound `level`, and the code goes on at `jump`.
        kContinue,
        // a's evaluation ends at cursor (at the level `level` when id is 1).
        kFinish,
        // An operator is the last character: error after it, at the level `level`.
        kOperatorAtEnd,
        // Statement id of a body, which is not an expression statement, runs as the statement loop runs it
        // (after its look at the pacer); the unit ends unless it left the position where it did last time.
        kDelegate,
        // Statement id of a body begins (cursor: its kept expression), or the body's "}" (id: the statements'
        // count): it must still be an expression statement, and the run's pacer is looked at.
        kStatement,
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
    // kBinaryOperand and kNumericCall: where the operand's evaluation ends (kBinaryOperand: at the level c).
    const char* end = nullptr;
    // kNumericCall: the unit of its argument, as last found.
    mutable const MachineUnit* unit = nullptr;
};

// The code of one evaluation: Evaluate from start with the bound, its value left in register 0.
struct MachineUnit {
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
