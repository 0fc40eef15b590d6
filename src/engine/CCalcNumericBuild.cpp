// The making of the numeric forms: an outermost compiled evaluation flattened once into operations on a
// stack of numbers, and the names found again whenever the registry's visibility count changes (the
// instructions are made again only for variables of other shapes).
#include "engine/CCalcManager.h"

#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/NameSites.h"
#include "engine/ScriptArithmetic.h"

#include <algorithm>

namespace {

using ScriptArithmetic::IsNumeric;
using ScriptArithmetic::Number;

// Numeric forms longer than this, or needing a deeper stack, are not made: the compiled sequence runs them.
constexpr size_t kMaxNumericOperations = 256;
constexpr int32_t kMaxNumericStack = NumericProgram::kMaxStack;
constexpr size_t kMaxCallingNames = NumericProgram::kMaxCallingNames;
constexpr int32_t kMaxNumericParameters = NumericProgram::kMaxParameters;
// Stack a compiled evaluation level may take; the numeric form runs only where every level the sequence
// would enter stays clear of the stack guard's floor. A binding function's call passes through more frames
// (the operator, the function, the reading of its arguments) before its argument's level.
constexpr uintptr_t kLevelFrameAllowance = 2048;
constexpr uintptr_t kCallFrameAllowance = 16384;

// What the instructions made for a variable depend on.
NumericProgram::Shape ShapeOf(const VariableRecord& r) {
    NumericProgram::Shape shape;
    shape.kind = r.kind;
    shape.flags = r.flags & 1;
    shape.count = r.count;
    shape.elementSize = r.elementSize;
    return shape;
}

// The stack depth the operations reach; -1 when one would take from an empty stack.
int32_t StackNeeded(const std::vector<NumericOperation>& operations) {
    int32_t size = 0;
    int32_t most = 0;
    for (const NumericOperation& op : operations) {
        int32_t takes = 0;
        int32_t gives = 0;
        switch (op.code) {
        case NumericOperation::kLiteral:
        case NumericOperation::kRead:
            gives = 1;
            break;
        case NumericOperation::kReadIndexed:
        case NumericOperation::kUnary:
        case NumericOperation::kAssign:
        case NumericOperation::kIncDec:
            takes = 1;
            gives = 1;
            break;
        case NumericOperation::kBinary:
        case NumericOperation::kCompound:
            takes = 2;
            gives = 1;
            break;
        case NumericOperation::kTarget:
            takes = op.indexed ? 1 : 0;
            gives = op.read ? 1 : 0;
            break;
        case NumericOperation::kExtension:
        case NumericOperation::kFunction:
            takes = op.arguments;
            gives = 1;
            break;
        }
        if (size < takes) {
            return -1;
        }
        size += gives - takes;
        most = std::max(most, size);
    }
    return size == 1 ? most : -1;
}

} // namespace

int32_t CCalcManager::NumericCallKind(int32_t) const {
    return KindNone;
}

bool CCalcManager::CallNumeric(int32_t, const Number*, int32_t, Number&) {
    return false;
}

void CCalcManager::NumericCallsMade(int32_t) {}

bool CCalcManager::BuildNumericOperand(const CompiledSequence* sub, const char* cursor, int32_t bound,
                                       NumericProgram& program, int32_t levels, int32_t& nesting,
                                       const char*& end, int32_t& level) {
    // RunSub runs the compiled operand only when it is the one for the cursor and the bound.
    if (!sub || sub->start != cursor || sub->bound != bound) {
        return false;
    }
    int32_t inner = 0;
    if (!BuildNumeric(*sub, program, false, levels, inner, level)) {
        return false;
    }
    nesting = std::max(nesting, inner);
    end = CursorAfter(*sub);
    return true;
}

bool CCalcManager::BuildNumericSite(const CompiledStep& step, NumericProgram& program, int32_t levels,
                                    int32_t& nesting) {
    if (step.kind != CompiledStep::kVariable) {
        return false;
    }
    if (!step.indexAt) {
        return true;
    }
    // Once a script function has run nothing may fail any more, and an index may leave its variable: only
    // plain names then. An index that calls a script function is left to the sequence too.
    if (program.functionCalls > 0) {
        return false;
    }
    // The index is read up to the "]" that ends the path.
    const char* end = nullptr;
    int32_t level = 0;
    return BuildNumericOperand(step.operand, step.indexAt, 0, program, levels + 1, nesting, end, level) &&
           program.functionCalls == 0 && *end == ']' && end + 1 == step.pathEnd;
}

