// The statements on the machine: a range runs statement after statement as the interpreter's loop does, each
// statement read once into a node that keeps what its head decides and its parts; conditions, steps and
// expression statements run as the machine's units; declarations, directives and the statements of the
// binding go to the interpreter's handlers.
#include "engine/CScriptMachine.h"

#include "engine/CCalcManager.h"
#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/ExecContext.h"
#include "engine/MachineStatement.h"
#include "engine/StackGuard.h"

#include <algorithm>

namespace {

// Statements of a body run as a plain body at most.
constexpr size_t kMaxPlainStatements = 256;

bool IsTrue(const MachineCell& c) {
    return IsTrueCondition(c.kind, c.i, c.r, !c.text.empty());
}

} // namespace

// Compacts the inclusive range from..to of the text and, when asked, appends ';'. An inverted
// range (to < from) gives length 0. For example, from 10 and to 14 give five characters. The
// returned pointer comes from KeepContent, and nodes keep it, so each range is compacted once.
const char* CScriptMachine::KeepRange(const ExecContext& ctx, int64_t from, int64_t to, bool semicolon) {
    std::string text = CFlowManager::CompactExpression(ctx.text + from, to >= from ? to - from + 1 : 0);
    if (semicolon) {
        text += ';';
    }
    return KeepContent(std::move(text));
}

// Runs the range in ctx as one level of statements and returns ctx.error. Before that it clears
// the slot, widens textEnd to at least end, and refuses to go deeper past kMaxRunDepth or below
// the stack floor.
int32_t CScriptMachine::RunStatements(CFlowManager& f, ExecContext& ctx, int64_t limit, ScriptValue* slot) {
    if (slot) {
        slot->Clear();
    }
    if (ctx.textEnd < ctx.end) {
        ctx.textEnd = ctx.end;
    }
    if (f.runDepth >= CFlowManager::kMaxRunDepth || StackGuard::Frame() < StackGuard::Floor() ||
        !f.variables) {
        f.Fail(ctx, kErrorIllegalExpression, ctx.pos);
    } else if (f.runDepth == 0 && calc.depth == 0) {
        // A new run: the texts of the last one may have changed or gone.
        f.ClearCompiled();
    }
    ++f.runDepth;
    // The node slot that RunBody left in entry belongs to this call alone. Clearing it first keeps
    // a nested run from picking up the same slot.
    MachineStatement** first = entry;
    entry = nullptr;
    RunRange(f, ctx, limit, slot, first);
    // The line is looked up only once, by the innermost run that met the error with no line set
    // yet.
    if (ctx.error != kErrorNone && ctx.line == 0) {
        ctx.line = CFlowManager::LineOfPosition(ctx.text, ctx.pos, ctx.textEnd, ctx.lineText);
    }
    // The depth count is restored on every path, error or not, so it stays paired with the
    // increment above.
    --f.runDepth;
    return ctx.error;
}

// Nodes are keyed by the address of the statement in the text together with the range end. The
// same position inside a different range end therefore gets its own node. The map owns each node
// through unique_ptr, so returned pointers stay valid while it holds them. The head is read once,
// when the node is made.
MachineStatement* CScriptMachine::NodeAt(CFlowManager& f, const ExecContext& ctx, int64_t pos) {
    const StatementKey key{ctx.text + pos, ctx.end};
    auto found = statements.find(key);
    if (found != statements.end()) {
        return found->second.get();
    }
    auto node = std::make_unique<MachineStatement>();
    node->text = ctx.text;
    node->end = ctx.end;
    node->pos = pos;
    node->head = f.FrontEnd(ctx).ReadHead(pos);
    node->operatorFunction = !node->head.word.empty() && calc.IsOperatorFunction(node->head.word);
    MachineStatement* made = node.get();
    statements.emplace(key, std::move(node));
    return made;
}

