// Generated scripts of random expressions and statement sequences run straight from the text, through the
// compiled forms and with everything compiled; every run must end with the same error, error line and
// variables. The text path is the reference: a difference is a fault of the compiled forms (or of the text
// path where the two meet), and the failing script is printed whole so that it can become a case of its own.
#include "engine/FastPaths.h"
#include "fuzz/FuzzScript.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A small generator whose sequence is the same with every standard library.
class Random {
public:
    // The seed is mixed once by a multiply and an add that wrap in 64 bits, so seeds 1, 2 and 3 do
    // not begin from neighbouring states.
    explicit Random(uint64_t seed) : state(seed * 2862933555777941757ull + 3037000493ull) {}
    // Each draw steps the state by a multiply and an add modulo 2^64, then takes its top 31 bits
    // (the shift by 33) modulo n, giving 0 to n - 1; n must not be zero. Below(6), for example,
    // yields 0 to 5.
    uint32_t Below(uint32_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33) % n;
    }
    // True when a draw below 100 falls under percent, so Chance(30) holds on about 30 of 100
    // draws.
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    // N comes from the array's type, so any element can be picked, and a reference into the array
    // is returned.
    template <class T, size_t N> const T& Pick(const T (&items)[N]) { return items[Below(N)]; }

private:
    uint64_t state;
};

// The variables every script declares, one of each kind, and what it sets them to first.
const char* const kPrelude =
    "char c; unsigned char uc; short s; unsigned short us; int i; unsigned int u;\n"
    "float f; double d; string t; int a[4]; double da[3]; int k; int w;\n"
    "struct P { char c; int n; short h[2]; }; P ps[2]; int* ip = &a[1]; string* sp = &t;\n"
    "int sq(int x);\n"
    "double half(double x);\n"
    "int tri(int n);\n"
    "string twice(string x);\n"
    "c = -5; uc = 200; s = 1234; us = 60000; i = -70000; u = 4000000000;\n"
    "f = 1.5; d = -2.25; t = \"ab\"; a[0] = 1; a[1] = -2; a[2] = 300; a[3] = 7;\n"
    "da[0] = 0.1; da[1] = 0.2; da[2] = 0.30000000000000004;\n"
    "ps[0].n = 9; ps[1].c = 'z'; ps[1].h[1] = -300;\n";

// Appended after the generated statements: the "return;" ends the run before these definitions,
// which the prelude declares ahead of the statements that call them.
const char* const kFunctions = "return;\n"
                               "int sq(int x) { return x * x + 1; }\n"
                               "double half(double x) { if (x > 100) return x; return x / 2; }\n"
                               "int tri(int n) { if (n < 1) { return 0; } return n + tri(n - 1); }\n"
                               "string twice(string x) { string y = x + x; return y; }\n";

// Names a generated statement may change (the loop counters k and w are the loops' own).
const char* const kTargets[] = {"c", "uc",   "s",     "us",       "i",       "u",   "f",
                                "d", "a[1]", "da[2]", "a[i % 4]", "ps[1].n", "*ip", "ps[0].h[1]"};

class ScriptGenerator {
public:
    explicit ScriptGenerator(uint64_t seed) : random(seed) {}

    // The prelude, then 3 + Below(8) statements (3 to 10), each of depth 2 on its own line, then
    // the functions.
    std::string Script() {
        std::string s = kPrelude;
        const uint32_t statements = 3 + random.Below(8);
        for (uint32_t n = 0; n < statements; ++n) {
            s += Statement(2) + "\n";
        }
        return s + kFunctions;
    }