int32_t CCalcManager::NumericName(NumericProgram& program, const CompiledStep& site) {
    auto& names = program.names;
    const auto found = std::find_if(names.begin(), names.end(),
                                    [&](const NumericProgram::Name& n) { return n.site == &site; });
    if (found != names.end()) {
        return static_cast<int32_t>(found - names.begin());
    }
    NumericProgram::Name name;
    name.site = &site;
    names.push_back(name);
    return static_cast<int32_t>(names.size()) - 1;
}

bool CCalcManager::BuildNumericCall(const CompiledStep& step, NumericProgram& program, int32_t levels,
                                    int32_t& nesting, const char*& cursor) {
    const int32_t id = step.row->id;
    // The function reads its argument as one evaluation from after its "(" up to the ")", the compiled one
    // for the kept text. A binding function may refuse its argument, which only a run before any script
    // function's call can leave to the sequence.
    if (!IsNumeric(NumericCallKind(id)) || !expressions.Holds(step.afterText) || program.functionCalls > 0) {
        return false;
    }
    const CompiledSequence* argument = CompiledFor(step.afterText, 0, 0);
    if (!argument || argument->functionsVersion != functionsVersion) {
        return false;
    }
    NumericOperation call;
    call.code = NumericOperation::kExtension;
    call.id = id;
    const char* end = nullptr;
    if (argument->steps.empty() && argument->end == CompiledSequence::kPutBack &&
        argument->endAt == step.afterText) {
        // "()": an evaluation that finds nothing, one level deep.
        end = argument->endAt;
        nesting = std::max(nesting, 1);
    } else {
        int32_t level = 0;
        if (!BuildNumericOperand(argument, step.afterText, 0, program, levels + 1, nesting, end, level) ||
            program.functionCalls > 0) {
            return false;
        }
        call.arguments = 1;
    }
    if (*end != ')') {
        return false;
    }
    cursor = end + 1;
    program.operations.push_back(call);
    ++program.calls;
    return true;
}

bool CCalcManager::BuildNumericFunction(const CompiledStep& step, NumericProgram& program, int32_t levels,
                                        int32_t& nesting, const char*& cursor) {
    const UserFunction* f = step.function;
    const char* p = step.at + step.name.size();
    const int32_t count = f ? static_cast<int32_t>(f->parameterTypes.size()) : 0;
    if (!f || !flow || *p != '(' || count > kMaxNumericParameters || !IsNumeric(f->returnKind) ||
        static_cast<int32_t>(step.arguments.size()) < count) {
        return false;
    }
    for (const std::string& type : f->parameterTypes) {
        if (!IsNumeric(KindOfTypeName(type))) {
            return false;
        }
    }
    // Every argument is evaluated in the caller's scope before the first parameter is registered.
    const char* at = p + 1;
    for (int32_t i = 0; i < count; ++i) {
        const char* end = nullptr;
        int32_t level = 0;
        if (!BuildNumericOperand(step.arguments[static_cast<size_t>(i)], at, 0, program, levels + 1, nesting,
                                 end, level) ||
            *end != (i + 1 == count ? ')' : ',')) {
            return false;
        }
        at = end + 1;
    }
    if (count == 0) {
        if (*at != ')') {
            return false;
        }
        ++at;
    }
    NumericOperation call;
    call.code = NumericOperation::kFunction;
    call.function = f;
    call.arguments = count;
    call.levels = levels;
    call.cursor = at;
    program.operations.push_back(call);
    ++program.functionCalls;
    cursor = at;
    return true;
}

CCalcManager::StoreShape CCalcManager::StoreShapeOf(const CompiledSequence& s) {
    const CompiledStep& first = s.steps[0];
    if (s.steps.size() == 2 && first.kind == CompiledStep::kVariable &&
        s.steps[1].kind == CompiledStep::kOperator &&
        (s.steps[1].operatorClass == OperatorClass::Assign ||
         s.steps[1].operatorClass == OperatorClass::Compound ||
         s.steps[1].operatorClass == OperatorClass::IncDec)) {
        return StoreShape::kAfterName;
    }
    if (s.steps.size() == 1 && first.kind == CompiledStep::kOperator &&
        first.operatorClass == OperatorClass::IncDec) {
        return StoreShape::kPrefix;
    }
    return StoreShape::kNone;
}