void CScriptMachine::RunRange(CFlowManager& f, ExecContext& ctx, int64_t limit, ScriptValue* slot,
                              MachineStatement** first) {
    // A run that already failed, or a position past the end, does nothing.
    if (ctx.pos > ctx.end || ctx.error != kErrorNone) {
        return;
    }
    // The caller's remembered first node is reused only if it still sits at this position of this
    // text and range. It is written back so the caller's slot, such as a branch's branchFirst,
    // finds it next time.
    MachineStatement* node =
        first && *first && (*first)->pos == ctx.pos && (*first)->text == ctx.text && (*first)->end == ctx.end
            ? *first
            : NodeAt(f, ctx, ctx.pos);
    if (first) {
        *first = node;
    }
    // What its nodes recorded changes only when the statements go another way than last time: whether the
    // range is a plain body is found again then.
    MachineStatement* const head = node;
    bool changed = false;
    // The flow manager is asked before every statement whether to go on, given the limit and the
    // count run so far.
    for (int64_t count = 0; f.Running(ctx, limit, count); ++count) {
        // ctx.pos may differ from the linked node when the last statement ended somewhere new.
        if (node->pos != ctx.pos) {
            node = NodeAt(f, ctx, ctx.pos);
        }
        const int64_t p = node->head.start;
        ctx.pos = p;
        if (p > ctx.end) {
            break;
        }
        const bool endsRange = RunNode(f, ctx, *node, slot);
        if (ctx.error == kErrorNone) {
            // Break and return are exempt from the no-progress check, because their counts end the
            // enclosing work.
            if (ctx.pos <= p && ctx.breakCount == 0 && ctx.returnCount == 0) {
                // A handler that did not move would loop for ever; a hostile text must never hang the run.
                f.Fail(ctx, kErrorIllegalCharacter, p);
                break;
            }
            // If the statement ended where it did last time, the cached start of the next one is
            // used without skipping blanks again. Otherwise the new ending is recorded, and the
            // range counts as changed. A node that has never run has a leftAt that matches no
            // position here.
            if (node->leftAt == ctx.pos) {
                ctx.pos = node->nextStart;
            } else {
                node->leftAt = ctx.pos;
                ctx.pos = f.SkipBlanks(ctx, ctx.pos);
                node->nextStart = ctx.pos;
                changed = true;
            }
        }
        // A closing '}' or a return ends the range after the position has already moved past it.
        if (endsRange) {
            break;
        }
        // The next link is trusted only when it points to the statement at the current position.
        // Otherwise it is relinked, which also counts as a change.
        MachineStatement* next = node->next;
        if (!next || next->pos != ctx.pos) {
            next = NodeAt(f, ctx, ctx.pos);
            node->next = next;
            changed = true;
        }
        node = next;
    }
    if (changed) {
        head->plainKnown = false;
    }
}

// The dispatch is cached until the type or function versions move. A type name wins over a
// function name, and a function name wins over a keyword. The declaration form is classified only
// once and survives later re-dispatches.
StatementDispatch CScriptMachine::Dispatch(CFlowManager& f, const ExecContext& ctx, MachineStatement& s) {
    CVariableManager& variables = *f.variables;
    if (s.dispatch != kDispatchUndecided && s.types == variables.TypesVersion() &&
        s.functions == calc.functionsVersion) {
        return s.dispatch;
    }
    const std::string& word = s.head.word;
    StatementDispatch dispatch = kDispatchOther;
    // TypeSize at or above zero means the word names a type here.
    if (!word.empty() && variables.TypeSize(word) >= 0) {
        if (s.form == kFormUnknown) {
            s.form = f.ClassifyDeclaration(ctx, s.head.start);
        }
        dispatch = CFlowManager::DispatchOfDeclaration(s.form);
    } else if (!word.empty() && (s.operatorFunction || calc.FindFunction(word))) {
        dispatch = kDispatchCall;
    } else if (s.head.keyword != kKeywordNone) {
        dispatch = kDispatchKeyword;
    }
    s.dispatch = dispatch;
    s.types = variables.TypesVersion();
    s.functions = calc.functionsVersion;
    return dispatch;
}

// The answer is cached per visibility state. The word's interned id is renewed whenever the name
// generation moves or no id is held yet (wordId < 0).
bool CScriptMachine::VariableWord(CVariableManager& variables, MachineStatement& s) {
    if (s.head.word.empty()) {
        return false;
    }
    if (s.visibility == variables.Visibility()) {
        return s.visible;
    }
    if (s.nameGeneration != variables.NameGeneration() || s.wordId < 0) {
        s.wordId = variables.InternName(s.head.word);
        s.nameGeneration = variables.NameGeneration();
    }
    s.visible = variables.FindVariableById(s.wordId, -1) != nullptr;
    s.visibility = variables.Visibility();
    return s.visible;
}

