// The bodies of calls whose parameters are in frames. A function body that ran plain (expression
// statements, if statements of one condition with an else or none, a final return) is laid out once from its
// records; its calls then run the statements as the plain body runs them (the same evaluations, errors and
// positions, looks at the pacer and nesting counts) without the nested contexts of the general statements.
// Whatever the layout did not foresee (a body that must run as a range, declarations that changed) runs as
// the plain body would run it from there.
#include "engine/CCalcManager.h"
#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"

#include "engine/EngineErrors.h"
#include "engine/StackGuard.h"

#include <algorithm>

namespace {

constexpr int32_t kMaxFrameNesting = 32;
constexpr uint32_t kMaxFrameBackoff = 1024;

bool ParameterWord(const UserFunction& f, const std::string& word) {
    return std::find(f.parameterNames.begin(), f.parameterNames.end(), word) != f.parameterNames.end();
}

} // namespace

bool CFlowManager::FrameBodyHolds(FrameBody& body, const UserFunction& f) const {
    if (!body.MadeFor(f.bodyFirst, variables->TypesVersion(), calc->FunctionsVersion())) {
        return false;
    }
    // Only a range's run changes what follows what in it, or finds a body not plain.
    if (body.rangesChecked == rangesRun) {
        return true;
    }
    body.rangesChecked = rangesRun;
    for (const FrameBlock& block : body.blocks) {
        if (block.first->rangeRuns != block.rangeRuns || (block.branch && !block.branch->plain)) {
            return false;
        }
    }
    for (const IfBranch* b : body.unlaid) {
        if (b->plain && b->body.braced) {
            return false;
        }
    }
    return true;
}

const FrameBody* CFlowManager::FrameBodyOf(const UserFunction& f) {
    if (f.frameBody && FrameBodyHolds(*f.frameBody, f)) {
        return f.frameBody.get();
    }
    // A body that could not be laid out is tried again after ever longer waits.
    if (f.frameBodyWait > 0) {
        --f.frameBodyWait;
        return nullptr;
    }
    auto body = std::make_shared<FrameBody>();
    body->entry = f.bodyFirst;
    body->typesVersion = variables->TypesVersion();
    body->functionsVersion = calc->FunctionsVersion();
    if (!f.bodyFirst || !LayOutFrameBlock(*body, f, f.bodyFirst, f.bodyStart, f.textEnd, nullptr, 0)) {
        if (f.frameCallsOn > 0 && f.frameBody) {
            f.retiredBodies.push_back(std::move(f.frameBody));
        }
        f.frameBody.reset();
        f.frameBodyBackoff = std::min(kMaxFrameBackoff, f.frameBodyBackoff * 2 + 1);
        f.frameBodyWait = f.frameBodyBackoff;
        return nullptr;
    }
    f.frameBodyBackoff = 0;
    body->rangesChecked = rangesRun;
    MakeFrameSteps(*body);
    // A call still running on the layout replaced keeps walking it.
    if (f.frameCallsOn > 0 && f.frameBody) {
        f.retiredBodies.push_back(std::move(f.frameBody));
    }
    f.frameBody = std::move(body);
    return f.frameBody.get();
}

bool CFlowManager::LayOutFrameBlock(FrameBody& body, const UserFunction& f, StatementRecord* first,
                                    int64_t start, int64_t last, IfBranch* branch, int32_t nesting) {
    // The block as PlainBody finds a braced plain body: its statements as they ran last time.
    if (!first || nesting > kMaxFrameNesting || first->text != f.bodyText || first->pos != start ||
        first->end != last || first->sequence.empty()) {
        return false;
    }
    const std::vector<StatementRecord*>& sequence = first->sequence;
    FrameBlock block;
    block.first = first;
    block.rangeRuns = first->rangeRuns;
    block.start = start;
    block.last = last;
    block.branch = branch;
    block.closing = !Returns(*sequence.back());
    if (block.closing &&
        (sequence.size() < 2 || sequence.back()->first != '}' || !sequence.back()->word.empty())) {
        return false;
    }
    block.count = static_cast<int32_t>(sequence.size() - (block.closing ? 1 : 0));
    block.from = static_cast<int32_t>(body.statements.size());
    body.statements.resize(body.statements.size() + static_cast<size_t>(block.count));
    body.blocks.push_back(block);
    for (int32_t k = 0; k < block.count; ++k) {
        FrameStatement s;
        if (!LayOutFrameStatement(body, f, sequence[static_cast<size_t>(k)], static_cast<size_t>(k), sequence,
                                  k + 1 == block.count, nesting, s)) {
            return false;
        }
        body.statements[static_cast<size_t>(block.from + k)] = s;
    }
    return true;
}

