#pragma once

#include "engine/CExpressionCache.h"
#include "engine/CVariableManager.h"
#include "engine/ScriptValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CFlowManager;
class CScriptMachine;
class CVariableManager;
struct StatementRecord;
struct MachineStatement;
struct CompiledSequence;
struct VariableRecord;
struct NumericProgram;
struct FrameBody;
struct FrameRun;
struct FrameStep;
namespace ScriptArithmetic {
struct Number;
}

// One row of the operator table: the text that invokes it, its id and its precedence (higher binds tighter).
struct OperatorRow {
    const char* text;
    int32_t id;
    int32_t precedence;
};

// A function the script defines; the body text is owned by whoever ran the definition and outlives the run.
struct UserFunction {
    std::string name;
    std::vector<std::string> parameterTypes;
    std::vector<std::string> parameterNames;
    std::string returnType;
    const char* bodyText = nullptr;
    int64_t bodyStart = 0;
    int64_t textEnd = -1;
    // KindOfTypeName(returnType), which the returned value is converted to.
    int32_t returnKind = KindNone;
    // The interpreter's record of the body's first statement (cleared with the compiled forms), and whether
    // the body was found plain (CFlowManager::RunBody).
    mutable StatementRecord* bodyFirst = nullptr;
    mutable bool bodyPlain = false;
    // The machine's node of the body's first statement (cleared with the machine's nodes).
    mutable MachineStatement* machineFirst = nullptr;
    // What registering each parameter needs from the registry, found at the first call.
    mutable std::vector<CVariableManager::RegistrationTicket> parameterTickets;
    // Where each parameter lies in a call frame and the shape it is registered with, while the types stay
    // (usable: every parameter is a number of a base kind, the names differ, at most kMaxParameters).
    struct FrameLayout {
        static constexpr size_t kMaxParameters = 8;
        uint64_t registry = 0; // the registry's serial number
        uint32_t typesVersion = ~0u;
        uint32_t stamp = 0; // which layout of the evaluator's this is
        bool usable = false;
        int64_t size = 0;
        int64_t offsets[kMaxParameters] = {};
        // Unregistered records that carry each parameter's kind and size to the stores.
        VariableRecord shapes[kMaxParameters];
    };
    mutable FrameLayout frame;
    // The body laid out for such calls (CFlowManager::FrameBodyOf), and the calls to wait before laying it
    // out again after it could not be.
    mutable std::shared_ptr<FrameBody> frameBody;
    mutable uint32_t frameBodyWait = 0;
    mutable uint32_t frameBodyBackoff = 0;
    // Calls running on a layout, and the layouts replaced while some did: kept until none runs.
    mutable int32_t frameCallsOn = 0;
    mutable std::vector<std::shared_ptr<FrameBody>> retiredBodies;
};

// A call of a script function whose parameters live in a frame of the registry's block instead of being
// registered: its numeric forms read them there. Anything else the body does first registers them, over the
// same bytes, and the call goes on as any other.
struct CallFrame {
    const UserFunction* function = nullptr;
    const FrameBody* body = nullptr;
    int64_t at = -1;
    int32_t scope = 0;
    bool registered = false;
};

// The expression evaluator. It works on compacted text (no blanks, no comments outside strings)
// and needs the byte before any text it is handed to be readable: CFlowManager::CompactExpression puts a zero
// byte there. The binding (CKvrCalcMan) adds functions by overriding CallExtension and FindOperator, and
// offers those that only read to the numeric forms through NumericCallKind, CallNumeric and NumericCallsMade.
class CCalcManager {
    friend class CScriptMachine;

public:
    // Nesting limits: an expression nested deeper, or script functions calling each other deeper, end with an
    // engine error (kErrorIllegalExpression for nesting, kErrorMaximumLoop for recursion) instead of
    // exhausting the stack.
    static constexpr int32_t kMaxDepth = 1000;
    static constexpr int32_t kMaxCallDepth = 256;

