// Loop conditions, counters and sums over numeric variables run through their numeric forms. Each script runs
// straight from the text and through the compiled forms; both runs must end with the same error, error line
// and variables, including the scripts whose numeric forms have to give way (zero divisors, refused stores,
// indexes outside their arrays, strings, pointers, struct members, shadowing names, the nesting limits).
#include "PathRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Outcome = PathRun;

// Nested wraps inner in levels opening and levels closing parentheses, so Nested(3, "i") gives
// "(((i)))". The nesting cases use it to build expressions whose depth the text cannot hold: 1001
// levels around "i" expect error 11 and no demand for numeric runs, while 990 levels around "i +
// 1" must run and end alike on both paths.
std::string Nested(int levels, const std::string& inner) {
    // levels is cast to size_t because the std::string count constructor takes an unsigned count;
    // every caller passes a positive depth.
    return std::string(static_cast<size_t>(levels), '(') + inner +
           std::string(static_cast<size_t>(levels), ')');
}

// One script and what its runs must show. The text run is the reference: its error, line, line
// text and variable dump are what both compiled runs are held to.
struct Case {
    const char* what;
    std::string script;
    // A negative value means the text run's error is not checked against a fixed code; the
    // compiled runs are still held to whatever the text run ends with.
    int32_t error; // the error both runs end with
    // When false, nothing is checked about numeric runs. A false case passes whether or not
    // numeric forms ran, so it does not prove they gave way.
    bool numeric;  // the compiled run completes some evaluations through numeric forms
    // Passed through RunOnPath to SetMaxLoop on each of the three runs. The other suites use -1
    // for no limit. Here 5 makes the hundred-turn loop stop with error 22, and 1000 bounds the
    // prefix and postfix case, whose later loops depend on a, b and x.
    int64_t maxLoop;
};

