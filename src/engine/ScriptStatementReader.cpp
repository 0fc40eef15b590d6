/*
 * Reads a script text into a flat list of statements the way the interpreter recognises them,
 * without evaluating anything. ReadSequence calls ReadNode once per statement. ReadNode reads the
 * first word through SkipBlanks, ReadName and KeywordOf, and counts lines through a line and
 * lineCounted pair the caller keeps across calls. It then hands the statement to ReadIf,
 * ReadWhile, ReadFor, the switch, break, case or return handling, or EndOfWordStatement. The
 * searches rest on Walk, which steps over comments and literals and passes the chosen bytes to a
 * visitor. FindMatching for "{" answers from a BracketMatches table set by WithBrackets when the
 * table covers the search, and walks otherwise.
 */
#include "engine/ScriptStatementReader.h"

#include "engine/EngineErrors.h"
#include "engine/ScriptNames.h"
#include "platform/CodePage932.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using ScriptNames::IsBlank;
using ScriptNames::IsNameChar;

// A byte whose previous byte is a lead byte is the second half of a Shift-JIS pair; the visitors
// and MatchAt ignore such positions.
bool IsLead(char c) {
    return CodePage932::IsLeadByte(static_cast<unsigned char>(c));
}

// The first position at or after from (and at most to) where s occurs; -1 when none.
int64_t Search(const char* text, const char* s, size_t length, int64_t from, int64_t to) {
    if (length == 0 || from < 0 || to - from + 1 < static_cast<int64_t>(length)) {
        return -1;
    }
    const void* hit = memmem(text + from, static_cast<size_t>(to - from + 1), s, length);
    return hit ? static_cast<const char*>(hit) - text : -1;
}

// The bytes a walk stops at: those that may start a comment or a literal, and those its visitor looks at.
class WalkStops {
public:
    // Visited bits are added on top of the openers, so a byte may be both; a and b may be the same
    // byte, as FindToken passes when it does not step over braces.
    WalkStops(char a, char b) : WalkStops() {
        kind[static_cast<unsigned char>(a)] |= kVisited;
        kind[static_cast<unsigned char>(b)] |= kVisited;
    }
    bool Stops(char c) const { return kind[static_cast<unsigned char>(c)] != 0; }
    bool Visited(char c) const { return (kind[static_cast<unsigned char>(c)] & kVisited) != 0; }

private:
    WalkStops() {
        std::memset(kind, 0, sizeof kind);
        kind[static_cast<unsigned char>('/')] = kOpener;
        kind[static_cast<unsigned char>('\'')] = kOpener;
        kind[static_cast<unsigned char>('"')] = kOpener;
    }

    static constexpr uint8_t kOpener = 1;
    static constexpr uint8_t kVisited = 2;
    uint8_t kind[256];
};

// Walks text[from..to] skipping comments, character constants and string literals (an unclosed one runs to
// the end of the range). For each other position whose byte is one of the visitor's stops `visit` is called
// (every other position is passed over: the visitor must neither stop there nor move on differently); a true
// answer stops the walk and returns that position.
template <typename Visit>
int64_t Walk(const char* t, int64_t from, int64_t to, const WalkStops& stops, Visit visit) {
    int64_t p = from < 0 ? 0 : from;
    while (p <= to) {
        // Most bytes are none of them: passed over in a tight loop.
        while (!stops.Stops(t[p])) {
            if (++p > to) {
                return -1;
            }
        }
        char c = t[p];
        if (c == '/' && p + 1 <= to && t[p + 1] == '/') {
            int64_t lf = Search(t, "\n", 1, p + 2, to);
            p = lf < 0 ? to + 1 : lf + 1;
            continue;
        }
        if (c == '/' && p + 1 <= to && t[p + 1] == '*') {
            int64_t close = Search(t, "*/", 2, p + 2, to);
            p = close < 0 ? to + 1 : close + 2;
            continue;
        }
        // A literal ends at the next byte equal to its opening quote; no byte between the quotes
        // is visited.
        if (c == '\'' || c == '"') {
            int64_t close = Search(t, &c, 1, p + 1, to);
            p = close < 0 ? to + 1 : close + 1;
            continue;
        }
        int64_t next = p + 1;
        // The visitor may move next forward, as FindToken does over a braced group; a "/" that
        // starts no comment is visited only if the visitor asked for "/".
        if (stops.Visited(c) && visit(p, next)) {
            return p;
        }
        p = next;
    }
    return -1;
}

