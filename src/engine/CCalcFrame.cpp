// Calls whose parameters live in a frame. A call from a numeric form to a function whose parameters are all
// numbers takes their bytes at the top of the registry's block, as registering them would, and stores the
// arguments there; the numeric forms of the body read and write them there, and the call leaves the
// registry's names and visibility as they were (the caller's names need not be found again). The first thing
// the body does that is not a numeric form on its parameters registers them over the same bytes, and from
// then on the call is the same as any other. A laid-out body whose chosen bodies hold no if runs here as
// steps, its statements' numeric forms on the frame, with the interpreter's looks and nesting counts; what
// the steps did not foresee runs as the interpreter runs the body, from that statement on.
#include "engine/CCalcManager.h"

#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"
#include "engine/FrameBody.h"
#include "engine/NumericCode.h"

#include <algorithm>
#include <cstring>

using namespace NumericCode;

void CCalcManager::MakeFrameLayout(const UserFunction& f) {
    UserFunction::FrameLayout& layout = f.frame;
    layout.registry = variables->Serial();
    layout.typesVersion = variables->TypesVersion();
    layout.stamp = ++frameLayouts;
    layout.usable = false;
    layout.size = 0;
    const size_t n = f.parameterTypes.size();
    if (n > UserFunction::FrameLayout::kMaxParameters || f.parameterNames.size() != n) {
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const std::string& name = f.parameterNames[i];
        // A second parameter of a name is refused by the registry: such calls register theirs.
        if (name.empty() ||
            std::find(f.parameterNames.begin(), f.parameterNames.begin() + static_cast<long>(i), name) !=
                f.parameterNames.begin() + static_cast<long>(i)) {
            return;
        }
        VariableRecord& shape = layout.shapes[i];
        if (!variables->NumberShape(f.parameterTypes[i], shape.kind, shape.elementSize)) {
            return;
        }
        shape.count = 0;
        shape.flags = 0;
        layout.offsets[i] = layout.size;
        layout.size += shape.elementSize;
    }
    layout.usable = true;
}

void CCalcManager::RegisterFrameParameters() {
    CallFrame& frame = *activeFrame;
    frame.registered = true;
    const UserFunction& f = *frame.function;
    const UserFunction::FrameLayout& layout = f.frame;
    uint8_t values[UserFunction::FrameLayout::kMaxParameters * 8];
    std::memcpy(values, variables->MemoryBase() + frame.at, static_cast<size_t>(layout.size));
    // The parameters take the frame's bytes again (it is the top of the block: nothing the body did before
    // registered anything), one level below the caller's scope, and the registry's frame begins with them.
    variables->ReleaseFrame(frame.at, layout.size);
    // A parameter refused here (it cannot be: the bytes were just given back) is missing as in any call whose
    // registration failed, and the name finds no variable.
    for (size_t i = 0; i < f.parameterTypes.size(); ++i) {
        const size_t before = variables->VariableCount();
        const VariableRecord* record =
            RegisterParameter(f, i, frame.scope) ? NewParameter(f, i, before) : nullptr;
        if (!record) {
            break;
        }
        std::memcpy(variables->MemoryBase() + record->storage, values + layout.offsets[i],
                    static_cast<size_t>(layout.shapes[i].elementSize));
    }
    variables->PushFrame(frame.scope);
}

[[gnu::always_inline]] inline bool CCalcManager::FrameRunReady(const FrameBody& body, const UserFunction& f) {
    FrameRun& run = body.run;
    if (run.steps.empty()) {
        return false;
    }
    if (run.checkedMakes != numericMakes || run.checkedFunctions != functionsVersion ||
        run.checkedLayout != f.frame.stamp) {
        CheckFrameRun(run, f);
    }
    // Every form the body runs passes the nesting limit and the stack guard (whose floor the run's is), and
    // the body and a chosen body within it the statements' nesting limit.
    return run.usable && depth < run.depthLimit && StackGuard::Frame() >= stackFloor + run.frames &&
           flow->RunDepth() + 2 < CFlowManager::kMaxRunDepth;
}