    CCalcManager();
    virtual ~CCalcManager();

    CCalcManager(const CCalcManager&) = delete;
    CCalcManager& operator=(const CCalcManager&) = delete;

    // Called for an operator id of a binding (IsExtension) with the value whose cursor stands after the
    // function's "("; the base knows none (kErrorUnknownFunction).
    virtual ScriptValue CallExtension(int32_t id, const ScriptValue& input);
    // The operator table row whose text starts the input, with the unary/binary choice; none when no row
    // matches.
    virtual const OperatorRow* FindOperator(const char* position);
    // The binding functions that the numeric form of an evaluation may call: those that only read, take one
    // expression argument (which may be empty) that is a number and give a number. NumericCallKind gives the
    // kind of that number (KindNone: the function is not for the numeric form); the base knows none.
    virtual int32_t NumericCallKind(int32_t id) const;
    // Such a call on count (0 or 1) evaluated arguments: out is the number CallExtension would give (at the
    // row's level, the cursor after the ")"). False, with nothing changed and nothing counted, whenever it
    // cannot give exactly that (an error, an argument it would not take, anything unusual): the evaluation
    // then runs as compiled and the call through CallExtension reports what went wrong.
    virtual bool CallNumeric(int32_t id, const ScriptArithmetic::Number* args, int32_t count,
                             ScriptArithmetic::Number& out);
    // The numeric form of an evaluation completed after making `calls` calls of CallNumeric: what
    // CallExtension counts for every call (the run's pacer) is counted here.
    virtual void NumericCallsMade(int32_t calls);

    ScriptValue Evaluate(const ScriptValue& input);
    // Evaluates up to count comma-separated arguments closed by ")"; moves the cursor after the ")" and sets
    // count to the number read. Returns the error code, 0 on success.
    int32_t EvaluateArguments(const char*& cursor, ScriptValue* values, int32_t& count);

    int RegisterFunction(const std::string& name, const std::string& returnType, const char* bodyText,
                         int64_t bodyStart, int64_t textEnd);
    int AddFunctionParameter(const std::string& functionName, const std::string& type,
                             const std::string& parameterName);
    UserFunction* FindFunction(const std::string& name) const;

    void SetFlowManager(CFlowManager* f) { flow = f; }
    void SetVariableManager(CVariableManager* v);
    // Where the internal consistency messages go (the editor shows them in a message box).
    void SetMessageHandler(std::function<void(const std::string&)> handler) {
        messageHandler = std::move(handler);
    }

    int32_t Depth() const { return depth; }
    // The machine that runs evaluations and statements in the mode FastPaths::Machine, else null.
    CScriptMachine* Machine() const { return machine.get(); }
    // True when the word followed by "(" names a row of the operator table.
    bool IsOperatorFunction(const std::string& word);

    // The base operator table, in its order.
    static const OperatorRow* BaseTable(size_t& count);

