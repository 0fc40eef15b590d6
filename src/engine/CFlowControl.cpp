// if, while, for, switch and case labels.
#include "engine/CCalcManager.h"
#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"

#include "engine/EngineErrors.h"
#include "engine/ScriptNames.h"
#include "engine/StackGuard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using ScriptNames::IsNameChar;

// Whether the text is non-empty is passed as IsTrueCondition's last argument, where the fast form
// passes that of its extra text.
bool IsTrue(const ScriptValue& v) {
    return IsTrueCondition(v.kind, v.intValue, v.realValue, !v.text.empty());
}

} // namespace

// The plain path is tried only when all of these hold: a first-record slot is given, plain bodies
// are on, and a run is already under way (runDepth above zero). Otherwise, or when the plain path
// declines, the slot becomes the entry hint and the statements run through RunStatements.
void CFlowManager::RunBody(ExecContext& ctx, StatementRecord** entry, bool& plain, ScriptValue* returnSlot) {
    if (entry && *entry && plainBodies && runDepth > 0) {
        const BodyRange body{ctx.pos, ctx.end, true};
        if (RunPlainBody(ctx, body, *entry, returnSlot, plain)) {
            return;
        }
    }
    if (entry) {
        SetEntryHint(entry);
    }
    RunStatements(ctx, -1, returnSlot);
}

void CFlowManager::RunLoopBody(ExecContext& ctx, int64_t start, int64_t last, bool braced,
                               ScriptValue* returnSlot) {
    // A braced body passes -1 to RunNested and an unbraced one passes 1, the same choice the other
    // body runs in this file make.
    RunNested(ctx, start, last, braced ? -1 : 1, returnSlot);
}

// A body is plain when its recorded sequence can be replayed without reading the text. Each
// counted statement must be a kept expression with a semicolon or an if chain. Each next record
// must start where the previous one was left, and the body must end as it ended last time.
bool CFlowManager::PlainBody(const ExecContext& ctx, const StatementRecord* first,
                             const BodyRange& body) const {
    // The record must be that of the body's first statement, looked up in the body's range.
    if (!first || first->sequence.empty() || first->text != ctx.text || first->pos != body.start ||
        first->end != body.last) {
        return false;
    }
    const bool braced = body.braced;
    const std::vector<StatementRecord*>& statements = first->sequence;
    // A braced body ran to its "}" last time, or to a return; an unbraced one is one statement.
    const size_t count = PlainCount(first, body);
    // An unbraced body that returns is left to a range.
    if (!braced && Returns(*statements.back())) {
        return false;
    }
    // A braced body that does not return needs at least one record before its last one. That last
    // record must be the bare closing brace: first character '}' and no word.
    if (braced && !Returns(*statements.back()) &&
        (statements.size() < 2 || statements.back()->first != '}' || !statements.back()->word.empty())) {
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        const StatementRecord* r = statements[k];
        if (IsIf(*r)) {
            // An if chain followed by the next statement, as it was last time.
            if (!braced || r->leftAt < 0 || k + 1 >= statements.size() ||
                statements[k + 1]->pos != r->nextStart) {
                return false;
            }
            continue;
        }
        // An expression statement must have been compiled and must have a semicolon, so that it
        // can run from its program alone.
        if (!r->expression.kept || r->semicolon < 0) {
            return false;
        }
        // A return counts only as the last counted statement. Any other statement must be left
        // right after its semicolon, and the next record must start at the recorded next start, so
        // that no text lies unread between them.
        if (Returns(*r) ? k + 1 != count
                        : r->leftAt != r->semicolon + 1 ||
                              (k + 1 < statements.size() && statements[k + 1]->pos != r->nextStart)) {
            return false;
        }
    }
    return true;
}