[[gnu::always_inline]] inline int32_t CCalcManager::CallOnFrame(const NumericProgram& p,
                                                                const NumericInstruction& in,
                                                                const Slot* args, int32_t base,
                                                                const FrameBody* body, Number& out,
                                                                int32_t& error, const char*& cursor) {
    const UserFunction& f = *in.function;
    const UserFunction::FrameLayout& layout = f.frame;
    // The frame takes the bytes the parameters would, one level deeper than the caller's scope.
    CallFrame frame;
    frame.function = &f;
    frame.body = body;
    frame.scope = variables->ScopeLevel() + 1;
    frame.at = variables->AllocateFrame(layout.size);
    if (frame.at < 0) {
        error = kErrorCannotRegisterVariable;
        cursor = nullptr;
        return -1;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(in.count); ++i) {
        const int32_t kind = p.argumentKinds[static_cast<size_t>(in.first + i)];
        variables->StoreKindAt(layout.shapes[i], frame.at + layout.offsets[i], kind, args[i].intValue,
                               args[i].realValue);
    }
    const int32_t saved = depth;
    depth = base + in.levels;
    ++f.frameCallsOn;
    const int32_t called =
        FrameRunReady(*body, f)
            ? RunFrameSteps(frame, in.cursor, out, error, cursor)
            : Returned(RunFunctionBody(f, in.cursor, &f.bodyFirst, &frame), out, error, cursor);
    if (--f.frameCallsOn == 0 && !f.retiredBodies.empty()) {
        f.retiredBodies.clear();
    }
    depth = saved;
    frameCalls += frame.registered ? 0 : 1;
    return called;
}

int32_t CCalcManager::CallFromNumeric(const NumericProgram& p, const NumericInstruction& in, const Slot* args,
                                      int32_t base, bool& committed, Number& out, int32_t& error,
                                      const char*& cursor) {
    const UserFunction& f = *in.function;
    if (callDepth >= kMaxCallDepth || StackGuard::Frame() < StackGuard::Floor()) {
        if (!committed) {
            return 0;
        }
        error = kErrorMaximumLoop;
        cursor = nullptr;
        return -1;
    }
    committed = true;
    if (FrameReady(f, in.count)) {
        // Only a body laid out for frames runs with its parameters in one.
        const FrameBody* held = f.frameBody.get();
        const FrameBody* body =
            held && held->MadeFor(f.bodyFirst, variables->TypesVersion(), functionsVersion) &&
                    held->rangesChecked == flow->RangesRun()
                ? held
                : flow->FrameBodyOf(f);
        if (body) {
            return CallOnFrame(p, in, args, base, body, out, error, cursor);
        }
    }
    // The arguments were evaluated in the caller's scope; the parameters are registered one level deeper.
    const int32_t outerLevel = variables->ScopeLevel();
    for (int32_t i = 0; i < static_cast<int32_t>(in.count); ++i) {
        const size_t before = variables->VariableCount();
        if (!RegisterParameter(f, static_cast<size_t>(i), outerLevel + 1)) {
            // Parameters registered before the failure are dropped again.
            variables->EnterScope();
            variables->LeaveScope();
            error = kErrorCannotRegisterVariable;
            cursor = nullptr;
            return -1;
        }
        const VariableRecord* record = NewParameter(f, static_cast<size_t>(i), before);
        if (record && record->kind != KindNone) {
            const int32_t kind = p.argumentKinds[static_cast<size_t>(in.first + i)];
            variables->StoreKindAt(*record, CVariableManager::ElementOffset(*record, 0), kind,
                                   args[i].intValue, args[i].realValue);
        }
    }
    // The function's statements run at the depth the sequence would have reached at the call.
    const int32_t saved = depth;
    depth = base + in.levels;
    ScriptValue returned = RunFunctionBody(f, in.cursor, compiledPaths ? &f.bodyFirst : nullptr);
    depth = saved;
    return Returned(returned, out, error, cursor);
}

[[gnu::always_inline]] inline bool CCalcManager::RunStepNumeric(const CompiledSequence& s,
                                                                const CallFrame& frame, NumberResult& v,
                                                                bool clearRecords) {
    NumericProgram& p = *s.numeric;
    const UserFunction::FrameLayout& layout = frame.function->frame;
    alignas(NumericProgram::Name) unsigned char
        room[sizeof(NumericProgram::Name) * NumericProgram::kMaxCallingNames];
    auto* names = reinterpret_cast<NumericProgram::Name*>(room);
    const size_t count = p.names.size();
    // Only the places are read: a store through a record is not made for frames (the records are cleared
    // where the compiler cannot tell).
    for (size_t j = 0; j < count; ++j) {
        if (clearRecords) {
            names[j].record = nullptr;
        }
        names[j].base = frame.at + layout.offsets[p.frameParameters[j]];
    }
    Slot stack[NumericProgram::kMaxStack];
    ++p.runs;
    ++p.active;
    const bool done = RunNumericCode<true>(p, names, stack, v);
    --p.active;
    if (done && p.functionCalls > 0) {
        ++callingRuns;
    }
    return done;
}

