#pragma once

#include "engine/ScriptArithmetic.h"

#include <cstdint>
#include <vector>

struct CompiledStep;
struct UserFunction;

// One node of an expression tree: what the compiled sequence of an outermost evaluation does, as operations
// on numbers. Children are indices into the tree's nodes.
struct TreeNode {
    enum Op : uint8_t {
        kLiteral, // the number
        kRead,    // element `index` (a child, or 0 when none) of the site's variable
        kBinary,  // left operator right
        kUnary,   // the operator on left
        kCall,    // the script function with the arguments args[first .. first + count)
        kStore,   // the site's element (index child, or 0) takes `value` (assign, compound) or +-1 (++, --)
    };
    enum Store : uint8_t { kAssign, kCompound, kPrefix, kPostfix };
    Op op = kLiteral;
    Store store = kAssign;
    int32_t id = 0; // operator id; for a compound store or ++/-- that of its arithmetic
    int32_t left = -1;
    int32_t right = -1;
    ScriptArithmetic::Number literal;
    const CompiledStep* site = nullptr;
    const UserFunction* function = nullptr;
    int32_t first = 0;
    int32_t count = 0;
    // Where the compiled sequence reports an error of this node: after the divisor, after a call's ")".
    const char* cursor = nullptr;
    // kCall: the evaluation levels the sequence has entered when the call is made.
    int32_t levels = 0;
};

// What a tree gave: the number (error 0) and the level the sequence would leave, or an error at cursor.
struct TreeResult {
    ScriptArithmetic::Number number;
    int32_t error = 0;
    const char* cursor = nullptr;
    int32_t level = 0;
};

// An outermost evaluation as a tree of numbers. Everything before the first call or store only reads, so when
// anything is not as foreseen before then, the tree stops and the compiled sequence runs instead; after it,
// the tree gives exactly the errors the sequence gives.
struct ScriptTree {
    std::vector<TreeNode> nodes;
    std::vector<int32_t> arguments;
    // The name sites read after the first call: each must find a variable holding a number before the tree
    // runs (a script function's own variables are gone when it returns, so what a name finds then is what it
    // found before the call).
    std::vector<const CompiledStep*> checks;
    int32_t root = -1;
    // Evaluation levels the sequence enters at most before its first call (each counts against the nesting
    // limit); where it leaves the cursor and the level it leaves.
    int32_t nesting = 0;
    const char* cursor = nullptr;
    int32_t level = 0;
    // Runs, and runs that gave way to the sequence.
    uint32_t runs = 0;
    uint32_t gaveWay = 0;
};