bool CFlowManager::LayOutFrameStatement(FrameBody& body, const UserFunction& f, StatementRecord* r, size_t k,
                                        const std::vector<StatementRecord*>& sequence, bool last,
                                        int32_t nesting, FrameStatement& s) {
    if (r->dispatchTypes != body.typesVersion || r->dispatchFunctions != body.functionsVersion) {
        return false;
    }
    // Each statement is followed by the next, as it was last time.
    const bool followed = k + 1 >= sequence.size() || sequence[k + 1]->pos == r->nextStart;
    s.record = r;
    if (Returns(*r)) {
        s.kind = FrameStatement::kReturn;
        return last && r->semicolon >= 0 && r->expression.kept && *r->expression.kept != ';' &&
               r->expression.program;
    }
    if (IsIf(*r)) {
        s.kind = FrameStatement::kIf;
        std::vector<IfBranch>& branches = r->branches;
        if (!r->analysed || !followed || branches.empty() || branches.size() > 2 || branches[0].isElse ||
            (branches.size() == 2 && !branches[1].isElse) || !branches[0].condition.kept ||
            !branches[0].condition.program) {
            return false;
        }
        const int64_t chainEnd = branches.back().body.last;
        if (r->leftAt != chainEnd + 1) {
            return false;
        }
        s.branch = &branches[0];
        s.elseBranch = branches.size() == 2 ? &branches[1] : nullptr;
        for (IfBranch& b : branches) {
            if (b.preFault.code || b.bodyFault.code) {
                return false;
            }
            // A body not found plain yet runs as the if statement runs it.
            if (!b.body.braced || !b.plain) {
                body.unlaid.push_back(&b);
                continue;
            }
            (&b == s.branch ? s.then : s.otherwise) = static_cast<int32_t>(body.blocks.size());
            if (!LayOutFrameBlock(body, f, b.bodyFirst, b.body.start, chainEnd, &b, nesting + 1)) {
                return false;
            }
        }
        return true;
    }
    // An expression statement that begins with an operator or names a parameter.
    s.kind = FrameStatement::kExpression;
    return r->dispatch == kDispatchOther && r->keyword == kKeywordNone && followed &&
           (r->first == '*' || r->first == '+' || r->first == '-' || ParameterWord(f, r->word)) &&
           r->expression.kept && r->expression.program && r->semicolon >= 0 && r->leftAt == r->semicolon + 1;
}

namespace {

FrameStep StepOf(const FrameStatement& s, int32_t block, int32_t k, int32_t outer) {
    FrameStep step;
    step.kind = s.kind == FrameStatement::kIf       ? FrameStep::kIf
                : s.kind == FrameStatement::kReturn ? FrameStep::kReturn
                                                    : FrameStep::kExpression;
    step.block = block;
    step.k = k;
    step.outer = outer;
    step.statement = &s;
    step.sequence =
        s.kind == FrameStatement::kIf ? s.branch->condition.program : s.record->expression.program;
    return step;
}

// The steps of a chosen body (block) of the if at place k: false when it holds an if statement.
bool AddChosenSteps(const FrameBody& body, int32_t block, int32_t k, std::vector<FrameStep>& steps) {
    const FrameBlock& b = body.blocks[static_cast<size_t>(block)];
    for (int32_t j = 0; j < b.count; ++j) {
        const FrameStatement& s = body.statements[static_cast<size_t>(b.from + j)];
        if (s.kind == FrameStatement::kIf) {
            return false;
        }
        steps.push_back(StepOf(s, block, j, k));
    }
    FrameStep end;
    end.kind = FrameStep::kBodyEnd;
    end.block = block;
    end.k = b.count;
    end.outer = k;
    steps.push_back(end);
    return true;
}

} // namespace