const CompiledSequence* CCalcManager::PrefixOperand(const CompiledStep& op) const {
    const CompiledSequence* sub = op.operand;
    if (!sub || sub->start != op.afterText || sub->bound != op.row->precedence || !EndsPlainly(*sub) ||
        sub->steps.size() != 1 || sub->functionsVersion != functionsVersion) {
        return nullptr;
    }
    return sub;
}
bool CCalcManager::BuildNumeric(const CompiledSequence& s, NumericProgram& program, bool outermost,
                                int32_t levels, int32_t& nesting, int32_t& level) {
    if (!EndsPlainly(s) || s.steps.empty() || s.functionsVersion != functionsVersion ||
        program.operations.size() > kMaxNumericOperations) {
        return false;
    }
    auto& ops = program.operations;
    int32_t inner = 0;
    const char* cursor = s.start;
    // The level the value of the last step has: 0 for a number made afresh, else that of the value it took.
    level = 0;
    const CompiledStep& first = s.steps[0];
    if (first.at != cursor) {
        return false;
    }
    const StoreShape shape = StoreShapeOf(s);
    const bool stores = shape == StoreShape::kAfterName;
    const bool prefix = shape == StoreShape::kPrefix;
    if (stores || prefix) {
        // One store, the last thing the evaluation does: only at the top.
        if (!outermost) {
            return false;
        }
        const CompiledStep* site = &first;
        NumericOperation target;
        target.code = NumericOperation::kTarget;
        if (prefix) {
            // "++name": the operand is one variable, read and stored.
            const CompiledSequence* sub = PrefixOperand(first);
            if (!sub) {
                return false;
            }
            site = &sub->steps[0];
            int32_t siteNesting = 0;
            if (site->at != sub->start || !BuildNumericSite(*site, program, levels + 1, siteNesting) ||
                site->pathEnd != sub->endAt) {
                return false;
            }
            inner = 1 + siteNesting;
            cursor = CursorAfter(*sub);
        } else if (!BuildNumericSite(first, program, levels, inner)) {
            return false;
        } else {
            cursor = first.pathEnd;
        }
        target.site = site;
        target.name = NumericName(program, *site);
        target.indexed = site->indexAt != nullptr;
        const CompiledStep& op = prefix ? first : s.steps[1];
        target.read = op.operatorClass != OperatorClass::Assign;
        ops.push_back(target);
        NumericOperation store;
        // The run needs only the arithmetic of a compound assignment or of "++" and "--".
        store.id = ScriptOperators::ArithmeticOf(op.row->id);
        if (op.operatorClass == OperatorClass::IncDec) {
            store.code = NumericOperation::kIncDec;
            store.read = !prefix; // postfix: the result is the value before, at the operator's level
            level = prefix ? 0 : op.row->precedence;
            if (!prefix) {
                if (op.at != cursor) {
                    return false;
                }
                cursor = op.afterText;
            }
        } else {
            if (op.at != cursor) {
                return false;
            }
            const char* end = nullptr;
            int32_t rightLevel = 0;
            if (!BuildNumericOperand(op.operand, op.afterText, op.row->precedence, program, levels + 1, inner,
                                     end, rightLevel)) {
                return false;
            }
            const bool assign = op.operatorClass == OperatorClass::Assign;
            store.code = assign ? NumericOperation::kAssign : NumericOperation::kCompound;
            level = assign ? rightLevel : 0;
            cursor = end;
        }
        ops.push_back(store);
    } else {
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const CompiledStep& step = s.steps[i];
            if (step.at != cursor) {
                return false;
            }
            NumericOperation op;
            switch (step.kind) {
            case CompiledStep::kValue:
                // A literal after a value replaces it; such texts are left to the compiled sequence.
                if (i != 0 || !ScriptArithmetic::IsNumeric(step.value.kind) || !step.value.text.empty()) {
                    return false;
                }
                op.code = NumericOperation::kLiteral;
                level = 0;
                op.kind = step.value.kind;
                op.intValue = step.value.intValue;
                op.realValue = step.value.realValue;
                ops.push_back(op);
                cursor = step.value.cursor;
                break;
            case CompiledStep::kVariable:
                if (i != 0 || !BuildNumericSite(step, program, levels, inner)) {
                    return false;
                }
                op.code = step.indexAt ? NumericOperation::kReadIndexed : NumericOperation::kRead;
                level = 0;
                op.site = &step;
                op.name = NumericName(program, step);
                ops.push_back(op);
                cursor = step.pathEnd;
                break;
            case CompiledStep::kOperator: {
                const char* end = nullptr;
                op.id = step.row->id;
                if (step.operatorClass == OperatorClass::Binary && i > 0) {
                    int32_t rightLevel = 0;
                    if (!BuildNumericOperand(step.operand, step.afterText, step.row->precedence, program,
                                             levels + 1, inner, end, rightLevel)) {
                        return false;
                    }
                    op.code = NumericOperation::kBinary;
                    level = 0;
                    ops.push_back(op);
                    cursor = end;
                } else if (step.operatorClass == OperatorClass::Unary && i == 0) {
                    int32_t operandLevel = 0;
                    if (!BuildNumericOperand(step.operand, step.afterText, step.row->precedence, program,
                                             levels + 1, inner, end, operandLevel)) {
                        return false;
                    }
                    // Unary "+" leaves the value as it is, its level too.
                    level = op.id == kOpUnaryPlus ? operandLevel : 0;
                    if (op.id != kOpUnaryPlus) {
                        op.code = NumericOperation::kUnary;
                        ops.push_back(op);
                    }
                    cursor = end;
                } else if (step.operatorClass == OperatorClass::Paren && i == 0) {
                    if (!BuildNumericOperand(step.operand, step.afterText, 0, program, levels + 1, inner, end,
                                             level) ||
                        *end != ')') {
                        return false;
                    }
                    cursor = end + 1;
                } else {
                    return false;
                }
                break;
            }
            case CompiledStep::kExtension:
                // A call after a value replaces it; such texts are left to the compiled sequence.
                if (i != 0 || !BuildNumericCall(step, program, levels, inner, cursor)) {
                    return false;
                }
                level = step.row->precedence;
                break;
            case CompiledStep::kFunction:
                // A call after a value replaces it; such texts are left to the compiled sequence.
                if (i != 0 || !BuildNumericFunction(step, program, levels, inner, cursor)) {
                    return false;
                }
                level = 0;
                break;
            default:
                return false;
            }
        }
    }
    if (cursor != s.endAt) {
        return false;
    }
    if (s.end == CompiledSequence::kPutBack) {
        level = s.endLevel;
    }
    nesting = 1 + inner;
    return ops.size() <= kMaxNumericOperations;
}

