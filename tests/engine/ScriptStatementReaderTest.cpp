/*
 * Tests ScriptStatementReader in three ways: fixed scripts split into statement nodes with kinds,
 * text ranges, lines and error nodes; bracket and token searches on random texts, compared against
 * a reference walk written here; and the parts it keeps for if and for statements. The searches
 * run both with and without a bracket table read in advance from the whole text. The last test
 * runs each faulty script through EngineHarness and checks that the error and line it reports
 * match the reader's final error node, and that no error is raised when an earlier return stops
 * the run.
 */
#include "engine/ScriptStatementReader.h"
#include "EngineHarness.h"
#include "engine/EngineErrors.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The end is the inclusive index of the last byte, so an empty script gives -1. The false flag
// keeps Shift-JIS bytes out of names, as the test below shows.
std::vector<StatementNode> Read(const std::string& s) {
    return ScriptStatementReader(s.data(), static_cast<int64_t>(s.size()) - 1, false).ReadSequence(0);
}

// One expected statement: its kind, its text (for an error node, the text at the fault's position), the line
// it begins on and the error it raises when reached.
struct Expected {
    StatementNodeKind kind;
    std::string text;
    int64_t line;
    int32_t fault;
};

struct SequenceCase {
    std::string script;
    std::vector<Expected> nodes;
};

// A node's text is compared from head.start through last inclusive; an error node's text is
// compared from fault.pos for the length of the expected text. The string case shows that
// splitting stops at the first semicolon even inside quotes.
const SequenceCase kSequences[] = {
    {"a = 1;\nb = 2;", {{kNodeWord, "a = 1;", 1, 0}, {kNodeWord, "b = 2;", 2, 0}}},
    {"if (a) b = 1; else { c = 2; }\nd;",
     {{kNodeIf, "if (a) b = 1; else { c = 2; }", 1, 0}, {kNodeWord, "d;", 2, 0}}},
    {"if (a) x; else if (b) { y; } z;",
     {{kNodeIf, "if (a) x; else if (b) { y; }", 1, 0}, {kNodeWord, "z;", 1, 0}}},
    {"while (i < 3) { i = i + 1; }", {{kNodeLoop, "while (i < 3) { i = i + 1; }", 1, 0}}},
    {"for (i = 0; i < 3; i = i + 1) x = i;\n", {{kNodeLoop, "for (i = 0; i < 3; i = i + 1) x = i;", 1, 0}}},
    {"switch (k) { case 1: break; }", {{kNodeSwitch, "switch (k) { case 1: break; }", 1, 0}}},
    {"case 2 :x;\nbreak;",
     {{kNodeKeyword, "case 2 :", 1, 0},
      {kNodeWord, "x;", 1, 0},
      {kNodeKeyword, "break", 2, 0},
      {kNodeEmpty, ";", 2, 0}}},
    {"// c\n/* x\n*/ return a;", {{kNodeKeyword, "return a;", 3, 0}}},
    {"int f(int a) { return a; }\nf(1);",
     {{kNodeWord, "int f(int a) { return a; }", 1, 0}, {kNodeWord, "f(1);", 2, 0}}},
    {"int a = g(1);", {{kNodeWord, "int a = g(1);", 1, 0}}},
    {"struct S { int a; } s;\n", {{kNodeKeyword, "struct S { int a; } s;", 1, 0}}},
    {"x = \"a;b\";", {{kNodeWord, "x = \"a;", 1, 0}, {kNodeWord, "b\";", 1, 0}}},
    {"-a;\n;\n}", {{kNodeWord, "-a;", 1, 0}, {kNodeEmpty, ";", 2, 0}, {kNodeClose, "}", 3, 0}}},
    {"#include \"x.h\"\nint a;", {{kNodeDirective, "#include \"x.h\"", 1, 0}, {kNodeWord, "int a;", 2, 0}}},
    {"  \n /* only a comment */ \n", {}},
    // Text that does not read ends the sequence with a node that raises its error when reached.
    {"a = 1;\n@ b;\nc;", {{kNodeWord, "a = 1;", 1, 0}, {kNodeError, "@", 2, kErrorIllegalCharacter}}},
    {"a;\n\nwhile a) {}", {{kNodeWord, "a;", 1, 0}, {kNodeError, "while", 3, kErrorNoParenthesis}}},
    {"while () x;", {{kNodeError, "()", 1, kErrorUnmatchedParenthesis}}},
    {"for (i = 0) x;", {{kNodeError, "for", 1, kErrorMissingSemicolon}}},
    {"a = 1", {{kNodeError, "a = 1", 1, kErrorMissingSemicolon}}},
    {"return 1", {{kNodeError, "return", 1, kErrorMissingSemicolon}}},
    {"switch (k) x;", {{kNodeError, "switch", 1, kErrorNoParenthesis}}},
    {"switch (k) { case 1:", {{kNodeError, "{ case", 1, kErrorUnmatchedParenthesis}}},
    {"default x", {{kNodeError, "default", 1, kErrorIllegalExpression}}},
    // An if chain runs the conditions before the faulty branch, so it stays an if node.
    {"if (a) x; else if (b) { y;", {{kNodeIf, "{ y;", 1, kErrorUnmatchedParenthesis}}},
    {"if a", {{kNodeIf, "if a", 1, kErrorUnmatchedParenthesis}}},
};

