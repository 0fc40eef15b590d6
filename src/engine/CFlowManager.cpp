/*
 * Runs a range of script text statement by statement. RunStatements hands the range to the script
 * machine when there is one. Otherwise it either reads each statement's head from the text or
 * walks StatementRecords that keep the statements' order, dispatch and positions from the last
 * run; the second way is taken inside bodies, or everywhere when compileTopLevel is set. Dispatch
 * sorts a statement by its first word, and RunStatement hands it to a handler that reports through
 * Fail, ctx.pos and the break and return counts. runDepth, current and entryHint are shared across
 * these calls, and the kept caches are cleared when a new outermost run starts.
 */
#include "engine/CFlowManager.h"

#include "engine/CCalcManager.h"
#include "engine/CScriptMachine.h"
#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/FastPaths.h"
#include "engine/ScriptFile.h"
#include "engine/ScriptNames.h"
#include "engine/StackGuard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using ScriptNames::IsNameChar;

} // namespace

// A variables form is a plain declaration and a prototype form a prototype. Every other form,
// unknown included, counts as a function definition.
StatementDispatch CFlowManager::DispatchOfDeclaration(DeclarationForm form) {
    switch (form) {
    case kFormVariables:
        return kDispatchDeclaration;
    case kFormPrototype:
        return kDispatchPrototype;
    default:
        return kDispatchFunctionDefinition;
    }
}
// The order matters. A word with a type size is a declaration even if it also names a function or
// a keyword, and a function name wins over a keyword. keyword is set only on the last path.
StatementDispatch CFlowManager::Dispatch(const ExecContext& ctx, const std::string& word, int64_t p,
                                         StatementKeyword& keyword) {
    keyword = kKeywordNone;
    if (!word.empty() && variables->TypeSize(word) >= 0) {
        return DispatchOfDeclaration(ClassifyDeclaration(ctx, p));
    }
    if (!word.empty() && (calc->IsOperatorFunction(word) || calc->FindFunction(word))) {
        return kDispatchCall;
    }
    keyword = KeywordOf(word);
    return keyword != kKeywordNone ? kDispatchKeyword : kDispatchOther;
}

// The record keeps its dispatch while the types and functions versions are the ones it was decided
// under. When either moves, the dispatch is decided again; a declaration's form is classified only
// once.
StatementDispatch CFlowManager::Dispatch(const ExecContext& ctx, StatementRecord& r) {
    if (r.dispatch != kDispatchUndecided && r.dispatchTypes == variables->TypesVersion() &&
        r.dispatchFunctions == calc->FunctionsVersion()) {
        return r.dispatch;
    }
    StatementDispatch dispatch = kDispatchUndecided;
    if (IsTypeWord(r)) {
        if (r.declarationKind == kFormUnknown) {
            r.declarationKind = ClassifyDeclaration(ctx, r.start);
        }
        dispatch = DispatchOfDeclaration(r.declarationKind);
    } else if (!r.word.empty() && (r.operatorFunction || IsFunctionWord(r))) {
        dispatch = kDispatchCall;
    } else {
        dispatch = r.keyword != kKeywordNone ? kDispatchKeyword : kDispatchOther;
    }
    r.dispatch = dispatch;
    r.dispatchTypes = variables->TypesVersion();
    r.dispatchFunctions = calc->FunctionsVersion();
    return dispatch;
}

StatementKeyword CFlowManager::KeywordOf(const std::string& word) {
    return ScriptStatementReader::KeywordOf(word);
}

CFlowManager::CFlowManager()
    : compiledPaths(FastPaths::Enabled()),
      compileTopLevel(FastPaths::GetMode() == FastPaths::Mode::kCompiledEverywhere),
      plainBodies(FastPaths::Enabled()) {}

CFlowManager::~CFlowManager() = default;

// Returns the old flags so a caller can restore them. Bit 0 lets a refused typedef pass, and bit 1
// lets a struct that is already registered pass.
int32_t CFlowManager::SetTolerance(int32_t flags) {
    int32_t previous = tolerance;
    tolerance = flags;
    return previous;
}