void CCalcManager::MakeNumeric(const CompiledSequence& s) {
    s.numericKnown = true;
    // Without direct access to the variables there is none (the registry an evaluator has keeps answering
    // the same while the compiled forms live).
    if (!direct) {
        return;
    }
    auto program = std::make_unique<NumericProgram>();
    // Most evaluations name a few variables and take two operations per step.
    program->names.reserve(4);
    program->operations.reserve(s.steps.size() * 2 + 2);
    int32_t nesting = 0;
    int32_t level = 0;
    if (!BuildNumeric(s, *program, true, 1, nesting, level)) {
        return;
    }
    program->stackSize = StackNeeded(program->operations);
    program->nesting = nesting;
    program->depthLimit = kMaxDepth - nesting;
    const bool calls = program->calls > 0 || program->functionCalls > 0;
    program->frames = static_cast<uintptr_t>(nesting) * (calls ? kCallFrameAllowance : kLevelFrameAllowance);
    program->cursor = CursorAfter(s);
    program->level = level;
    // A postfix "++" or "--" keeps the value before above the one it stores. A program that calls script
    // functions keeps its names where each run has them.
    if (program->stackSize > 0 && program->stackSize < kMaxNumericStack &&
        (program->functionCalls == 0 || program->names.size() <= kMaxCallingNames)) {
        s.numeric = std::move(program);
        ++numericMakes;
    }
}

bool CCalcManager::ResolveNumeric(NumericProgram& program) {
    const uint64_t visibility = variables->Visibility();
    if (program.refused == visibility) {
        return false;
    }
    bool same = !program.code.empty();
    for (NumericProgram::Name& name : program.names) {
        VariableRecord* record = SiteVariable(*name.site, *variables);
        if (!record || !IsNumeric(record->kind)) {
            program.refused = visibility;
            return false;
        }
        name.record = record;
        name.base = record->storage;
        same = same && name.shape == ShapeOf(*record);
    }
    if (!same) {
        ++numericMakes;
        // The instructions are made again only between runs, and not for ever.
        if (program.active > 0 || (program.made >= 8 && program.made * 4 > program.runs)) {
            program.churning = program.active == 0;
            return false;
        }
        program.visibility = ~0ull;
        if (!PrepareNumeric(program)) {
            program.code.clear();
            program.refused = visibility;
            return false;
        }
        for (NumericProgram::Name& name : program.names) {
            name.shape = ShapeOf(*name.record);
        }
        ++program.made;
    }
    if (program.functionCalls == 0 && !program.names.empty()) {
        // No run of these instructions starts while another is on: they hold where the variables are.
        for (NumericInstruction& in : program.code) {
            in.at = program.names[static_cast<size_t>(in.name)].base;
            in.storedAt = program.names[static_cast<size_t>(in.stored)].base;
        }
    }
    program.visibility = visibility;
    return true;
}
