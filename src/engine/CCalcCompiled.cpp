// The compiled evaluation: each evaluation of a kept expression text is analysed once into the turns its loop
// takes (CompiledSequence); running them has the effect of the text evaluator's loop. Whatever the analysis
// cannot foresee is left to the text evaluator from the point where it happens.
#include "engine/CCalcManager.h"

#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"
#include "engine/ExecContext.h"
#include "engine/ScriptArithmetic.h"
#include "engine/ScriptNames.h"
#include "engine/ScriptOperators.h"
#include "engine/StackGuard.h"

#include <cstdio>
#include <cstring>

namespace {

// Evaluations nested deeper than this inside one compilation are compiled when they are first run.
constexpr int32_t kMaxCompileDepth = 48;
// Longest sequence of loop turns compiled; the text evaluator runs the rest.
constexpr size_t kMaxSteps = 4096;
// Bound of the compiled forms kept: per byte of kept expression text, plus an allowance.
constexpr size_t kSequencesPerKeptByte = 8;
constexpr size_t kSequenceAllowance = 4096;

} // namespace

// The byte before an operator that makes "+", "-", "&" and "*" binary.
bool CCalcManager::MakesBinary(char prev) {
    return ScriptNames::IsAsciiLetter(prev) || ScriptNames::IsDigit(prev) || prev == ')' || prev == ']' ||
           prev == '.' || prev == '"' || prev == '\'';
}

// The ")" that closes a binding function's argument list opened just before p, passing over string literals
// and character constants; null when there is none.
const char* CCalcManager::MatchingParen(const char* p) {
    int nesting = 1;
    for (; *p; ++p) {
        if (*p == '"') {
            const char* close = std::strchr(p + 1, '"');
            if (!close) {
                return nullptr;
            }
            p = close;
        } else if (*p == '(') {
            ++nesting;
        } else if (*p == ')' && --nesting == 0) {
            return p;
        }
    }
    return nullptr;
}

const char* CCalcManager::PredictedEnd(const CompiledSequence* s) {
    if (!s) {
        return nullptr;
    }
    switch (s->end) {
    case CompiledSequence::kEndOfText:
    case CompiledSequence::kStop:
    case CompiledSequence::kPutBack:
        return s->endAt;
    case CompiledSequence::kSemicolon:
        return s->endAt + 1;
    default:
        return nullptr;
    }
}

const CompiledSequence* CCalcManager::CompiledFor(const char* start, int32_t bound, int32_t compileDepth) {
    CompiledSequence* s = expressions.Find(start, bound);
    if (s && s->functionsVersion == functionsVersion) {
        return s;
    }
    // The compiled forms stay within a bound of the kept texts' size (a script that registers functions
    // between the runs of the same expressions has them compiled again); beyond it evaluations run from the
    // text.
    if (compileDepth > kMaxCompileDepth ||
        expressions.SequenceCount() > kSequencesPerKeptByte * expressions.KeptBytes() + kSequenceAllowance) {
        return nullptr;
    }
    return expressions.Add(Compile(start, bound, compileDepth));
}

std::unique_ptr<CompiledSequence> CCalcManager::Compile(const char* start, int32_t bound,
                                                        int32_t compileDepth, StartRule rule) {
    auto s = std::make_unique<CompiledSequence>();
    s->start = start;
    s->bound = bound;
    s->functionsVersion = functionsVersion;
    s->end = CompiledSequence::kText;
    // At the start of the outermost expression "+", "-", "&" and "*" are always unary; elsewhere the byte
    // before decides. An evaluation that may start either way is left to the text evaluator.
    const char previous = expressions.Holds(start - 1) ? start[-1] : '\0';
    if (rule == StartRule::kEither && MakesBinary(previous) && std::strchr("+-&*", *start) && *start) {
        return s;
    }
    // The decisions below are taken by the previous byte, as for any position but the outermost start.
    const char* savedStart = exprStart;
    exprStart = rule == StartRule::kOutermost ? start : nullptr;
    // Most sequences take one or two steps (an operand, a name and its assignment): room for two at once
    // spares moving the steps as they grow.
    s->steps.reserve(2);
    const char* q = start;
    while (s->steps.size() < kMaxSteps) {
        const char c = *q;
        if (c == '\0') {
            s->end = CompiledSequence::kEndOfText;
            s->endAt = q;
            break;
        }
        if (c == ';') {
            s->end = CompiledSequence::kSemicolon;
            s->endAt = q;
            break;
        }
        CompiledStep step;
        step.at = q;
        if (ScriptNames::IsDigit(c) || c == '"' || c == '\'') {
            ScriptValue v = c == '"' ? ReadStringLiteral(q) : c == '\'' ? ReadCharConstant(q) : ReadNumber(q);
            if (v.error) {
                // The run raises the literal's error when it gets here.
                s->endAt = q;
                break;
            }
            step.kind = CompiledStep::kValue;
            q = v.cursor;
            step.value = std::move(v);
            s->steps.push_back(std::move(step));
            continue;
        }
        const OperatorRow* row = FindOperator(q);
        if (!row) {
            const std::string name = ScriptNames::Read(q, false);
            const UserFunction* f = name.empty() ? nullptr : FindFunction(name);
            const char* after = nullptr;
            if (f) {
                step.kind = CompiledStep::kFunction;
                step.function = f;
                step.name = name;
                after = CompileCall(step, *f, q + name.size(), compileDepth);
            } else {
                after = CompilePath(step, q, compileDepth);
            }
            s->steps.push_back(std::move(step));
            if (!after) {
                break;
            }
            q = after;
            continue;
        }
        if (row->precedence <= bound) {
            s->end = CompiledSequence::kStop;
            s->endAt = q;
            break;
        }
        const int32_t id = row->id;
        const char* after = q + std::strlen(row->text);
        if (*after == '\0' && !MayEndExpression(id)) {
            s->end = CompiledSequence::kOperatorAtEnd;
            s->endAt = q;
            s->endLevel = row->precedence;
            break;
        }
        if (IsPutBack(id)) {
            s->end = CompiledSequence::kPutBack;
            s->endAt = q;
            s->endLevel = row->precedence;
            break;
        }
        step.kind = IsExtension(id) ? CompiledStep::kExtension : CompiledStep::kOperator;
        step.operatorClass = ClassOf(id);
        step.row = row;
        step.afterText = after;
        const char* next = CompileOperator(step, s->steps.empty(), compileDepth);
        s->steps.push_back(std::move(step));
        if (!next) {
            break;
        }
        q = next;
    }
    exprStart = savedStart;
    const bool plainEnd = s->end == CompiledSequence::kSemicolon || s->end == CompiledSequence::kPutBack ||
                          s->end == CompiledSequence::kEndOfText || s->end == CompiledSequence::kStop;
    s->literal = plainEnd && s->steps.size() == 1 && s->steps[0].kind == CompiledStep::kValue &&
                 s->steps[0].value.kind != KindString && s->steps[0].value.cursor == s->endAt;
    s->variable = plainEnd && s->steps.size() == 1 && s->steps[0].kind == CompiledStep::kVariable &&
                  !s->steps[0].indexAt && s->steps[0].pathEnd == s->endAt;
    return s;
}