// Returns true only when the range should end, which happens after a closing '}' or after the
// keyword default case below. A break instead raises breakCount and lets the caller's loop check
// stop.
bool CScriptMachine::RunNode(CFlowManager& f, ExecContext& ctx, MachineStatement& s, ScriptValue* slot) {
    const int64_t p = ctx.pos;
    switch (Dispatch(f, ctx, s)) {
    case kDispatchDeclaration:
        f.DoDeclaration(ctx, std::string(), 0);
        return false;
    case kDispatchPrototype:
        f.DoPrototype(ctx);
        return false;
    case kDispatchFunctionDefinition:
        // A function definition met while running fails as unreachable.
        f.Fail(ctx, kErrorUnreachableStatement, p);
        return false;
    case kDispatchCall:
        RunExpression(f, ctx, s);
        return false;
    case kDispatchKeyword:
        switch (s.head.keyword) {
        case kKeywordConst:
            f.DoConst(ctx);
            return false;
        case kKeywordStruct:
            f.DoStruct(ctx);
            return false;
        case kKeywordIf:
            RunIf(f, ctx, s, slot);
            return false;
        case kKeywordWhile:
        case kKeywordFor:
            RunLoop(f, ctx, s, slot);
            return false;
        case kKeywordSwitch:
            f.DoSwitch(ctx, slot);
            return false;
        case kKeywordCase:
            f.DoCase(ctx);
            return false;
        case kKeywordTypedef:
            f.DoTypedef(ctx);
            return false;
        case kKeywordBreak:
            // The 5 skips the keyword "break" itself, so the no-progress check sees a move.
            ctx.pos = p + 5;
            ++ctx.breakCount;
            return false;
        // Every keyword not listed above is run as a return and ends the range.
        default:
            RunReturn(f, ctx, s, slot);
            return true;
        }
    default:
        break;
    }
    const char c = s.head.first;
    // A statement starting with '*', '+' or '-', or with the name of a visible variable, runs as
    // an expression.
    if (c == '*' || c == '+' || c == '-' || VariableWord(*f.variables, s)) {
        RunExpression(f, ctx, s);
    } else if (!s.head.word.empty()) {
        f.Fail(ctx, kErrorUnknownFunction, p);
    } else if (c == '}') {
        ctx.pos = p + 1;
        return true;
    } else if (c == '#') {
        f.DoDirective(ctx);
    } else if (c == ';') {
        // An empty statement is only stepped over.
        ctx.pos = p + 1;
    } else {
        f.DoOtherStatement(ctx);
    }
    return false;
}

// Runs a kept text through the unit cached in unit. The error position is the failure cursor when
// that lies inside the text; otherwise it falls back to stmt. truth may be null when only the side
// effects matter.
bool CScriptMachine::Condition(CFlowManager& f, ExecContext& ctx, const char* kept, const MachineUnit*& unit,
                               int64_t stmt, bool* truth) {
    Failure failure;
    const MachineCell* v = RunKept(kept, unit, failure);
    if (!v) {
        f.Fail(ctx, failure.error, f.InText(ctx, failure.cursor) ? failure.cursor - ctx.text : stmt);
        return false;
    }
    if (truth) {
        *truth = IsTrue(*v);
    }
    return true;
}

void CScriptMachine::RunExpression(CFlowManager& f, ExecContext& ctx, MachineStatement& s) {
    // A semicolon value of -2 means not searched yet. After the search it holds the absolute
    // position of the ';' or a negative value, and that stays valid because the node is tied to
    // this text, position and range end.
    if (s.semicolon == -2) {
        s.semicolon = f.FindText(ctx, ";", ctx.pos, ctx.end);
        s.kept = s.semicolon < 0 ? nullptr : KeepRange(ctx, ctx.pos, s.semicolon - 1, true);
    }
    if (s.semicolon < 0) {
        f.Fail(ctx, kErrorMissingSemicolon, ctx.pos);
        return;
    }
    if (Condition(f, ctx, s.kept, s.unit, ctx.pos, nullptr)) {
        ctx.pos = s.semicolon + 1;
    }
}

