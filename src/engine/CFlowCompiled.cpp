// What the interpreter keeps about the statements it runs: their records (first word, classification, the
// positions their parts were found at) and the analyses of if chains and loops, so that a statement that runs
// again is not read from the text again. Everything here is found from the text exactly as the handlers find
// it; faults are kept with their codes and positions and reported when the statement runs.
#include "engine/CCalcManager.h"
#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"
#include "engine/ScriptStatementReader.h"

#include <algorithm>

// Records are found in three steps: a slot of recentRecords picked from the statement's address
// (shifted right by 2, modulo the slot count), then the records map keyed by address and end, then
// a new record read from the text. A new record goes only into the map, and its slot is filled the
// next time the same statement is asked for.
StatementRecord* CFlowManager::RecordAt(const ExecContext& ctx, int64_t pos) {
    const RecordKey key{ctx.text + pos, ctx.end};
    StatementRecord*& recent =
        recentRecords[(reinterpret_cast<uintptr_t>(key.at) >> 2) % recentRecords.size()];
    // Different statements can share a slot, so text, position and end must all match before the
    // slot's record is used.
    if (recent && recent->text == ctx.text && recent->pos == pos && recent->end == ctx.end) {
        return recent;
    }
    auto found = records.find(key);
    if (found != records.end()) {
        recent = found->second.get();
        return recent;
    }
    auto r = std::make_unique<StatementRecord>();
    r->text = ctx.text;
    r->end = ctx.end;
    r->pos = pos;
    StatementHead head = FrontEnd(ctx).ReadHead(pos);
    r->start = head.start;
    // When the head starts past the end of the range, the word stays empty, so the type, function
    // and variable checks below all answer false for this record.
    if (r->start <= ctx.end) {
        r->word = std::move(head.word);
        r->first = head.first;
        r->keyword = head.keyword;
        r->operatorFunction = !r->word.empty() && calc->IsOperatorFunction(r->word);
    }
    StatementRecord* record = r.get();
    records.emplace(key, std::move(r));
    return record;
}

// The answer is kept with the types version it was found under, and it is found again whenever
// that version has moved.
bool CFlowManager::IsTypeWord(StatementRecord& r) {
    if (!r.typesKnown || r.typesVersion != variables->TypesVersion()) {
        r.isType = !r.word.empty() && variables->TypeSize(r.word) >= 0;
        r.typesVersion = variables->TypesVersion();
        r.typesKnown = true;
    }
    return r.isType;
}

// This works like IsTypeWord, checked against the functions version.
bool CFlowManager::IsFunctionWord(StatementRecord& r) {
    if (!r.functionsKnown || r.functionsVersion != calc->FunctionsVersion()) {
        r.isFunction = !r.word.empty() && calc->FindFunction(r.word);
        r.functionsVersion = calc->FunctionsVersion();
        r.functionsKnown = true;
    }
    return r.isFunction;
}

bool CFlowManager::FindVariableWord(StatementRecord& r) {
    // An empty word is no name; its record keeps no answer.
    if (r.word.empty()) {
        return false;
    }
    // Only the interned id is kept across runs. Whether a variable of that id is visible is asked
    // again on every call, and the answer is stored with the visibility it was found under.
    if (!r.wordIdKnown || r.nameGeneration != variables->NameGeneration()) {
        r.wordId = variables->InternName(r.word);
        r.nameGeneration = variables->NameGeneration();
        r.wordIdKnown = true;
    }
    r.wordVisible = variables->FindVariableById(r.wordId, -1) != nullptr;
    r.wordVisibility = variables->Visibility();
    return r.wordVisible;
}

// With keep set, the range is compiled once and stored in range.kept. If compiling yields nothing,
// every call evaluates the text instead. A cursor outside the text is cleared, so callers fall
// back to a position of their own.
ScriptValue CFlowManager::EvaluateExpression(const ExecContext& ctx, ExpressionRange& range, bool keep) {
    if (keep && !range.kept) {
        range.kept = KeptRange(ctx, range.from, range.to, range.semicolon);
    }
    if (!keep || !range.kept) {
        return EvaluateRange(ctx, range.from, range.to, range.semicolon);
    }
    ScriptValue v = calc->EvaluateKept(range.kept, range.program);
    if (!InText(ctx, v.cursor)) {
        v.cursor = nullptr;
    }
    return v;
}

// The range is always kept before it is evaluated, and the cursor is handled as in
// EvaluateExpression.
FastValue CFlowManager::EvaluateExpressionFast(const ExecContext& ctx, ExpressionRange& range) {
    if (!range.kept) {
        range.kept = KeptRange(ctx, range.from, range.to, range.semicolon);
    }
    FastValue v = calc->EvaluateKeptFast(range.kept, range.program);
    if (!InText(ctx, v.cursor)) {
        v.cursor = nullptr;
    }
    return v;
}

bool CFlowManager::IsTrue(const FastValue& v) {
    return IsTrueCondition(v.kind, v.intValue, v.realValue, v.extra && !v.extra->text.empty());
}

ScriptStatementReader CFlowManager::FrontEndWithBrackets(const ExecContext& ctx) const {
    ScriptStatementReader reader = FrontEnd(ctx);
    if (!compiledPaths) {
        return reader;
    }
    // One table covers the text up to the larger of the two ends. Every statement of the same text
    // and bound shares it.
    const int64_t bound = std::max(ctx.end, ctx.textEnd);
    KeptBrackets& kept = bracketTables[RecordKey{ctx.text, bound}];
    // A table is built only on the second search of a text. The first call counts (searches
    // becomes 1) and returns a reader without a table; the second (searches 2) reads every bracket
    // match once.
    if (!kept.table && ++kept.searches > 1) {
        kept.table = std::make_unique<BracketMatches>(
            ScriptStatementReader(ctx.text, bound, false).ReadBracketMatches());
    }
    reader.WithBrackets(kept.table.get());
    return reader;
}

bool CFlowManager::AnalyseBody(const ExecContext& ctx, int64_t pos, BodyRange& body,
                               AnalysisFault& fault) const {
    return FrontEndWithBrackets(ctx).ReadBody(pos, ctx.pos, body, fault);
}

void CFlowManager::AnalyseIf(const ExecContext& ctx, std::vector<IfBranch>& branches) const {
    FrontEndWithBrackets(ctx).ReadIf(ctx.pos, branches);
}

void CFlowManager::AnalyseWhile(const ExecContext& ctx, LoopAnalysis& a) const {
    FrontEndWithBrackets(ctx).ReadWhile(ctx.pos, a);
}

void CFlowManager::AnalyseFor(const ExecContext& ctx, LoopAnalysis& a) const {
    FrontEndWithBrackets(ctx).ReadFor(ctx.pos, a);
}