// Inlined into its two callers, so that a recursive function does not pay a further call at every call.
[[gnu::always_inline]] inline bool
CFlowManager::RunInBody(ExecContext& ctx, const BodyRange& body, StatementRecord* r, ScriptValue* returnSlot,
                        void (CFlowManager::*handler)(ExecContext&, ScriptValue*), int64_t& end) {
    // The statement runs in the body's range, as the statement loop would run it.
    ExecContext sub(ctx.text, r->start, body.last);
    // textEnd is widened to the largest of the caller's ends and the body's last position, so that
    // a line can be found for a position anywhere in the body.
    sub.textEnd = std::max({ctx.end, ctx.textEnd, body.last});
    current = r;
    (this->*handler)(sub, returnSlot);
    // end is where the handler left the sub-context; RunPlainIf compares it with the recorded
    // leftAt.
    end = sub.pos;
    if (sub.error) {
        ctx.error = sub.error;
        ctx.pos = sub.pos;
        // A line is worked out only when the handler reported none.
        if (sub.line == 0) {
            sub.line = LineOfPosition(ctx.text, sub.pos, sub.textEnd, sub.lineText);
        }
        ctx.line = sub.line;
        ctx.lineText = sub.lineText;
        return false;
    }
    // Break and return counts pass up to the caller. True means the body may go on to its next
    // statement.
    ctx.breakCount += sub.breakCount;
    ctx.returnCount += sub.returnCount;
    return sub.breakCount == 0 && sub.returnCount == 0;
}

CFlowManager::PlainStep CFlowManager::RunPlainIf(ExecContext& ctx, const BodyRange& body, StatementRecord* r,
                                                 ScriptValue* returnSlot, int64_t& resume) {
    // The record's dispatch versions must still be the current types and functions versions. If
    // either has moved, kAnother is returned with resume left at the caller's value, the if's own
    // position, so the rest of the body runs as a range starting at the if.
    if (r->dispatchTypes != variables->TypesVersion() || r->dispatchFunctions != calc->FunctionsVersion()) {
        return PlainStep::kAnother;
    }
    if (IsAborted()) {
        return PlainStep::kStop;
    }
    int64_t end = 0;
    // An error, a break or a return stops the plain run; RunInBody has already passed it to ctx.
    if (!RunInBody(ctx, body, r, returnSlot, &CFlowManager::DoIf, end)) {
        return PlainStep::kStop;
    }
    // A chain ends where it ended last time; else the statements go on from where it ended.
    if (end == r->leftAt) {
        return PlainStep::kNext;
    }
    resume = SkipBlanks(ctx, end);
    return PlainStep::kAnother;
}

// Every path lowers runDepth once, balancing the raise in RunPlainBody. Every path returns true,
// because the body ends here either way.
bool CFlowManager::RunPlainReturn(ExecContext& ctx, const BodyRange& body, StatementRecord* r,
                                  ScriptValue* returnSlot, bool& plain) {
    if (r->dispatchTypes != variables->TypesVersion() || r->dispatchFunctions != calc->FunctionsVersion()) {
        // The statement may be something else now: it runs as a range of its own.
        plain = false;
        --runDepth;
        RunNested(ctx, r->pos, body.last, body.braced ? -1 : 1, returnSlot);
        return true;
    }
    // The return ends the body where it stands, after the statement loop's look at the pacer.
    if (IsAborted()) {
        --runDepth;
        return true;
    }
    int64_t end = 0;
    // RunInBody's result is not needed: an error is already in ctx, and the body ends after the
    // return regardless.
    RunInBody(ctx, body, r, returnSlot, &CFlowManager::DoReturn, end);
    --runDepth;
    return true;
}
// This is used when the number path declines a statement. Only the error and cursor of the fast
// value are kept; the value itself is dropped.
void CFlowManager::EvaluateStatementValue(StatementRecord& r, NumberResult& result) {
    FastValue v = calc->EvaluateKeptFast(r.expression.kept, r.expression.program);
    result.error = v.error;
    result.cursor = v.cursor;
}

