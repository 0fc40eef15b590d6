// Making the machine's code: each turn of an evaluation, as the compiled front end recorded it, becomes the
// instructions that do what the turn does; operands whose code is made here run inline, in the registers
// after the turn's own.
#include "engine/CScriptMachine.h"

#include "engine/CCalcManager.h"
#include "engine/CompiledExpression.h"
#include "engine/MachineStatement.h"
#include "engine/ScriptArithmetic.h"
#include "engine/ScriptNames.h"
#include "engine/ScriptOperators.h"

#include <algorithm>
#include <cstring>

namespace {

// Operands nested deeper than this inside one unit run as units of their own.
constexpr int32_t kInlineNesting = 24;
// Units kept per byte of kept expression text, plus an allowance; beyond that a unit is made for its run.
constexpr size_t kUnitsPerKeptByte = 8;
// Past this count the cache stops growing: with 1000 kept bytes it holds at most 8 × 1000 + 4096 =
// 12096 units before UnitFor hands each new unit to its caller's `held` instead of keeping it.
constexpr size_t kUnitAllowance = 4096;

} // namespace

CScriptMachine::CScriptMachine(CCalcManager& calc) : calc(calc) {}

CScriptMachine::~CScriptMachine() = default;

// Retired units are freed here along with the cache, so this must not run while any unit, retired
// or cached, is still running.
void CScriptMachine::Clear() {
    statements.clear();
    entry = nullptr;
    units.clear();
    retired.clear();
    copies.clear();
}

// The copy starts one byte early and has no terminator of its own: for p at "+x" after "(", the
// content is the three bytes "(+x".
const char* CScriptMachine::KeptCopy(const char* p) {
    // The byte before the text decides how an operator at its start reads; it is kept with it.
    return KeepContent(std::string(p - 1, std::strlen(p) + 1));
}

// Equal contents map to one kept copy, so asking twice for the same text returns the same pointer,
// and units keyed by that pointer are shared.
const char* CScriptMachine::KeepContent(std::string content) {
    auto found = copies.find(content);
    if (found != copies.end()) {
        return found->second;
    }
    const char* kept = calc.expressions.Keep(content);
    copies.emplace(std::move(content), kept);
    return kept;
}

// Units are cached by the exact start pointer, the bound and the start kind. Callers that pass the
// same text through different pointers get different units unless the text was kept once per
// content first.
const MachineUnit& CScriptMachine::UnitFor(const char* start, int32_t bound, StartKind kind,
                                           std::unique_ptr<MachineUnit>& held) {
    // Only a start whose operator the byte before would make binary reads otherwise at the outermost start.
    if (kind == StartKind::kOutermost &&
        !(CCalcManager::MakesBinary(start[-1]) && *start && std::strchr("+-&*", *start))) {
        // Folding every other outermost start into kFollowing gives one cache entry for texts that
        // read the same either way. For example, "x+1" after "(" is keyed as kFollowing because
        // 'x' is not one of "+-&*".
        kind = StartKind::kFollowing;
    }
    const UnitKey key{start, bound, kind};
    auto found = units.find(key);
    // A cached unit is reused only if it was built under the current functions version. A newer
    // registration makes it stale, and it is rebuilt below.
    if (found != units.end() && found->second->functionsVersion == calc.functionsVersion) {
        return *found->second;
    }
    std::unique_ptr<MachineUnit> made = Build(start, bound, kind);
    // With the cache full, a stale entry is left in place and the fresh unit lives only as long as
    // the caller's `held`.
    if (units.size() > kUnitsPerKeptByte * calc.expressions.KeptBytes() + kUnitAllowance) {
        held = std::move(made);
        return *held;
    }
    if (found != units.end()) {
        // A run of the old unit may still be going on (a function registered by a call it made): it stays
        // until the units are cleared.
        retired.push_back(std::move(found->second));
    }
    // The reference is taken before the move. Moving the unique_ptr into the map does not move the
    // unit itself, so the reference stays valid.
    MachineUnit& unit = *made;
    units[key] = std::move(made);
    return unit;
}

