// While and for loops of plain bodies whose statements, condition and step have numeric forms that call no
// script function. What makes a statement such a statement (its dispatch, whether its first word names a
// variable) and a form ready to run (its names found, its limits) depends only on the registry's visibility,
// the types, the functions and the numeric forms made; the loop checks them once while those stay, and each
// turn then runs the forms and looks at the pacer exactly where the statement loop would.
#include "engine/CCalcManager.h"
#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"

#include "engine/EngineErrors.h"
#include "engine/NumericCode.h"
#include "engine/StackGuard.h"

#include <algorithm>

bool CFlowManager::ReadyStampHolds(const ReadyLoop& loop) const {
    return loop.visibility == variables->Visibility() && loop.makes == calc->NumericMakes() &&
           loop.types == variables->TypesVersion() && loop.functions == calc->FunctionsVersion();
}

bool CFlowManager::LoopStampHolds(const ReadyLoop& loop, const LoopAnalysis& a, bool plain) const {
    return loop.first == a.bodyFirst && loop.plain == plain && ReadyStampHolds(loop);
}

bool CFlowManager::CheckReadyLoop(LoopAnalysis& a, bool plain, bool isFor, ReadyLoop& loop) {
    bool ready = plain && a.body.braced && a.condition.kept && a.bodyFirst &&
                 a.bodyFirst->sequence.size() >= 2 && !Returns(*a.bodyFirst->sequence.back()) &&
                 calc->NumberReady(a.condition.program) &&
                 (!isFor || (a.step.kept && calc->NumberReady(a.step.program)));
    for (size_t k = 0; ready && k + 1 < a.bodyFirst->sequence.size(); ++k) {
        StatementRecord& r = *a.bodyFirst->sequence[k];
        ready = PlainExpression(r) && calc->NumberReady(r.expression.program);
    }
    // Taken after the forms' names were found, which may have made them again.
    loop.visibility = variables->Visibility();
    loop.makes = calc->NumericMakes();
    loop.types = variables->TypesVersion();
    loop.functions = calc->FunctionsVersion();
    loop.first = a.bodyFirst;
    loop.plain = plain;
    loop.ready = ready;
    loop.stamped = true;
    return ready;
}

bool CFlowManager::LoopReady(LoopAnalysis& a, bool plain, bool isFor, ReadyLoop& loop) {
    if (!plainBodies) {
        return false;
    }
    if (!LoopStampHolds(loop, a, plain)) {
        return CheckReadyLoop(a, plain, isFor, loop);
    }
    loop.stamped = true;
    return loop.ready;
}

bool CFlowManager::RunReadyExpression(ExecContext& ctx, ExpressionRange& e, int64_t stmt, bool* truth,
                                      ReadyLoop& loop) {
    if (!loop.stamped && !ReadyStampHolds(loop)) {
        return RunLoopExpression(ctx, e, std::string(), stmt, truth);
    }
    loop.stamped = true;
    NumberResult number;
    if (calc->RunReadyNumber(*e.program, number)) {
        return LoopNumber(ctx, number, stmt, truth);
    }
    // The numeric forms change none of what the stamp holds; an expression evaluated otherwise may.
    loop.stamped = false;
    return RunLoopValue(ctx, e, std::string(), stmt, truth);
}

bool CFlowManager::RunReadyBody(ExecContext& ctx, const BodyRange& body, StatementRecord* first,
                                ScriptValue* returnSlot, bool& plain, ReadyLoop& loop) {
    // A body that may not be entered is RunPlainBody's to give to a range; what runs otherwise than as
    // numeric forms may change what the stamp holds.
    if (runDepth + 1 >= kMaxRunDepth || StackGuard::Frame() < StackGuard::Floor()) {
        loop.stamped = false;
        return false;
    }
    if (returnSlot) {
        returnSlot->Clear();
    }
    ++runDepth;
    ++readyTurns;
    const std::vector<StatementRecord*>& statements = first->sequence;
    const size_t count = statements.size() - 1;
    for (size_t k = 0; k < count; ++k) {
        StatementRecord* r = statements[k];
        if (!loop.stamped) {
            if (!ReadyStampHolds(loop)) {
                return RunPlainStatements(ctx, body, first, k, returnSlot, plain);
            }
            loop.stamped = true;
        }
        if (IsAborted()) {
            --runDepth;
            return true;
        }
        current = r;
        NumberResult number;
        if (!calc->RunReadyNumber(*r->expression.program, number)) {
            EvaluateStatementValue(*r, number);
            loop.stamped = false;
        }
        if (number.error) {
            FailStatement(ctx, body, *r, number);
            --runDepth;
            return true;
        }
    }
    // The statement loop looks once more before the closing "}".
    IsAborted();
    --runDepth;
    return true;
}