// The 6 skips the keyword "return". returnCount rises as soon as the ';' is found, even when the
// value then fails to evaluate.
void CScriptMachine::RunReturn(CFlowManager& f, ExecContext& ctx, MachineStatement& s, ScriptValue* slot) {
    const int64_t stmt = ctx.pos;
    if (s.semicolon == -2) {
        s.semicolon = f.FindToken(ctx, ";", stmt + 6, ctx.end);
        s.kept = s.semicolon < 0 ? nullptr : KeepRange(ctx, stmt + 6, s.semicolon - 1, true);
    }
    if (s.semicolon < 0) {
        f.Fail(ctx, kErrorMissingSemicolon, stmt);
        return;
    }
    ++ctx.returnCount;
    if (*s.kept == ';') {
        // An empty expression compacts to ";" alone.
        ctx.pos = s.semicolon + 1;
        return;
    }
    Failure failure;
    const MachineCell* v = RunKept(s.kept, s.unit, failure);
    if (!v) {
        f.Fail(ctx, failure.error, f.InText(ctx, failure.cursor) ? failure.cursor - ctx.text : stmt);
        return;
    }
    // A return that carries a value with no slot to take it is a type mismatch. An empty return
    // needs no slot.
    if (!slot) {
        f.Fail(ctx, kErrorReturnTypeMismatch, stmt);
        return;
    }
    // The value as the evaluation gives it, without its cursor and name.
    slot->Clear();
    slot->kind = v->kind;
    slot->intValue = v->i;
    slot->realValue = v->r;
    slot->text = v->text;
    slot->level = v->level;
    ctx.pos = s.semicolon + 1;
}

// Makes the same choice of expression statements that RunNode makes. StatementStart uses it to
// confirm that a statement of a plain body still is one.
bool CScriptMachine::ExpressionStatement(CFlowManager& f, const ExecContext& ctx, MachineStatement& s) {
    const StatementDispatch d = Dispatch(f, ctx, s);
    if (d == kDispatchCall) {
        return true;
    }
    const char c = s.head.first;
    return d == kDispatchOther && (c == '*' || c == '+' || c == '-' || VariableWord(*f.variables, s));
}

// True only for a call or other statement whose kept text exists and which last time stopped right
// after its semicolon, that is, one that RunExpression completed.
bool CScriptMachine::Inline(const MachineStatement& s) {
    return (s.dispatch == kDispatchCall || s.dispatch == kDispatchOther) && s.kept && s.semicolon >= 0 &&
           s.leftAt == s.semicolon + 1;
}

// Walks the next links from first, up to kMaxPlainStatements statements. The body is plain when
// the walk reaches the closing '}' at last, or a return, whose node is included. A statement that
// never ran, or a broken link, makes it not plain. Either answer is cached through plainKnown
// until RunRange sees a change.
bool CScriptMachine::FindPlain(MachineStatement& first, int64_t last) {
    first.plainKnown = true;
    first.plain = false;
    first.plainStatements.clear();
    for (MachineStatement* s = &first; s && first.plainStatements.size() < kMaxPlainStatements; s = s->next) {
        if (s->head.word.empty() && s->head.first == '}' && s->head.start == last) {
            first.plain = true;
            return true;
        }
        // Every statement ran to its end last time and was followed by the next one; a return ends the body.
        if (s->leftAt < 0) {
            break;
        }
        first.plainStatements.push_back(s);
        if (s->dispatch == kDispatchKeyword && s->head.keyword == kKeywordReturn) {
            first.plain = true;
            return true;
        }
        if (!s->next || s->next->pos != s->nextStart) {
            break;
        }
    }
    first.plainStatements.clear();
    return false;
}