void CFlowManager::Abort() {
    aborted = 1;
}

int CFlowManager::IsAborted() {
    return aborted;
}

// Only records the error and its position; callers return on their own after it.
void CFlowManager::Fail(ExecContext& ctx, int32_t code, int64_t pos) {
    ctx.error = code;
    ctx.pos = pos;
}

// Tells whether p lies within the text, up to one past the later of end and textEnd. With a last
// index of 9, offsets 0 to 10 count.
bool CFlowManager::InText(const ExecContext& ctx, const char* p) const {
    if (!p || !ctx.text) {
        return false;
    }
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t start = reinterpret_cast<uintptr_t>(ctx.text);
    int64_t last = std::max(ctx.end, ctx.textEnd);
    return a >= start && a <= start + static_cast<uintptr_t>(last + 1);
}

ScriptValue CFlowManager::EvaluateRange(const ExecContext& ctx, int64_t from, int64_t to,
                                        bool appendSemicolon) {
    // Statements at the top level of a file run once; their expressions are not worth keeping.
    const char* kept = runDepth > 1 || compileTopLevel ? KeptRange(ctx, from, to, appendSemicolon) : nullptr;
    ScriptValue v;
    if (kept) {
        v = calc->Evaluate(ScriptValue(kept, 0));
    } else {
        std::string text = CompactExpression(ctx.text + from, to >= from ? to - from + 1 : 0);
        if (appendSemicolon) {
            text += ';';
        }
        // The compacted text's first character is passed over, as DoInclude does with substr(1).
        v = calc->Evaluate(ScriptValue(text.c_str() + 1, 0));
    }
    // A cursor outside the script text gives no script position, so it is dropped.
    if (!InText(ctx, v.cursor)) {
        v.cursor = nullptr;
    }
    return v;
}

const char* CFlowManager::KeptRange(const ExecContext& ctx, int64_t from, int64_t to, bool appendSemicolon) {
    if (!compiledPaths || !calc) {
        return nullptr;
    }
    const int64_t length = to >= from ? to - from + 1 : 0;
    // The key is the text's address, length and semicolon flag, so a range of the same text is
    // compacted and kept once. ClearCompiled empties the cache at the next outermost run.
    const RangeKey key{ctx.text + from, length, appendSemicolon};
    auto found = keptRanges.find(key);
    if (found != keptRanges.end()) {
        return found->second;
    }
    std::string text = CompactExpression(ctx.text + from, length);
    if (appendSemicolon) {
        text += ';';
    }
    const char* kept = calc->KeepExpression(text);
    keptRanges.emplace(key, kept);
    return kept;
}

ScriptValue CFlowManager::EvaluateText(const char* kept, const std::string& text) {
    return calc->Evaluate(ScriptValue(kept ? kept : text.c_str() + 1, 0));
}

void CFlowManager::ClearCompiled() {
    current = nullptr;
    recentRecords.fill(nullptr);
    records.clear();
    bracketTables.clear();
    keptRanges.clear();
    keptSelectors.clear();
    if (calc) {
        calc->ClearCompiled();
    }
}

// The sub-context's textEnd is the later of the caller's end and textEnd, so cursors past the
// sub-range still count as in the text. An error's position and line are copied back, and the
// break and return counts are added.
void CFlowManager::RunNested(ExecContext& ctx, int64_t from, int64_t end, int64_t limit,
                             ScriptValue* returnSlot) {
    ExecContext sub(ctx.text, from, end);
    sub.textEnd = std::max(ctx.end, ctx.textEnd);
    RunStatements(sub, limit, returnSlot);
    if (sub.error) {
        ctx.error = sub.error;
        ctx.pos = sub.pos;
        ctx.line = sub.line;
        ctx.lineText = sub.lineText;
    }
    ctx.breakCount += sub.breakCount;
    ctx.returnCount += sub.returnCount;
}