const char* CCalcManager::CompileOperator(CompiledStep& step, bool firstStep, int32_t compileDepth) {
    const int32_t id = step.row->id;
    const char* after = step.afterText;
    const int32_t precedence = step.row->precedence;
    if (TakesRightOperand(id)) {
        step.operand = CompiledFor(after, precedence, compileDepth + 1);
        return PredictedEnd(step.operand);
    }
    switch (id) {
    case kOpIncrement:
    case kOpDecrement:
        // Postfix when a value precedes; a sequence starts with a void value, so there the form is prefix.
        if (firstStep) {
            step.operand = CompiledFor(after, precedence, compileDepth + 1);
            return PredictedEnd(step.operand);
        }
        return after;
    case kOpOpenParen:
    case kOpAbs:
    case kOpStrlen:
    case kOpStrupr:
    case kOpStrlwr:
    case kOpTostr:
    case kOpTohex: {
        step.operand = CompiledFor(after, 0, compileDepth + 1);
        const char* end = PredictedEnd(step.operand);
        return end && *end == ')' ? end + 1 : nullptr;
    }
    case kOpMax:
    case kOpMin: {
        step.operand = CompiledFor(after, 0, compileDepth + 1);
        const char* a = PredictedEnd(step.operand);
        if (!a || *a != ',') {
            return nullptr;
        }
        step.operand2 = CompiledFor(a + 1, 0, compileDepth + 1);
        const char* b = PredictedEnd(step.operand2);
        return b && *b == ')' ? b + 1 : nullptr;
    }
    case kOpSizeof: {
        const char* close = std::strchr(after, ')');
        return close ? close + 1 : nullptr;
    }
    default:
        if (IsExtension(id)) {
            // A binding function reads its arguments itself, normally up to the ")" that closes them.
            const char* close = MatchingParen(after);
            return close ? close + 1 : nullptr;
        }
        return nullptr;
    }
}

const char* CCalcManager::CompileCall(CompiledStep& step, const UserFunction& f, const char* p,
                                      int32_t compileDepth) {
    if (*p != '(') {
        return nullptr;
    }
    const char* cursor = p + 1;
    const size_t count = f.parameterTypes.size();
    for (size_t i = 0; i < count; ++i) {
        if (*cursor == ')') {
            return nullptr;
        }
        const CompiledSequence* argument = CompiledFor(cursor, 0, compileDepth + 1);
        step.arguments.push_back(argument);
        const char* end = PredictedEnd(argument);
        if (!end) {
            return nullptr;
        }
        const char c = *end;
        const bool last = i + 1 == count;
        if ((c != ',' && c != ')') || (c == ')' && !last) || (c == ',' && last)) {
            return nullptr;
        }
        cursor = end + 1;
    }
    if (count == 0) {
        if (*cursor != ')') {
            return nullptr;
        }
        ++cursor;
    }
    return cursor;
}

const char* CCalcManager::CompilePath(CompiledStep& step, const char* p, int32_t compileDepth) {
    step.kind = CompiledStep::kPath;
    int names = 0;
    int indices = 0;
    while (true) {
        const std::string name = ScriptNames::Read(p, true);
        if (name.empty()) {
            return nullptr;
        }
        if (names == 0) {
            step.name = name;
        }
        ++names;
        p += name.size();
        if (*p == '[') {
            if (names == 1) {
                step.indexAt = p + 1;
                step.operand = CompiledFor(p + 1, 0, compileDepth + 1);
            }
            ++indices;
            const char* end = PredictedEnd(CompiledFor(p + 1, 0, compileDepth + 1));
            if (!end || *end != ']') {
                return nullptr;
            }
            p = end + 1;
        }
        if (*p == '.') {
            ++p;
            continue;
        }
        break;
    }
    if (names == 1 && variables) {
        step.kind = CompiledStep::kVariable;
        step.nameId = variables->InternName(step.name);
        step.nameGeneration = variables->NameGeneration();
    }
    step.pathEnd = p;
    return p;
}