[[gnu::always_inline]] inline bool CCalcManager::Runnable(const NumericProgram* p) {
    return p && !p->churning && !p->code.empty();
}

[[gnu::always_inline]] inline bool CCalcManager::MappedFor(NumericProgram& p, const UserFunction& f) {
    if (p.frameFunction != &f || p.frameMade != p.made || p.frameTypes != f.frame.stamp) {
        MapFrame(p, f);
    }
    return p.frameUsable;
}

[[gnu::always_inline]] inline bool CCalcManager::RunFrameNumeric(const CompiledSequence& s, NumberResult& v) {
    NumericProgram* p = s.numeric.get();
    // The checks of RunNumericTo; the instructions are those the registered parameters had.
    if (!Runnable(p) || depth >= p->depthLimit || StackGuard::Frame() < stackFloor + p->frames ||
        !MappedFor(*p, *activeFrame->function)) {
        return false;
    }
    return RunStepNumeric(s, *activeFrame, v, true);
}

bool CCalcManager::RunOnFrame(const CompiledSequence* program, NumberResult& result) {
    if (compiledPaths && program && program->functionsVersion == functionsVersion &&
        RunFrameNumeric(*program, result)) {
        return true;
    }
    RegisterFrameParameters();
    return EvaluateKeptNumber(program, result);
}

void CCalcManager::MapFrame(NumericProgram& p, const UserFunction& f) {
    ++numericMakes;
    p.frameFunction = &f;
    p.frameMade = p.made;
    p.frameTypes = f.frame.stamp;
    p.frameUsable = false;
    if (p.names.size() > NumericProgram::kMaxCallingNames) {
        return;
    }
    p.frameParameters.assign(p.names.size(), 0);
    for (size_t j = 0; j < p.names.size(); ++j) {
        const std::string& name = p.names[j].site->name;
        const auto found = std::find(f.parameterNames.begin(), f.parameterNames.end(), name);
        if (found == f.parameterNames.end()) {
            return;
        }
        const auto k = static_cast<size_t>(found - f.parameterNames.begin());
        const VariableRecord& shape = f.frame.shapes[k];
        NumericProgram::Shape wanted;
        wanted.kind = shape.kind;
        wanted.elementSize = shape.elementSize;
        if (!(p.names[j].shape == wanted)) {
            return;
        }
        p.frameParameters[j] = static_cast<int8_t>(k);
    }
    // A store through the registry needs the variable's record.
    for (const NumericInstruction& in : p.code) {
        if (in.code == NumericInstruction::kStore) {
            return;
        }
    }
    p.frameUsable = true;
}

void CCalcManager::CheckFrameRun(FrameRun& run, const UserFunction& f) {
    run.checkedMakes = numericMakes;
    run.checkedFunctions = functionsVersion;
    run.checkedLayout = f.frame.stamp;
    run.usable = false;
    run.depthLimit = kMaxDepth;
    run.frames = 0;
    if (!compiledPaths) {
        return;
    }
    for (const FrameStep& step : run.steps) {
        if (step.kind == FrameStep::kBodyEnd) {
            continue;
        }
        const CompiledSequence* s = step.sequence;
        NumericProgram* p = s && s->functionsVersion == functionsVersion ? s->numeric.get() : nullptr;
        if (!Runnable(p) || !MappedFor(*p, f)) {
            return;
        }
        run.depthLimit = std::min(run.depthLimit, p->depthLimit);
        run.frames = std::max(run.frames, p->frames);
    }
    // Mapping the forms made none.
    run.checkedMakes = numericMakes;
    run.usable = true;
}

int32_t CCalcManager::FinishFrameCall(const UserFunction& f, ScriptValue& returned, const char* callCursor,
                                      Number& out, int32_t& error, const char*& cursor) {
    ConvertTo(returned, f.returnKind);
    if (returned.error) {
        error = kErrorIllegalConversion;
        cursor = callCursor;
        return -1;
    }
    out = ScriptArithmetic::NumberOf(returned);
    return 1;
}