// Returns false to make the caller run an ordinary range. That happens when first does not match
// the range, has never run, is not plain, or when depth or stack forbid going deeper.
bool CScriptMachine::RunPlainBody(CFlowManager& f, ExecContext& ctx, int64_t from, int64_t last,
                                  ScriptValue* slot, MachineStatement* first) {
    if (!first || first->pos != from || first->text != ctx.text || first->end != last || first->leftAt < 0 ||
        (!first->plainKnown && !FindPlain(*first, last)) || !first->plain) {
        return false;
    }
    if (f.runDepth >= CFlowManager::kMaxRunDepth || StackGuard::Frame() < StackGuard::Floor()) {
        return false;
    }
    // What the body's range does, without making the range: the slot is cleared, the statements run one level
    // deeper, each looked at as the statement loop looks.
    if (slot) {
        slot->Clear();
    }
    // The compiled body is rebuilt when the function version moves.
    if (!first->plainUnit || first->plainUnit->functionsVersion != calc.functionsVersion) {
        if (first->plainUnit) {
            // A run of the old unit may still be going on further out.
            retired.push_back(std::move(first->plainUnit));
        }
        first->plainUnit = BuildPlain(*first);
    }
    ++f.runDepth;
    const int64_t textEnd = std::max(ctx.end, ctx.textEnd);
    PlainRun run;
    run.f = &f;
    run.ctx = &ctx;
    run.slot = slot;
    run.last = last;
    run.textEnd = textEnd;
    run.first = first;
    // Delegate and StatementStart reach this run's state through plainRun. The outer pointer is
    // restored afterwards so plain bodies can nest.
    PlainRun* const outer = plainRun;
    plainRun = &run;
    const int32_t base = calc.depth;
    Failure failure;
    const bool done = Run(*first->plainUnit, top, base, failure);
    // calc.depth is reset to its value before the run, whichever way the unit stopped.
    calc.depth = base;
    plainRun = outer;
    if (!done) {
        // run.statement holds the index of the last statement the unit entered. The error is
        // placed at the failure cursor if that lies in the text, and otherwise at that statement's
        // start.
        const MachineStatement* s = first->plainStatements[static_cast<size_t>(run.statement)];
        const int64_t pos = f.InText(ctx, failure.cursor) ? failure.cursor - ctx.text : s->head.start;
        ctx.error = failure.error;
        ctx.pos = pos;
        ctx.line = CFlowManager::LineOfPosition(ctx.text, pos, textEnd, ctx.lineText);
    } else if (run.changed || run.resume >= 0) {
        // A statement is something else now, or one left the position elsewhere than last time: the rest of
        // the body runs as a range from there, which looks at the pacer before each statement.
        first->plainKnown = false;
        // A changed statement is run again from its own start. A new ending resumes at the
        // position that Delegate recorded.
        const int64_t from =
            run.changed ? first->plainStatements[static_cast<size_t>(run.statement)]->pos : run.resume;
        ExecContext sub(ctx.text, from, last);
        sub.textEnd = textEnd;
        RunRange(f, sub, -1, slot, nullptr);
        CarryBack(ctx, sub, true);
    }
    --f.runDepth;
    return true;
}

// Runs statement in.id of the plain body through RunNode, in its own context spanning from the
// statement's start to the body's last position. It returns true to let the unit go on only when
// the statement ended exactly where it did last time. Errors, the end of the range, a break, a
// return or a new ending all stop the unit.
bool CScriptMachine::Delegate(const MachineInstruction& in, int32_t base) {
    PlainRun& run = *plainRun;
    run.statement = in.id;
    CFlowManager& f = *run.f;
    ExecContext& ctx = *run.ctx;
    if (f.IsAborted()) {
        return false;
    }
    MachineStatement& s = *run.first->plainStatements[static_cast<size_t>(in.id)];
    const int64_t p = s.head.start;
    ExecContext sub(ctx.text, p, run.last);
    sub.textEnd = run.textEnd;
    calc.depth = base;
    const bool endsRange = RunNode(f, sub, s, run.slot);
    if (sub.error == kErrorNone && sub.pos <= p && sub.breakCount == 0 && sub.returnCount == 0) {
        // A statement that did not move would loop for ever.
        f.Fail(sub, kErrorIllegalCharacter, p);
    }
    CarryBack(ctx, sub, true);
    if (sub.error != kErrorNone) {
        return false;
    }
    if (endsRange || sub.breakCount != 0 || sub.returnCount != 0) {
        return false;
    }
    if (sub.pos == s.leftAt) {
        return true;
    }
    // It ended elsewhere than last time: the statements go on from there.
    s.leftAt = sub.pos;
    s.nextStart = f.SkipBlanks(sub, sub.pos);
    run.resume = s.nextStart;
    return false;
}