// True when s lies wholly within text[p..to] and p is not the second byte of a Shift-JIS pair; for
// ";" the range test is just p <= to.
bool MatchAt(const char* t, const std::string& s, int64_t p, int64_t to) {
    int64_t length = static_cast<int64_t>(s.size());
    // The first byte is compared inline: most positions of a walk differ there.
    return p + length - 1 <= to && t[p] == s[0] && std::memcmp(t + p, s.data(), s.size()) == 0 &&
           !(p > 0 && IsLead(t[p - 1]));
}

} // namespace

// Literals are not skipped. An unclosed comment, or nothing but blanks up to the end, gives end +
// 1, which callers take as the end of the text.
int64_t ScriptStatementReader::SkipBlanks(int64_t pos) const {
    const char* t = text;
    while (pos <= end) {
        if (IsBlank(t[pos])) {
            ++pos;
        } else if (t[pos] == '/' && pos + 1 <= end && t[pos + 1] == '/') {
            int64_t lf = Search(t, "\n", 1, pos + 2, end);
            pos = lf < 0 ? end + 1 : lf + 1;
        } else if (t[pos] == '/' && pos + 1 <= end && t[pos + 1] == '*') {
            int64_t close = Search(t, "*/", 2, pos + 2, end);
            pos = close < 0 ? end + 1 : close + 2;
        } else {
            break;
        }
    }
    return pos;
}

int64_t ScriptStatementReader::FindText(const std::string& s, int64_t from, int64_t to) const {
    if (to > end) {
        to = end;
    }
    return Search(text, s.data(), s.size(), from < 0 ? 0 : from, to);
}

int64_t ScriptStatementReader::FindMatching(char open, int64_t from, int64_t to) const {
    if (to > end) {
        to = end;
    }
    char close = open == '(' ? ')' : open == '[' ? ']' : '}';
    const char* t = text;
    if (from < 0 || from > to || t[from] != open) {
        return -1;
    }
    // The table serves only braces, and only when its walk reached at least as far as this search;
    // opens is in text order, so lower_bound finds the entry for from if there is one.
    if (open == '{' && brackets && brackets->bound >= to) {
        // Known from the walk over the whole text when this one starts where that one passed.
        auto known =
            std::lower_bound(brackets->opens.begin(), brackets->opens.end(), std::make_pair(from, INT64_MIN));
        if (known != brackets->opens.end() && known->first == from) {
            // A closing brace beyond to, or none at all, gives -1: with the entry (10, 40), a
            // search from 10 to 30 gives -1.
            return known->second >= 0 && known->second <= to ? known->second : -1;
        }
    }
    // Without a table entry the bracket is walked for; from holds the open bracket, so it is
    // visited first. "(a(b))" from 0 visits 0, 2, 4 and 5 with nesting 1, 2, 1, 0 and returns 5.
    int64_t nesting = 0;
    return Walk(t, from, to, WalkStops(open, close), [&](int64_t p, int64_t&) {
        if (p > 0 && IsLead(t[p - 1])) {
            return false;
        }
        if (t[p] == open) {
            ++nesting;
        } else if (t[p] == close) {
            if (--nesting == 0) {
                return true;
            }
        }
        return false;
    });
}