int32_t CCalcManager::RunFrameSteps(CallFrame& frame, const char* callCursor, Number& out, int32_t& error,
                                    const char*& cursor) {
    const UserFunction& f = *frame.function;
    const FrameBody& body = *frame.body;
    const FrameStep* const steps = body.run.steps.data();
    variables->EnterScope();
    ++callDepth;
    CallFrame* const outer = activeFrame;
    activeFrame = &frame;
    flow->EnterRunLevels(1);
    // How the body ended: a return's number, an error at errorAt, or without a return.
    enum class End : uint8_t { kNumber, kError, kNothing } end = End::kNothing;
    NumberResult result;
    const char* errorAt = nullptr;
    const FrameStep* step = steps;
    for (;;) {
        bool ends = step->kind == FrameStep::kBodyEnd;
        if (ends) {
            // The statement loop looks once more before the closing "}".
            if (body.blocks[static_cast<size_t>(step->block)].closing) {
                flow->IsAborted();
            }
        } else if (!body.run.usable || numericMakes != body.run.checkedMakes ||
                   variables->TypesVersion() != body.typesVersion ||
                   functionsVersion != body.functionsVersion) {
            // Whatever the steps were not made for runs as the body would run it from this statement on.
            return ResumeFrameSteps(frame, outer, *step, false, callCursor, out, error, cursor);
        } else {
            // Esc ends the body the statement is in.
            ends = flow->IsAborted() != 0;
        }
        if (ends) {
            // A chosen body's if then goes on after its chain.
            flow->EnterRunLevels(-1);
            if (step->outer < 0) {
                break;
            }
            variables->LeaveScope();
            step = steps + step->next;
            continue;
        }
        StatementRecord* r = step->statement->record;
        flow->SetCurrentRecord(r);
        if (step->kind == FrameStep::kIf) {
            variables->EnterScope();
            if (!RunStepNumeric(*step->sequence, frame, result, false)) {
                variables->LeaveScope();
                return ResumeFrameSteps(frame, outer, *step, true, callCursor, out, error, cursor);
            }
            if (result.error) {
                errorAt = InFunctionText(f, result.cursor) ? result.cursor
                                                           : f.bodyText + step->statement->branch->at;
                end = End::kError;
                variables->LeaveScope();
                flow->EnterRunLevels(-1);
                break;
            }
            if (IsTrueCondition(result.number.kind, result.number.i, result.number.r, false)) {
                flow->EnterRunLevels(1);
                ++step;
                continue;
            }
            if (step->statement->elseBranch) {
                flow->EnterRunLevels(1);
            } else {
                variables->LeaveScope();
            }
            step = steps + step->next;
            continue;
        }
        if (!RunStepNumeric(*step->sequence, frame, result, false)) {
            return ResumeFrameSteps(frame, outer, *step, true, callCursor, out, error, cursor);
        }
        if (result.error) {
            errorAt = InFunctionText(f, result.cursor) ? result.cursor : f.bodyText + r->start;
            end = End::kError;
        } else if (step->kind == FrameStep::kReturn) {
            end = End::kNumber;
        } else {
            ++step;
            continue;
        }
        // A return or an error ends every body open.
        flow->EnterRunLevels(step->outer < 0 ? -1 : -2);
        if (step->outer >= 0) {
            variables->LeaveScope();
        }
        break;
    }
    LeaveCall(&frame, outer);
    ++frameStepRuns;
    if (end == End::kError) {
        error = result.error;
        cursor = errorAt;
        return -1;
    }
    if (end == End::kNumber && IsNumeric(f.returnKind)) {
        out = ScriptArithmetic::Convert(result.number, f.returnKind);
        return 1;
    }
    ScriptValue returned;
    if (end == End::kNumber) {
        returned.kind = result.number.kind;
        returned.intValue = result.number.i;
        returned.realValue = result.number.r;
        returned.level = result.level;
    }
    return FinishFrameCall(f, returned, callCursor, out, error, cursor);
}

int32_t CCalcManager::ResumeFrameSteps(CallFrame& frame, CallFrame* outer, const FrameStep& step,
                                       bool checked, const char* callCursor, Number& out, int32_t& error,
                                       const char*& cursor) {
    const UserFunction& f = *frame.function;
    ExecContext ctx(f.bodyText, f.bodyStart, f.textEnd);
    ScriptValue returned;
    flow->ResumeFrameBody(ctx, *frame.body, step, checked, &f.bodyFirst, f.bodyPlain, &returned);
    LeaveCall(&frame, outer);
    if (ctx.error) {
        error = ctx.error;
        cursor = f.bodyText + ctx.pos;
        return -1;
    }
    return FinishFrameCall(f, returned, callCursor, out, error, cursor);
}