bool CFlowManager::RunPlainBody(ExecContext& ctx, const BodyRange& body, StatementRecord* first,
                                ScriptValue* returnSlot, bool& plain) {
    // Once found plain, a body stays so until it runs as a range again: only that changes its records.
    if (!plain && !PlainBody(ctx, first, body)) {
        return false;
    }
    plain = true;
    // A body that would reach kMaxRunDepth, or run below the stack floor, is handed back as not
    // plain, and the caller then runs it as a nested range.
    if (runDepth + 1 >= kMaxRunDepth || StackGuard::Frame() < StackGuard::Floor()) {
        plain = false;
        return false;
    }
    // What running the body as a nested range does, without making the range: the return slot is cleared,
    // the statements run one level deeper, each checked as the statement loop checks it.
    if (returnSlot) {
        returnSlot->Clear();
    }
    ++runDepth;
    return RunPlainStatements(ctx, body, first, 0, returnSlot, plain);
}

// Records run from index from, and each path that returns true lowers runDepth exactly once. In a
// braced body the last record is left out of count: it is either the closing brace or a return,
// which runs after the loop. Example: a braced body of two expressions and a '}' has three
// records, count is 2, and the '}' record never runs.
bool CFlowManager::RunPlainStatements(ExecContext& ctx, const BodyRange& body, StatementRecord* first,
                                      size_t from, ScriptValue* returnSlot, bool& plain) {
    const std::vector<StatementRecord*>& statements = first->sequence;
    // The expression statements; an unbraced body's one statement, when it returns, is left to a range.
    const size_t count = body.braced ? statements.size() - 1 : 1;
    bool stopped = false;
    for (size_t k = from; k < count && !stopped; ++k) {
        StatementRecord* r = statements[k];
        const bool expression = PlainExpression(*r);
        // An if chain runs through its own handler. kNext goes on to the next record, kStop ends
        // the body, and kAnother hands the rest of the body, from resume, to a nested range.
        if (!expression && IsIf(*r)) {
            int64_t resume = r->pos;
            const PlainStep step = RunPlainIf(ctx, body, r, returnSlot, resume);
            if (step == PlainStep::kNext) {
                continue;
            }
            if (step == PlainStep::kStop) {
                stopped = true;
                break;
            }
            // The rest of the body runs as a range of its own.
            plain = false;
            --runDepth;
            RunNested(ctx, resume, body.last, -1, returnSlot);
            return true;
        }
        if (!expression) {
            // The statement is something else now: the rest of the body runs as a range of its own, which
            // looks at the pacer before it.
            plain = false;
            --runDepth;
            RunNested(ctx, r->pos, body.last, body.braced ? -1 : 1, returnSlot);
            return true;
        }
        if (IsAborted()) {
            stopped = true;
            break;
        }
        current = r;
        NumberResult number;
        // The number path is tried first. When it cannot evaluate the program, the fast value
        // supplies the error and cursor.
        if (!calc->EvaluateKeptNumber(r->expression.program, number)) {
            EvaluateStatementValue(*r, number);
        }
        if (number.error) {
            // The error stops the body, and ctx carries its code, position and line.
            FailStatement(ctx, body, *r, number);
            stopped = true;
        }
    }
    // A braced body that ends with a return runs that return only when nothing stopped the loop.
    if (!stopped && body.braced && Returns(*first->sequence.back())) {
        return RunPlainReturn(ctx, body, first->sequence.back(), returnSlot, plain);
    }
    if (!stopped && body.braced) {
        // The statement loop looks once more before the closing "}".
        IsAborted();
    }
    --runDepth;
    return true;
}

