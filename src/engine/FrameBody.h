#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct StatementRecord;
struct CompiledSequence;
struct IfBranch;

// The body of a script function laid out from its statement records for calls whose parameters are in
// frames: expression statements, if statements of one condition (and an else) whose bodies are again such
// statements, and returns of a value. Each statement runs as the plain body would run it, without the
// nested contexts and the general checks, which the layout found to hold when it was made.
struct FrameStatement {
    enum Kind : uint8_t { kExpression, kIf, kReturn };
    Kind kind = kExpression;
    StatementRecord* record = nullptr;
    // kIf: the branch of the condition and the else's (null: none), and the blocks of their bodies
    // (kUnlaid: a body not plain when the layout was made, which runs as the if statement runs it).
    static constexpr int32_t kUnlaid = -1;
    IfBranch* branch = nullptr;
    IfBranch* elseBranch = nullptr;
    int32_t then = kUnlaid;
    int32_t otherwise = kUnlaid;
};

// A body: its statements, the record of its first statement and the runs of the range that begins there when
// the layout was made (a run as a range may change what follows what), its end, and whether it ends at its
// "}" (where the statement loop looks at the pacer once more) rather than at a return.
struct FrameBlock {
    StatementRecord* first = nullptr;
    uint32_t rangeRuns = 0;
    int64_t start = 0;
    int64_t last = 0;
    int32_t from = 0;
    int32_t count = 0;
    bool closing = false;
    // The branch whose body this is (null: the function's body).
    IfBranch* branch = nullptr;
};

// The statements of a body whose chosen bodies hold no if statement, in the order a call may take them, for
// the evaluator to run on its own: a step is a statement, or the end of a body. A chosen body's steps follow
// its if statement (the then body, then the else body); the step after the chain follows them.
struct FrameStep {
    enum Kind : uint8_t { kExpression, kIf, kReturn, kBodyEnd };
    Kind kind = kExpression;
    // The block the step is in and the statement's place in it (kBodyEnd: the block's count).
    int32_t block = 0;
    int32_t k = 0;
    // In a chosen body: the place of its if statement in the function's body (-1: none) and the step after
    // the chain. kIf: the step taken when the condition does not hold (the else body or the step after).
    int32_t outer = -1;
    int32_t next = 0;
    const FrameStatement* statement = nullptr;
    // The expression (kIf: the condition).
    const CompiledSequence* sequence = nullptr;
};

struct FrameRun {
    std::vector<FrameStep> steps;
    // Whether every step's numeric form runs on the frame (checked again when any numeric form was made
    // since, or the functions or the frame layout changed), and what the deepest of them needs.
    uint64_t checkedMakes = ~0ull;
    uint32_t checkedFunctions = 0;
    uint32_t checkedLayout = 0;
    bool usable = false;
    int32_t depthLimit = 0;
    uintptr_t frames = 0;
};

struct FrameBody {
    const StatementRecord* entry = nullptr;
    uint32_t typesVersion = 0;
    uint32_t functionsVersion = 0;
    std::vector<FrameStatement> statements;
    std::vector<FrameBlock> blocks; // the function's body first
    // Branches whose bodies were not laid out: the layout is made again once one of them is found plain.
    std::vector<IfBranch*> unlaid;
    // The interpreter's count of recorded ranges run when the blocks were last found as they were laid out
    // (~0 after a body that was not laid out ran: it may have been found plain).
    mutable uint64_t rangesChecked = 0;
    // The steps, when the body is such a body (empty: it is not).
    mutable FrameRun run;

    // Whether the layout was made from this entry record with these types and functions; it then still holds
    // while no recorded range ran since rangesChecked.
    bool MadeFor(const StatementRecord* first, uint32_t types, uint32_t functions) const {
        return entry == first && typesVersion == types && functionsVersion == functions;
    }
};
