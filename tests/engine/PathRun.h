#pragma once

#include "EngineHarness.h"

#include "engine/FastPaths.h"
#include "engine/VariableDump.h"

#include <cstdint>
#include <string>
#include <vector>

// How a script ended on one of the interpreter's paths: its error, error line and variables, and how many
// outermost evaluations the numeric forms completed, and how many of those called script functions.
struct PathRun {
    int32_t error = 0;
    int64_t line = 0;
    std::string lineText;
    std::vector<std::string> variables;
    uint64_t numericRuns = 0;
    uint64_t callingRuns = 0;
};

// Runs a script with fresh engine objects made in the given mode (restored afterwards).
inline PathRun RunOnPath(FastPaths::Mode mode, const std::string& script, int64_t maxLoop) {
    const FastPaths::Mode saved = FastPaths::GetMode();
    FastPaths::SetMode(mode);
    PathRun o;
    {
        EngineHarness h;
        h.flow.SetMaxLoop(maxLoop);
        ExecContext ctx = h.Run(script);
        o.error = ctx.error;
        o.line = ctx.line;
        o.lineText = ctx.lineText;
        o.variables = VariableDump::Lines(h.variables);
        o.numericRuns = h.calc.NumericRuns();
        o.callingRuns = h.calc.CallingRuns();
    }
    FastPaths::SetMode(saved);
    return o;
}