// One break is consumed here, because it belongs to this loop. n counts condition evaluations,
// which is one more than the body runs when the condition ends the loop. With maxLoop 10, an n of
// 11 passes and 12 fails; a maxLoop of zero or less turns the check off.
void CFlowManager::FinishLoop(ExecContext& ctx, int64_t n, int64_t statementPos) {
    if (ctx.breakCount > 0) {
        --ctx.breakCount;
    }
    if (ctx.error == kErrorNone && maxLoop > 0 && n > maxLoop + 1) {
        Fail(ctx, kErrorMaximumLoop, statementPos);
    }
}

// The chain is analysed once into its record's branches; without a record it is analysed into a
// local list on every run. One scope is entered around the whole chain.
void CFlowManager::DoIf(ExecContext& ctx, ScriptValue* returnSlot) {
    StatementRecord* r = CurrentRecord(ctx);
    std::vector<IfBranch> local;
    if (r && !r->analysed) {
        AnalyseIf(ctx, r->branches);
        r->analysed = true;
    } else if (!r) {
        AnalyseIf(ctx, local);
    }
    std::vector<IfBranch>& branches = r ? r->branches : local;
    const char* t = ctx.text;
    variables->EnterScope();
    bool chosen = false;
    int64_t chosenStart = -1;
    bool chosenBraced = false;
    int64_t chainEnd = -1;
    StatementRecord** chosenFirst = nullptr;
    bool unrecorded = false;
    // chosenPlain points at a local flag until a branch is chosen, so it is never null.
    bool* chosenPlain = &unrecorded;
    for (IfBranch& b : branches) {
        // Faults found during analysis are reported only now, when the chain runs, at the
        // positions kept with them.
        if (b.preFault.code) {
            Fail(ctx, b.preFault.code, b.preFault.pos);
            break;
        }
        bool condition = false;
        // Conditions are evaluated in order only until a branch is chosen. Later conditions are
        // not evaluated, but a later branch's body fault still fails the chain.
        if (!b.isElse && !chosen) {
            NumberResult result;
            // With a record, the kept number path is tried first and the fast value second;
            // without a record, the text is evaluated each time. An error is placed at the cursor
            // when it lies in the text, else at the branch's own position. The two expression
            // helpers clear cursors outside the text, so those paths only test for null.
            if (r && b.condition.kept && calc->EvaluateKeptNumber(b.condition.program, result)) {
                if (result.error) {
                    Fail(ctx, result.error, InText(ctx, result.cursor) ? result.cursor - t : b.at);
                    break;
                }
                condition = IsTrueCondition(result.number.kind, result.number.i, result.number.r, false);
            } else if (r) {
                FastValue v = EvaluateExpressionFast(ctx, b.condition);
                if (v.error) {
                    Fail(ctx, v.error, v.cursor ? v.cursor - t : b.at);
                    break;
                }
                condition = IsTrue(v);
            } else {
                ScriptValue v = EvaluateExpression(ctx, b.condition, false);
                if (v.error) {
                    Fail(ctx, v.error, v.cursor ? v.cursor - t : b.at);
                    break;
                }
                condition = ::IsTrue(v);
            }
        }
        if (b.bodyFault.code) {
            Fail(ctx, b.bodyFault.code, b.bodyFault.pos);
            break;
        }
        if (!chosen && (b.isElse || condition)) {
            chosen = true;
            chosenStart = b.body.start;
            chosenBraced = b.body.braced;
            chosenFirst = r ? &b.bodyFirst : nullptr;
            chosenPlain = &b.plain;
        }
        // chainEnd follows every branch reached, so after the loop it is the last position of the
        // last branch.
        chainEnd = b.body.last;
    }
    if (ctx.error == kErrorNone) {
        if (chosen) {
            // The chosen body runs to the end of the whole chain; its first record is kept with the branch.
            const BodyRange body{chosenStart, chainEnd, chosenBraced};
            if (!chosenFirst || !plainBodies ||
                !RunPlainBody(ctx, body, *chosenFirst, returnSlot, *chosenPlain)) {
                // When the plain path declines or cannot apply, the branch's first-record slot is
                // handed on as the entry hint for the nested run.
                entryHint = chosenFirst;
                RunNested(ctx, chosenStart, chainEnd, chosenBraced ? -1 : 1, returnSlot);
            }
        }
        if (ctx.error == kErrorNone) {
            // ctx.pos moves past the whole chain whichever branch ran. On an error, ctx.pos keeps
            // the error's position.
            ctx.pos = chainEnd + 1;
        }
    }
    variables->LeaveScope();
}