// The compiled sequence is held in the unit because its instructions point at the sequence's
// steps. The code goes into register 0 at nesting 0.
std::unique_ptr<MachineUnit> CScriptMachine::Build(const char* start, int32_t bound, StartKind kind) {
    auto u = std::make_unique<MachineUnit>();
    u->functionsVersion = calc.functionsVersion;
    std::shared_ptr<CompiledSequence> top =
        calc.Compile(start, bound, 0,
                     kind == StartKind::kOutermost ? CCalcManager::StartRule::kOutermost
                                                   : CCalcManager::StartRule::kFollowing);
    u->top = top;
    BuildSequence(*u, *top, 0, 0, kind == StartKind::kContinuation);
    MeasureUnit(*u);
    return u;
}

// All statements share register 0 at nesting 0, one after another. Statement k is announced by a
// kStatement, or replaced by a kDelegate with id k when it does not run inline.
std::unique_ptr<MachineUnit> CScriptMachine::BuildPlain(const MachineStatement& first) {
    auto u = std::make_unique<MachineUnit>();
    u->functionsVersion = calc.functionsVersion;
    const int32_t count = static_cast<int32_t>(first.plainStatements.size());
    for (int32_t k = 0; k < count; ++k) {
        const MachineStatement& s = *first.plainStatements[static_cast<size_t>(k)];
        if (!Inline(s)) {
            Emit(*u, MachineInstruction::kDelegate, 0, 0).id = k;
            continue;
        }
        const char* kept = s.kept;
        MachineInstruction& statement = Emit(*u, MachineInstruction::kStatement, 0, 0);
        statement.id = k;
        statement.cursor = kept;
        std::shared_ptr<CompiledSequence> top = calc.Compile(kept, 0, 0, CCalcManager::StartRule::kFollowing);
        // Each statement's compiled sequence is kept in the unit, since its instructions point at
        // its steps.
        u->statements.push_back(top);
        BuildSequence(*u, *top, 0, 0, false);
    }
    // A closing kStatement with id equal to the count marks the end of the body. For three
    // statements its id is 3.
    Emit(*u, MachineInstruction::kStatement, 0, 0).id = count;
    MeasureUnit(*u);
    return u;
}

// The unit's register count is one past the highest register any instruction names. kMinMax also
// uses b+1, and kCall reaches b plus its parameter count. A kCall with b = 1 and two parameters
// gives 1 + 2 = 3, so four registers.
void CScriptMachine::MeasureUnit(MachineUnit& unit) {
    MachineUnit* u = &unit;
    // Every register an instruction names, and the arguments of calls and of min( and max(.
    for (const MachineInstruction& in : u->code) {
        int32_t last = in.a;
        if (in.b != MachineInstruction::kNone) {
            last = std::max<int32_t>(last, in.b + (in.op == MachineInstruction::kMinMax ? 1 : 0));
            if (in.op == MachineInstruction::kCall) {
                last = std::max<int32_t>(
                    last, in.b + static_cast<int32_t>(in.step->function->parameterTypes.size()));
            }
        }
        u->registers = std::max(u->registers, last + 1);
        u->nesting = std::max(u->nesting, in.nesting + 1);
    }
}

// The returned reference is into u.code and dies with the next Emit, because the vector may
// reallocate. Callers set every field before emitting again, and jumps to patch are kept as
// indices.
MachineInstruction& CScriptMachine::Emit(MachineUnit& u, MachineInstruction::Op op, uint16_t a, int32_t n) {
    u.code.emplace_back();
    MachineInstruction& in = u.code.back();
    in.op = op;
    in.a = a;
    in.nesting = n;
    return in;
}