    // Depth bounds the tree: at depth 0, and on about 30 of 100 draws before that, a leaf ends the
    // branch. Otherwise Below(6) picks a unary operator (0), parentheses (1), max or min of two
    // (2) or a call of one (3), while 4 and 5 both give a binary operator, so binary is chosen
    // twice as often as any other.
    std::string Expression(int depth) {
        if (depth <= 0 || random.Chance(30)) {
            return Leaf();
        }
        switch (random.Below(6)) {
        case 0: {
            static const char* const unary[] = {"-", "!", "~", "+"};
            return random.Pick(unary) + Expression(depth - 1);
        }
        case 1:
            return "(" + Expression(depth - 1) + ")";
        case 2: {
            static const char* const functions[] = {"max", "min"};
            return std::string(random.Pick(functions)) + "(" + Expression(depth - 1) + ", " +
                   Expression(depth - 1) + ")";
        }
        case 3: {
            static const char* const calls[] = {"sq", "half", "abs"};
            return std::string(random.Pick(calls)) + "(" + Expression(depth - 1) + ")";
        }
        default: {
            static const char* const binary[] = {"+",  "-",  "*",  "/",  "%", "==", "!=", "<",  ">",
                                                 "<=", ">=", "&&", "||", "&", "|",  "^",  "<<", ">>"};
            return Expression(depth - 1) + " " + random.Pick(binary) + " " + Expression(depth - 1);
        }
        }
    }

private:
    // Below(20) gives each of cases 0 to 5 one chance in 20 and leaves the other 14 draws, 70 in
    // 100, to a plain name or a literal, each chosen half the time.
    std::string Leaf() {
        static const char* const names[] = {"c", "uc", "s", "us", "i", "u", "f", "d", "k", "w"};
        static const char* const literals[] = {"0",   "1",     "2",          "7",    "-3",
                                               "255", "65536", "0x7FFFFFFF", "0xFF", "1.5",
                                               "0.1", "2.0",   "'A'",        "3.75", "100000"};
        // Texts and indices outside their arrays are rare: most of them end the run.
        switch (random.Below(20)) {
        case 0:
            return random.Chance(50) ? "t" : "\"x\"";
        // Indices 4 and 5 lie past the end of a[4], so two of the six values fall outside.
        case 1:
            return "a[" + std::to_string(random.Below(6)) + "]";
        // Cases 2 and 3 both give an index below 4, so index leaves of a within its bounds are
        // drawn more often than those that may fall outside.
        case 2:
        case 3:
            return "a[" + std::to_string(random.Below(4)) + "]";
        case 4:
            return "da[" + std::to_string(random.Below(3)) + "]";
        case 5: {
            static const char* const others[] = {
                "strlen(t)", "ps[1].n",          "ps[0].c",   "ps[1].h[1]",       "*ip",    "tri(3)",
                "sizeof(P)", "strlen(twice(t))", "*(ip + 1)", "strlen(tostr(i))", "ps[0].n"};
            return random.Pick(others);
        }
        default:
            return random.Chance(50) ? random.Pick(names) : random.Pick(literals);
        }
    }

    // Below(5) chooses a compound assignment (0), a postfix or prefix step (1), an append to t
    // whatever target was drawn (2), or a plain assignment of an expression of depth 3 (3 and 4).
    std::string Assignment() {
        const std::string target = random.Pick(kTargets);
        switch (random.Below(5)) {
        case 0: {
            static const char* const compound[] = {"+=", "-=", "*=", "/="};
            return target + " " + random.Pick(compound) + " " + Expression(2) + ";";
        }
        case 1: {
            static const char* const steps[] = {"++", "--"};
            return random.Chance(50) ? target + random.Pick(steps) + ";" : random.Pick(steps) + target + ";";
        }
        case 2: {
            static const char* const texts[] = {"\"q\"", "t", "'A'", "\"\""};
            return "t = t + " + std::string(random.Pick(texts)) + ";";
        }
        default:
            return target + " = " + Expression(3) + ";";
        }
    }

    // The statements that move pointers, switch, break out of loops or call for their effect.
    std::string Special(int depth) {
        // Case 2 is the only one that nests, with a Statement one level shallower inside its loop;
        // case 3 passes a one-letter text from 'a' to 'z' to twice and stores the result through
        // sp.
        switch (random.Below(6)) {
        case 0:
            // The case 1 arm has no break and falls through into default, so both paths must run a
            // fall-through alike.
            return "switch (" + Expression(1) + ") { case 0: " + Assignment() +
                   " break; case 1: " + Assignment() + " default: " + Assignment() + " }";
        case 1:
            return random.Chance(50) ? "ip++;" : "ip = &a[" + std::to_string(random.Below(4)) + "];";
        case 2:
            return "for (k = 0; k < 3; k++) { if (" + Expression(1) + ") break; " + Statement(depth - 1) +
                   " }";
        case 3:
            return "*sp = twice(\"" + std::string(1, static_cast<char>('a' + random.Below(26))) + "\");";
        case 4:
            return "tri(" + Expression(1) + ");";
        default:
            return "ip = ip + " + std::to_string(random.Below(3)) + ";";
        }
    }

    // One to three statements, each one level shallower: from Script's depth 2, a block's
    // statements are at depth 1, and any block inside them holds only assignments.
    std::string Block(int depth) {
        std::string s = "{ ";
        const uint32_t n = 1 + random.Below(3);
        for (uint32_t m = 0; m < n; ++m) {
            s += Statement(depth - 1) + " ";
        }
        return s + "}";
    }

