// While and for loops whose condition (and step) and body of expression statements have numeric forms that
// call no script function run those forms without checking each statement again while the registry, the
// types, the functions and the forms stay as they were. Each script runs from the text and through the
// compiled forms; both runs must end with the same error, error line, variables and looks at the pacer, and
// the compiled run must have run turns that way where the case says so.
#include "PathRun.h"

#include "engine/EngineErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* what;
    std::string script;
    int64_t maxLoop; // -1: no limit
    int32_t error;   // the error both runs end with (-1: not checked)
    int64_t line;    // and its line
    bool ready;      // some turns ran as ready forms
};

std::vector<Case> Cases() {
    return {
        {"sums and steps of every integer kind and a double",
         "int s = 0; unsigned int u = 0; char c = 0; short h = 0; double d = 0; int i = 0;\n"
         "while (i < 300) {\n  s = s + i * 3;\n  u = u - i;\n  c = c + i;\n  h = h * 3 + 1;\n  d = d + i / "
         "7.0;\n"
         "  i++;\n}\n",
         -1, kErrorNone, 0, true},
        {"a zero divisor on a later turn reports its line",
         "int s = 0; int i = 0;\nwhile (i < 50) {\n  i++;\n  s = s + 100 / (40 - i);\n}\n", -1,
         kErrorDivideByZero, 4, true},
        {"a zero divisor in the condition on a later turn",
         "int s = 0; int i = 0;\nwhile (100 / (30 - i) > 0) {\n  s = s + i;\n  i++;\n}\n", -1,
         kErrorDivideByZero, 2, true},
        {"the loop limit", "int s = 0; int i = 0;\nwhile (i < 100) {\n  s = s + i;\n  i++;\n}\n", 40,
         kErrorMaximumLoop, 2, true},
        {"a store into a constant, which the numeric form leaves to the evaluator",
         "const int k = 5; int s = 0; int i = 0;\nwhile (i < 30) {\n  s = s + i;\n  i++;\n  if (i > 20) { k "
         "= s; }\n}\n",
         -1, -1, 0, false},
        {"a body that declares a type on a later turn",
         "int s = 0; int i = 0;\nwhile (i < 30) {\n  s = s + i;\n  i++;\n}\ntypedef int T;\nT t = 0;\n"
         "while (t < 30) {\n  s = s - t;\n  t++;\n}\n",
         -1, kErrorNone, 0, true},
        {"a loop in a function called from a numeric form",
         "int s = 0; int i = 0;\nint f(int n);\nwhile (i < 12) { s = s * 2 + f(i); i++; }\nreturn;\n"
         "int f(int n) {\n  int j = 0;\n  int t = 0;\n  while (j < n * 5) {\n    t = t + j;\n    j++;\n  }\n"
         "  return t;\n}\n",
         -1, kErrorNone, 0, true},
        {"a variable of a body's name declared between two runs of the loop",
         "int s = 0; int r = 0;\nint g(int n);\nwhile (r < 4) { s = s + g(r); r++; }\nreturn;\n"
         "int g(int n) {\n  int j = 0;\n  int t = 0;\n  while (j < 20) {\n    t = t + j * n;\n    j++;\n  }\n"
         "  if (n == 2) { int k = 0; }\n  return t;\n}\n",
         -1, kErrorNone, 0, true},
        {"a for loop's condition, body and step",
         "int s = 0; int i;\nfor (i = 0; i < 200; i++) {\n  s = s + i * i;\n  s = s % 100000;\n}\n", -1,
         kErrorNone, 0, true},
        {"a zero divisor in a for loop's step on a later turn",
         "int s = 0; int i;\nfor (i = 0; i < 50; i = i + 1 + 0 * (10 / (30 - i))) {\n  s = s + i;\n}\n", -1,
         kErrorDivideByZero, 2, true},
        {"the loop limit in a for loop", "int s = 0; int i;\nfor (i = 0; i < 100; i++) {\n  s = s - i;\n}\n",
         40, kErrorMaximumLoop, 2, true},
    };
}

TEST(ReadyLoops, TextAndCompiledRunsAgree) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const PathRun text = RunOnPath(FastPaths::Mode::kText, c.script, c.maxLoop);
        const PathRun compiled = RunOnPath(FastPaths::Mode::kCompiled, c.script, c.maxLoop);
        if (c.error >= 0) {
            EXPECT_EQ(text.error, c.error);
            EXPECT_EQ(text.line, c.line);
        }
        ExpectSameEnd(compiled, text);
        EXPECT_EQ(text.readyTurns, 0u);
        if (c.ready) {
            EXPECT_GT(compiled.readyTurns, 0u);
        }
    }
}

// Esc at any look at the pacer stops both paths at the same statement: frame bodies run as steps (in an if's
// chosen body, after it, at the closing "}") and ready loops (in the condition's turn, the body and the
// step).
TEST(ReadyLoops, EscStopsBothPathsAlike) {
    const std::vector<std::string> scripts = {
        "int r = 0; int i = 0;\nint fib(int n);\nwhile (i < 9) { r = r * 2 + fib(i); i++; }\nreturn;\n"
        "int fib(int n) {\n  if (n < 2) { return n; }\n  return fib(n - 1) + fib(n - 2);\n}\n",
        "int s = 0; int i = 0;\nint f(int n);\nwhile (i < 9) { s = s * 3 + f(i); i++; }\nreturn;\n"
        "int f(int n) {\n  if (n > 4) { n = n * 2; n = n - 3; } else { n = n + 7; n++; }\n  n = n + 1;\n  "
        "return n;\n}\n",
        "int s = 0; int i = 0; int j;\nwhile (i < 40) {\n  s = s + i;\n  i++;\n}\n"
        "for (j = 0; j < 30; j++) {\n  s = s - j;\n  s = s * 3 % 1000;\n}\n",
    };
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        const PathRun whole = RunOnPath(FastPaths::Mode::kText, script, -1);
        ASSERT_GT(whole.pacerLooks, 20);
        const PathRun fast = RunOnPath(FastPaths::Mode::kCompiled, script, -1);
        EXPECT_GT(fast.frameStepRuns + fast.readyTurns, 0u);
        for (int64_t at = 1; at <= whole.pacerLooks; at += 1 + at / 8) {
            SCOPED_TRACE(at);
            const PathRun text = RunOnPath(FastPaths::Mode::kText, script, -1, at);
            const PathRun compiled = RunOnPath(FastPaths::Mode::kCompiled, script, -1, at);
            ExpectSameEnd(compiled, text);
        }
    }
}

} // namespace