BracketMatches ScriptStatementReader::ReadBracketMatches() const {
    BracketMatches found;
    found.bound = end;
    const char* t = text;
    // The braces not yet closed, as indexes into found.opens.
    std::vector<size_t> pending;
    // A "}" with nothing pending is ignored, and braces left open keep -1; FindMatching's binary
    // search relies on opens being filled in text order.
    Walk(t, 0, end, WalkStops('{', '}'), [&](int64_t p, int64_t&) {
        if (p > 0 && IsLead(t[p - 1])) {
            return false;
        }
        if (t[p] == '{') {
            pending.push_back(found.opens.size());
            found.opens.emplace_back(p, -1);
        } else if (!pending.empty()) {
            found.opens[pending.back()].second = p;
            pending.pop_back();
        }
        return false;
    });
    return found;
}

int64_t ScriptStatementReader::FindToken(const std::string& s, int64_t from, int64_t to,
                                         bool outsideBraces) const {
    if (to > end) {
        to = end;
    }
    if (s.empty()) {
        return -1;
    }
    const char* t = text;
    bool unclosed = false;
    // The visitor looks at the token's first byte, and at "{" when it steps over braced groups.
    const WalkStops stops(s[0], outsideBraces ? '{' : s[0]);
    int64_t found = Walk(t, from, to, stops, [&](int64_t p, int64_t& next) {
        // A braced group is stepped over by resuming after its "}"; a group that does not close
        // before to ends the search with nothing found.
        if (outsideBraces && t[p] == '{' && !(p > 0 && IsLead(t[p - 1]))) {
            int64_t match = FindMatching('{', p, to);
            if (match < 0) {
                unclosed = true;
                next = to + 1;
                return false;
            }
            next = match + 1;
            return false;
        }
        return MatchAt(t, s, p, to);
    });
    return unclosed ? -1 : found;
}

// Empty when pos is past end or at no name character. With withDbcs a lead byte takes the next
// byte too, whatever it is, but a lead byte at end ends the name.
std::string ScriptStatementReader::ReadName(int64_t pos, bool withDbcs) const {
    const char* t = text;
    const int64_t from = pos;
    while (pos <= end) {
        if (IsNameChar(t[pos])) {
            ++pos;
        } else if (withDbcs && IsLead(t[pos]) && pos + 1 <= end) {
            pos += 2;
        } else {
            break;
        }
    }
    // Copied at once: names are read for every statement and declaration.
    return pos > from ? std::string(t + from, static_cast<size_t>(pos - from)) : std::string();
}

// "while" has length 5, so only const, while and break are compared, and the first-byte test
// rejects const at once. Lengths 0, 1 and above 7 are no keyword, and "default" gives the same
// keyword as "case".
StatementKeyword ScriptStatementReader::KeywordOf(const std::string& word) {
    // Every statement's first word is looked up: by its length first, so that most words cost one compare.
    struct Keyword {
        const char* text;
        StatementKeyword keyword;
    };
    static const Keyword two[] = {{"if", kKeywordIf}};
    static const Keyword three[] = {{"for", kKeywordFor}};
    static const Keyword four[] = {{"case", kKeywordCase}};
    static const Keyword five[] = {
        {"const", kKeywordConst}, {"while", kKeywordWhile}, {"break", kKeywordBreak}};
    static const Keyword six[] = {
        {"struct", kKeywordStruct}, {"switch", kKeywordSwitch}, {"return", kKeywordReturn}};
    static const Keyword seven[] = {{"default", kKeywordCase}, {"typedef", kKeywordTypedef}};
    static const struct {
        const Keyword* list;
        size_t count;
    } byLength[] = {{nullptr, 0}, {nullptr, 0}, {two, 1}, {three, 1},
                    {four, 1},    {five, 3},    {six, 3}, {seven, 2}};
    const size_t length = word.size();
    if (length >= sizeof byLength / sizeof byLength[0]) {
        return kKeywordNone;
    }
    for (size_t i = 0; i < byLength[length].count; ++i) {
        const Keyword& k = byLength[length].list[i];
        if (k.text[0] == word[0] && std::memcmp(k.text, word.data(), length) == 0) {
            return k.keyword;
        }
    }
    return kKeywordNone;
}