    // At depth 0 only an assignment is made, which ends the recursion. Otherwise Below(6) picks an
    // if (with an else half the time), a for on k, a while on w, an if with a bare assignment, a
    // special statement or an assignment.
    std::string Statement(int depth) {
        if (depth <= 0) {
            return Assignment();
        }
        switch (random.Below(6)) {
        case 0:
            return "if (" + Expression(2) + ") " + Block(depth) +
                   (random.Chance(50) ? " else " + Block(depth) : std::string());
        case 1:
            return "for (k = 0; k < " + std::to_string(1 + random.Below(4)) + "; k++) " + Block(depth);
        case 2:
            return "w = 0; while (w < " + std::to_string(1 + random.Below(3)) + ") { w++; " +
                   Statement(depth - 1) + " }";
        case 3:
            return "if (" + Expression(2) + ") " + Assignment();
        case 4:
            return Special(depth);
        default:
            return Assignment();
        }
    }

    Random random;
};

struct Runs {
    FuzzScript::Outcome text;
    FuzzScript::Outcome compiled;
    FuzzScript::Outcome everywhere;
    FuzzScript::Outcome machine;
};

// Runs the script once in each mode, in a fixed order, and sets the mode back to kCompiled, as the
// other tests here do after their runs, so no later test inherits kMachine.
Runs RunInEveryMode(const std::string& script) {
    const auto* data = reinterpret_cast<const uint8_t*>(script.data());
    Runs runs;
    FastPaths::SetMode(FastPaths::Mode::kText);
    runs.text = FuzzScript::RunFor(data, script.size());
    FastPaths::SetMode(FastPaths::Mode::kCompiled);
    runs.compiled = FuzzScript::RunFor(data, script.size());
    FastPaths::SetMode(FastPaths::Mode::kCompiledEverywhere);
    runs.everywhere = FuzzScript::RunFor(data, script.size());
    FastPaths::SetMode(FastPaths::Mode::kMachine);
    runs.machine = FuzzScript::RunFor(data, script.size());
    FastPaths::SetMode(FastPaths::Mode::kCompiled);
    return runs;
}

// Each check reports on its own, so one disagreement may show up to four failures for the same
// script.
void ExpectSameOutcome(const FuzzScript::Outcome& expected, const FuzzScript::Outcome& actual,
                       const char* mode, const std::string& script) {
    EXPECT_EQ(expected.error, actual.error) << mode << "\n" << script;
    EXPECT_EQ(expected.line, actual.line) << mode << "\n" << script;
    EXPECT_EQ(expected.lineText, actual.lineText) << mode << "\n" << script;
    EXPECT_EQ(expected.variables, actual.variables) << mode << "\n" << script;
}

// Every compiled path ends as the text path does.
void ExpectEveryPathAgrees(const Runs& runs, const std::string& script) {
    ExpectSameOutcome(runs.text, runs.compiled, "compiled", script);
    ExpectSameOutcome(runs.text, runs.everywhere, "everywhere", script);
    ExpectSameOutcome(runs.text, runs.machine, "machine", script);
}

// Seeds 1 to 400, each with a new generator, so a seed always yields the same script and a failure
// can be rerun from its seed.
TEST(GeneratedDifferential, StatementSequencesAgreeInEveryMode) {
    int failed = 0;
    int finished = 0;
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        const std::string script = ScriptGenerator(seed).Script();
        const Runs runs = RunInEveryMode(script);
        ExpectEveryPathAgrees(runs, script);
        // HasFailure covers the whole test so far, so the loop stops after the first seed that
        // disagrees and only that script's failures are printed.
        if (::testing::Test::HasFailure()) {
            return;
        }
        (runs.text.error ? failed : finished) += 1;
    }
    // The scripts reach both ends: runs that finish and runs that stop on an error.
    EXPECT_GT(finished, 40);
    EXPECT_GT(failed, 40);
}

// Single expressions stored into each kind of variable, so that every operator meets every pair of kinds.
TEST(GeneratedDifferential, ExpressionsAgreeInEveryMode) {
    // A target is chosen by seed % 9: seed 1 gives "uc" and seed 9 gives "c", so each target takes
    // every ninth seed, about 444 expressions.
    static const char* const targets[] = {"c", "uc", "s", "us", "i", "u", "f", "d", "t"};
    int failed = 0;
    for (uint64_t seed = 1; seed <= 4000; ++seed) {
        // The offset of 100000 keeps these generators from starting at the seeds 1 to 400 that the
        // statement test uses.
        ScriptGenerator generator(seed + 100000);
        const std::string script =
            kPrelude + std::string(targets[seed % 9]) + " = " + generator.Expression(4) + ";\n" + kFunctions;
        const Runs runs = RunInEveryMode(script);
        ExpectEveryPathAgrees(runs, script);
        if (::testing::Test::HasFailure()) {
            return;
        }
        failed += runs.text.error ? 1 : 0;
    }
    // The text run must fail on more than 200 and fewer than 3000 of the 4000 expressions, so both
    // stored results and errors occur often.
    EXPECT_GT(failed, 200);
    EXPECT_LT(failed, 3000);
}

} // namespace