    // Compiled evaluation. An expression text kept here (KeepExpression) is evaluated through its compiled
    // form, with the same result as from the text; texts held elsewhere are evaluated from the text. The
    // operator table must answer by the text alone (FindOperator at the same position of the same text always
    // gives the same row). The interpreter keeps the texts of the statements it runs and clears everything at
    // the start of each run.
    const char* KeepExpression(const std::string& compacted) { return expressions.Keep(compacted); }
    void ClearCompiled() {
        ClearMachine();
        expressions.Clear();
        for (auto& f : functions) {
            f->machineFirst = nullptr;
            f->bodyFirst = nullptr;
            f->bodyPlain = false;
            f->frameBody.reset();
        }
    }
    const CExpressionCache& Compiled() const { return expressions; }
    // Evaluates a kept expression through its compiled form, which program caches (it is found or compiled
    // when null or out of date).
    ScriptValue EvaluateKept(const char* kept, const CompiledSequence*& program);
    // The same for a value that is used without its name (a returned value): the name is left empty.
    ScriptValue EvaluateKeptUnnamed(const char* kept, const CompiledSequence*& program);
    // The same as a FastValue, for the interpreter, which looks at the value only to test it.
    FastValue EvaluateKeptFast(const char* kept, const CompiledSequence*& program) {
        if (compiledPaths && program && program->functionsVersion == functionsVersion) {
            FastValue v;
            if (!RunOutermost(*program, v)) {
                RunSeq(*program, v);
            }
            return v;
        }
        return EvaluateKeptSlow(kept, program);
    }
    // A kept expression's outermost evaluation through its numeric form: true when it gave the number
    // (error 0) or an error at cursor; false, with nothing changed, when the caller must evaluate it as
    // usual.
    bool EvaluateKeptNumber(const CompiledSequence* program, NumberResult& result) {
        if (!compiledPaths || !program || program->functionsVersion != functionsVersion) {
            return false;
        }
        return RunNumericTo(*program, result);
    }
    // Whether a kept expression's numeric form calls no script function and would run now, its names found
    // for the registry as it is: while neither the registry's visibility nor the types or functions change
    // and no numeric form is made, RunReadyNumber runs it as EvaluateKeptNumber would (NumericCode.h).
    bool NumberReady(const CompiledSequence* program);
    bool RunReadyNumber(const CompiledSequence& s, NumberResult& result);
    uint64_t NumericMakes() const { return numericMakes; }
    // EvaluateKeptNumber in the body of a call whose parameters may still be in its frame.
    bool EvaluateFrameNumber(const CompiledSequence* program, NumberResult& result) {
        if (activeFrame && !activeFrame->registered) {
            return RunOnFrame(program, result);
        }
        return EvaluateKeptNumber(program, result);
    }
    // While the parameters of the call running live in its frame, their registration, which everything but
    // a numeric form needs first.
    void SettleFrame() {
        if (activeFrame && !activeFrame->registered) {
            RegisterFrameParameters();
        }
    }
    // Counts the registrations of script functions.
    uint32_t FunctionsVersion() const { return functionsVersion; }
    // Outermost evaluations completed by their numeric forms since the evaluator was made.
    uint64_t NumericRuns() const { return numericRuns; }
    // Those of them that called script functions (a value or an error).
    uint64_t CallingRuns() const { return callingRuns; }
    // Calls of script functions that ended with their parameters still in their frames.
    uint64_t FrameCalls() const { return frameCalls; }
    // Calls whose laid-out bodies ran as steps from start to end.
    uint64_t FrameStepRuns() const { return frameStepRuns; }

protected:
    void ShowMessage(const std::string& text);