StatementHead ScriptStatementReader::ReadHead(int64_t pos) const {
    StatementHead h;
    h.start = SkipBlanks(pos);
    // Past end, word, first and keyword keep their defaults; ReadSequence takes that as the end of
    // the sequence.
    if (h.start <= end) {
        h.word = ReadName(h.start, dbcs);
        h.first = text[h.start];
        h.keyword = KeywordOf(h.word);
    }
    return h;
}

bool ScriptStatementReader::ReadBody(int64_t pos, int64_t stmt, BodyRange& body, AnalysisFault& fault) const {
    int64_t b = SkipBlanks(pos);
    // An unclosed brace is reported as an unmatched parenthesis at the "{".
    if (b <= end && text[b] == '{') {
        int64_t close = FindMatching('{', b, end);
        if (close < 0) {
            fault = {kErrorUnmatchedParenthesis, b};
            return false;
        }
        body = {b + 1, close, true};
        return true;
    }
    // The first ";" byte ends the body, even one inside a literal; when the text ends before the
    // body starts, the missing ";" is reported at stmt rather than past the end.
    int64_t semi = FindText(";", b, end);
    if (semi < 0) {
        fault = {kErrorMissingSemicolon, b > end ? stmt : b};
        return false;
    }
    body = {b, semi, false};
    return true;
}

void ScriptStatementReader::ReadIf(int64_t at, std::vector<IfBranch>& branches) const {
    const char* t = text;
    const int64_t stmt = at;
    branches.clear();
    int64_t p = at;
    // Each pass reads one "if" at p with its condition and body; "else if" loops with p at the new
    // "if". A fault ends the chain with the faulty branch last, which is the only branch ReadNode
    // checks.
    while (true) {
        IfBranch b;
        b.at = p;
        int64_t open = SkipBlanks(p + 2);
        if (open > end || t[open] != '(') {
            b.preFault = {kErrorUnmatchedParenthesis, p};
            branches.push_back(b);
            return;
        }
        int64_t close = FindMatching('(', open, end);
        if (close < 0) {
            b.preFault = {kErrorUnmatchedParenthesis, open};
            branches.push_back(b);
            return;
        }
        b.condition.from = open + 1;
        b.condition.to = close - 1;
        b.condition.semicolon = false;
        if (!ReadBody(close + 1, stmt, b.body, b.bodyFault)) {
            branches.push_back(b);
            return;
        }
        branches.push_back(b);
        // The else test looks at four bytes only: "elseValue = 1;" is an else branch.
        const int64_t last = b.body.last;
        int64_t q = SkipBlanks(last + 1);
        // q + 3 > end means fewer than four bytes remain, so "else" cannot follow.
        if (q + 3 > end || std::memcmp(t + q, "else", 4) != 0) {
            return;
        }
        int64_t r = SkipBlanks(q + 4);
        // "if" counts only when no name character follows it, so "else ifx = 1;" is an else branch
        // with that statement as its body.
        if (r + 1 <= end && t[r] == 'i' && t[r + 1] == 'f' && (r + 2 > end || !IsNameChar(t[r + 2]))) {
            p = r;
            continue;
        }
        IfBranch e;
        e.at = q;
        e.isElse = true;
        ReadBody(q + 4, stmt, e.body, e.bodyFault);
        branches.push_back(e);
        return;
    }
}

bool ScriptStatementReader::ReadLoopHead(int64_t at, int64_t afterKeyword, bool mayBeEmpty, LoopAnalysis& a,
                                         int64_t& open, int64_t& close) const {
    open = SkipBlanks(afterKeyword);
    if (open > end || text[open] != '(') {
        a.fault = {kErrorNoParenthesis, at};
        return false;
    }
    close = FindMatching('(', open, end);
    // An empty "()" is accepted only for for; ReadFor then finds no ";" inside it and reports a
    // missing semicolon.
    if (close < 0 || (!mayBeEmpty && close == open + 1)) {
        a.fault = {kErrorUnmatchedParenthesis, open};
        return false;
    }
    return true;
}