// An id equal to the number of plain statements stands for the closing '}'. A statement is checked
// again only when visibility, types or functions have moved since its last check. If it is no
// longer an expression statement, the run is marked changed and stops.
bool CScriptMachine::StatementStart(const MachineInstruction& in, int32_t base) {
    PlainRun& run = *plainRun;
    run.statement = in.id;
    CFlowManager& f = *run.f;
    const bool closing = in.id == static_cast<int32_t>(run.first->plainStatements.size());
    if (!closing) {
        MachineStatement& s = *run.first->plainStatements[static_cast<size_t>(in.id)];
        CVariableManager& variables = *f.variables;
        if (s.checkedVisibility != variables.Visibility() || s.checkedTypes != variables.TypesVersion() ||
            s.checkedFunctions != calc.functionsVersion) {
            const ExecContext at(run.ctx->text, s.pos, run.last);
            if (!ExpressionStatement(f, at, s)) {
                run.changed = true;
                return false;
            }
            s.checkedVisibility = variables.Visibility();
            s.checkedTypes = variables.TypesVersion();
            s.checkedFunctions = calc.functionsVersion;
        }
    }
    if (f.IsAborted()) {
        return false;
    }
    // Only the outermost evaluation, with base 0, records where the current expression starts.
    if (base == 0 && !closing) {
        calc.exprStart = in.cursor;
    }
    return true;
}

// The plain path is tried only for unbounded bodies (a limit below zero) with a node slot.
// Everything else runs as a sub-range, whose first node comes from first through entry.
void CScriptMachine::RunBody(CFlowManager& f, ExecContext& ctx, int64_t from, int64_t last, int64_t limit,
                             ScriptValue* slot, MachineStatement** first) {
    if (limit < 0 && first && RunPlainBody(f, ctx, from, last, slot, *first)) {
        return;
    }
    ExecContext sub(ctx.text, from, last);
    sub.textEnd = std::max(ctx.end, ctx.textEnd);
    entry = first;
    RunStatements(f, sub, limit, slot);
    // No line lookup is needed here, because RunStatements already found it.
    CarryBack(ctx, sub, false);
}

// Error details move outward only on failure. Break and return counts are always added, so they
// reach every enclosing body.
void CScriptMachine::CarryBack(ExecContext& ctx, ExecContext& sub, bool findLine) {
    if (sub.error != kErrorNone) {
        if (findLine && sub.line == 0) {
            sub.line = CFlowManager::LineOfPosition(sub.text, sub.pos, sub.textEnd, sub.lineText);
        }
        ctx.error = sub.error;
        ctx.pos = sub.pos;
        ctx.line = sub.line;
        ctx.lineText = sub.lineText;
    }
    ctx.breakCount += sub.breakCount;
    ctx.returnCount += sub.returnCount;
}

