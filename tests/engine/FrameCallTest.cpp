// Calls from numeric forms to functions whose parameters are numbers keep the parameters in frames, and
// register them when the body needs anything else. Each script runs from the text and through the compiled
// forms; both runs must end with the same error, error line, variables and looks at the pacer, and the
// compiled run must have kept the parameters of some calls in frames where the case says so, and run some
// of those bodies as steps, by the evaluator alone, where it says that.
#include "PathRun.h"

#include "engine/EngineErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Whether some calls ended with their parameters in frames, and whether some of those ran as steps.
enum class Framed { kNo, kYes, kStepped };

// One script with what both of its runs must end with; the test checks the text run against these
// fields and then holds the compiled run to the text run, so a case fixes the compiled run's end
// only through the text run's.
struct Case {
    const char* what;
    std::string script;
    // A negative value leaves both the error and the line unchecked, so only the agreement of the
    // two runs is asked, as in the cases where a callee names a caller's variable.
    int32_t error; // the error both runs end with
    // Checked only when the error is, and only when not negative: the recursion case gives -1 and
    // leaves its line open. Lines count from 1, so in the zero divisor case d(7 - i) first gets n
    // = 0 when i is 7, at "return 12 / n;" on the seventh line, and 7 is expected.
    int64_t line;  // and its line (0: none)
    // kNo asks nothing of the compiled run's counts and does not require zero; kYes asks for at
    // least one call with its parameters in a frame; kStepped asks for that and for at least one
    // body run as steps.
    Framed framed;
};