void ScriptStatementReader::ReadWhile(int64_t at, LoopAnalysis& a) const {
    int64_t open = 0;
    int64_t close = 0;
    if (!ReadLoopHead(at, at + 5, false, a, open, close)) {
        return;
    }
    a.condition.from = open + 1;
    a.condition.to = close - 1;
    a.condition.semicolon = true;
    ReadBody(close + 1, at, a.body, a.fault);
}

void ScriptStatementReader::ReadFor(int64_t at, LoopAnalysis& a) const {
    int64_t open = 0;
    int64_t close = 0;
    if (!ReadLoopHead(at, at + 3, true, a, open, close)) {
        return;
    }
    // Both ";" are plain byte searches inside the parentheses. "for(i=0;i<3;i++)" at 0 has open 3,
    // close 15, first 7 and second 11, so the init is 4..7, the condition 8..11 "i<3;" and the
    // step 12..14 "i++".
    int64_t first = FindText(";", open + 1, close - 1);
    int64_t second = first < 0 ? -1 : FindText(";", first + 1, close - 1);
    if (second < 0) {
        a.fault = {kErrorMissingSemicolon, at};
        return;
    }
    // The condition keeps its own ";", the step gets one.
    a.condition.from = first + 1;
    a.condition.to = second;
    a.condition.semicolon = false;
    a.step.from = second + 1;
    a.step.to = close - 1;
    a.step.semicolon = true;
    a.initFrom = open + 1;
    a.initEnd = first;
    ReadBody(close + 1, at, a.body, a.fault);
}

int64_t ScriptStatementReader::EndOfWordStatement(int64_t start, bool keyword) const {
    // A declaration whose "(" comes before its first ";" and after no "=", with a "{" between, is a function
    // definition: it ends with its body.
    const int64_t semi = FindToken(";", start, end);
    // "int f(int a) { return a; }" has its first ";" inside the body, with the "(" and the "{"
    // before it, so it ends at the body's "}". "x = f(1);" has "=" before its "(" and ends at the
    // ";". An unclosed body gives -1, which ReadNode reports as a missing semicolon.
    const int64_t paren = semi < 0 ? -1 : FindToken("(", start, semi - 1);
    if (paren >= 0 && FindToken("=", start, paren - 1) < 0) {
        const int64_t brace = FindToken("{", start, semi - 1);
        if (brace >= 0) {
            return FindMatching('{', brace, end);
        }
    }
    // Keyword statements step over braced groups (a struct's members); the handlers of declarations and
    // expressions end at the first ";" byte, even one inside a literal.
    return keyword ? FindToken(";", start, end, true) : FindText(";", start, end);
}