void CScriptMachine::RunIf(CFlowManager& f, ExecContext& ctx, MachineStatement& s, ScriptValue* slot) {
    // The chain is analysed once per node. The per-branch node and unit slots get one entry per
    // branch.
    if (!s.analysed) {
        f.AnalyseIf(ctx, s.branches);
        s.branchFirst.assign(s.branches.size(), nullptr);
        s.branchUnits.assign(s.branches.size(), nullptr);
        s.analysed = true;
    }
    CVariableManager& variables = *f.variables;
    variables.EnterScope();
    size_t chosen = s.branches.size();
    int64_t chainEnd = -1;
    // Conditions are evaluated only until a branch is chosen. Later branches are still checked for
    // faults and extend chainEnd. For example, in if/else if/else with a true first condition,
    // chosen is 0, the second condition is never run, and chainEnd becomes the else body's last
    // position.
    for (size_t k = 0; k < s.branches.size(); ++k) {
        IfBranch& b = s.branches[k];
        if (b.preFault.code) {
            f.Fail(ctx, b.preFault.code, b.preFault.pos);
            break;
        }
        bool holds = false;
        if (!b.isElse && chosen == s.branches.size()) {
            if (!b.condition.kept) {
                b.condition.kept = KeepRange(ctx, b.condition.from, b.condition.to, b.condition.semicolon);
            }
            if (!Condition(f, ctx, b.condition.kept, s.branchUnits[k], b.at, &holds)) {
                break;
            }
        }
        if (b.bodyFault.code) {
            f.Fail(ctx, b.bodyFault.code, b.bodyFault.pos);
            break;
        }
        if (chosen == s.branches.size() && (b.isElse || holds)) {
            chosen = k;
        }
        chainEnd = b.body.last;
    }
    if (ctx.error == kErrorNone) {
        if (chosen < s.branches.size()) {
            // The chosen body runs to the end of the whole chain.
            const BodyRange& body = s.branches[chosen].body;
            // An unbraced body gets a limit of 1, that is, a single statement.
            RunBody(f, ctx, body.start, chainEnd, body.braced ? -1 : 1, slot, &s.branchFirst[chosen]);
        }
        if (ctx.error == kErrorNone) {
            ctx.pos = chainEnd + 1;
        }
    }
    variables.LeaveScope();
}

void CScriptMachine::RunLoop(CFlowManager& f, ExecContext& ctx, MachineStatement& s, ScriptValue* slot) {
    const int64_t stmt = ctx.pos;
    const bool isFor = s.head.keyword == kKeywordFor;
    LoopAnalysis& a = s.loop;
    // The loop header is analysed and kept once per node, and any fault found then is reported on
    // every run.
    if (!s.analysed) {
        if (isFor) {
            f.AnalyseFor(ctx, a);
        } else {
            f.AnalyseWhile(ctx, a);
        }
        if (!a.fault.code) {
            // A while condition ends with ";" appended, a for condition without; a for step with.
            s.condition = KeepRange(ctx, a.condition.from, a.condition.to, !isFor);
            s.step = isFor ? KeepRange(ctx, a.step.from, a.step.to, true) : nullptr;
        }
        s.analysed = true;
    }
    if (a.fault.code) {
        f.Fail(ctx, a.fault.code, a.fault.pos);
        return;
    }
    CVariableManager& variables = *f.variables;
    const BodyRange body = a.body;
    const int64_t bodyLimit = body.braced ? -1 : 1;
    // A for loop wraps its init in an outer scope and runs the init as one statement with no slot.
    if (isFor) {
        variables.EnterScope();
        RunBody(f, ctx, a.initFrom, a.initEnd, 1, nullptr, &s.initFirst);
    }
    int64_t n = 0;
    // n counts passes, including the one whose condition was false. The for loop checks errors
    // before each pass; the while loop checks them after the body.
    while ((!isFor || ctx.error == kErrorNone) && !f.LoopLimitReached(n) && ctx.breakCount == 0 &&
           ctx.returnCount == 0 && !f.IsAborted()) {
        // A for loop scopes the condition, body and step of each pass together, while a while loop
        // scopes only its body.
        if (isFor) {
            variables.EnterScope();
        }
        bool running = false;
        if (!Condition(f, ctx, s.condition, s.unit, stmt, &running)) {
            if (isFor) {
                variables.LeaveScope();
            }
            break;
        }
        if (running) {
            if (!isFor) {
                variables.EnterScope();
            }
            RunBody(f, ctx, body.start, body.last, bodyLimit, slot, &s.bodyFirst);
            if (!isFor) {
                variables.LeaveScope();
            } else if (ctx.error == kErrorNone && ctx.breakCount == 0 && ctx.returnCount == 0) {
                // A break or return leaves the loop before its step, as in C.
                Condition(f, ctx, s.step, s.stepUnit, stmt, nullptr);
            }
        }
        if (isFor) {
            variables.LeaveScope();
        }
        ++n;
        // A false condition ends the loop, and so does an error in a while body.
        if (!running || (!isFor && ctx.error)) {
            break;
        }
    }
    f.FinishLoop(ctx, n, stmt);
    if (isFor) {
        variables.LeaveScope();
    }
    // On success the position moves past the body's last character.
    if (ctx.error == kErrorNone) {
        ctx.pos = body.last + 1;
    }
}