// A record's loop analysis is made once and reused. Without a record, the local analysis is made
// again on every call.
LoopAnalysis& CFlowManager::AnalysedLoop(ExecContext& ctx, StatementRecord* r, LoopAnalysis& local,
                                         bool isFor) {
    LoopAnalysis& a = r ? r->loop : local;
    if (!r || !r->analysed) {
        if (isFor) {
            AnalyseFor(ctx, a);
        } else {
            AnalyseWhile(ctx, a);
        }
    }
    if (r) {
        r->analysed = true;
    }
    return a;
}

// The kept number path is tried first; otherwise RunLoopValue evaluates the kept fast program or
// the text. truth is null for a for step, whose value is not tested.
bool CFlowManager::RunLoopExpression(ExecContext& ctx, ExpressionRange& e, const std::string& text,
                                     int64_t stmt, bool* truth) {
    NumberResult number;
    if (e.kept && calc->EvaluateKeptNumber(e.program, number)) {
        return LoopNumber(ctx, number, stmt, truth);
    }
    return RunLoopValue(ctx, e, text, stmt, truth);
}

// Three things must hold for a statement to run as a plain expression. It was dispatched as other
// with no keyword, under types and functions versions that are still current. It also starts with
// '*', '+', '-' or a variable word.
bool CFlowManager::PlainExpression(StatementRecord& r) {
    return r.dispatch == kDispatchOther && r.keyword == kKeywordNone &&
           r.dispatchTypes == variables->TypesVersion() && r.dispatchFunctions == calc->FunctionsVersion() &&
           (r.first == '*' || r.first == '+' || r.first == '-' || IsVariableWord(r));
}

void CFlowManager::FailStatement(ExecContext& ctx, const BodyRange& body, const StatementRecord& r,
                                 const NumberResult& number) {
    // The error is placed at the cursor when it lies in the text, else at the statement's start.
    // Its line is found within the widest known end.
    const int64_t pos = InText(ctx, number.cursor) ? number.cursor - ctx.text : r.start;
    ctx.error = number.error;
    ctx.pos = pos;
    ctx.line = LineOfPosition(ctx.text, pos, std::max({ctx.end, ctx.textEnd, body.last}), ctx.lineText);
}

bool CFlowManager::RunLoopValue(ExecContext& ctx, ExpressionRange& e, const std::string& text, int64_t stmt,
                                bool* truth) {
    int32_t error = kErrorNone;
    const char* cursor = nullptr;
    if (e.kept) {
        FastValue v = calc->EvaluateKeptFast(e.kept, e.program);
        error = v.error;
        cursor = v.cursor;
        // truth is written only on success, so after an error the caller's value stays as it was.
        if (!error && truth) {
            *truth = IsTrue(v);
        }
    } else {
        ScriptValue v = EvaluateText(nullptr, text);
        error = v.error;
        cursor = v.cursor;
        if (!error && truth) {
            *truth = ::IsTrue(v);
        }
    }
    if (error) {
        Fail(ctx, error, InText(ctx, cursor) ? cursor - ctx.text : stmt);
        return false;
    }
    return true;
}