// A machine takes the whole run; frame settling, clearing the slot and the runDepth count do not
// happen on that path.
int32_t CFlowManager::RunStatements(ExecContext& ctx, int64_t limit, ScriptValue* returnSlot) {
    if (calc && calc->Machine()) {
        return calc->Machine()->RunStatements(*this, ctx, limit, returnSlot);
    }
    // A range may find any variable: the parameters of a call in a frame are registered first.
    if (calc) {
        calc->SettleFrame();
    }
    if (returnSlot) {
        returnSlot->Clear();
    }
    if (ctx.textEnd < ctx.end) {
        ctx.textEnd = ctx.end;
    }
    // Too deep a run or too little stack fails the range, but it still counts a depth level, so
    // the decrement below stays paired.
    if (runDepth >= kMaxRunDepth || StackGuard::Frame() < StackGuard::Floor() || !calc || !variables) {
        Fail(ctx, kErrorIllegalExpression, ctx.pos);
    } else if (runDepth == 0 && calc->Depth() == 0) {
        // A new run: the texts of the last one may have changed or gone.
        ClearCompiled();
    }
    ++runDepth;
    // A loop that runs this range again keeps where its first record is.
    StatementRecord** first = entryHint;
    // The hint is cleared so that ranges nested in this one do not take it.
    entryHint = nullptr;
    // Statements in bodies may run many times: their records keep what was read from the text.
    if (compiledPaths && (runDepth > 1 || compileTopLevel)) {
        RunRecorded(ctx, limit, returnSlot, first);
    } else {
        RunFromText(ctx, limit, returnSlot);
    }
    // A line that is already set, as by a nested run whose error was copied back, is kept.
    if (ctx.error != kErrorNone && ctx.line == 0) {
        ctx.line = LineOfPosition(ctx.text, ctx.pos, ctx.textEnd, ctx.lineText);
    }
    --runDepth;
    return ctx.error;
}

void CFlowManager::RunFromText(ExecContext& ctx, int64_t limit, ScriptValue* returnSlot) {
    for (int64_t count = 0; Running(ctx, limit, count); ++count) {
        StatementHead head = FrontEnd(ctx).ReadHead(ctx.pos);
        const int64_t p = head.start;
        ctx.pos = p;
        if (p > ctx.end) {
            break;
        }
        current = nullptr;
        StatementKeyword keyword = kKeywordNone;
        const StatementDispatch dispatch = Dispatch(ctx, head.word, p, keyword);
        const bool endsCall = RunStatement(ctx, dispatch, keyword, head.word, nullptr, returnSlot);
        if (ctx.error == kErrorNone) {
            if (ctx.pos <= p && ctx.breakCount == 0 && ctx.returnCount == 0) {
                // A handler that did not move would loop for ever; no handler should, but a hostile text
                // must never hang the interpreter.
                Fail(ctx, kErrorIllegalCharacter, p);
                break;
            }
            ctx.pos = SkipBlanks(ctx, ctx.pos);
        }
        if (endsCall) {
            break;
        }
    }
}