void CFlowManager::MakeFrameSteps(FrameBody& body) {
    std::vector<FrameStep>& steps = body.run.steps;
    steps.clear();
    if (!body.unlaid.empty()) {
        return;
    }
    const FrameBlock& top = body.blocks[0];
    for (int32_t k = 0; k < top.count; ++k) {
        const FrameStatement& s = body.statements[static_cast<size_t>(top.from + k)];
        const size_t at = steps.size();
        steps.push_back(StepOf(s, 0, k, -1));
        if (s.kind != FrameStatement::kIf) {
            continue;
        }
        if (!AddChosenSteps(body, s.then, k, steps)) {
            steps.clear();
            return;
        }
        steps[at].next = static_cast<int32_t>(steps.size());
        if (s.elseBranch && !AddChosenSteps(body, s.otherwise, k, steps)) {
            steps.clear();
            return;
        }
        for (size_t j = at + 1; j < steps.size(); ++j) {
            steps[j].next = static_cast<int32_t>(steps.size());
        }
    }
    FrameStep end;
    end.kind = FrameStep::kBodyEnd;
    end.k = top.count;
    steps.push_back(end);
}

[[gnu::always_inline]] inline void CFlowManager::RunFrameReturn(ExecContext& ctx, StatementRecord* r,
                                                                ScriptValue* returnSlot) {
    ++ctx.returnCount;
    NumberResult result;
    if (returnSlot && calc->EvaluateFrameNumber(r->expression.program, result)) {
        ReturnNumber(ctx, result, returnSlot, r->start);
        return;
    }
    ReturnValue(ctx, calc->EvaluateKeptUnnamed(r->expression.kept, r->expression.program), returnSlot,
                r->start);
}

bool CFlowManager::RunFrameBlock(ExecContext& ctx, const FrameBody& body, int32_t index,
                                 StatementRecord** entry, bool& plain, ScriptValue* returnSlot) {
    const FrameBlock& block = body.blocks[static_cast<size_t>(index)];
    bool& blockPlain = block.branch ? block.branch->plain : plain;
    const int32_t returns = ctx.returnCount;
    if (runDepth + 1 >= kMaxRunDepth || StackGuard::Frame() < StackGuard::Floor()) {
        // The body runs as a range, as when it is not plain.
        blockPlain = false;
        if (block.branch) {
            entryHint = &block.branch->bodyFirst;
            RunNested(ctx, block.start, block.last, -1, returnSlot);
        } else {
            SetEntryHint(entry);
            RunStatements(ctx, -1, returnSlot);
        }
        return ctx.error == kErrorNone && ctx.returnCount == returns;
    }
    // The slot is cleared as the function's body begins; a body within it begins before anything is
    // returned, and after what ran as a range, which clears it too.
    if (returnSlot && !block.branch) {
        returnSlot->Clear();
    }
    ++runDepth;
    return RunFrameStatements(ctx, body, index, 0, false, entry, plain, returnSlot);
}

