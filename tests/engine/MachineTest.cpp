// The machine at the points where its code decides as it runs: a turn that ends elsewhere than foreseen, "++"
// after a value that turns out void, operands nested beyond what one unit holds, the nesting limit, a text
// that does not read, functions registered while their callers run, plain bodies whose statements become
// something else, and the data readers that go through CallNumeric. Each script runs straight from the text
// and on the machine; both runs must end with the same error, error line, variables and looks at the pacer,
// and stopping at any look at the pacer must stop both at the same statement.
#include "PathRun.h"

#include "engine/EngineErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One script and the error its text run must end with; the machine run is held to the text run,
// not to this field.
struct Case {
    const char* what;
    std::string script;
    int32_t error; // the error both runs end with (-1: not checked)
};

// Wraps inner in depth opening and depth closing parentheses: Nested(3, "1 + 2") gives "(((1 +
// 2)))".
std::string Nested(int depth, const std::string& inner) {
    return std::string(static_cast<size_t>(depth), '(') + inner +
           std::string(static_cast<size_t>(depth), ')');
}

// Built anew on each call. Forty levels of parentheses must finish and 1100 must stop with
// kErrorIllegalExpression, so the nesting limit lies between them. Cases with an unchecked error,
// such as the string that does not end or the operator as the last character, ask only that the
// two paths agree.
std::vector<Case> Cases() {
    return {
        {"postfix and prefix steps, a prefix after a void value",
         "int a = 1; int b = 2; int c = 0;\nvoid v(void);\nc = (a++) + (++b);\nc = c + (a--) - "
         "(--b);\nv()++;\nreturn;\n"
         "void v(void) { return; }\n",
         -1},
        {"a step of a call's void result reads the operand after it",
         "int a = 5; int c = 0;\nvoid v(void);\nc = v() ++a;\nreturn;\nvoid v(void) { return; }\n", -1},
        {"juxtaposed values replace each other",
         "int a = 1; int b = 2; int c = 0;\nc = a b;\nc = (a) (b) 3;\n", -1},
        {"operands nested deeper than one unit holds", "int x = 0;\nx = " + Nested(40, "1 + 2") + ";\n",
         kErrorNone},
        {"the nesting limit", "int x = 0;\nx = " + Nested(1100, "1") + ";\n", kErrorIllegalExpression},
        {"a string that does not end", "string s;\ns = \"abc;\n", -1},
        {"a character constant that does not read, after other turns", "int x = 0;\nx = 1 + 'ab';\n",
         kErrorIllegalStringConstant},
        {"an operator as the last character", "int x = 0;\nx = x +", -1},
        {"a function registered by a call while its caller runs",
         "int f(int n);\nint x = 0;\nx = f(1) + f(2);\nreturn;\n"
         "int f(int n) {\n  if (n == 1) {\n    int g(int m);\n  }\n  return n * 10;\n}\n",
         -1},
        {"a word of a plain body that becomes a type while the body runs",
         "int f(int n);\nint i = 0; int s = 0;\nwhile (i < 6) {\n  s = s + f(i);\n  i++;\n}\nreturn;\n"
         "int f(int n) {\n  if (n == 3) { typedef int s; }\n  return n;\n}\n",
         -1},
        {"a plain body whose variable goes away",
         "int f(int n);\nint r = 0; int k = 0;\nwhile (k < 3) { r = r + f(k); k++; }\nreturn;\n"
         "int f(int n) {\n  int t = 0;\n  int j = 0;\n  while (j < 4) {\n    t = t + j;\n    j++;\n  }\n"
         "  return t + n;\n}\n",
         kErrorNone},
        {"an error in the third statement of a plain body on a later turn",
         "int i = 0; int s = 0;\nwhile (i < 10) {\n  s = s + i;\n  i++;\n  s = s / (5 - i);\n}\n",
         kErrorDivideByZero},
        {"pointers, strings and built-in functions",
         "int a = 3; int* p; string t; string u; int n = 0;\np = &a;\n*p = *p + 4;\nt = tostr(a) + \"x\";\n"
         "u = tohex(a);\nn = strlen(t) + max(a, 9) + min(2, a) + abs(-7) + sizeof(int);\n",
         kErrorNone},
        {"a store through a pointer that cannot be read yet at the start of the expression",
         "int* p;\n*p = 5;\n", -1},
        {"paths with members and indices",
         "struct P { int x; int y[3]; };\nP q[2];\nint i = 1;\nq[i].y[i + 1] = 7;\nq[0].x = q[1].y[2] * 2;\n",
         kErrorNone},
        {"an index that is not a number", "int a[3];\nint b = 0;\nb = a[\"x\"];\n", kErrorIllegalConversion},
        {"a call with too few arguments after a computed one",
         "int f(int a, int b);\nint x = 0;\nx = f(1 + 2);\nreturn;\nint f(int a, int b) { return a; }\n",
         kErrorIllegalParameterCount},
        {"the loop limit of a plain body", "int i = 0;\nwhile (1) {\n  i++;\n}\n", kErrorMaximumLoop},
        {"bodies with ifs, breaks, a switch and a return among their statements",
         "int f(int n);\nint s = 0; int i = 0;\nwhile (i < 20) {\n  i++;\n  if (i == 3) { s = s + 100; }"
         " else { s = s + 1; }\n  switch (i) {\n  case 4: s = s * 2; break;\n  default: s = s + f(i);\n  }\n"
         "  if (i == 15) { break; }\n}\nreturn;\n"
         "int f(int n) {\n  int k = 0;\n  while (k < n) {\n    k++;\n    if (k == 5) { return k * 3; }\n  }\n"
         "  return k;\n}\n",
         kErrorNone},
        {"an error in an if chain inside a body on a later turn",
         "int i = 0; int s = 0;\nwhile (i < 10) {\n  i++;\n  if (i > 6) {\n    s = s / (8 - i);\n  }\n}\n",
         kErrorDivideByZero},
    };
}