// sequence holds the range's records in the order they ran last time, so a repeat run finds each
// one by index. Where a run goes another way, the sequence is cut there and follows the new way.
void CFlowManager::RunRecorded(ExecContext& ctx, int64_t limit, ScriptValue* returnSlot,
                               StatementRecord** first) {
    if (ctx.pos > ctx.end || ctx.error != kErrorNone) {
        return;
    }
    // The range's statements in the order they ran last time, kept with its first record.
    StatementRecord* head =
        first && *first && (*first)->pos == ctx.pos && (*first)->text == ctx.text && (*first)->end == ctx.end
            ? *first
            : RecordAt(ctx, ctx.pos);
    // head is the hint's record only if it stands at this position, text and end; otherwise it is
    // RecordAt's. The hint is then pointed at head for the next run of this range.
    if (first) {
        *first = head;
    }
    // A range that runs once keeps no sequence: it is kept from the second run on.
    const bool keep = head->rangeRuns++ > 0;
    ++rangesRun;
    std::vector<StatementRecord*>& sequence = head->sequence;
    // On a range's first run rangeRuns goes from 0 to 1 and nothing is kept. On the second run the
    // sequence starts with head and gains each record as it runs.
    if (keep && sequence.empty()) {
        // Room for most ranges at once.
        sequence.reserve(8);
        sequence.push_back(head);
    }
    StatementRecord* previous = nullptr;
    for (int64_t count = 0; Running(ctx, limit, count); ++count) {
        const size_t k = static_cast<size_t>(count);
        StatementRecord* rec = k < sequence.size() ? sequence[k] : nullptr;
        if (!rec || rec->pos != ctx.pos) {
            // The statements went another way than last time: the sequence follows them from here.
            StatementRecord* next = previous ? previous->next : nullptr;
            // The cheapest lookup comes first: head for the first statement, then the previous
            // record's next link if it fits this position, text and end, then RecordAt. The link
            // is then set to the record found.
            rec = k == 0 ? head
                  : next && next->pos == ctx.pos && next->text == ctx.text && next->end == ctx.end
                      ? next
                      : RecordAt(ctx, ctx.pos);
            if (previous) {
                previous->next = rec;
            }
            if (keep) {
                sequence.resize(k);
                sequence.push_back(rec);
            }
        }
        previous = rec;
        const int64_t p = rec->start;
        ctx.pos = p;
        if (p > ctx.end) {
            break;
        }
        current = rec;
        const StatementDispatch dispatch = rec->dispatch != kDispatchUndecided &&
                                                   rec->dispatchTypes == variables->TypesVersion() &&
                                                   rec->dispatchFunctions == calc->FunctionsVersion()
                                               ? rec->dispatch
                                               : Dispatch(ctx, *rec);
        const bool endsCall = RunStatement(ctx, dispatch, rec->keyword, rec->word, rec, returnSlot);
        if (ctx.error == kErrorNone) {
            if (ctx.pos <= p && ctx.breakCount == 0 && ctx.returnCount == 0) {
                Fail(ctx, kErrorIllegalCharacter, p);
                break;
            }
            // When the statement left off where it did last time, the next start found then is
            // reused without SkipBlanks. Otherwise both are recorded anew.
            if (rec->leftAt == ctx.pos) {
                ctx.pos = rec->nextStart;
            } else {
                rec->leftAt = ctx.pos;
                ctx.pos = SkipBlanks(ctx, ctx.pos);
                rec->nextStart = ctx.pos;
            }
        }
        if (endsCall) {
            break;
        }
    }
}

// Inline in both statement loops, which run it for every statement.
inline bool CFlowManager::RunStatement(ExecContext& ctx, StatementDispatch dispatch, StatementKeyword keyword,
                                       const std::string& word, StatementRecord* rec,
                                       ScriptValue* returnSlot) {
    // Returns true only when the statement ends the loop running it, that is a return or a "}".
    const int64_t p = ctx.pos;
    const char c = ctx.text[p];
    switch (dispatch) {
    case kDispatchDeclaration:
        DoDeclaration(ctx, std::string(), 0);
        return false;
    case kDispatchPrototype:
        DoPrototype(ctx);
        return false;
    // Definitions are not run as statements. DoPrototype registers a body by finding the
    // definition after its prototype.
    case kDispatchFunctionDefinition:
        Fail(ctx, kErrorUnreachableStatement, p);
        return false;
    case kDispatchCall:
        DoCallStatement(ctx);
        return false;
    case kDispatchKeyword:
        switch (keyword) {
        case kKeywordConst:
            DoConst(ctx);
            return false;
        case kKeywordStruct:
            DoStruct(ctx);
            return false;
        case kKeywordIf:
            DoIf(ctx, returnSlot);
            return false;
        case kKeywordWhile:
            DoWhile(ctx, returnSlot);
            return false;
        case kKeywordFor:
            forReturnSlot = returnSlot;
            DoFor(ctx);
            return false;
        case kKeywordSwitch:
            DoSwitch(ctx, returnSlot);
            return false;
        case kKeywordCase:
            DoCase(ctx);
            return false;
        case kKeywordTypedef:
            DoTypedef(ctx);
            return false;
        case kKeywordBreak:
            // "break" is five characters long.
            ctx.pos = p + 5;
            ++ctx.breakCount;
            return false;
        // Every other keyword is handled as return, which ends the loop.
        default:
            DoReturn(ctx, returnSlot);
            return true;
        }
    default:
        break;
    }
    // An expression starts with "*", "+" or "-", or names a variable, which is looked up through
    // the record when there is one. Any other word fails as an unknown function.
    if (c == '*' || c == '+' || c == '-' ||
        (!word.empty() && (rec ? IsVariableWord(*rec) : variables->FindVariable(word, -1) != nullptr))) {
        DoExpression(ctx);
    } else if (!word.empty()) {
        Fail(ctx, kErrorUnknownFunction, p);
    } else if (c == '}') {
        ctx.pos = p + 1;
        return true;
    } else if (c == '#') {
        DoDirective(ctx);
    } else if (c == ';') {
        ctx.pos = p + 1;
    } else {
        DoOtherStatement(ctx);
    }
    return false;
}