// There are three ways to start: a resume continues with r's value; a literal or an unindexed
// variable standing right at the start reads straight into r; anything else enters the evaluation
// with no value.
bool CScriptMachine::BuildSequence(MachineUnit& u, const CompiledSequence& s, uint16_t r, int32_t n,
                                   bool resume, bool endUnread) {
    using In = MachineInstruction;
    size_t from = 0;
    const CompiledStep* first = s.steps.empty() ? nullptr : &s.steps[0];
    if (resume) {
        Emit(u, In::kResume, r, n);
    } else if (first && first->at == s.start &&
               (first->kind == CompiledStep::kValue ||
                (first->kind == CompiledStep::kVariable && !first->indexAt))) {
        // A literal or a variable first replaces the value the evaluation starts with: it starts the
        // evaluation itself.
        In& in = Emit(u, first->kind == CompiledStep::kValue ? In::kLiteral : In::kReadVariable, r, n);
        in.step = first;
        in.c = 1;
        in.cursor = s.start;
        in.level = s.bound;
        from = 1;
    } else {
        In& enter = Emit(u, In::kEnter, r, n);
        enter.cursor = s.start;
        enter.level = s.bound;
    }
    // These are indices of the kContinue instructions. Their jumps are filled in at the end, once
    // the index past this sequence's code is known.
    std::vector<size_t> continues;
    auto continueAt = [&](const char* expected) {
        In& c = Emit(u, In::kContinue, r, n);
        c.cursor = expected;
        c.level = s.bound;
        continues.push_back(u.code.size() - 1);
    };
    // `known` says whether the cursor after the previous step is known before the run. If it is
    // not, a kContinue naming where the next step expects the cursor goes in front of that step.
    bool known = true;
    // Only the first step of an evaluation entered with no value starts void. This is what lets
    // BuildStep read a leading "++" as a prefix.
    bool startsVoid = !resume && from == 0;
    for (size_t k = from; k < s.steps.size(); ++k) {
        const CompiledStep& step = s.steps[k];
        if (!known) {
            continueAt(step.at);
        }
        known = BuildStep(u, step, r, n, startsVoid);
        startsVoid = false;
    }
    bool endKnown = known;
    switch (s.end) {
    case CompiledSequence::kEndOfText:
    case CompiledSequence::kStop:
        // The cursor stands at the end already.
        if (!known) {
            continueAt(s.endAt);
        }
        break;
    // After ";" the cursor goes one past the semicolon, while a put-back end leaves it on the
    // put-back character (id 1). The finish also sets the level the evaluation ended with.
    case CompiledSequence::kSemicolon:
    case CompiledSequence::kPutBack: {
        if (!known) {
            continueAt(s.endAt);
        }
        // The taker checks the put-back character itself, so no finish is emitted.
        if (endUnread && s.end == CompiledSequence::kPutBack) {
            break;
        }
        In& finish = Emit(u, In::kFinish, r, n);
        finish.cursor = s.end == CompiledSequence::kSemicolon ? s.endAt + 1 : s.endAt;
        finish.id = s.end == CompiledSequence::kPutBack ? 1 : 0;
        finish.level = s.endLevel;
        break;
    }
    // The cursor moves past the operator's whole text. An end at "+=" moves it by 2, and an
    // unknown operator moves it by 1.
    case CompiledSequence::kOperatorAtEnd: {
        if (!known) {
            continueAt(s.endAt);
        }
        // The operator's text (both readings of a text have the same length) ends the expression.
        const char* savedStart = calc.exprStart;
        // The lookup runs with exprStart cleared, and the value is put back right after, so the
        // rest of the build sees it unchanged.
        calc.exprStart = nullptr;
        const OperatorRow* row = calc.FindOperator(s.endAt);
        calc.exprStart = savedStart;
        In& end = Emit(u, In::kOperatorAtEnd, r, n);
        end.cursor = s.endAt + (row ? std::strlen(row->text) : 1);
        end.level = s.endLevel;
        break;
    }
    // Any other end cannot be placed before the run, so the sequence reports its end as unknown.
    // The one exception is a quote that fails to read, which becomes a fixed failure.
    default: {
        const char* at = s.endAt;
        if (known && at && (*at == '"' || *at == '\'')) {
            // A literal that does not read.
            ScriptValue v = *at == '"' ? calc.ReadStringLiteral(at) : calc.ReadCharConstant(at);
            In& fail = Emit(u, In::kFail, r, n);
            fail.id = v.error;
            fail.cursor = v.cursor;
        } else {
            // The rest runs from wherever the turns before it left the cursor.
            continueAt(nullptr);
        }
        endKnown = false;
        break;
    }
    }
    // Every kContinue of this sequence jumps to the index just past its code, finish included.
    const uint32_t end = static_cast<uint32_t>(u.code.size());
    for (size_t c : continues) {
        u.code[c].jump = end;
    }
    return endKnown;
}

// The end level must fit in 0..0xFFFF because kBinaryOperand stores it in the 16-bit field c.
// String literals never qualify.
const CompiledStep* CScriptMachine::SingleOperand(const CompiledSequence* sub, const char* cursor,
                                                  int32_t bound) const {
    if (!sub || sub->start != cursor || sub->bound != bound ||
        sub->functionsVersion != calc.functionsVersion || sub->steps.size() != 1 || !EndsPlainly(*sub) ||
        sub->endLevel < 0 || sub->endLevel > 0xFFFF) {
        return nullptr;
    }
    const CompiledStep& step = sub->steps[0];
    const bool literal =
        step.kind == CompiledStep::kValue && step.value.kind != KindString && step.value.cursor == sub->endAt;
    const bool variable = step.kind == CompiledStep::kVariable && !step.indexAt && step.pathEnd == sub->endAt;
    return literal || variable ? &step : nullptr;
}