bool CFlowManager::RunFrameStatements(ExecContext& ctx, const FrameBody& body, int32_t index, int32_t from,
                                      bool checked, StatementRecord** entry, bool& plain,
                                      ScriptValue* returnSlot) {
    const FrameBlock& block = body.blocks[static_cast<size_t>(index)];
    bool& blockPlain = block.branch ? block.branch->plain : plain;
    const int32_t returns = ctx.returnCount;
    bool stopped = false;
    for (int32_t k = from; k < block.count && !stopped; ++k) {
        const FrameStatement& s = body.statements[static_cast<size_t>(block.from + k)];
        StatementRecord* r = s.record;
        if (!checked || k != from) {
            if (variables->TypesVersion() != body.typesVersion ||
                calc->FunctionsVersion() != body.functionsVersion) {
                // The statement may be something else now: the rest of the body runs as a range of its own.
                blockPlain = false;
                --runDepth;
                RunNested(ctx, r->pos, block.last, -1, returnSlot);
                return ctx.error == kErrorNone && ctx.returnCount == returns;
            }
            if (IsAborted()) {
                stopped = true;
                break;
            }
            current = r;
        }
        if (s.kind == FrameStatement::kReturn) {
            RunFrameReturn(ctx, r, returnSlot);
            --runDepth;
            return false;
        }
        if (s.kind == FrameStatement::kIf) {
            if (!RunFrameIf(ctx, body, s, entry, plain, returnSlot)) {
                --runDepth;
                return false;
            }
            continue;
        }
        NumberResult number;
        if (!calc->EvaluateFrameNumber(r->expression.program, number)) {
            EvaluateStatementValue(*r, number);
        }
        if (number.error) {
            Fail(ctx, number.error, InText(ctx, number.cursor) ? number.cursor - ctx.text : r->start);
            --runDepth;
            return false;
        }
    }
    if (!stopped && block.closing) {
        // The statement loop looks once more before the closing "}".
        IsAborted();
    }
    --runDepth;
    return true;
}

bool CFlowManager::RunFrameIf(ExecContext& ctx, const FrameBody& body, const FrameStatement& s,
                              StatementRecord** entry, bool& plain, ScriptValue* returnSlot) {
    IfBranch& b = *s.branch;
    variables->EnterScope();
    bool condition = false;
    NumberResult result;
    if (calc->EvaluateFrameNumber(b.condition.program, result)) {
        if (result.error) {
            Fail(ctx, result.error, InText(ctx, result.cursor) ? result.cursor - ctx.text : b.at);
        }
        condition = IsTrueCondition(result.number.kind, result.number.i, result.number.r, false);
    } else {
        FastValue v = EvaluateExpressionFast(ctx, b.condition);
        if (v.error) {
            Fail(ctx, v.error, v.cursor ? v.cursor - ctx.text : b.at);
        }
        condition = IsTrue(v);
    }
    IfBranch* chosen = condition ? s.branch : s.elseBranch;
    bool goOn = ctx.error == kErrorNone;
    if (goOn && chosen) {
        const int32_t block = condition ? s.then : s.otherwise;
        if (block != FrameStatement::kUnlaid) {
            goOn = RunFrameBlock(ctx, body, block, entry, plain, returnSlot);
        } else {
            // As the if statement runs a body: plain when it is found so, else as a range.
            calc->SettleFrame();
            const int32_t returns = ctx.returnCount;
            const int64_t chainEnd = (s.elseBranch ? s.elseBranch : s.branch)->body.last;
            const BodyRange range{chosen->body.start, chainEnd, chosen->body.braced};
            if (!plainBodies || !RunPlainBody(ctx, range, chosen->bodyFirst, returnSlot, chosen->plain)) {
                entryHint = &chosen->bodyFirst;
                RunNested(ctx, range.start, range.last, range.braced ? -1 : 1, returnSlot);
            }
            goOn = ctx.error == kErrorNone && ctx.returnCount == returns;
            body.rangesChecked = ~0ull;
        }
    }
    variables->LeaveScope();
    return goOn;
}

void CFlowManager::RunFrameBody(ExecContext& ctx, const FrameBody& body, StatementRecord** entry, bool& plain,
                                ScriptValue* returnSlot) {
    RunFrameBlock(ctx, body, 0, entry, plain, returnSlot);
}

void CFlowManager::ResumeFrameBody(ExecContext& ctx, const FrameBody& body, const FrameStep& step,
                                   bool checked, StatementRecord** entry, bool& plain,
                                   ScriptValue* returnSlot) {
    const bool goOn = RunFrameStatements(ctx, body, step.block, step.k, checked, entry, plain, returnSlot);
    if (step.outer < 0) {
        return;
    }
    // The chosen body's if leaves its scope, and the function's body goes on after it or stops.
    variables->LeaveScope();
    if (goOn) {
        RunFrameStatements(ctx, body, 0, step.outer + 1, false, entry, plain, returnSlot);
    } else {
        --runDepth;
    }
}