// The searches as the interpreter has always made them: every byte in turn, comments and literals passed over
// (an unclosed one runs to the end of the range), a byte after a Shift-JIS lead byte never a bracket or the
// start of a token.
bool AfterLead(const std::string& t, int64_t p) {
    // Looks only at the byte just before p; at p == 0 a zero byte stands in, which is never a lead
    // byte.
    const auto c = static_cast<unsigned char>(p > 0 ? t[static_cast<size_t>(p - 1)] : 0);
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// from is clamped to 0 and to is inclusive. rest holds only what is left of the range, so a
// comment or literal is closed only within the range; an unclosed one moves p past to and ends the
// walk. visit may move next forward; the walk returns the first position visit accepts, or -1.
template <typename Visit> int64_t PlainWalk(const std::string& t, int64_t from, int64_t to, Visit visit) {
    for (int64_t p = std::max<int64_t>(from, 0); p <= to;) {
        const std::string rest = t.substr(static_cast<size_t>(p), static_cast<size_t>(to - p + 1));
        if (rest.rfind("//", 0) == 0 || rest.rfind("/*", 0) == 0 || rest[0] == '\'' || rest[0] == '"') {
            const std::string close = rest[1] == '/' && rest[0] == '/' ? "\n"
                                      : rest[0] == '/'                 ? "*/"
                                                                       : rest.substr(0, 1);
            const size_t at = rest.find(close, rest[0] == '/' ? 2 : 1);
            p = at == std::string::npos ? to + 1 : p + static_cast<int64_t>(at + close.size());
            continue;
        }
        int64_t next = p + 1;
        if (visit(p, next)) {
            return p;
        }
        p = next;
    }
    return -1;
}

// Only the one bracket kind is counted; the other kinds are ignored. Bytes after a lead byte are
// not counted. For "(a(b))" searched from 0, nesting goes 1, 2, 1, 0, and the result is 5.
int64_t PlainMatching(const std::string& t, int64_t end, char open, int64_t from, int64_t to) {
    to = std::min(to, end);
    const char close = open == '(' ? ')' : open == '[' ? ']' : '}';
    if (from < 0 || from > to || t[static_cast<size_t>(from)] != open) {
        return -1;
    }
    int nesting = 0;
    return PlainWalk(t, from, to, [&](int64_t p, int64_t&) {
        const char c = t[static_cast<size_t>(p)];
        if (AfterLead(t, p)) {
            return false;
        }
        nesting += c == open ? 1 : c == close ? -1 : 0;
        return c == close && nesting == 0;
    });
}

// With outsideBraces, each '{' is jumped to just past its match, so a search for "{" itself never
// succeeds there. An unclosed brace ends the search with -1. A token must fit wholly inside to,
// and its first byte must not follow a lead byte.
int64_t PlainToken(const std::string& t, int64_t end, const std::string& s, int64_t from, int64_t to,
                   bool outsideBraces) {
    to = std::min(to, end);
    bool unclosed = false;
    const int64_t found = PlainWalk(t, from, to, [&](int64_t p, int64_t& next) {
        if (outsideBraces && t[static_cast<size_t>(p)] == '{' && !AfterLead(t, p)) {
            const int64_t match = PlainMatching(t, end, '{', p, to);
            unclosed = match < 0;
            next = match < 0 ? to + 1 : match + 1;
            return false;
        }
        return p + static_cast<int64_t>(s.size()) - 1 <= to &&
               t.compare(static_cast<size_t>(p), s.size(), s) == 0 && !AfterLead(t, p);
    });
    return unclosed ? -1 : found;
}

// Random texts of brackets, comments, literals and Shift-JIS pairs, short ones (looked at byte by byte) and
// long ones (searched for with memchr): every search agrees with the plain walk, through the brace table too.
TEST(ScriptStatementReader, SearchesAgreeWithAPlainWalkOverTheText) {
    const std::string pieces[] = {"a",  "b",  "(",  ")",     "{",     "}",     "[",  "]",
                                  "/",  "*",  "'",  "\"",    " ",     "\n",    ";",  "=",
                                  "//", "/*", "*/", "\x82{", "\x82[", "\x82]", "ab", "abc"};
    const std::string tokens[] = {"}", ";", "a", "{", "ab", "/", "(", "'"};
    // The fixed seed makes every run test the same texts; below(n) returns a value in [0, n).
    uint64_t state = 7;
    auto below = [&state](uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % n;
    };
    for (int round = 0; round < 300; ++round) {
        std::string t;
        // Every third round builds a long text of 500 to 3499 bytes; the others build 1 to 40
        // bytes.
        const uint64_t length = round % 3 == 0 ? 500 + below(3000) : 1 + below(40);
        while (t.size() < length) {
            t += pieces[below(sizeof pieces / sizeof pieces[0])];
        }
        const auto n = static_cast<int64_t>(t.size());
        // Odd rounds cut end below the text's last byte at random, so the searches must respect an
        // end shorter than the string.
        const int64_t end = n - 1 - static_cast<int64_t>(round % 2 ? below(static_cast<uint64_t>(n)) : 0);
        // The table is read over the whole text while both readers stop at end; results must agree
        // all the same.
        const BracketMatches table = ScriptStatementReader(t.data(), n - 1, false).ReadBracketMatches();
        ScriptStatementReader plain(t.data(), end, false);
        ScriptStatementReader withTable(t.data(), end, false);
        withTable.WithBrackets(&table);
        for (int k = 0; k < 60; ++k) {
            // from runs from -1 to n, and to from from - 1 to from + n + 1, so empty, negative and
            // past-the-end ranges all occur.
            const int64_t from = static_cast<int64_t>(below(static_cast<uint64_t>(n) + 2)) - 1;
            const int64_t to = from - 1 + static_cast<int64_t>(below(static_cast<uint64_t>(n) + 3));
            for (char open : {'(', '[', '{'}) {
                const int64_t expected = PlainMatching(t, end, open, from, to);
                ASSERT_EQ(plain.FindMatching(open, from, to), expected)
                    << open << " " << from << " " << to << " " << t;
                ASSERT_EQ(withTable.FindMatching(open, from, to), expected)
                    << open << " " << from << " " << to << " " << t;
            }
            for (const std::string& s : tokens) {
                for (bool outside : {false, true}) {
                    // Token searches are checked on the table reader only; bracket matches are
                    // checked on both readers.
                    ASSERT_EQ(withTable.FindToken(s, from, to, outside),
                              PlainToken(t, end, s, from, to, outside))
                        << s << " " << from << " " << to << " " << outside << " " << t;
                }
            }
        }
    }
}

TEST(ScriptStatementReader, SplitsATextIntoStatementsWithKindsRangesAndLines) {
    for (const SequenceCase& c : kSequences) {
        SCOPED_TRACE(c.script);
        std::vector<StatementNode> nodes = Read(c.script);
        ASSERT_EQ(nodes.size(), c.nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            SCOPED_TRACE(i);
            const StatementNode& n = nodes[i];
            const Expected& e = c.nodes[i];
            EXPECT_EQ(n.kind, e.kind);
            EXPECT_EQ(n.line, e.line);
            EXPECT_EQ(n.fault.code, e.fault);
            if (e.fault) {
                EXPECT_EQ(c.script.substr(static_cast<size_t>(n.fault.pos), e.text.size()), e.text);
            } else {
                EXPECT_EQ(c.script.substr(static_cast<size_t>(n.head.start),
                                          static_cast<size_t>(n.last - n.head.start + 1)),
                          e.text);
            }
        }
    }
}

TEST(ScriptStatementReader, KeepsTheConditionsAndBodiesOfControlStatements) {
    const std::string s = "if (a > 1) { b; } else c;";
    std::vector<StatementNode> nodes = Read(s);
    ASSERT_EQ(nodes.size(), 1u);
    const std::vector<IfBranch>& b = nodes[0].branches;
    ASSERT_EQ(b.size(), 2u);
    // The condition's from and to cover only the inside of the parentheses.
    EXPECT_EQ(s.substr(b[0].condition.from, b[0].condition.to - b[0].condition.from + 1), "a > 1");
    EXPECT_TRUE(b[0].body.braced);
    // For a braced body, start is just past '{' and last is the '}' itself. In this text '{' is at
    // 11 and '}' at 16, so the 4 bytes from 12 are " b; ".
    EXPECT_EQ(s.substr(b[0].body.start, b[0].body.last - b[0].body.start), " b; ");
    EXPECT_TRUE(b[1].isElse);
    EXPECT_FALSE(b[1].body.braced);
    // For an unbraced body, last is inclusive and ends on the semicolon.
    EXPECT_EQ(s.substr(b[1].body.start, b[1].body.last - b[1].body.start + 1), "c;");

    const std::string f = "for (i = 0; i < 3; ++i) x;";
    nodes = Read(f);
    ASSERT_EQ(nodes.size(), 1u);
    const LoopAnalysis& a = nodes[0].loop;
    // The init part includes its semicolon; the condition starts right after it, so it keeps the
    // leading space and its own semicolon; the step runs up to just before ')'.
    EXPECT_EQ(f.substr(a.initFrom, a.initEnd - a.initFrom + 1), "i = 0;");
    EXPECT_EQ(f.substr(a.condition.from, a.condition.to - a.condition.from + 1), " i < 3;");
    EXPECT_EQ(f.substr(a.step.from, a.step.to - a.step.from + 1), " ++i");
}

TEST(ScriptStatementReader, ReadsAShiftJisNameAsOneWordOnlyWhenAsked) {
    const std::string s = "a\x83\x41 = 1;";
    const int64_t end = static_cast<int64_t>(s.size()) - 1;
    // With the flag set, the 0x83 lead byte pulls the next byte into the word; without it, the
    // word ends at "a" and reads as no keyword.
    EXPECT_EQ(ScriptStatementReader(s.data(), end, true).ReadHead(0).word, "a\x83\x41");
    EXPECT_EQ(ScriptStatementReader(s.data(), end, false).ReadHead(0).word, "a");
    EXPECT_EQ(ScriptStatementReader(s.data(), end, false).ReadHead(0).keyword, kKeywordNone);
    // Leading whitespace and comments are skipped, and "default" reads as kKeywordCase, so case
    // and default share one keyword.
    const std::string k = " /**/ default:";
    EXPECT_EQ(ScriptStatementReader(k.data(), static_cast<int64_t>(k.size()) - 1, false).ReadHead(0).keyword,
              kKeywordCase);
}

// The interpreter raises an error node's error, at its line, when the run reaches it, and never when the run
// ends before it.
TEST(ScriptStatementReader, AnErrorNodeIsWhatTheInterpreterRaisesWhenItIsReached) {
    const std::string scripts[] = {
        "int a;\na = 1;\n@ b;\n", "int a;\n\nwhile a) {}\n",        "int i;\nfor (i = 0) i;\n",
        "int a;\na = 1\n",        "int k;\nswitch (k) { case 1:\n",
    };
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        std::vector<StatementNode> nodes = Read(script);
        ASSERT_FALSE(nodes.empty());
        ASSERT_NE(nodes.back().fault.code, kErrorNone);
        EngineHarness h;
        ExecContext ctx = h.Run(script);
        // The run must report the reader's final error node, both its code and its line.
        EXPECT_EQ(ctx.error, nodes.back().fault.code);
        EXPECT_EQ(ctx.line, nodes.back().line);

        // With a return in front, the reader still ends on an error node, yet the run stops before
        // it and reports no error.
        const std::string ended = "return;\n" + script;
        EXPECT_NE(Read(ended).back().fault.code, kErrorNone);
        EngineHarness early;
        EXPECT_EQ(early.Run(ended).error, kErrorNone);
    }
}

} // namespace