// An operand is inlined only when its compiled form matches this cursor, this bound and the
// current functions, and the nesting is below 24. Otherwise kEval evaluates it at run time, and
// its end is unknown.
bool CScriptMachine::BuildOperand(MachineUnit& u, const CompiledSequence* sub, const char* cursor,
                                  int32_t bound, uint16_t r, int32_t n, bool endUnread) {
    if (sub && sub->start == cursor && sub->bound == bound &&
        sub->functionsVersion == calc.functionsVersion && n < kInlineNesting) {
        return BuildSequence(u, *sub, r, n, false, endUnread);
    }
    MachineInstruction& eval = Emit(u, MachineInstruction::kEval, r, n);
    eval.cursor = cursor;
    eval.level = bound;
    return false;
}

bool CScriptMachine::BuildStep(MachineUnit& u, const CompiledStep& step, uint16_t r, int32_t n,
                               bool startsVoid) {
    using In = MachineInstruction;
    // Operands always go into the register just after the turn's own, so nested code climbs one
    // register per level.
    const uint16_t o = static_cast<uint16_t>(r + 1);
    switch (step.kind) {
    case CompiledStep::kValue:
        Emit(u, In::kLiteral, r, n).step = &step;
        return true;
    case CompiledStep::kVariable: {
        bool known = true;
        uint16_t index = In::kNone;
        // The index is evaluated into o with its end left unread, because kIndex takes it. The
        // read then names o as the index register.
        if (step.indexAt) {
            known = BuildOperand(u, step.operand, step.indexAt, 0, o, n + 1, true);
            Emit(u, In::kIndex, r, n).b = o;
            index = o;
        }
        In& read = Emit(u, In::kReadVariable, r, n);
        read.b = index;
        read.step = &step;
        return known;
    }
    case CompiledStep::kPath:
        // A path of several names reads as the registry's paths do, from wherever its indices end.
        Emit(u, In::kReadPath, r, n).step = &step;
        return false;
    case CompiledStep::kFunction:
        return BuildCall(u, step, r, n);
    case CompiledStep::kExtension:
        return BuildExtension(u, step, r, n);
    case CompiledStep::kOperator:
        break;
    }
    const int32_t id = step.row->id;
    const int32_t precedence = step.row->precedence;
    const char* after = step.afterText;
    auto operatorIn = [&](In::Op op, uint16_t b) -> In& {
        In& in = Emit(u, op, r, n);
        in.b = b;
        in.id = id;
        in.step = &step;
        in.cursor = after;
        in.level = precedence;
        return in;
    };
    switch (step.operatorClass) {
    // An operand that is just a number literal or a variable needs no code of its own. The
    // instruction records where the operand ends and, for a put-back end, at which level.
    case OperatorClass::Binary:
        if (const CompiledStep* single = SingleOperand(step.operand, after, precedence)) {
            // A literal or a variable as the right operand: read by the operator itself.
            const CompiledSequence& sub = *step.operand;
            In& in = operatorIn(In::kBinaryOperand, o);
            in.operand = single;
            in.nesting = n + 1;
            in.end = sub.end == CompiledSequence::kSemicolon ? sub.endAt + 1 : sub.endAt;
            in.c = static_cast<uint16_t>(sub.end == CompiledSequence::kPutBack ? sub.endLevel : 0);
            return true;
        }
        // Any other right operand is built like those of the classes below.
        [[fallthrough]];
    case OperatorClass::Unary:
    case OperatorClass::Assign:
    case OperatorClass::Compound: {
        const bool known = BuildOperand(u, step.operand, after, precedence, o, n + 1);
        // The table is indexed by the operator class's value, so it must follow OperatorClass's
        // first four values in that order.
        static const In::Op kOps[] = {In::kBinary, In::kUnary, In::kAssign, In::kCompound};
        operatorIn(kOps[static_cast<int>(step.operatorClass)], o);
        return known;
    }
    // A prefix is known at build time only when nothing comes before it. Otherwise kIncDec decides
    // at run time, and the cursor after it is unknown.
    case OperatorClass::IncDec:
        if (startsVoid) {
            const bool known = BuildOperand(u, step.operand, after, precedence, o, n + 1);
            operatorIn(In::kPrefix, o);
            return known;
        }
        // Postfix when a value precedes it, which the run decides.
        operatorIn(In::kIncDec, o);
        return false;
    // A parenthesised operand starts at bound 0, and its put-back ")" is left to kParen.
    case OperatorClass::Paren: {
        const bool known = BuildOperand(u, step.operand, after, 0, o, n + 1, true);
        operatorIn(In::kParen, o);
        return known;
    }
    case OperatorClass::Other:
        break;
    }
    switch (id) {
    // These operators keep their own position as the cursor, not the position after their text.
    case kOpDereference:
    case kOpAddressOf: {
        const bool known = BuildOperand(u, step.operand, after, precedence, o, n + 1);
        In& in = operatorIn(id == kOpDereference ? In::kDereference : In::kAddress, o);
        in.cursor = step.at;
        return known;
    }
    case kOpMax:
    case kOpMin:
        return BuildMinMax(u, step, r, n);
    // sizeof builds no operand, so it names no register besides r.
    case kOpSizeof:
        operatorIn(In::kSizeof, In::kNone);
        return true;
    // The argument is read at bound 0. kExpectChar checks for ")" after it and fails with
    // kErrorIllegalOperator if it is missing.
    default: {
        // abs(, strlen(, strupr(, strlwr(, tostr( and tohex(: one argument up to ")".
        const bool known = BuildOperand(u, step.operand, after, 0, o, n + 1);
        In& close = Emit(u, In::kExpectChar, r, n);
        close.b = o;
        close.id = ')';
        close.c = kErrorIllegalOperator;
        operatorIn(In::kOneArgument, o);
        return known;
    }
    }
}

