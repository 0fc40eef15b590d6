// The interpreter's text primitives over ctx.text[0..ctx.end], read by the statement front end.
#include "engine/CFlowManager.h"

#include "engine/CVariableManager.h"
#include "engine/ScriptNames.h"
#include "engine/ScriptStatementReader.h"

namespace {

using ScriptNames::IsBlank;

// The primitives take the names' reading rule as an argument, so the reader's own is not used here.
ScriptStatementReader Reader(const ExecContext& ctx) {
    // A new reader is made on every call, so each primitive reads the context's current text up to
    // ctx.end and nothing carries over between calls.
    return ScriptStatementReader(ctx.text, ctx.end, false);
}

} // namespace

int64_t CFlowManager::SkipBlanks(const ExecContext& ctx, int64_t pos) const {
    return Reader(ctx).SkipBlanks(pos);
}

int64_t CFlowManager::FindText(const ExecContext& ctx, const std::string& s, int64_t from, int64_t to) const {
    return Reader(ctx).FindText(s, from, to);
}

int64_t CFlowManager::FindToken(const ExecContext& ctx, const std::string& s, int64_t from,
                                int64_t to) const {
    return Reader(ctx).FindToken(s, from, to);
}

// Bracket matching goes through FrontEndWithBrackets instead of the plain reader the other
// primitives use.
int64_t CFlowManager::FindMatching(const ExecContext& ctx, char open, int64_t from, int64_t to) const {
    return FrontEndWithBrackets(ctx).FindMatching(open, from, to);
}

int64_t CFlowManager::FindTokenOutsideBraces(const ExecContext& ctx, const std::string& s, int64_t from,
                                             int64_t to) const {
    return Reader(ctx).FindToken(s, from, to, true);
}

int64_t CFlowManager::FindTokenIn(const ExecContext& ctx, const std::string& s, int64_t from, int64_t to,
                                  bool outsideBraces) const {
    return Reader(ctx).FindToken(s, from, to, outsideBraces);
}

std::string CFlowManager::ReadName(const ExecContext& ctx, int64_t pos, bool dbcs) const {
    return Reader(ctx).ReadName(pos, dbcs);
}

// Takes one type word, then a second word when the two joined by a blank are themselves a known
// type, then at most one '*'. For "unsigned int *p", with both "unsigned" and "unsigned int"
// known, type becomes "unsigned int*" and the result is just past the '*'. When the first word is
// no type, type stays empty and pos comes back unchanged.
int64_t CFlowManager::ReadTypeName(const ExecContext& ctx, int64_t pos, std::string& type) const {
    type.clear();
    int64_t p = SkipBlanks(ctx, pos);
    std::string first = ReadName(ctx, p, dbcsNames != 0);
    if (first.empty() || variables->TypeSize(first) < 0) {
        return pos;
    }
    type = first;
    int64_t q = p + static_cast<int64_t>(first.size());
    int64_t r = SkipBlanks(ctx, q);
    // A second word is tried only when at least one blank follows the first; blanks after the last
    // word taken are not consumed unless a '*' follows them.
    if (r > q) {
        std::string second = ReadName(ctx, r, dbcsNames != 0);
        if (!second.empty() && variables->TypeSize(first + " " + second) >= 0) {
            type = first + " " + second;
            q = r + static_cast<int64_t>(second.size());
        }
    }
    int64_t s = SkipBlanks(ctx, q);
    if (s <= ctx.end && ctx.text[s] == '*') {
        type += '*';
        q = s + 1;
    }
    return q;
}

// Decided by what comes before the first ';': a '(' with no '=' before it marks a function, and a
// '{' also before the ';' makes that a body rather than a prototype. "int f(int a);" is a
// prototype, while in "int x = g(1);" the '=' precedes the '(' so it is a variable list.
DeclarationForm CFlowManager::ClassifyDeclaration(const ExecContext& ctx, int64_t pos) const {
    int64_t p = SkipBlanks(ctx, pos);
    int64_t semi = FindToken(ctx, ";", p, ctx.end);
    if (semi < 0) {
        return kFormNoSemicolon;
    }
    int64_t paren = FindToken(ctx, "(", p, semi - 1);
    if (paren >= 0 && FindToken(ctx, "=", p, paren - 1) < 0) {
        return FindToken(ctx, "{", p, semi - 1) >= 0 ? kFormFunctionBody : kFormPrototype;
    }
    return kFormVariables;
}

std::string CFlowManager::CompactExpression(const char* text, int64_t length) {
    std::string out(1, '\0');
    out.reserve(static_cast<size_t>(length > 0 ? length : 0) + 2);
    int64_t i = 0;
    while (i < length) {
        char c = text[i];
        if (c == '"') {
            int64_t close = i + 1;
            while (close < length && text[close] != '"') {
                ++close;
            }
            int64_t stop = close < length ? close + 1 : length;
            out.append(text + i, static_cast<size_t>(stop - i));
            i = stop;
        } else if (IsBlank(c)) {
            ++i;
        } else if (c == '/' && i + 1 < length && text[i + 1] == '/') {
            while (i < length && text[i] != '\n') {
                ++i;
            }
            ++i;
        } else if (c == '/' && i + 1 < length && text[i + 1] == '*') {
            i += 2;
            while (i < length && !(text[i] == '*' && i + 1 < length && text[i + 1] == '/')) {
                ++i;
            }
            i += 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

int64_t CFlowManager::LineOfPosition(const char* text, int64_t pos, int64_t end, std::string& lineText) {
    lineText.clear();
    if (!text || end < 0) {
        return 1;
    }
    int64_t p = pos < 0 ? 0 : pos > end ? end : pos;
    auto isLineEnd = [&](int64_t i) { return text[i] == '\n' || text[i] == '\r'; };
    if (isLineEnd(p)) {
        if (p > 0) {
            --p;
        }
        if (isLineEnd(p) && p > 0) {
            --p;
        }
    }
    int64_t line = 1;
    for (int64_t i = 0; i <= p; ++i) {
        if (text[i] == '\n') {
            ++line;
        }
    }
    int64_t start = p;
    while (start >= 0 && !isLineEnd(start)) {
        --start;
    }
    ++start;
    int64_t stop = start;
    while (stop <= end && !isLineEnd(stop)) {
        ++stop;
    }
    lineText.assign(text + start, static_cast<size_t>(stop - start));
    return line;
}
