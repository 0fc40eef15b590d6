#pragma once

#include "engine/CompiledStatement.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The first word of a statement, as the interpreter reads it: the statement begins at start (after blanks and
// comments from the position it was looked up at); first is the byte there (0 beyond the range).
struct StatementHead {
    int64_t start = 0;
    std::string word;
    char first = 0;
    StatementKeyword keyword = kKeywordNone;
};

// What a statement of a sequence is, as far as the text alone tells. A word statement (a declaration, a call
// or an expression) is a decision: whether its word names a type, a function or a variable is known only when
// it runs, since typedefs, functions and variables are declared while a script runs.
enum StatementNodeKind : int8_t {
    kNodeError = 0, // the text does not read as a statement; fault says what is raised when it is reached
    kNodeEmpty,     // ";"
    kNodeClose,     // "}" ending a body
    kNodeDirective, // "#..." up to the end of its line
    kNodeWord,      // a decision taken at run time, up to the ";" (or the "}" of a body) that ends it
    kNodeKeyword,   // a keyword statement up to the ";" that ends it (const, typedef, break, return, case...)
    kNodeIf,        // an if chain with every branch's condition and body
    kNodeLoop,      // while or for with its condition (and step) and body
    kNodeSwitch,    // switch with its selector and braced body
};

// One statement of a sequence: where it begins and ends (inclusive) and the line it begins on (1-based). A
// fault is raised when the statement is reached; an if chain evaluates the conditions of the branches before
// the faulty one first, so it stays an if node carrying the fault in that branch.
struct StatementNode {
    StatementNodeKind kind = kNodeError;
    StatementHead head;
    int64_t last = 0;
    int64_t line = 1;
    AnalysisFault fault;
    std::vector<IfBranch> branches; // kNodeIf
    LoopAnalysis loop;              // kNodeLoop; for a switch, condition is the selector and body the block
};

// The closing brace of every opening brace of a text, from one walk over text[0..bound]: what FindMatching
// answers for "{" from a position that walk passes through, for a search that ends at bound or before (a
// closing brace beyond its end is none). Bodies are braced; the other brackets enclose short ranges.
struct BracketMatches {
    int64_t bound = -1;
    // (opening brace, its closing brace or -1), in text order.
    std::vector<std::pair<int64_t, int64_t>> opens;
};

// The front end of the statement interpreter: reads a script text (text[0..end], inclusive; it need not be
// terminated) the way the interpreter's statements are recognised: their first words, blanks and comments,
// the parts of if chains and loops, and where a statement ends. It keeps nothing but the text; every
// position is a byte index into it. Faults are returned with the error code and the position the
// interpreter reports them at, never raised here.
class ScriptStatementReader {
public:
    ScriptStatementReader(const char* text, int64_t end, bool dbcsNames)
        : text(text), end(end), dbcs(dbcsNames) {}
    // The same reader answering FindMatching from the table when it can (the table is of the same text).
    ScriptStatementReader& WithBrackets(const BracketMatches* table) {
        brackets = table;
        return *this;
    }

    // The first position at or after pos that is neither a blank nor inside a comment.
    int64_t SkipBlanks(int64_t pos) const;
    // The first occurrence of s in text[from..to], literals and comments included; -1 when none.
    int64_t FindText(const std::string& s, int64_t from, int64_t to) const;
    // The first occurrence of s in text[from..to] outside comments, character constants and string literals
    // (and outside braced groups when outsideBraces; an unclosed group finds nothing); -1 when none.
    int64_t FindToken(const std::string& s, int64_t from, int64_t to, bool outsideBraces = false) const;
    // The ")" "]" or "}" that closes the open bracket at from, searching up to to; -1 when none.
    int64_t FindMatching(char open, int64_t from, int64_t to) const;
    // Letters, digits and "_" from pos (Shift-JIS pairs too when withDbcs).
    std::string ReadName(int64_t pos, bool withDbcs) const;

    // The statement looked up at pos.
    StatementHead ReadHead(int64_t pos) const;
    static StatementKeyword KeywordOf(const std::string& word);

    // A body after a condition, from pos: braced (to the matching "}") or one statement (to the first ";").
    // stmt is where a missing ";" at the end of the text is reported.
    bool ReadBody(int64_t pos, int64_t stmt, BodyRange& body, AnalysisFault& fault) const;
    // The if chain whose "if" is at `at`.
    void ReadIf(int64_t at, std::vector<IfBranch>& branches) const;
    // The while (at its "while") or for loop (at its "for").
    void ReadWhile(int64_t at, LoopAnalysis& a) const;
    void ReadFor(int64_t at, LoopAnalysis& a) const;

    // The brace table of text[0..end].
    BracketMatches ReadBracketMatches() const;

    // The statements of text[from..end] in order, each read once. A statement that does not read becomes an
    // error node and ends the sequence: nothing after it is reached.
    std::vector<StatementNode> ReadSequence(int64_t from) const;

private:
    // The parenthesised head of a loop whose keyword ends before afterKeyword: false, with the fault in a,
    // when there is no "(" or no matching ")" (or nothing between them, unless the head may be empty).
    bool ReadLoopHead(int64_t at, int64_t afterKeyword, bool mayBeEmpty, LoopAnalysis& a, int64_t& open,
                      int64_t& close) const;
    StatementNode ReadNode(int64_t pos, int64_t& line, int64_t& lineCounted) const;
    int64_t EndOfWordStatement(int64_t start, bool keyword) const;

    const char* text;
    int64_t end;
    bool dbcs;
    const BracketMatches* brackets = nullptr;
};
