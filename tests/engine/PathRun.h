#pragma once

#include "EngineHarness.h"

#include "engine/FastPaths.h"
#include "engine/VariableDump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// How a script ended on one of the interpreter's paths: its error, error line and variables, how many
// outermost evaluations the numeric forms completed, how many of those called script functions, how many
// calls kept their parameters in frames (and how many of those ran their bodies as steps), how many turns of
// while loops ran their bodies as ready forms, and how often the
// interpreter looked at the run's pacer.
struct PathRun {
    int32_t error = 0;
    int64_t line = 0;
    std::string lineText;
    std::vector<std::string> variables;
    uint64_t numericRuns = 0;
    uint64_t callingRuns = 0;
    uint64_t frameCalls = 0;
    uint64_t frameStepRuns = 0;
    uint64_t readyTurns = 0;
    int64_t pacerLooks = 0;
};

// An interpreter that counts its looks at the pacer, and is stopped (as by Esc) at look abortAt (0: never).
class PacerCountingFlow : public CFlowManager {
public:
    int IsAborted() override {
        if (++looks == abortAt) {
            Abort();
        }
        return CFlowManager::IsAborted();
    }
    int64_t looks = 0;
    int64_t abortAt = 0;
};

// The compiled run ended as the text run did (error, line, line text, variables) and looked at the pacer as
// often.
inline void ExpectSameEnd(const PathRun& compiled, const PathRun& text) {
    EXPECT_EQ(compiled.error, text.error);
    EXPECT_EQ(compiled.line, text.line);
    EXPECT_EQ(compiled.lineText, text.lineText);
    EXPECT_EQ(compiled.variables, text.variables);
    EXPECT_EQ(compiled.pacerLooks, text.pacerLooks);
}

// Runs a script with fresh engine objects made in the given mode (restored afterwards), stopped at the
// pacer's look abortAt (0: never).
inline PathRun RunOnPath(FastPaths::Mode mode, const std::string& script, int64_t maxLoop,
                         int64_t abortAt = 0) {
    const FastPaths::Mode saved = FastPaths::GetMode();
    FastPaths::SetMode(mode);
    PathRun o;
    {
        EngineHarnessOf<PacerCountingFlow> h;
        h.flow.SetMaxLoop(maxLoop);
        h.flow.abortAt = abortAt;
        ExecContext ctx = h.Run(script);
        o.error = ctx.error;
        o.line = ctx.line;
        o.lineText = ctx.lineText;
        o.variables = VariableDump::Lines(h.variables);
        o.numericRuns = h.calc.NumericRuns();
        o.callingRuns = h.calc.CallingRuns();
        o.frameCalls = h.calc.FrameCalls();
        o.frameStepRuns = h.calc.FrameStepRuns();
        o.readyTurns = h.flow.ReadyTurns();
        o.pacerLooks = h.flow.looks;
    }
    FastPaths::SetMode(saved);
    return o;
}