// ---- expressions ----

void CFlowManager::DoExpression(ExecContext& ctx) {
    // With a record, the first ";" is found once (-2 marks that it has not yet been looked for)
    // and the expression's bounds are kept with it. Without a record, the text is searched on
    // every run.
    StatementRecord* r = CurrentRecord(ctx);
    int64_t semi = 0;
    if (r) {
        if (r->semicolon == -2) {
            r->semicolon = FindText(ctx, ";", ctx.pos, ctx.end);
            r->expression.from = ctx.pos;
            r->expression.to = r->semicolon - 1;
            r->expression.semicolon = true;
        }
        semi = r->semicolon;
    } else {
        semi = FindText(ctx, ";", ctx.pos, ctx.end);
    }
    if (semi < 0) {
        Fail(ctx, kErrorMissingSemicolon, ctx.pos);
        return;
    }
    if (r) {
        FastValue v = r->expression.kept ? calc->EvaluateKeptFast(r->expression.kept, r->expression.program)
                                         : EvaluateExpressionFast(ctx, r->expression);
        if (v.error && !InText(ctx, v.cursor)) {
            v.cursor = nullptr;
        }
        if (v.error) {
            Fail(ctx, v.error, v.cursor ? v.cursor - ctx.text : ctx.pos);
            return;
        }
        ctx.pos = semi + 1;
        return;
    }
    ScriptValue v = EvaluateRange(ctx, ctx.pos, semi - 1, true);
    if (v.error) {
        Fail(ctx, v.error, v.cursor ? v.cursor - ctx.text : ctx.pos);
        return;
    }
    ctx.pos = semi + 1;
}

void CFlowManager::DoCallStatement(ExecContext& ctx) {
    DoExpression(ctx);
}

// ---- return, directives ----

void CFlowManager::DoReturn(ExecContext& ctx, ScriptValue* returnSlot) {
    const int64_t stmt = ctx.pos;
    StatementRecord* r = CurrentRecord(ctx);
    int64_t semi = 0;
    if (r) {
        if (r->semicolon == -2) {
            // "return" is six characters long, and the expression lies between it and the first
            // ";".
            r->semicolon = FindToken(ctx, ";", stmt + 6, ctx.end);
            r->expression.from = stmt + 6;
            r->expression.to = r->semicolon - 1;
            r->expression.semicolon = true;
        }
        semi = r->semicolon;
    } else {
        semi = FindToken(ctx, ";", stmt + 6, ctx.end);
    }
    if (semi < 0) {
        Fail(ctx, kErrorMissingSemicolon, stmt);
        return;
    }
    // The return is counted before its value is evaluated, so it counts even when the evaluation
    // fails.
    ++ctx.returnCount;
    if (r && !r->expression.kept) {
        r->expression.kept = KeptRange(ctx, stmt + 6, semi - 1, true);
    }
    const char* kept = r ? r->expression.kept : nullptr;
    if (kept && *kept == ';') {
        // An empty expression compacts to ";" alone.
        ctx.pos = semi + 1;
        return;
    }
    NumberResult result;
    // A number result goes straight into the slot through ReturnNumber. The position moves past
    // the ";" only when that succeeds.
    if (kept && returnSlot && calc->EvaluateKeptNumber(r->expression.program, result)) {
        if (ReturnNumber(ctx, result, returnSlot, stmt)) {
            ctx.pos = semi + 1;
        }
        return;
    }
    std::string text;
    if (!kept) {
        text = CompactExpression(ctx.text + stmt + 6, semi - stmt - 6) + ";";
    }
    // Only a compacted text longer than two characters is evaluated. A shorter one returns nothing
    // and leaves the slot as it is.
    if ((kept || text.size() > 2) &&
        !ReturnValue(
            ctx, kept ? calc->EvaluateKeptUnnamed(kept, r->expression.program) : EvaluateText(nullptr, text),
            returnSlot, stmt)) {
        return;
    }
    ctx.pos = semi + 1;
}