// A text is pure when it ends plainly and holds only values, variables with pure indices, and
// binary, unary or parenthesised operators with pure operands. Assignments, increments, calls and
// paths make it impure, and so do a null sequence or a nesting deeper than 24.
bool CScriptMachine::Pure(const CompiledSequence* s, int32_t depth) const {
    if (!s || s->functionsVersion != calc.functionsVersion || depth > kInlineNesting || !EndsPlainly(*s)) {
        return false;
    }
    for (const CompiledStep& step : s->steps) {
        switch (step.kind) {
        case CompiledStep::kValue:
            break;
        case CompiledStep::kVariable:
            if (step.indexAt && !Pure(step.operand, depth + 1)) {
                return false;
            }
            break;
        case CompiledStep::kOperator:
            if ((step.operatorClass != OperatorClass::Binary && step.operatorClass != OperatorClass::Unary &&
                 step.operatorClass != OperatorClass::Paren) ||
                !Pure(step.operand, depth + 1)) {
                return false;
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

// Every form returns false, because the call's end is settled only when it runs.
bool CScriptMachine::BuildExtension(MachineUnit& u, const CompiledStep& step, uint16_t r, int32_t n) {
    using In = MachineInstruction;
    // A reader of the data on one number (or none) that only computes: through CallNumeric, the argument
    // evaluated here.
    const char* after = step.afterText;
    if (ScriptArithmetic::IsNumeric(calc.NumericCallKind(step.row->id)) && calc.expressions.Holds(after)) {
        const CompiledSequence* argument = calc.CompiledFor(after, 0, 0);
        // An empty argument right at ")" becomes a kNumericCall with id 0.
        if (argument && argument->steps.empty() && argument->end == CompiledSequence::kPutBack &&
            argument->endAt == after && *after == ')') {
            Emit(u, In::kNumericCall, r, n).step = &step;
            return false;
        }
        const char* end = argument && EndsPlainly(*argument) ? argument->endAt : nullptr;
        // A pure argument ending plainly at ")" without a semicolon becomes a kNumericCall with id
        // 1, so evaluating it more than once changes nothing. The recorded end is the ")".
        if (end && *end == ')' && argument->end != CompiledSequence::kSemicolon && Pure(argument, 0)) {
            In& call = Emit(u, In::kNumericCall, r, n);
            call.id = 1;
            call.step = &step;
            // A literal or a variable as the argument is read by the call itself.
            call.operand = SingleOperand(argument, after, 0);
            call.end = end;
            // The binding may end the call elsewhere when it reads the argument itself.
            return false;
        }
    }
    // All other extensions run whole. The cursor after them is one past the matching ")", or null
    // when there is none.
    In& call = Emit(u, In::kExtension, r, n);
    call.step = &step;
    const char* close = CCalcManager::MatchingParen(after);
    call.cursor = close ? close + 1 : nullptr;
    return false;
}

// The two arguments go into r+1 and r+2, which is why MeasureUnit counts b+1 for kMinMax.
bool CScriptMachine::BuildMinMax(MachineUnit& u, const CompiledStep& step, uint16_t r, int32_t n) {
    using In = MachineInstruction;
    const uint16_t a = static_cast<uint16_t>(r + 1);
    const uint16_t b = static_cast<uint16_t>(r + 2);
    bool known = BuildOperand(u, step.operand, step.afterText, 0, a, n + 1);
    In& comma = Emit(u, In::kExpectChar, r, n);
    comma.b = a;
    comma.id = ',';
    comma.c = kErrorIllegalOperator;
    const char* aEnd = known && step.operand
                           ? (step.operand->end == CompiledSequence::kSemicolon ? step.operand->endAt + 1
                                                                                : step.operand->endAt)
                           : nullptr;
    // The second argument is inlined only when the first one's end is known and is ",". For
    // "max(x,2)" it is built from just after the comma; otherwise kEvalAfter reads it from
    // wherever register a's run ended.
    if (aEnd && *aEnd == ',' && step.operand2) {
        known = BuildOperand(u, step.operand2, aEnd + 1, 0, b, n + 1);
    } else {
        In& second = Emit(u, In::kEvalAfter, b, n + 1);
        second.b = a;
        second.level = 0;
        known = false;
    }
    In& close = Emit(u, In::kExpectChar, r, n);
    close.b = b;
    close.id = ')';
    close.c = kErrorIllegalOperator;
    In& in = Emit(u, In::kMinMax, r, n);
    in.b = a;
    in.id = step.row->id;
    in.step = &step;
    return known;
}

// The arguments go into r+1 through r+count. A name not followed by "(" becomes a fixed
// kErrorIllegalFunctionCall at the character after the name.
bool CScriptMachine::BuildCall(MachineUnit& u, const CompiledStep& step, uint16_t r, int32_t n) {
    using In = MachineInstruction;
    const char* p = step.at + step.name.size();
    if (*p != '(') {
        In& fail = Emit(u, In::kFail, r, n);
        fail.id = kErrorIllegalFunctionCall;
        fail.cursor = p;
        return true;
    }
    Emit(u, In::kCallStart, r, n).step = &step;
    const size_t count = step.function->parameterTypes.size();
    const char* cursor = p + 1; // where the next argument starts, when that is known before the run
    bool known = true;
    for (size_t i = 0; i < count; ++i) {
        const uint16_t arg = static_cast<uint16_t>(r + 1 + i);
        In& start = Emit(u, In::kArgumentStart, r, n);
        // Each argument's start names the previous argument's register (kNone for the first), so
        // its position can follow from where that one ended.
        start.b = i == 0 ? In::kNone : static_cast<uint16_t>(arg - 1);
        start.cursor = cursor;
        if (cursor) {
            const CompiledSequence* form = i < step.arguments.size() ? step.arguments[i] : nullptr;
            const bool argKnown = BuildOperand(u, form, cursor, 0, arg, n + 1, true);
            const char* end =
                argKnown && form ? (form->end == CompiledSequence::kSemicolon ? form->endAt + 1 : form->endAt)
                                 : nullptr;
            // Skipping one character passes the "," or ")" after the argument. Once an end is
            // unknown, every later argument is placed at run time through kEvalAfter.
            cursor = end ? end + 1 : nullptr;
        } else {
            In& eval = Emit(u, In::kEvalAfter, arg, n + 1);
            eval.b = static_cast<uint16_t>(arg - 1);
            eval.level = 0;
        }
        // The call's end is known only when every argument's end was known.
        known = known && cursor;
        In& end = Emit(u, In::kArgumentEnd, r, n);
        end.b = arg;
        end.id = i + 1 == count ? 1 : 0;
    }
    // A function with no parameters must be called as "()". Anything else fails with
    // kErrorIllegalParameterCount just after the "(".
    if (count == 0 && p[1] != ')') {
        In& fail = Emit(u, In::kFail, r, n);
        fail.id = kErrorIllegalParameterCount;
        fail.cursor = p + 1;
        return true;
    }
    In& call = Emit(u, In::kCall, r, n);
    call.b = static_cast<uint16_t>(r + 1);
    call.step = &step;
    return known;
}
