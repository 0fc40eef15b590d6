// Outermost evaluations with calls of script functions run through their numeric forms. Once a call has run,
// the numeric form can no longer give way to the compiled sequence, so everything after it must come out
// exactly as the text path has it: reads of what the callee changed, a compound store whose callee changed
// its variable, errors in the callee and after it, the recursion limit, arguments that are no numbers,
// results the function's type cannot take. Each script runs from the text, through the compiled forms and
// with everything compiled; all runs must end with the same error, error line and variables, and the compiled
// runs must have completed evaluations with calls through the numeric forms.
#include "PathRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Outcome = PathRun;

struct Case {
    const char* what;
    std::string script;
    int32_t error; // the error every run ends with
    int64_t line;  // and its line (0: none)
    bool calls;    // the compiled runs complete evaluations with calls numerically (else each gives way)
};

std::vector<Case> Cases() {
    return {
        {"a global the callee changes, read after the call",
         "int g = 1; int x = 0; int i = 0;\nint f(int a);\nwhile (i < 3) {\n  x = x + f(i) + g;\n  i++;\n}\n"
         "return;\nint f(int a) { g = g * 10; return a; }\n",
         0, 0, true},
        {"a compound store whose callee changes the stored variable",
         "int x = 5; int i = 0;\nint f(int a);\nwhile (i < 3) {\n  x += f(i);\n  x -= f(1) * 2;\n  i++;\n}\n"
         "return;\nint f(int a) { x = x + 100; return a + 1; }\n",
         0, 0, true},
        {"an error in the callee, on the callee's line",
         "int x = 0; int i = 0;\nint f(int a);\nwhile (i < 5) {\n  x = x + f(i);\n  i++;\n}\nreturn;\n"
         "int f(int a) {\n  return 12 / (3 - a);\n}\n",
         3, 9, true},
        {"a zero divisor after a call",
         "int x = 0; int i = 0;\nint f(int a);\nwhile (i < 5) {\n  x = f(i) / (2 - i);\n  i++;\n}\nreturn;\n"
         "int f(int a) { x = x + 1; return a; }\n",
         3, 4, true},
        {"recursion past the call limit",
         "int n = 0;\nint r(int d);\nn = 1;\nwhile (n < 2) {\n  n = r(0) + 1;\n}\nreturn;\n"
         "int r(int d) { return r(d + 1) + 1; }\n",
         -1, 0, true},
        {"arguments that are no numbers after a first call",
         "string t = \"ab\"; int x = 0; int i = 0;\nint sq(int a);\nwhile (i < 2) {\n  x = sq(2) + sq(t);\n  "
         "i++;\n}\nreturn;\nint sq(int a) { return a * a + 1; }\n",
         -1, 0, false},
        {"a result its function's type cannot take",
         "int x = 0; int i = 0;\nint s(int a);\nwhile (i < 3) {\n  x = x + s(i);\n  i++;\n}\nreturn;\n"
         "int s(int a) {\n  if (a == 2) { string t = \"x\"; return t; }\n  return a;\n}\n",
         -1, 0, true},
        {"calls as arguments and parameters of every kind",
         "double y = 0; int i = 0;\ndouble h(float a, char b, unsigned short c);\nint k(int a, int b);\n"
         "while (i < 4) {\n  y = y + h(k(i, 2) * 0.5, k(300, i), k(-1, i) - 2) - k(k(1, 2), k(3, 4));\n  "
         "i++;\n}\nreturn;\n"
         "double h(float a, char b, unsigned short c) { return a + b * 2 + c; }\n"
         "int k(int a, int b) { return a * 3 - b; }\n",
         0, 0, true},
        {"recursion over locals of several kinds, a global read after each call",
         "int g = 3; double r = 0; int i = 0;\ndouble w(int d);\nwhile (i < 3) {\n  r = r + w(i + 2) * g;\n"
         "  i++;\n}\nreturn;\ndouble w(int d) {\n  double x = d * 0.25;\n  if (d < 1) { return x + g; }\n"
         "  g = g + 1;\n  return w(d - 1) + x + w(d - 2) / 2 + g;\n}\n",
         0, 0, true},
        {"array elements read before a call and stored after it",
         "int a[4]; int i = 0;\nint f(int v);\nwhile (i < 4) {\n  a[i] = f(a[i] + i) * 2 + f(i);\n  i++;\n}\n"
         "return;\nint f(int v) { a[0] = a[0] + v; return v + 1; }\n",
         0, 0, true},
        {"recursion that returns in both branches",
         "int r = 0; int i = 0;\nint fib(int n);\nwhile (i < 12) {\n  r = r + fib(i);\n  i++;\n}\nreturn;\n"
         "int fib(int n) {\n  if (n < 2) { return n; }\n  return fib(n - 1) + fib(n - 2);\n}\n",
         0, 0, true},
        {"a loop statement that becomes a declaration",
         "int x = 0; int i = 0; int f(int a);\nwhile (i < 5) {\n  x = x + f(i);\n  i++;\n  if (i == 3) {\n"
         "    typedef int x;\n  }\n}\nreturn;\nint f(int a) { return a; }\n",
         -1, 0, true},
    };
}

TEST(NumericCalls, TextAndCompiledRunsAgree) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const Outcome text = RunOnPath(FastPaths::Mode::kText, c.script, -1);
        const Outcome compiled = RunOnPath(FastPaths::Mode::kCompiled, c.script, -1);
        const Outcome everywhere = RunOnPath(FastPaths::Mode::kCompiledEverywhere, c.script, -1);
        if (c.error >= 0) {
            EXPECT_EQ(text.error, c.error);
            EXPECT_EQ(text.line, c.line);
        }
        for (const Outcome* o : {&compiled, &everywhere}) {
            EXPECT_EQ(o->error, text.error);
            EXPECT_EQ(o->line, text.line);
            EXPECT_EQ(o->lineText, text.lineText);
            EXPECT_EQ(o->variables, text.variables);
            EXPECT_EQ(o->callingRuns > 0, c.calls);
        }
        EXPECT_EQ(text.callingRuns, 0u);
    }
}

} // namespace