// The value is stored bare, without its cursor or name. A return with no slot to take it fails as
// a return type mismatch.
bool CFlowManager::ReturnValue(ExecContext& ctx, ScriptValue v, ScriptValue* returnSlot, int64_t stmt) {
    if (v.error) {
        Fail(ctx, v.error, InText(ctx, v.cursor) ? v.cursor - ctx.text : stmt);
        return false;
    }
    if (!returnSlot) {
        Fail(ctx, kErrorReturnTypeMismatch, stmt);
        return false;
    }
    v.cursor = nullptr;
    v.name.clear();
    *returnSlot = std::move(v);
    return true;
}

// Only "#include" is known. On an error in this file itself (no line set yet), the position is put
// back at "#".
void CFlowManager::DoDirective(ExecContext& ctx) {
    const int64_t stmt = ctx.pos;
    std::string name = ReadName(ctx, stmt + 1, false);
    if (name != "include") {
        Fail(ctx, kErrorIllegalDirective, stmt);
        return;
    }
    ctx.pos = stmt + 1 + 7;
    DoInclude(ctx);
    if (ctx.error && ctx.line == 0) {
        ctx.pos = stmt;
    }
}

void CFlowManager::DoOtherStatement(ExecContext& ctx) {
    Fail(ctx, kErrorIllegalCharacter, ctx.pos);
}

void CFlowManager::DoInclude(ExecContext& ctx) {
    const char* t = ctx.text;
    int64_t p = SkipBlanks(ctx, ctx.pos);
    if (p > ctx.end || t[p] != '"') {
        Fail(ctx, kErrorIllegalDirective, ctx.pos);
        return;
    }
    int64_t close = FindText(ctx, "\"", p + 1, ctx.end);
    if (close < 0 || close == p + 1) {
        Fail(ctx, kErrorIllegalDirective, ctx.pos);
        return;
    }
    // The compacted name loses its first character, as in EvaluateRange.
    std::string name = CompactExpression(t + p + 1, close - p - 1).substr(1);
    // The script's "\" separators are this platform's "/".
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string path = includeDir.empty() ? name : includeDir + "/" + name;
    // A path already in includedFiles is passed over, so a file that includes itself is not run
    // again.
    if (std::find(includedFiles.begin(), includedFiles.end(), path) != includedFiles.end()) {
        ctx.pos = close + 1;
        return;
    }
    // The path is recorded before loading, so it stays recorded even when the load fails.
    includedFiles.push_back(path);
    auto text = std::make_unique<std::string>();
    // The fallback directory is tried with the bare name only when the first path cannot be
    // loaded.
    const bool found =
        ScriptFile::Load(path, *text) ||
        (!fallbackIncludeDir.empty() && ScriptFile::Load(fallbackIncludeDir + "/" + name, *text));
    if (!found) {
        Fail(ctx, kErrorCannotFindFile, ctx.pos);
        return;
    }
    // includedTexts owns the loaded text so it outlives this call, because the context and the
    // kept-range keys hold pointers into it.
    includedTexts.push_back(std::move(text));
    const std::string& included = *includedTexts.back();
    // end is the last index, so an empty file gives -1.
    ExecContext sub(included.data(), 0, static_cast<int64_t>(included.size()) - 1);
    RunStatements(sub, -1, nullptr);
    // An error inside the included file keeps that file's line, and ctx.pos stays after
    // "#include".
    if (sub.error) {
        ctx.error = sub.error;
        ctx.line = sub.line;
        ctx.lineText = sub.lineText;
        return;
    }
    ctx.pos = close + 1;
}

