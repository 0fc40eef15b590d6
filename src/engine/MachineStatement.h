#pragma once

#include "engine/CompiledStatement.h"
#include "engine/MachineCode.h"
#include "engine/ScriptStatementReader.h"

#include <cstdint>
#include <memory>
#include <vector>

// A statement of a range as the machine runs it: where it was looked up, what its head reads, and what was
// decided about it, each decision kept with what it depends on (the types, the functions, the registry's
// visibility) and taken again when that changed. Its parts (an expression, conditions, bodies) are read once.
struct MachineStatement {
    const char* text = nullptr;
    int64_t end = 0; // the range's last position
    int64_t pos = 0; // where it was looked up
    StatementHead head;
    bool operatorFunction = false;
    // How it runs, for the versions of the types and functions it was decided with.
    StatementDispatch dispatch = kDispatchUndecided;
    uint32_t types = 0;
    uint32_t functions = 0;
    DeclarationForm form = kFormUnknown;
    // Whether the word names a visible variable, for the registry's visibility count.
    int32_t wordId = -1;
    uint32_t nameGeneration = ~0u;
    uint64_t visibility = ~0ull;
    bool visible = false;
    // An expression statement or a return: its ";" (-2: not yet found) and its kept expression.
    int64_t semicolon = -2;
    const char* kept = nullptr;
    // The units of its expression (or a loop's condition) and of a for loop's step, as last found.
    const MachineUnit* unit = nullptr;
    const MachineUnit* stepUnit = nullptr;
    std::vector<const MachineUnit*> branchUnits;
    // if chains and loops, read once, with the first statements of their bodies.
    bool analysed = false;
    std::vector<IfBranch> branches;
    std::vector<MachineStatement*> branchFirst;
    LoopAnalysis loop;
    const char* condition = nullptr;
    const char* step = nullptr;
    MachineStatement* bodyFirst = nullptr;
    MachineStatement* initFirst = nullptr;
    // For the first statement of a braced body: whether the body, as it ran last, was expression statements
    // up to its "}" (checked again after it ran as a range: plainRun false), and its statements then.
    bool plainKnown = false;
    bool plain = false;
    std::vector<MachineStatement*> plainStatements;
    // The unit that runs all of them, as last made.
    std::unique_ptr<MachineUnit> plainUnit;
    // The registry's visibility, the types and the functions for which it was last found to run as an
    // expression statement.
    uint64_t checkedVisibility = ~0ull;
    uint32_t checkedTypes = ~0u;
    uint32_t checkedFunctions = ~0u;
    // Where it left the position last time, where the next statement starts then, and that statement.
    int64_t leftAt = -1;
    int64_t nextStart = -1;
    MachineStatement* next = nullptr;
};