    int32_t depth = 0;
    const char* exprStart = nullptr;
    CVariableManager* variables = nullptr;
    CFlowManager* flow = nullptr;
    std::vector<std::unique_ptr<UserFunction>> functions;
    std::unordered_map<std::string, UserFunction*> functionIndex;

private:
    // The evaluation loop from v's cursor with the given precedence bound, straight from the text.
    void TextLoop(ScriptValue& v, int32_t bound);
    // The compiled form of Evaluate(start, bound), compiled on first use; null when there is none (nesting
    // beyond the compiler's depth).
    const CompiledSequence* CompiledFor(const char* start, int32_t bound, int32_t compileDepth);
    // How "+", "-", "&" and "*" at the start of a compiled evaluation read when the byte before would make
    // them binary: as the start of the outermost expression (unary), as any other position (binary), or left
    // to the run (the sequence is not compiled).
    enum class StartRule : uint8_t { kEither, kOutermost, kFollowing };
    std::unique_ptr<CompiledSequence> Compile(const char* start, int32_t bound, int32_t compileDepth,
                                              StartRule rule = StartRule::kEither);
    // The byte before an operator that makes "+", "-", "&" and "*" binary; and the ")" that closes a binding
    // function's argument list opened just before p, passing over string literals (null when none).
    static bool MakesBinary(char prev);
    static const char* MatchingParen(const char* p);
    // Where an evaluation compiled as s leaves the cursor when it succeeds; null when that is not known.
    static const char* PredictedEnd(const CompiledSequence* s);
    const char* CompileOperator(CompiledStep& step, bool firstStep, int32_t compileDepth);
    const char* CompileCall(CompiledStep& step, const UserFunction& f, const char* p, int32_t compileDepth);
    const char* CompilePath(CompiledStep& step, const char* p, int32_t compileDepth);
    ScriptValue RunSequence(const CompiledSequence& s);
    // The compiled evaluation on FastValue: RunSeq runs a sequence (as Evaluate does), RunSub an operand
    // (the compiled one when it is the one for cursor and bound, else through Evaluate); both replace v.
    void RunSeq(const CompiledSequence& s, FastValue& v);
    FastValue EvaluateKeptSlow(const char* kept, const CompiledSequence*& program);
    // Runs the numeric form of an outermost evaluation (building it on first use) and sets its result
    // (number, cursor and level; error 0) or, once a script function has run, the error; false, with nothing
    // changed, when it has none or it stopped.
    bool RunNumericTo(const CompiledSequence& s, NumberResult& result);
    // Builds the numeric form of s on its first run, when it has one.
    void MakeNumeric(const CompiledSequence& s);
    // Finds the variables the program's names find now, making its instructions again when their shapes
    // changed; false when a name finds no variable of a numeric kind or the instructions cannot be made.
    bool ResolveNumeric(NumericProgram& program);
    // Makes the program's instructions for the variables its names found; false when a call gives no number.
    bool PrepareNumeric(NumericProgram& program);
    bool BuildNumeric(const CompiledSequence& s, NumericProgram& program, bool outermost, int32_t levels,
                      int32_t& nesting, int32_t& level);
    bool BuildNumericSite(const CompiledStep& step, NumericProgram& program, int32_t levels,
                          int32_t& nesting);
    // The place of a name site among the program's names.
    static int32_t NumericName(NumericProgram& program, const CompiledStep& site);
    // The runs of a program's instructions: RunNumericCode with what the names found and a stack;
    // RunCallingNumeric for a program that calls script functions, with its own.
    template <bool kCalls>
    bool RunNumericCode(const NumericProgram& p, const NumericProgram::Name* names, NumericSlot* stack,
                        NumberResult& v);
    bool RunCallingNumeric(NumericProgram& p, NumberResult& v);
    // A script function's call from a numeric form on its arguments: 1 with out, -1 with the error (after the
    // call began: committed), 0 when it must give way (nothing changed yet).
    int32_t CallFromNumeric(const NumericProgram& p, const NumericInstruction& in, const NumericSlot* args,
                            int32_t base, bool& committed, ScriptArithmetic::Number& out, int32_t& error,
                            const char*& cursor);
    // Whether a call of f with count arguments may keep its parameters in a frame: they are numbers of base
    // kinds and the body ran plain before.
    bool FrameReady(const UserFunction& f, size_t count) {
        const UserFunction::FrameLayout& layout = f.frame;
        if (layout.registry != variables->Serial() || layout.typesVersion != variables->TypesVersion()) {
            MakeFrameLayout(f);
        }
        // A body that ran plain before is most likely plain again, and needs no registry for its statements.
        return layout.usable && f.bodyPlain && f.bodyFirst && count == f.parameterTypes.size();
    }
    void MakeFrameLayout(const UserFunction& f);
    // The parameters of the call running, registered where its frame is.
    void RegisterFrameParameters();
    // EvaluateKeptNumber while the call's parameters are in its frame: the numeric form on the frame, else
    // the parameters are registered and it runs as usual.
    bool RunOnFrame(const CompiledSequence* program, NumberResult& result);
    bool RunFrameNumeric(const CompiledSequence& s, NumberResult& result);
    // Whether a numeric form has instructions that run (not left to the compiled sequence), and runs on
    // f's frames (mapped to them first when it is not).
    static bool Runnable(const NumericProgram* p);
    bool MappedFor(NumericProgram& p, const UserFunction& f);
    // Finds the parameter each name of the program is, for frames of f.
    void MapFrame(NumericProgram& p, const UserFunction& f);
    // The steps of a laid-out body run here, each statement's numeric form on the frame, when every form
    // may run so (checked again after any form was made, as the functions or the frame layout change) and
    // the nesting limits and stack allow all of them. Whatever the steps did not foresee runs as the body
    // would run it from that statement on (ResumeFrameSteps). The result is CallOnFrame's.
    bool FrameRunReady(const FrameBody& body, const UserFunction& f);
    void CheckFrameRun(FrameRun& run, const UserFunction& f);
    int32_t RunFrameSteps(CallFrame& frame, const char* callCursor, ScriptArithmetic::Number& out,
                          int32_t& error, const char*& cursor);
    bool RunStepNumeric(const CompiledSequence& s, const CallFrame& frame, NumberResult& v,
                        bool clearRecords);
    int32_t ResumeFrameSteps(CallFrame& frame, CallFrame* outer, const FrameStep& step, bool checked,
                             const char* callCursor, ScriptArithmetic::Number& out, int32_t& error,
                             const char*& cursor);
    // The end of a call (frame: its parameters' frame, or null when they were registered; outer: the call
    // frame around it): the registry's frame and the call's scope go, or the frame's bytes while the
    // parameters were never registered. And the conversion of the value a call on a frame returned to the
    // function's type: CallOnFrame's result.
    void LeaveCall(CallFrame* frame, CallFrame* outer) {
        activeFrame = outer;
        --callDepth;
        const bool inFrame = frame && !frame->registered;
        if (!inFrame) {
            variables->PopFrame();
        }
        variables->LeaveScope();
        if (inFrame) {
            variables->ReleaseFrame(frame->at, frame->function->frame.size);
        }
    }
    int32_t FinishFrameCall(const UserFunction& f, ScriptValue& returned, const char* callCursor,
                            ScriptArithmetic::Number& out, int32_t& error, const char*& cursor);
    // Whether p lies in the text of f's body, where an error of its statements is reported.
    static bool InFunctionText(const UserFunction& f, const char* p) {
        return p && p >= f.bodyText && p <= f.bodyText + f.textEnd + 1;
    }
    // Sets the error of a run that can no longer give way; true.
    bool NumericFailed(const NumericProgram& p, int32_t error, const char* cursor, int32_t callsMade,
                       NumberResult& v);
    // Whether a sequence is one store, the shape both fast forms take apart: a name followed by "=", a
    // compound assignment or a postfix "++"/"--" (kAfterName), or a prefix "++"/"--" (kPrefix).
    enum class StoreShape : uint8_t { kNone, kAfterName, kPrefix };
    static StoreShape StoreShapeOf(const CompiledSequence& s);
    // The operand of a prefix "++"/"--" step when it was compiled for it as one plain step, else null.
    const CompiledSequence* PrefixOperand(const CompiledStep& op) const;
    // RunNumericTo with its result or error set into the fresh value v.
    bool RunOutermost(const CompiledSequence& s, FastValue& v);
    // A binding function's call (its step) whose argument the numeric form evaluates; cursor moves after its
    // ")".
    bool BuildNumericCall(const CompiledStep& step, NumericProgram& program, int32_t levels, int32_t& nesting,
                          const char*& cursor);
    // A script function's call (its step) with its arguments; cursor moves after its ")".
    bool BuildNumericFunction(const CompiledStep& step, NumericProgram& program, int32_t levels,
                              int32_t& nesting, const char*& cursor);
    bool BuildNumericOperand(const CompiledSequence* sub, const char* cursor, int32_t bound,
                             NumericProgram& program, int32_t levels, int32_t& nesting, const char*& end,
                             int32_t& level);
    void RunSub(const CompiledSequence* sub, const char* cursor, int32_t bound, FastValue& v);
    // RunSub into operand; false (the error moved into v) when the operand failed.
    bool RunOperand(const CompiledSequence* sub, const char* cursor, int32_t bound, FastValue& operand,
                    FastValue& v);
    // RunOperand of an operator step's operand, up to the operator's precedence.
    bool StepOperand(const CompiledStep& step, FastValue& operand, FastValue& v);
    void ReadSimple(const CompiledStep& step, FastValue& v);
    // A call of a script function at p (its "("), the arguments evaluated through their compiled forms where
    // `compiled` has them and from the text otherwise.
    void CallUser(const UserFunction& f, const char* p, const std::vector<const CompiledSequence*>* compiled,
                  FastValue& v);
    // Registers parameter i of f at scope; a registry of this engine's own class keeps what it looked up in
    // the function's tickets.
    bool RegisterParameter(const UserFunction& f, size_t i, int32_t scope);
    // Parameter i of f just registered (the registry held `before` variables), the newest of its name.
    const VariableRecord* NewParameter(const UserFunction& f, size_t i, size_t before) {
        return variables->VariableCount() == before + 1 ? &variables->VariableAt(before)
                                                        : variables->FindVariable(f.parameterNames[i], -1);
    }
    void RunOperatorStep(const CompiledStep& step, FastValue& v);
    void RunBinary(const CompiledStep& step, FastValue& v);
    void RunUnary(const CompiledStep& step, FastValue& v);
    void RunAssign(const CompiledStep& step, FastValue& v);
    void RunCompound(const CompiledStep& step, FastValue& v);
    void RunIncDec(const CompiledStep& step, FastValue& v);
    void RunParen(const CompiledStep& step, FastValue& v);
    // Runs the operator's handler of the text evaluator on the current value.
    void SlowOperator(const CompiledStep& step, FastValue& v);
    // The record and element of a value's simple name, when the registry allows direct access and the name
    // denotes an element of a variable with a kind; false otherwise.
    bool ResolveDirect(const CompiledStep& nameStep, int32_t index, VariableRecord*& record, int64_t& offset);
    bool UseDirect() const { return direct; }
    std::string NameOf(const FastValue& v) const;
    ScriptValue ToScript(FastValue&& v) const;
    static FastValue FromScript(ScriptValue&& v);
    // The result of an operator of the text evaluator: it names no variable any more, unless it is a pointer.
    static FastValue FromOperator(ScriptValue&& result);
    ScriptValue RunOperator(const OperatorRow& row, const ScriptValue& left, const char* opPos);
    // An operator of the class Binary on its two evaluated operands, pointer arithmetic included.
    ScriptValue CombineValues(int32_t id, const ScriptValue& left, const ScriptValue& right);
    ScriptValue RightOperand(const ScriptValue& left);
    ScriptValue ReadNumber(const char* p);
    ScriptValue ReadCharConstant(const char* p);
    ScriptValue ReadStringLiteral(const char* p);
    ScriptValue ReadNameValue(const char* p);
    ScriptValue ReadVariablePath(const char* p);
    ScriptValue ReadPathParts(std::string path, const char* p);
    ScriptValue ReadPathType(const std::string& path, const char* p);
    ScriptValue ReadTyped(const std::string& path, const std::string& type, const char* cursor);
    ScriptValue CallFunction(const UserFunction& f, const char* p);
    // Runs the body of f with its parameters registered (or in frame) and gives the returned value, converted
    // to the function's type, at cursor. entry (may be null) is where the body's statements are remembered.
    ScriptValue RunFunctionBody(const UserFunction& f, const char* cursor, StatementRecord** entry,
                                CallFrame* frame = nullptr);
    int32_t CallOnFrame(const NumericProgram& p, const NumericInstruction& in, const NumericSlot* args,
                        int32_t base, const FrameBody* body, ScriptArithmetic::Number& out, int32_t& error,
                        const char*& cursor);
    ScriptValue StoreArgument(const std::string& type, const std::string& name, const ScriptValue& arg);
    ScriptValue Assign(const ScriptValue& left);
    ScriptValue CompoundAssign(int32_t id, const ScriptValue& left);
    ScriptValue IncrementDecrement(int32_t id, const ScriptValue& current);
    // The same with the right operand (the operand of a prefix "++" or "--") already evaluated.
    ScriptValue AssignRight(const ScriptValue& left, const ScriptValue& right);
    // The value "+=", "-=", "*=", "/=", "++" and "--" (id) make of left and right: a pointer only adds and
    // subtracts, by whole elements.
    ScriptValue Updated(int32_t id, const ScriptValue& left, const ScriptValue& right);
    // Stores what Updated gave into the variable of that name: kErrorNone, kErrorIllegalConversion or
    // kErrorUnknownVariable.
    // SetNumber of a number (or, with pointers, of a pointer's offset) through the double it converts to:
    // kErrorIllegalConversion for any other value, kErrorUnknownVariable when the store is refused.
    int32_t StoreNumber(const std::string& name, const ScriptValue& value, bool pointers);
    int32_t StoreUpdated(const std::string& name, const ScriptValue& value);
    ScriptValue CompoundRight(int32_t id, const ScriptValue& left, const ScriptValue& right);
    ScriptValue IncrementDecrementOperand(int32_t id, const ScriptValue& current, const ScriptValue& operand);
    // Continues reading a variable path whose first part (the path so far) ends before p, as ReadVariablePath
    // does.
    ScriptValue ContinuePath(std::string path, const char* p);
    ScriptValue Dereference(const ScriptValue& left, const char* opPos);
    ScriptValue AddressOfOperand(const ScriptValue& left);
    // The same operators, and the built-in functions below, on their operands already evaluated (after: where
    // the cursor stands behind the function's ")").
    ScriptValue DereferenceValue(const ScriptValue& operand, const char* opPos);
    ScriptValue AddressOfValue(const ScriptValue& operand);
    ScriptValue OneArgumentValue(int32_t id, ScriptValue arg, const char* after);
    ScriptValue MinMaxValues(bool isMax, ScriptValue a, ScriptValue b, const char* after);
    ScriptValue PointerArithmetic(bool add, const ScriptValue& left, const ScriptValue& right);
    // Stores a value into a pointer variable by step 3 of assignment; 0 when stored, else the error code.
    int32_t StoreIntoPointerVariable(const ScriptValue& left, const ScriptValue& right);
    ScriptValue OneArgumentFunction(int32_t id, const ScriptValue& left);
    ScriptValue MinMax(bool isMax, const ScriptValue& left);
    ScriptValue SizeOf(const ScriptValue& left);
    ScriptValue CaseConvert(bool upper, const ScriptValue& arg);

    int32_t callDepth = 0;
    std::function<void(const std::string&)> messageHandler;
    bool compiledPaths = true;
    uint32_t functionsVersion = 0;
    // The call whose parameters are in a frame, while its body runs; the frame layouts made.
    CallFrame* activeFrame = nullptr;
    uint32_t frameLayouts = 0;
    uint64_t frameCalls = 0;
    uint64_t frameStepRuns = 0;
    uint64_t numericRuns = 0;
    uint64_t callingRuns = 0;
    // Numeric forms made or made again, and mapped to frames.
    uint64_t numericMakes = 0;
    // The registry allows direct access to its variables (CVariableManager::DirectAccess).
    bool direct = false;
    // StackGuard::Floor() of the thread running the outermost compiled evaluation.
    uintptr_t stackFloor = 0;
    CExpressionCache expressions;
    // The machine that runs every evaluation in the mode FastPaths::Machine; null in the other modes.
    std::unique_ptr<CScriptMachine> machine;
    void ClearMachine();
};