// ---- switch tables ----

int64_t CFlowManager::FindSwitchTable(int64_t identity) {
    // Each table is a row, found by a linear search on the identity in element 0.
    for (int64_t i = 0; i < switchTables.GetRowCount(); ++i) {
        CSmartArray<long long>* row = switchTables.GetRow(i);
        if (row->GetCount() > 0 && row->GetAt(0) == identity) {
            return i;
        }
    }
    return -1;
}

int64_t CFlowManager::RowOf(int64_t identity) {
    return FindSwitchTable(identity);
}

int CFlowManager::NewSwitchTable(int64_t identity) {
    if (FindSwitchTable(identity) >= 0) {
        return 0;
    }
    int64_t index = switchTables.GetRowCount();
    CSmartArray<long long>* row = switchTables.GetRow(index);
    // A row holds the identity, the end and the default (each -1 until set), then value and
    // position pairs from element 3. After an end of 120 and AddSwitchCase(7, 1, 40) and (7, 2,
    // 60), the row is {7, 120, -1, 1, 40, 2, 60}.
    row->SetAtGrow(0, identity);
    row->SetAtGrow(1, -1);
    row->SetAtGrow(2, -1);
    // switchSelectors grows alongside, so each row has a selector text at its own index.
    if (static_cast<int64_t>(switchSelectors.size()) <= index) {
        switchSelectors.resize(static_cast<size_t>(index + 1));
    }
    return 1;
}

void CFlowManager::SetSwitchEnd(int64_t identity, int64_t position) {
    int64_t i = RowOf(identity);
    if (i >= 0) {
        switchTables.GetRow(i)->SetAtGrow(1, position);
    }
}

void CFlowManager::SetSwitchDefault(int64_t identity, int64_t position) {
    int64_t i = RowOf(identity);
    if (i >= 0) {
        switchTables.GetRow(i)->SetAtGrow(2, position);
    }
}

void CFlowManager::AddSwitchCase(int64_t identity, int64_t value, int64_t position) {
    int64_t i = RowOf(identity);
    if (i >= 0) {
        CSmartArray<long long>* row = switchTables.GetRow(i);
        int64_t n = row->GetCount();
        row->SetAtGrow(n, value);
        row->SetAtGrow(n + 1, position);
    }
}

void CFlowManager::SetSwitchSelector(int64_t identity, const std::string& text) {
    int64_t i = RowOf(identity);
    if (i >= 0) {
        switchSelectors[static_cast<size_t>(i)] = text;
    }
}

int64_t CFlowManager::GetSwitchEnd(int64_t identity) {
    int64_t i = RowOf(identity);
    return i < 0 ? -1 : switchTables.GetRow(i)->GetAt(1);
}

int64_t CFlowManager::GetSwitchDefault(int64_t identity) {
    int64_t i = RowOf(identity);
    return i < 0 ? -1 : switchTables.GetRow(i)->GetAt(2);
}

int64_t CFlowManager::FindSwitchCase(int64_t identity, int64_t value) {
    int64_t i = RowOf(identity);
    if (i < 0) {
        return -1;
    }
    CSmartArray<long long>* row = switchTables.GetRow(i);
    // For the row above, FindSwitchCase(7, 2) looks at element 3, then element 5, and returns 60.
    // A value that is not found gives -1, and when a value was added twice the first pair wins.
    for (int64_t k = 3; k + 1 < row->GetCount(); k += 2) {
        if (row->GetAt(k) == value) {
            return row->GetAt(k + 1);
        }
    }
    return -1;
}

std::string CFlowManager::GetSwitchSelector(int64_t identity) {
    int64_t i = RowOf(identity);
    return i < 0 ? std::string() : switchSelectors[static_cast<size_t>(i)];
}
