#pragma once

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

    // Whether the layout was made from this entry record with these types and functions; it then still holds
    // while no recorded range ran since rangesChecked.
    bool MadeFor(const StatementRecord* first, uint32_t types, uint32_t functions) const {
        return entry == first && typesVersion == types && functionsVersion == functions;
    }
};