// Each pass evaluates the condition, then runs the body in a scope of its own: through the ready
// loop when LoopReady allows, else through the plain path, else as a nested range. Break, return,
// the loop limit and an abort are checked before each pass.
void CFlowManager::DoWhile(ExecContext& ctx, ScriptValue* returnSlot) {
    const int64_t stmt = ctx.pos;
    const char* t = ctx.text;
    StatementRecord* r = CurrentRecord(ctx);
    LoopAnalysis local;
    LoopAnalysis& a = AnalysedLoop(ctx, r, local, false);
    if (a.fault.code) {
        Fail(ctx, a.fault.code, a.fault.pos);
        return;
    }
    // The condition is evaluated many times: it is kept even for a loop that runs once.
    if (compiledPaths && !a.condition.kept) {
        a.condition.kept = KeptRange(ctx, a.condition.from, a.condition.to, true);
    }
    // The condition text is made, with a semicolon added, only when the condition could not be
    // kept.
    const std::string condition =
        a.condition.kept
            ? std::string()
            : CompactExpression(t + a.condition.from, a.condition.to - a.condition.from + 1) + ";";
    const BodyRange body = a.body;
    bool plain = false;
    ReadyLoop loop;
    int64_t n = 0;
    while (!LoopLimitReached(n) && ctx.breakCount == 0 && ctx.returnCount == 0 && !IsAborted()) {
        const bool ready = LoopReady(a, plain, false, loop);
        bool running = false;
        if (!(ready ? RunReadyExpression(ctx, a.condition, stmt, &running, loop)
                    : RunLoopExpression(ctx, a.condition, condition, stmt, &running))) {
            break;
        }
        if (running) {
            variables->EnterScope();
            if (!(ready && RunReadyBody(ctx, body, a.bodyFirst, returnSlot, plain, loop)) &&
                (!plainBodies || !RunPlainBody(ctx, body, a.bodyFirst, returnSlot, plain))) {
                // A loop without a record of its own (at the top level of a file) keeps its body's first
                // record while it runs.
                entryHint = &a.bodyFirst;
                RunLoopBody(ctx, body.start, body.last, body.braced, returnSlot);
            }
            variables->LeaveScope();
        }
        // n rises for every condition evaluated, including the last false one.
        ++n;
        if (!running || ctx.error) {
            break;
        }
    }
    FinishLoop(ctx, n, stmt);
    if (ctx.error == kErrorNone) {
        // The loop's statement ends at the body's last position.
        ctx.pos = body.last + 1;
    }
}

// The return slot comes from forReturnSlot. An outer scope holds the variables of the initial
// part, which runs once before the first pass. Each pass opens an inner scope for the condition,
// body and step.
void CFlowManager::DoFor(ExecContext& ctx) {
    ScriptValue* returnSlot = forReturnSlot;
    const int64_t stmt = ctx.pos;
    const char* t = ctx.text;
    StatementRecord* r = CurrentRecord(ctx);
    LoopAnalysis local;
    LoopAnalysis& a = AnalysedLoop(ctx, r, local, true);
    if (a.fault.code) {
        Fail(ctx, a.fault.code, a.fault.pos);
        return;
    }
    // The condition and step are kept together, the condition without a semicolon and the step
    // with one, and only while the condition is not yet kept.
    if (compiledPaths && !a.condition.kept) {
        a.condition.kept = KeptRange(ctx, a.condition.from, a.condition.to, false);
        a.step.kept = KeptRange(ctx, a.step.from, a.step.to, true);
    }
    const std::string condition =
        a.condition.kept ? std::string()
                         : CompactExpression(t + a.condition.from, a.condition.to - a.condition.from + 1);
    const std::string step =
        a.step.kept ? std::string() : CompactExpression(t + a.step.from, a.step.to - a.step.from + 1) + ";";
    const BodyRange body = a.body;
    bool plain = false;
    variables->EnterScope();
    RunNested(ctx, a.initFrom, a.initEnd, 1, nullptr);
    ReadyLoop loop;
    int64_t n = 0;
    while (ctx.error == kErrorNone && !LoopLimitReached(n) && ctx.breakCount == 0 && ctx.returnCount == 0 &&
           !IsAborted()) {
        variables->EnterScope();
        const bool ready = LoopReady(a, plain, true, loop);
        bool running = false;
        if (!(ready ? RunReadyExpression(ctx, a.condition, stmt, &running, loop)
                    : RunLoopExpression(ctx, a.condition, condition, stmt, &running))) {
            // The inner scope is left before the break, so the scope left after the loop is the
            // outer one.
            variables->LeaveScope();
            break;
        }
        if (running) {
            if (!(ready && RunReadyBody(ctx, body, a.bodyFirst, returnSlot, plain, loop)) &&
                (!plainBodies || !RunPlainBody(ctx, body, a.bodyFirst, returnSlot, plain))) {
                entryHint = &a.bodyFirst;
                RunLoopBody(ctx, body.start, body.last, body.braced, returnSlot);
            }
            // A break or return leaves the loop before its step, as in C.
            if (ctx.error == kErrorNone && ctx.breakCount == 0 && ctx.returnCount == 0) {
                if (ready) {
                    RunReadyExpression(ctx, a.step, stmt, nullptr, loop);
                } else {
                    RunLoopExpression(ctx, a.step, step, stmt, nullptr);
                }
            }
        }
        variables->LeaveScope();
        ++n;
        // A false condition ends the loop only after its scope is left and n is counted.
        if (!running) {
            break;
        }
    }
    FinishLoop(ctx, n, stmt);
    variables->LeaveScope();
    if (ctx.error == kErrorNone) {
        ctx.pos = body.last + 1;
    }
}

