// Bodies that ran as expression statements and if chains, possibly ending with a return, run again without a
// nested range: loop bodies, the chosen bodies of if chains and the bodies of functions. Each script runs
// from the text and through the compiled forms; both runs must end with the same error, error line and
// variables, and look at the run's pacer as often (Esc is noticed between the same statements on both paths).
#include "PathRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Outcome = PathRun;

struct Case {
    const char* what;
    std::string script;
    int32_t error; // the error both runs end with
    int64_t line;  // and its line (0: none)
};

std::vector<Case> Cases() {
    return {
        {"if bodies of expressions inside a loop",
         "int a = 0; int b = 0; int c = 0; int i = 0;\nwhile (i < 9) {\n  if (i % 2) { a = a + i; b++; }\n"
         "  else if (i % 3) { c = c - i; }\n  else { a = a * 2; }\n  i++;\n}\n",
         0, 0},
        {"a function that returns from an if body and after it",
         "int s = 0; int i = 0;\nint f(int n);\nwhile (i < 8) { s = s + f(i); i++; }\nreturn;\n"
         "int f(int n) {\n  int k = n * 3;\n  if (n < 3) { k = k + 1; return k; }\n  return k - n;\n}\n",
         0, 0},
        {"a return from an if body inside a loop inside a function",
         "int s = 0; int i = 0;\nint g(int n);\nwhile (i < 6) { s = s * 3 + g(i); i++; }\nreturn;\n"
         "int g(int n) {\n  int j = 0;\n  while (j < 10) {\n    if (j == n) { return j * 2; }\n    j++;\n  "
         "}\n"
         "  return -1;\n}\n",
         0, 0},
        {"an error in an if body on a later turn reports its line",
         "int x = 0; int i = 0;\nwhile (i < 6) {\n  if (i > 1) {\n    x = x + 12 / (4 - i);\n  }\n  "
         "i++;\n}\n",
         3, 4},
        {"an error in a returned expression reports the function's line",
         "int s = 0; int i = 0;\nint h(int n);\nwhile (i < 5) { s = s + h(i); i++; }\nreturn;\n"
         "int h(int n) {\n  if (n < 9) {\n    return 10 / (3 - n);\n  }\n  return 0;\n}\n",
         3, 7},
        {"a statement of an if body that becomes a declaration",
         "int x = 0; int i = 0;\nwhile (i < 5) {\n  if (i < 4) {\n    x = x + i;\n  }\n  if (i == 2) {\n"
         "    typedef int x;\n  }\n  i++;\n}\n",
         -1, 0},
        {"loop bodies of if chains, a break among them",
         "int a = 0; int b = 0; int i = 0;\nwhile (1) {\n  if (i > 6) { break; }\n  if (i % 2) { a++; }\n"
         "  else { b = b + i; }\n  i++;\n}\n",
         0, 0},
        {"an error in the condition of an if in a loop body",
         "int a = 0; int i = 0;\nwhile (i < 5) {\n  a = a + 1;\n  if (10 / (3 - i)) { a++; }\n  i++;\n}\n", 3,
         4},
        {"ifs nested in a function's body and in its if bodies",
         "int s = 0; int i = 0;\nint f(int n);\nwhile (i < 9) { s = s * 2 + f(i); i++; }\nreturn;\n"
         "int f(int n) {\n  int k = 1;\n  if (n > 2) {\n    k = k + n;\n    if (n > 5) { return 2 * k; }\n"
         "    return k;\n  }\n  if (n == 1) { k = 7; }\n  return 0 - k;\n}\n",
         0, 0},
        {"a return without a value from a loop's if body",
         "int s = 0; int i = 0;\nvoid v(int n);\nwhile (i < 4) { v(i); i++; }\nreturn;\n"
         "void v(int n) {\n  int j = 0;\n  while (j < 5) {\n    if (j == n) { s = s + j; return; }\n    "
         "j++;\n  }\n"
         "}\n",
         -1, 0},
    };
}

TEST(PlainBodies, TextAndCompiledRunsAgree) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        const Outcome text = RunOnPath(FastPaths::Mode::kText, c.script, -1);
        const Outcome compiled = RunOnPath(FastPaths::Mode::kCompiled, c.script, -1);
        if (c.error >= 0) {
            EXPECT_EQ(text.error, c.error);
            EXPECT_EQ(text.line, c.line);
        }
        ExpectSameEnd(compiled, text);
        EXPECT_GT(text.pacerLooks, 0);
    }
}

} // namespace