// The list is built again on each call. Each case runs with fresh engine objects, so cases share
// no state and their order does not matter.
std::vector<Case> Cases() {
    // The expected codes recur by kind across these cases: 3 for zero divisors in plain
    // expressions, returns and array reads, 5 for a constant stored into, stepped or added to, 22
    // for the loop limit and the call depth limit, and 11 for nesting beyond the limit. Cases
    // whose ending depends on type rules, such as strings, pointers, struct members and
    // out-of-range indexes, use -1 and rely only on agreement between the paths.
    return {
        {"bits, remainders and logical operators over integers of every kind",
         "char c = -7; unsigned char uc = 200; short s = -300; unsigned short us = 60000; int n = -5;\n"
         "unsigned int u = 4000000000; int r = 0; unsigned int b = 0; int i = 0;\n"
         "while (i < 6) {\n  b = b + (c & uc) + (s | us) + (n ^ u) + (u >> i) + (c << i) + (us >> 40);\n"
         "  r = r + n % (i + 1) + s % 7 + u % 1000 + (c && i) + (uc || n) + (i && 0) + (0 || s);\n"
         "  c = c * 3; s = s - 1111; n = n * -7; i++;\n}\n",
         0, true, -1},
        {"sums and differences of int and unsigned int variables and integers, wrapping round",
         "int x = 2147483640; unsigned int u = 5; int a = 0; unsigned int b = 0; int i = 0;\n"
         "while (i < 12) {\n  a = x + 3;\n  b = u - 7;\n  a = a + (x - 2147483647) + (i - 1);\n"
         "  b = b + (u + 4294967295) + (u - 2);\n  x = x + 1;\n  u = u - 1;\n  i = i + 1;\n}\n",
         0, true, -1},
        {"a zero remainder divisor inside a loop",
         "int t = 0; int i = 3;\nwhile (i > -2) {\n  t = t + 10 % i;\n  i--;\n}\n", 3, true, -1},
        {"an array of another length at every run of the same statements",
         "int i = 0; int s = 0;\nwhile (i < 4) {\n  char buf[i + 1];\n  buf[i] = i * 3;\n"
         "  s = s + buf[i] + buf[0];\n  i++;\n}\n",
         0, true, -1},
        {"the same statements over the locals of every call",
         "int s = 0; int i = 0;\nint f(int a);\nwhile (i < 5) { s = s + f(i); i++; }\nreturn;\n"
         "int f(int a) {\n  double h = a * 0.5; int k = 0;\n  while (k < a) { h = h + k; k++; }\n"
         "  return h + a;\n}\n",
         0, true, -1},
        {"sums and counters of every kind",
         "char c = 100; unsigned char uc = 250; short s = 32000; unsigned short us = 65530;\n"
         "unsigned int u = 4294967290; int n = 2147483640; float f = 0.5; double d = 1.25;\n"
         "int i = 0;\n"
         "while (i < 6) {\n  c = c + 10; uc = uc + 3; s += 500; us++; ++u; n = n + 3;\n"
         "  f = f * 3; d /= 2; i++;\n}\n",
         0, true, -1},
        {"mixed kinds: floats stored into integers, integers into floats",
         "int n = 1; float f = 0.75; double d = -2.5; unsigned char b = 0; int i = 0;\n"
         "while (i < 5) { n = n + f * 2; f = n / 3; d = d * n - f; b = d; i = i + 1; }\n",
         0, true, -1},
        {"operators: comparisons, logic, bits, shifts, unary, parentheses, remainder",
         "int i = 0; int r = 0; int q = 0; unsigned int m = 0;\n"
         "while (i < 9) {\n  r = r + !(i & 1) + ~i - -i + +i;\n  q = (i < 3) && (i != 1) || (i >= 7);\n"
         "  m = (m << 3) ^ (i | 5) >> 1;\n  r = r % 7 + (q == 0) + (i <= 4) + (i > 2);\n  i++;\n}\n",
         0, true, -1},
        {"prefix and postfix as values",
         "int i = 0; int a = 0; int b = 0; double x = 0.5;\n"
         "while (i++ < 5) { a = a + 1; --b; x++; }\nwhile (--i > 1) { b--; }\n"
         "int n = 3;\nwhile (n--) { a += 10; }\nwhile (++n) { if (a--) { b -= 2; } }\n"
         "while (x -= 0.5) { if (b += 3) { a++; } }\n",
         0, true, 1000},
        {"a zero divisor after some turns",
         "int d = 3; int x = 0;\nwhile (1) {\n  x = x + 10 / d;\n  d--;\n}\n", 3, true, -1},
        {"a zero remainder divisor",
         "int d = 2; int x = 7;\nwhile (d > -5) {\n  x = x % d;\n  x += 5;\n  d--;\n}\n", 3, true, -1},
        {"a compound remainder, which has no numeric form",
         "int d = 2; int x = 7;\nwhile (d > -5) {\n  x %= d;\n  x += 5;\n  d--;\n}\n", -1, false, -1},
        {"a compound division by zero", "double d = 2; int x = 7;\nwhile (1) {\n  x /= d;\n  d = d - 1;\n}\n",
         -1, true, -1},
        {"a store into a constant",
         "const int k = 1;\nint i = 0;\nwhile (i < 3) {\n  i++;\n  if (i == 2) {\n    k = i;\n  }\n}\n", 5,
         true, -1},
        {"an index beyond the array when stored",
         "int a[4];\nint i = 0;\nwhile (i < 10) {\n  a[i] = i * 2;\n  i++;\n}\n", -1, true, -1},
        {"an index beyond the array when read",
         "int a[4];\nint s = 0;\nint i = 0;\nwhile (i < 10) {\n  s = s + a[i] + 1;\n  i++;\n}\n", -1, true,
         -1},
        {"negative, fractional and computed indexes",
         "unsigned char buf[8]; int i = 0; int s = 0;\n"
         "while (i < 7) { buf[i + 1] = buf[(i)] + i; s += buf[i * 1.5 - i / 2]; i++; }\n"
         "i = 0;\nwhile (i > -3) { s = s + buf[i]; i--; }\n",
         -1, true, -1},
        {"indexed compound stores and counters",
         "int a[3]; int i = 0;\nwhile (i < 6) { a[i % 3] += i; a[i / 2]++; --a[0]; i++; }\n", 0, true, -1},
        {"strings are stored as strings",
         "string s = \"a\"; int i = 0;\nwhile (i < 3) { s = s + \"b\"; s = i; i++; }\n", -1, true, -1},
        {"pointers keep their own arithmetic",
         "int a[4]; int* p = &a[0]; int i = 0;\nwhile (i < 3) { p = p + 1; *p = i; i++; }\n", -1, true, -1},
        {"struct members are paths",
         "struct H { int size; unsigned char b[2]; };\nH h; int i = 0;\n"
         "while (i < 4) { h.size = h.size + i; h.b[1] += 3; i++; }\n",
         -1, true, -1},
        {"a block variable shadows the outer one on every turn",
         "int x = 1; int i = 0; int t = 0;\n"
         "while (i < 3) { int x = i; x = x + 5; t = t + x; i++; }\nx = x + 100;\n",
         0, true, -1},
        {"a name that is a variable first and a function later",
         "int f = 1; int i = 0; int x = 0;\nwhile (i < 4) {\n  x = x + f;\n  i++;\n  if (i == 2) {\n"
         "    int f(int a);\n  }\n}\n",
         -1, true, -1},
        {"the loop limit counts the condition tests",
         "int i = 0;\nint s = 0;\nwhile (i < 100) {\n  s += i;\n  i++;\n}\n", 22, true, 5},
        {"functions: numeric bodies, the call depth limit",
         "int f(int n);\nint r = f(20);\nint z = f(300);\nreturn;\n"
         "int f(int n) {\n  if (n < 1) {\n    return 0;\n  }\n  return f(n - 1) + 1;\n}\n",
         22, true, -1},
        {"a function's variables at other places on later calls",
         "int f(int a);\nint g(int b);\nint r1 = f(1);\nint pad = 7;\nint r2 = f(2);\ndouble wide = 0.5;\n"
         "int r3 = g(3);\nint r4 = f(4) + f(5);\nreturn;\n"
         "int f(int a) {\n  int k = 0; int s = 0;\n  while (k < 6) { s = s + a * k; k++; }\n  return s;\n}\n"
         "int g(int b) {\n  int q = 5;\n  return f(b + q) + q;\n}\n",
         0, true, -1},
        {"returned values of every form, converted to the return type",
         "int f(int n);\ndouble g(double x);\nchar h(int n);\nint i = 0; int a = 0; double b = 0; int c = "
         "0;\n"
         "while (i < 6) { a = a + f(i) * 3; b = b + g(i * 0.5); c = c + h(i * 100) + f(f(i)); i++; }\n"
         "return;\nint f(int n) {\n  if (n % 3 == 0) { return (n); }\n  if (n % 3 == 1) { return +n * 2; }\n"
         "  return n++;\n}\ndouble g(double x) { return -x / 3; }\nchar h(int n) { return n + 1; }\n",
         0, true, -1},
        {"a returned division by zero",
         "int f(int n);\nint i = 3; int a = 0;\nwhile (i > -2) { a = a + f(i); i--; }\nreturn;\n"
         "int f(int n) {\n  return 12 / n;\n}\n",
         3, true, -1},
        {"nesting beyond the limit inside a loop",
         "int i = 0; int s = 0;\nwhile (i < 2) {\n  s = s + " + Nested(1001, "i") + ";\n  i++;\n}\n", 11,
         false, -1},
        {"nesting just inside the limit inside a loop",
         "int i = 0; int s = 0;\nwhile (i < 2) {\n  s = s + " + Nested(990, "i + 1") + ";\n  i++;\n}\n", -1,
         true, -1},
        {"for loops and if chains",
         "int i = 0; int e = 0; int o = 0; double h = 0;\n"
         "for (i = 0; i < 10; i++) {\n  if (i % 2 == 0) { e++; } else if (i % 3 == 0) { o += 2; } else { h "
         "-= 0.5; }\n}\n",
         0, true, -1},
        {"a statement that only reads", "int i = 0; int a[2];\nwhile (i < 3) { i; a[1]; i + 1; i++; }\n", -1,
         true, -1},
        {"a name that finds an int, a double and a string on later runs of the same statements",
         "int x = 7; int i = 0; double t = 0; int n = 0;\nwhile (i < 6) {\n  switch (i % 3) {\n"
         "  case 1: double x = 0.5;\n  default: t = t + x * 2; n += x < 1; x++;\n  }\n"
         "  switch (i % 3) {\n  case 2: string x = \"ab\";\n  default: n = n + (x == x); if (x) { n++; }\n  "
         "}\n"
         "  i++;\n}\n",
         -1, true, -1},
        {"comparisons, sums and stores across signedness and widths",
         "char c = -3; unsigned char uc = 250; short s = -300; unsigned short us = 65535; int n = -5;\n"
         "unsigned int u = 3000000000; int i = 0; int r = 0; unsigned int q = 0; int m = 0; short h = 0;\n"
         "while (i < 4) {\n"
         "  r = r + (n < u) + (c < uc) + (s > us) + (u > 2147483647) + (uc == 250) + (c == -3) + (us < 0);\n"
         "  r = r + (n >= -5) + (uc < 300) + (c > 'a') + (i != 2.5) + (u == 3000000000) + (s <= -301);\n"
         "  r = r + (i != 3) * 100 + (c != uc) * 1000 + (n != -5) * 10000 + (i == 1) + (i > 1) + (i >= 3);\n"
         "  q = q + u + n; m = u; h = u; m = m + c * uc - s; h = h - 40000 + us; m = m - n; q = q - u;\n"
         "  uc = uc + 3; c = c - 100; us++; s--; n = n * -3; u = u - n; m = m / 7 + q / 3;\n"
         "  i++;\n}\n",
         0, true, -1},
        {"unsigned and narrow counters stepped past their ends",
         "unsigned int i = 3; unsigned int size = 5; unsigned int n = 0; unsigned char b = 0; char c = 126;\n"
         "short s = 32766; unsigned short us = 1;\n"
         "while (i < size) { n = n + i; i--; b--; c++; ++s; --us; n += b + c + s + us; }\n"
         "unsigned int big = 0xF0000000; unsigned int end = 0xF0000003;\n"
         "while (big < end) { big++; n = n + (big < 0xF0000002) * 3 + (big > 0xEFFFFFFF) - big; }\n"
         "while (big++ < 0xF0000006) { n++; }\nwhile (--big > 0xF0000001) { n = n * 2; }\n"
         "int down(unsigned char x);\nint k = 0;\nwhile (k < 4) { n = n + down(3 - k) * 1000; k++; "
         "}\nreturn;\n"
         "int down(unsigned char x) { return --x; }\n",
         0, true, -1},
        {"a division by zero after reads of an array",
         "int a[3]; a[0] = 4; a[1] = 2; int i = 0; int x = 0;\n"
         "while (i < 5) {\n  x = x + a[i % 3] * 2;\n  x = x + 12 / a[(i + 1) % 3];\n  i++;\n}\n",
         3, true, -1},
        {"a constant stepped",
         "const int k = 1;\nint i = 0;\nwhile (i < 3) {\n  i++;\n  if (i == 2) {\n    k++;\n  }\n}\n", 5,
         true, -1},
        {"a constant added to",
         "const unsigned int k = 1;\nint i = 0;\nwhile (i < 3) {\n  i++;\n  if (i == 2) {\n    k += i;\n  "
         "}\n}\n",
         5, true, -1},
    };
}

