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
#include "engine/NumericCode.h"
#include "engine/ScriptArithmetic.h"
#include "engine/StackGuard.h"

#include <algorithm>
#include <cstring>

using namespace NumericCode;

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

bool CCalcManager::NumberReady(const CompiledSequence* program) {
    if (!compiledPaths || !program || program->functionsVersion != functionsVersion) {
        return false;
    }
    if (!program->numeric && !program->numericKnown) {
        MakeNumeric(*program);
    }
    NumericProgram* p = program->numeric.get();
    if (!p || p->churning || p->functionCalls > 0 || depth >= p->depthLimit) {
        return false;
    }
    const uintptr_t floor = depth == 0 ? ThreadFloor() : stackFloor;
    return StackGuard::Frame() >= floor + p->frames &&
           (p->visibility == variables->Visibility() || ResolveNumeric(*p));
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
