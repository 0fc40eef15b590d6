/*
 * Extends the engine's statement interpreter with the program's directives, the "$" bound
 * declaration and progress reporting. DoDirective lets the base class try first and handles the
 * directive words only when the base reports an error, clearing that error once it recognises the
 * word. A "$" statement sets the variable manager's bind flag around an ordinary declaration, so
 * the declaration becomes a symbol over the data, then reports progress. The pacer is ticked at
 * every abort check and restarted whenever the host hears a new percentage.
 */
#include "binding/CKvrFlowMan.h"

#include "binding/CKvrVMan.h"
#include "binding/IScriptHost.h"
#include "engine/CCalcManager.h"
#include "engine/EngineErrors.h"

#include <algorithm>
#include <cmath>

CKvrFlowMan::CKvrFlowMan() {
    dbcsNames = 1;
}

CKvrFlowMan::~CKvrFlowMan() = default;

void CKvrFlowMan::SetKvrVariableManager(CKvrVMan* manager) {
    kvr = manager;
    SetVariableManager(manager);
}

void CKvrFlowMan::DoDirective(ExecContext& ctx) {
    const int64_t statement = ctx.pos;
    CFlowManager::DoDirective(ctx);
    if (ctx.error == kErrorNone) {
        return;
    }
    // The word right after "#"; any word other than the three below keeps the base class's error.
    const std::string word = ReadName(ctx, statement + 1, false);
    const int64_t afterWord = statement + 1 + static_cast<int64_t>(word.size());
    if (word == "bigendian" || word == "littleendian") {
        if (kvr) {
            kvr->SetBigEndian(word == "bigendian" ? 1 : 0);
        }
        ctx.error = kErrorNone;
        ctx.pos = afterWord;
    } else if (word == "maxloop") {
        ctx.error = kErrorNone;
        DoMaxLoop(ctx, statement, afterWord);
    }
}

void CKvrFlowMan::DoMaxLoop(ExecContext& ctx, int64_t statement, int64_t afterWord) {
    const int64_t from = SkipBlanks(ctx, afterWord);
    int64_t stop = from;
    // The value ends at the first blank or at the end of the text, so "#maxloop 1000\n" evaluates
    // "1000".
    while (stop <= ctx.end) {
        const char c = ctx.text[stop];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            break;
        }
        ++stop;
    }
    ScriptValue value = EvaluateRange(ctx, from, stop - 1, true);
    if (value.error == kErrorNone) {
        ConvertTo(value, KindInt);
    }
    if (value.error != kErrorNone) {
        Fail(ctx, kErrorIllegalExpression, statement);
        return;
    }
    SetMaxLoop(value.intValue);
    // Skips the blank that ended the value, but never past the end of the text.
    ctx.pos = std::min(stop + 1, ctx.end + 1);
}

void CKvrFlowMan::DoOtherStatement(ExecContext& ctx) {
    if (ctx.pos > ctx.end || ctx.text[ctx.pos] != '$' || !kvr) {
        CFlowManager::DoOtherStatement(ctx);
        return;
    }
    // Set before the declaration so that CKvrVMan::RegisterVariable appends a symbol instead of a
    // variable, and cleared after it so the next declaration is ordinary again.
    kvr->SetBindNext(1);
    ++ctx.pos;
    DoDeclaration(ctx, std::string(), 0);
    kvr->SetBindNext(0);
    UpdateProgress();
}

int CKvrFlowMan::IsAborted() {
    pacer.Tick();
    return CFlowManager::IsAborted();
}

void CKvrFlowMan::UpdateProgress() {
    if (!kvr) {
        return;
    }
    const uint64_t size = kvr->DataSize();
    if (size == 0) {
        return;
    }
    // Symbols may reach past the end of the data; the bar stops at 100.
    double share = static_cast<double>(kvr->GetNextOffset()) * 100.0 / static_cast<double>(size);
    // A next offset of 512 over 2048 bytes gives 25; 3000 over 2048 is held at 100.
    const auto percent = static_cast<int32_t>(std::min(share, 100.0));
    if (percent == lastPercent) {
        return;
    }
    lastPercent = percent;
    if (host) {
        host->Progress(percent);
        pacer.Restart();
    }
}