// The switch text is read once, and the table named by identity is filled. It holds the selector
// text, the position after the closing brace, the default target, and one target per case; each
// target is the position after its label's colon. Case values are evaluated here once, as
// integers. A missing parenthesis or brace, empty parentheses, or a label without a colon fails
// the switch.
bool CFlowManager::AnalyseSwitch(ExecContext& ctx, int64_t identity, int64_t stmt) {
    const char* t = ctx.text;
    int64_t open = SkipBlanks(ctx, stmt + 6);
    if (open > ctx.end || t[open] != '(') {
        Fail(ctx, kErrorNoParenthesis, stmt);
        return false;
    }
    int64_t close = FindMatching(ctx, '(', open, ctx.end);
    if (close < 0 || close == open + 1) {
        Fail(ctx, kErrorUnmatchedParenthesis, open);
        return false;
    }
    // Only the selector's text is stored; it is evaluated each time the switch runs.
    SetSwitchSelector(identity, CompactExpression(t + open + 1, close - open - 1).substr(1) + ";");
    int64_t brace = SkipBlanks(ctx, close + 1);
    if (brace > ctx.end || t[brace] != '{') {
        Fail(ctx, kErrorNoParenthesis, stmt);
        return false;
    }
    int64_t bodyEnd = FindMatching(ctx, '{', brace, ctx.end);
    if (bodyEnd < 0) {
        Fail(ctx, kErrorUnmatchedParenthesis, brace);
        return false;
    }
    SetSwitchEnd(identity, bodyEnd + 1);
    // Labels are whole words: an occurrence inside a longer name ("showcase", "defaultValue") is not a label.
    auto isLabel = [&](int64_t at, size_t length) {
        int64_t after = at + static_cast<int64_t>(length);
        return !(at > 0 && IsNameChar(t[at - 1])) && !(after <= ctx.end && IsNameChar(t[after]));
    };
    // Only the first default that is a whole word is used.
    for (int64_t from = brace + 1;;) {
        int64_t d = FindTokenOutsideBraces(ctx, "default", from, bodyEnd - 1);
        if (d < 0) {
            break;
        }
        if (!isLabel(d, 7)) {
            from = d + 1;
            continue;
        }
        int64_t colon = SkipBlanks(ctx, d + 7);
        if (colon > ctx.end || t[colon] != ':') {
            Fail(ctx, kErrorIllegalExpression, d);
            return false;
        }
        SetSwitchDefault(identity, colon + 1);
        break;
    }
    for (int64_t from = brace + 1;;) {
        int64_t c = FindTokenOutsideBraces(ctx, "case", from, bodyEnd - 1);
        if (c < 0) {
            break;
        }
        if (!isLabel(c, 4)) {
            from = c + 1;
            continue;
        }
        // A case value is the text from after the word up to the first colon after it.
        int64_t colon = FindText(ctx, ":", c + 4, bodyEnd - 1);
        if (colon < 0) {
            Fail(ctx, kErrorIllegalExpression, c);
            return false;
        }
        ScriptValue v = EvaluateRange(ctx, c + 4, colon - 1, true);
        if (!v.error) {
            ConvertTo(v, KindInt);
        }
        if (v.error) {
            Fail(ctx, v.error, v.cursor ? v.cursor - t : c);
            return false;
        }
        AddSwitchCase(identity, v.intValue, colon + 1);
        // The search goes on after this label's colon, so each case is read once.
        from = colon + 1;
    }
    return true;
}