// Both runs get the same script and the same 50 as third argument and differ in mode alone.
// SCOPED_TRACE comes after the runs and still labels every comparison below it.
TEST(Machine, EndsAsTheTextPathDoes) {
    for (const Case& c : Cases()) {
        const PathRun text = RunOnPath(FastPaths::Mode::kText, c.script, 50);
        const PathRun machine = RunOnPath(FastPaths::Mode::kMachine, c.script, 50);
        SCOPED_TRACE(c.what);
        ExpectSameEnd(machine, text);
        if (c.error >= 0) {
            EXPECT_EQ(text.error, c.error);
        }
    }
}

// Each script first runs whole from the text to count its looks at the pacer. Then, for every look
// from 1 to that count, both paths run again stopped at that look and must end alike, so a script
// with n looks costs 2n + 1 runs.
TEST(Machine, StopsWhereTheTextPathStopsAtEveryLookAtThePacer) {
    // The scripts cover a loop body, recursion with a declaration after an early return, an if
    // inside a loop, and a while nested in a for.
    const std::vector<std::string> scripts = {
        "int i = 0; int s = 0;\nwhile (i < 4) {\n  s = s + i;\n  i++;\n}\n",
        "int f(int n);\nint r = 0;\nr = f(3);\nreturn;\n"
        "int f(int n) {\n  if (n < 1) { return 0; }\n  int k = 0;\n  k = n + f(n - 1);\n  return k;\n}\n",
        "int i = 0; int s = 0;\nwhile (i < 4) {\n  i++;\n  if (i == 2) { s = s + 10; }\n  s = s + i;\n}\n",
        "int i = 0; int j = 0; int s = 0;\nfor (i = 0; i < 3; i++) {\n  j = 0;\n"
        "  while (j < 2) {\n    s = s + j;\n    j++;\n  }\n}\n",
    };
    for (const std::string& script : scripts) {
        const PathRun whole = RunOnPath(FastPaths::Mode::kText, script, -1);
        // More than five looks ensure each script is stopped at several points; ASSERT ends the
        // whole test at the first script with too few, and the scripts after it are not run.
        ASSERT_GT(whole.pacerLooks, 5);
        // The stopped runs pass -1 and the look number as a fourth argument; at goes up to the
        // count itself, so the last look is among the stopping points.
        for (int64_t at = 1; at <= whole.pacerLooks; ++at) {
            SCOPED_TRACE(script + " stopped at look " + std::to_string(at));
            const PathRun text = RunOnPath(FastPaths::Mode::kText, script, -1, at);
            const PathRun machine = RunOnPath(FastPaths::Mode::kMachine, script, -1, at);
            ExpectSameEnd(machine, text);
        }
    }
}

} // namespace