// Each case runs three times, straight from the text, through the compiled forms and with
// everything compiled, all under the case's loop limit. The compiled runs are then held to the
// text run.
TEST(NumericForms, TextAndCompiledRunsAgree) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        // RunOnPath saves the current FastPaths mode, sets the requested one and restores it
        // afterwards, so one run's mode cannot carry into the next.
        const Outcome text = RunOnPath(FastPaths::Mode::kText, c.script, c.maxLoop);
        const Outcome compiled = RunOnPath(FastPaths::Mode::kCompiled, c.script, c.maxLoop);
        const Outcome everywhere = RunOnPath(FastPaths::Mode::kCompiledEverywhere, c.script, c.maxLoop);
        // Only nonnegative expectations pin the text run to a code; the error line is not pinned
        // here, only compared across paths.
        if (c.error >= 0) {
            EXPECT_EQ(text.error, c.error);
        }
        // Both compiled modes must match the text run in error, line number, line text and every
        // dumped variable line. Unlike ExpectSameEnd, pacer looks are not compared in this test.
        for (const Outcome* o : {&compiled, &everywhere}) {
            EXPECT_EQ(o->error, text.error);
            EXPECT_EQ(o->line, text.line);
            EXPECT_EQ(o->lineText, text.lineText);
            EXPECT_EQ(o->variables, text.variables);
        }
        // The text path must never complete a numeric evaluation. This confirms that kText really
        // turns the numeric forms off, so that agreement means something.
        EXPECT_EQ(text.numericRuns, 0u);
        // For cases marked numeric, both compiled modes must have completed at least one outermost
        // evaluation numerically. Otherwise a match could come from the compiled paths simply
        // falling back everywhere.
        if (c.numeric) {
            EXPECT_GT(compiled.numericRuns, 0u);
            EXPECT_GT(everywhere.numericRuns, 0u);
        }
    }
}

// A single compiled run checks where a late error is reported after earlier turns ran numerically.
TEST(NumericForms, ErrorsInsideLoopsReportTheirStatementsLine) {
    // The numeric forms give way to the compiled sequences for the failing turn: its error and line are those
    // of the failing statement.
    const std::string script = "int d = 2;\nint x = 0;\nwhile (1) {\n  x = x + 1;\n  x = x / d;\n  d--;\n}\n";
    const Outcome compiled = RunOnPath(FastPaths::Mode::kCompiled, script, -1);
    // 3 is the code the zero-divisor cases above expect from the text path.
    EXPECT_EQ(compiled.error, 3);
    EXPECT_EQ(compiled.line, 5);
    // lineText is the failing source line as written, with its leading spaces and without the
    // newline.
    EXPECT_EQ(compiled.lineText, "  x = x / d;");
    // This requires that earlier turns were completed numerically, so the reported line comes from
    // giving way to the compiled sequence for the failing turn, not from a run that never used
    // numeric forms.
    EXPECT_GT(compiled.numericRuns, 0u);
}

} // namespace