// The switch's table is named by the address of its statement in the text, and AnalyseSwitch fills
// it when NewSwitchTable reports it as new. The selector is evaluated as an integer on every run.
// Execution starts at the matching case, else at default, and runs on to the closing brace, where
// DoCase passes over later labels. One break consumed here ends the switch.
void CFlowManager::DoSwitch(ExecContext& ctx, ScriptValue* returnSlot) {
    const int64_t stmt = ctx.pos;
    const int64_t identity = static_cast<int64_t>(reinterpret_cast<uintptr_t>(ctx.text + stmt));
    if (NewSwitchTable(identity) && !AnalyseSwitch(ctx, identity, stmt)) {
        return;
    }
    const char* kept = nullptr;
    std::string selector;
    if (compiledPaths) {
        auto found = keptSelectors.find(identity);
        if (found == keptSelectors.end()) {
            // With compiled paths, the selector is kept once per switch, with a leading NUL before
            // its text, just as the other path builds it.
            found = keptSelectors.emplace(identity, calc->KeepExpression('\0' + GetSwitchSelector(identity)))
                        .first;
        }
        kept = found->second;
    } else {
        selector = std::string(1, '\0') + GetSwitchSelector(identity);
    }
    ScriptValue v = EvaluateText(kept, selector);
    if (!v.error) {
        ConvertTo(v, KindInt);
    }
    if (v.error) {
        Fail(ctx, v.error, InText(ctx, v.cursor) ? v.cursor - ctx.text : stmt);
        return;
    }
    int64_t target = FindSwitchCase(identity, v.intValue);
    if (target < 0) {
        target = GetSwitchDefault(identity);
    }
    int64_t end = GetSwitchEnd(identity);
    if (end < 0) {
        Fail(ctx, kErrorUnmatchedParenthesis, stmt);
        return;
    }
    // With no matching case and no default, no statement of the body runs.
    if (target >= 0) {
        variables->EnterScope();
        RunNested(ctx, target, end - 1, -1, returnSlot);
        variables->LeaveScope();
        if (ctx.breakCount > 0) {
            --ctx.breakCount;
        }
    }
    if (ctx.error == kErrorNone) {
        ctx.pos = end;
    }
}

// A case or default label reached while a switch body runs is skipped. Its word and everything up
// to the next colon are passed over, and the value is not evaluated.
void CFlowManager::DoCase(ExecContext& ctx) {
    std::string word = ReadName(ctx, ctx.pos, false);
    int64_t p = SkipBlanks(ctx, ctx.pos + static_cast<int64_t>(word.size()));
    int64_t colon = FindText(ctx, ":", p, ctx.end);
    if (colon < 0) {
        Fail(ctx, kErrorIllegalExpression, ctx.pos);
        return;
    }
    ctx.pos = colon + 1;
}