StatementNode ScriptStatementReader::ReadNode(int64_t pos, int64_t& line, int64_t& lineCounted) const {
    StatementNode n;
    n.head = ReadHead(pos);
    const int64_t at = n.head.start;
    for (; lineCounted < at && lineCounted <= end; ++lineCounted) {
        line += text[lineCounted] == '\n' ? 1 : 0;
    }
    n.line = line;
    // last starts at the first byte, so ";" and "}" nodes are one byte long and a faulty node ends
    // where it starts.
    n.last = at;
    auto fail = [&](int32_t code, int64_t where) {
        n.kind = kNodeError;
        n.fault = {code, where};
    };
    switch (n.head.keyword) {
    case kKeywordIf: {
        n.kind = kNodeIf;
        ReadIf(at, n.branches);
        const IfBranch& b = n.branches.back();
        // An if node keeps kNodeIf even with a fault; a fault in front of a branch's body is taken
        // before one in the body.
        if (b.preFault.code || b.bodyFault.code) {
            n.fault = b.preFault.code ? b.preFault : b.bodyFault;
        } else {
            n.last = b.body.last;
        }
        return n;
    }
    case kKeywordWhile:
    case kKeywordFor:
        n.kind = kNodeLoop;
        if (n.head.keyword == kKeywordWhile) {
            ReadWhile(at, n.loop);
        } else {
            ReadFor(at, n.loop);
        }
        if (n.loop.fault.code) {
            fail(n.loop.fault.code, n.loop.fault.pos);
        } else {
            n.last = n.loop.body.last;
        }
        return n;
    case kKeywordSwitch: {
        // at + 6 is just after "switch". The selector may not be empty and the body must be
        // braced; a missing "{" is reported like a missing "(", at the keyword.
        const int64_t open = SkipBlanks(at + 6);
        if (open > end || text[open] != '(') {
            fail(kErrorNoParenthesis, at);
            return n;
        }
        const int64_t close = FindMatching('(', open, end);
        if (close < 0 || close == open + 1) {
            fail(kErrorUnmatchedParenthesis, open);
            return n;
        }
        const int64_t brace = SkipBlanks(close + 1);
        if (brace > end || text[brace] != '{') {
            fail(kErrorNoParenthesis, at);
            return n;
        }
        const int64_t bodyEnd = FindMatching('{', brace, end);
        if (bodyEnd < 0) {
            fail(kErrorUnmatchedParenthesis, brace);
            return n;
        }
        n.kind = kNodeSwitch;
        n.loop.condition = {open + 1, close - 1, true, nullptr, nullptr};
        n.loop.body = {brace + 1, bodyEnd, true};
        n.last = bodyEnd;
        return n;
    }
    case kKeywordBreak:
        n.kind = kNodeKeyword;
        // at + 4 is the "k" of "break", so its ";" is read next as an empty statement.
        n.last = at + 4;
        return n;
    case kKeywordCase: {
        // The word's own length is skipped, so "default" is read like "case"; the statement ends
        // at the first ":" byte after it.
        const int64_t colon = FindText(":", SkipBlanks(at + static_cast<int64_t>(n.head.word.size())), end);
        if (colon < 0) {
            fail(kErrorIllegalExpression, at);
            return n;
        }
        n.kind = kNodeKeyword;
        n.last = colon;
        return n;
    }
    case kKeywordReturn: {
        const int64_t semi = FindToken(";", at + 6, end);
        if (semi < 0) {
            fail(kErrorMissingSemicolon, at);
            return n;
        }
        n.kind = kNodeKeyword;
        n.last = semi;
        return n;
    }
    default:
        break;
    }
    const char c = n.head.first;
    if (c == ';' || c == '}') {
        n.kind = c == ';' ? kNodeEmpty : kNodeClose;
        return n;
    }
    if (c == '#') {
        const int64_t lf = FindText("\n", at, end);
        n.kind = kNodeDirective;
        n.last = lf < 0 ? end : lf - 1;
        return n;
    }
    // Besides names, only "*", "+" and "-" may start a word statement, as in "*p = 1;" or "++i;".
    if (n.head.word.empty() && c != '*' && c != '+' && c != '-') {
        fail(kErrorIllegalCharacter, at);
        return n;
    }
    // The only keywords that reach here are those without a case above: const, typedef and struct.
    const int64_t last = EndOfWordStatement(at, n.head.keyword != kKeywordNone);
    if (last < 0) {
        fail(kErrorMissingSemicolon, at);
        return n;
    }
    n.kind = n.head.keyword != kKeywordNone ? kNodeKeyword : kNodeWord;
    n.last = last;
    return n;
}

std::vector<StatementNode> ScriptStatementReader::ReadSequence(int64_t from) const {
    std::vector<StatementNode> nodes;
    // Lines are counted from the start of the text, so a sequence read from a later position still
    // gets absolute line numbers.
    int64_t line = 1;
    int64_t lineCounted = 0;
    int64_t pos = from;
    while (true) {
        StatementNode n = ReadNode(pos, line, lineCounted);
        if (n.head.start > end) {
            break;
        }
        const bool stop = n.fault.code != kErrorNone;
        // Every node's last is at or after its start, so pos always advances.
        pos = n.last + 1;
        nodes.push_back(std::move(n));
        if (stop) {
            break;
        }
    }
    return nodes;
}