std::vector<Case> Cases() {
    return {
        {"recursion on an int parameter",
         "int r = 0; int i = 0;\nint fib(int n);\nwhile (i < 12) { r = r * 2 + fib(i); i++; }\nreturn;\n"
         "int fib(int n) {\n  if (n < 2) { return n; }\n  return fib(n - 1) + fib(n - 2);\n}\n",
         kErrorNone, 0, Framed::kStepped},
        {"arguments converted to parameters of every number kind",
         "int s = 0; double d = 0; int i = 0;\nchar c(char x);\nunsigned short u(unsigned short x);\n"
         "double h(double x);\nfloat g(float x);\n"
         "while (i < 6) {\n  s = s + c(i * 100 + 27) + u(i * 30000 - 5);\n  d = d + h(i * 3) + g(d / 7);\n"
         "  i++;\n}\nreturn;\n"
         "char c(char x) { return x + 1; }\nunsigned short u(unsigned short x) { return x * 3; }\n"
         "double h(double x) { return x / 2; }\nfloat g(float x) { return x * 1.5; }\n",
         kErrorNone, 0, Framed::kYes},
        {"a parameter stored in its frame and then read through the registry",
         "int a[4]; int s = 0; int i = 0;\nint g(int n);\na[0] = 5; a[1] = 6; a[2] = 7; a[3] = 8;\n"
         "while (i < 12) { s = s * 3 + g(i); i++; }\nreturn;\n"
         "int g(int n) {\n  n = n + 1;\n  n++;\n  if (n % 3 == 0) { return a[n % 4] + n; }\n  return n;\n}\n",
         kErrorNone, 0, Framed::kYes},
        {"a global of a parameter's name",
         "int n = 100; int s = 0; int i = 0;\nint f(int n);\nwhile (i < 9) { s = s + f(i) + n; i++; }\n"
         "return;\nint f(int n) {\n  if (n > 2) { n = n * 2; }\n  return n + 1;\n}\n",
         kErrorNone, 0, Framed::kYes},
        {"a zero divisor in a frame call",
         "int s = 0; int i = 0;\nint d(int n);\nwhile (i < 9) { s = s + d(7 - i); i++; }\nreturn;\n"
         "int d(int n) {\n  if (n > 5) { return 0; }\n  return 12 / n;\n}\n",
         kErrorDivideByZero, 7, Framed::kYes},
        {"a caller's variable is not the callee's",
         "int s = 0; int i = 0;\nint f(int n);\nint g(int m);\nwhile (i < 9) { s = s + g(i * 15); i++; }\n"
         "return;\nint g(int m) {\n  int x = 5;\n  x = x + f(m);\n  return x;\n}\n"
         "int f(int n) {\n  if (n > 100) { return x; }\n  return n + 1;\n}\n",
         -1, 0, Framed::kYes},
        {"a statement of a callee naming a caller's variable",
         "int s = 0; int i = 0;\nint f(int n);\nint g(int m);\nwhile (i < 9) { s = s + g(i * 15); i++; }\n"
         "return;\nint g(int m) {\n  int x = 5;\n  x = x + f(m);\n  return x;\n}\n"
         "int f(int n) {\n  if (n > 100) { x = n; }\n  return n + 1;\n}\n",
         -1, 0, Framed::kYes},
        {"recursion beyond the limit",
         "int s = 0;\nint r(int n);\ns = r(0);\nreturn;\nint r(int n) {\n  if (n < 0) { return 0; }\n"
         "  return r(n + 1) + 1;\n}\n",
         kErrorMaximumLoop, -1, Framed::kNo},
        {"a callee that declares a type while its caller's parameters are in a frame",
         "int s = 0; int i = 0;\nint f(int n);\nint k(int n);\nwhile (i < 9) { s = s * 2 + f(i); i++; }\n"
         "return;\nint f(int n) {\n  if (k(n) > 1) { n = n * 10; }\n  return n + 1;\n}\n"
         "int k(int n) {\n  if (n == 3) { typedef int T; }\n  return n;\n}\n",
         -1, 0, Framed::kYes},
        {"a body laid out again while calls on its first layout run",
         "int s = 0; int i = 0;\nint r(int n);\nwhile (i < 4) { s = s + r(i * 4); i++; }\nreturn;\n"
         "int r(int n) {\n  if (n > 5) { n = n - 1; }\n  if (n > 0) { return r(n - 1) + 1; }\n  return "
         "0;\n}\n",
         kErrorNone, 0, Framed::kYes},
        {"a parameter's statement after a callee's error",
         "int s = 0; int i = 0;\nint f(int n);\nint q(int n);\nwhile (i < 9) { s = s + f(i); i++; }\n"
         "return;\nint f(int n) {\n  n = n + q(n);\n  return n;\n}\n"
         "int q(int n) {\n  return 8 / (7 - n);\n}\n",
         kErrorDivideByZero, 11, Framed::kYes},
        {"an else body of statements, and returns converted to the function's kind",
         "int s = 0; double d = 0; int i = 0;\nint f(int n);\ndouble h(int n);\nint t(double x);\n"
         "while (i < 9) { s = s * 3 + f(i) + t(i * 0.75); d = d + h(i); i++; }\nreturn;\n"
         "int f(int n) {\n  if (n > 4) { n = n * 2; return n - 3; } else { n = n + 7; n++; }\n  return "
         "n;\n}\n"
         "double h(int n) {\n  if (n % 2 == 0) { return n / 4; }\n  return n * 2.5;\n}\n"
         "int t(double x) {\n  if (x > 3) { return x * 1.5; }\n  return x;\n}\n",
         kErrorNone, 0, Framed::kStepped},
        {"a body that ends without a return",
         "int s = 0; int i = 0;\nint f(int n);\nwhile (i < 40) { s = s + f(i); i++; }\nreturn;\n"
         "int f(int n) {\n  if (n < 30) { return n; }\n  n = n * 2;\n}\n",
         -1, 0, Framed::kNo},
        {"a zero divisor in a condition",
         "int s = 0; int i = 0;\nint f(int n);\nwhile (i < 40) { s = s + f(i); i++; }\nreturn;\n"
         "int f(int n) {\n  n = n + 1;\n  if (12 / (31 - n) > 1) { return n; }\n  return n - 1;\n}\n",
         kErrorDivideByZero, 7, Framed::kStepped},
        {"a zero divisor in a chosen body",
         "int s = 0; int i = 0;\nint f(int n);\nwhile (i < 40) { s = s + f(i); i++; }\nreturn;\n"
         "int f(int n) {\n  if (n > 2) {\n    n = 10 / (n - 30);\n    return n;\n  }\n  return n;\n}\n",
         kErrorDivideByZero, 7, Framed::kStepped},
        {"a callee's forms made while its caller's steps run",
         "int s = 0; int i = 0;\nint f(int n);\nint g(int n);\nwhile (i < 6) { s = s * 2 + f(i); i++; }\n"
         "return;\nint f(int n) {\n  n = n + g(n);\n  if (n > 4) { n = n - g(n - 1); }\n  return n * 2;\n}\n"
         "int g(int n) {\n  if (n > 3) { return n - 3; }\n  return n + 1;\n}\n",
         kErrorNone, 0, Framed::kStepped},
    };
}

// Both modes run the same script for each case; SCOPED_TRACE labels every failure with the case's
// text.
TEST(FrameCalls, TextAndCompiledRunsAgree) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        // The text run is the reference: its error and line are checked against the case, and the
        // compiled run is checked only against the text run.
        const PathRun text = RunOnPath(FastPaths::Mode::kText, c.script, -1);
        const PathRun compiled = RunOnPath(FastPaths::Mode::kCompiled, c.script, -1);
        if (c.error >= 0) {
            EXPECT_EQ(text.error, c.error);
            if (c.line >= 0) {
                EXPECT_EQ(text.line, c.line);
            }
        }
        // The compiled run is held to the text run's end whatever the case's error field says,
        // including the cases that leave the error unchecked.
        ExpectSameEnd(compiled, text);
        // A text run must count no frame calls; only the compiled run may keep parameters in
        // frames.
        EXPECT_EQ(text.frameCalls, 0u);
        if (c.framed != Framed::kNo) {
            EXPECT_GT(compiled.frameCalls, 0u);
        }
        // kStepped is not kNo, so it also passes through the frame call check above.
        if (c.framed == Framed::kStepped) {
            EXPECT_GT(compiled.frameStepRuns, 0u);
        }
    }
}

} // namespace
