#pragma once

#include "engine/CompiledStatement.h"
#include "engine/MachineCode.h"
#include "engine/ScriptValue.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CCalcManager;
class CFlowManager;
class CVariableManager;
struct ExecContext;
struct MachineStatement;
struct CompiledSequence;
struct CompiledStep;
struct VariableRecord;

// The evaluator's machine: every evaluation is turned once into the instructions of its turns (the compiled
// front end decides what each turn is), and runs as those instructions over registers of one value type.
// Where a turn's end is known only when it runs (a binding function reads its arguments itself, "++" after a
// void value is a prefix), the run goes on with the code made for where the turn ended. A text that does not
// read raises its error when its turn is reached. The texts an evaluation may start in are the evaluator's
// kept texts; any other text is kept first, once per content.
class CScriptMachine {
public:
    explicit CScriptMachine(CCalcManager& calc);
    ~CScriptMachine();

    CScriptMachine(const CScriptMachine&) = delete;
    CScriptMachine& operator=(const CScriptMachine&) = delete;

    // CCalcManager::Evaluate: the evaluation from input's cursor with input's level as its bound.
    ScriptValue Evaluate(const ScriptValue& input);
    // CFlowManager::RunStatements of the interpreter f: the statements of ctx's range, at most limit of them
    // (no limit when negative), a return's value going to returnSlot.
    int32_t RunStatements(CFlowManager& f, ExecContext& ctx, int64_t limit, ScriptValue* returnSlot);
    // Forgets every unit, statement and kept copy (the kept texts they point into are gone).
    void Clear();

private:
    // How an evaluation ended: nothing, or its error at cursor with the level it had.
    struct Failure {
        int32_t error = 0;
        const char* cursor = nullptr;
        int32_t level = 0;
    };
    // What kind of start a unit has: a fresh evaluation where "+", "-", "&" and "*" read by the byte before
    // (kFollowing) or as at the outermost start (kOutermost), or the rest of an evaluation that goes on with
    // the value it has (kContinuation).
    enum class StartKind : uint8_t { kFollowing, kOutermost, kContinuation };
    struct UnitKey {
        const char* start;
        int32_t bound;
        StartKind kind;
        bool operator==(const UnitKey& o) const {
            return start == o.start && bound == o.bound && kind == o.kind;
        }
    };
    struct UnitKeyHash {
        size_t operator()(const UnitKey& k) const {
            return std::hash<const void*>()(k.start) * 31u + static_cast<size_t>(k.bound) * 3u +
                   static_cast<size_t>(k.kind);
        }
    };

    // The unit for (start, bound, kind), made when there is none or the functions changed since; held is
    // where a unit that the cache does not keep lives while it runs.
    const MachineUnit& UnitFor(const char* start, int32_t bound, StartKind kind,
                               std::unique_ptr<MachineUnit>& held);
    std::unique_ptr<MachineUnit> Build(const char* start, int32_t bound, StartKind kind);
    // The registers and nesting of u's code, found once it is made.
    static void MeasureUnit(MachineUnit& u);
    // The code of sequence s evaluated into register r at nesting n (resume: s goes on with r's value); true
    // when the cursor at its end is known before the run.
    // endUnread: the one who takes the value checks the character at its end itself and reads neither that
    // cursor nor its level (an index, a parenthesis, an argument of a call).
    bool BuildSequence(MachineUnit& u, const CompiledSequence& s, uint16_t r, int32_t n, bool resume,
                       bool endUnread = false);
    bool BuildStep(MachineUnit& u, const CompiledStep& step, uint16_t r, int32_t n, bool startsVoid);
    bool BuildOperand(MachineUnit& u, const CompiledSequence* sub, const char* cursor, int32_t bound,
                      uint16_t r, int32_t n, bool endUnread = false);
    bool BuildCall(MachineUnit& u, const CompiledStep& step, uint16_t r, int32_t n);
    // The step of an operand that is one number literal or one variable of one name up to its end, else null.
    const CompiledStep* SingleOperand(const CompiledSequence* sub, const char* cursor, int32_t bound) const;
    bool BuildMinMax(MachineUnit& u, const CompiledStep& step, uint16_t r, int32_t n);
    bool BuildExtension(MachineUnit& u, const CompiledStep& step, uint16_t r, int32_t n);
    // Whether an evaluation only reads and computes (literals, variables, arithmetic and parentheses), so
    // that evaluating it twice changes nothing.
    bool Pure(const CompiledSequence* s, int32_t depth) const;
    MachineInstruction& Emit(MachineUnit& u, MachineInstruction::Op op, uint16_t a, int32_t n);

    // The evaluation at cursor (a kept text) with the bound: the register that holds its value until the
    // machine runs again, or null with the failure.
    const MachineCell* RunAt(const char* cursor, int32_t bound, Failure& failure);
    // Runs u with its registers from frame on, inside `base` active evaluations; false with the failure.
    bool Run(const MachineUnit& u, size_t frame, int32_t base, Failure& failure);
    // Runs the evaluation at cursor with the bound (continuing with register reg's value when kind is
    // kContinuation) into register reg of the running frame, inside `base` active evaluations.
    bool RunNested(size_t reg, const char* cursor, int32_t bound, StartKind kind, int32_t base,
                   Failure& failure);
    bool Fail(Failure& failure, int32_t error, const char* cursor, int32_t level);
    bool FailWith(Failure& failure, const ScriptValue& v) {
        return Fail(failure, v.error, v.cursor, v.level);
    }

    // The operations too long to stand in the run's loop; each false with the failure.
    bool ReadVariable(const MachineInstruction& in, size_t frame, Failure& failure);
    // The instructions that read paths, pointers and the built-in functions.
    bool Slow(const MachineInstruction& in, size_t frame, Failure& failure);
    bool Call(const MachineInstruction& in, size_t frame, int32_t base, Failure& failure);
    bool Binary(const MachineInstruction& in, size_t frame, Failure& failure);
    // kBinaryOperand when its operand is not at once a number: read into b, then kBinary.
    bool BinaryOperand(const MachineInstruction& in, size_t frame, Failure& failure);
    bool Unary(const MachineInstruction& in, size_t frame, Failure& failure);
    bool Assign(const MachineInstruction& in, size_t frame, Failure& failure);
    bool Compound(const MachineInstruction& in, size_t frame, Failure& failure);
    bool IncDec(const MachineInstruction& in, size_t frame, int32_t base, bool prefixKnown, Failure& failure);
    bool Extension(const MachineInstruction& in, size_t frame, int32_t base, Failure& failure);
    // kNumericCall through CallNumeric; false, with nothing changed, when it must go through CallExtension.
    bool NumericCall(const MachineInstruction& in, size_t frame, int32_t base);

    // The record and element of a site's variable when the registry allows access through records and the
    // name denotes an element of a variable with a kind.
    bool Direct(const CompiledStep& site, int32_t index, VariableRecord*& record, int64_t& offset);
    std::string NameOf(const MachineCell& c) const;
    ScriptValue ToScript(const MachineCell& c) const;
    static void FromScript(ScriptValue&& s, MachineCell& c);
    // FromScript of an operator's result, which names no variable unless it is a pointer.
    static void FromOperator(ScriptValue&& s, MachineCell& c);
    MachineCell& Reg(size_t i) { return registers[i]; }
    // The text at p kept (its byte before too), once per content; where p is in the copy.
    const char* KeptCopy(const char* p);
    // A text kept once per content (its first byte is the one before the evaluation); where the text after
    // that byte is in the copy.
    const char* KeepContent(std::string content);
    // What a nested range left (its error with the line, found first when asked, and its breaks and returns)
    // carried into ctx.
    static void CarryBack(ExecContext& ctx, ExecContext& sub, bool findLine);

    // The statements. A range runs from the node of its first statement on (first: where it is kept when
    // the caller runs the range again).
    void RunRange(CFlowManager& f, ExecContext& ctx, int64_t limit, ScriptValue* slot,
                  MachineStatement** first);
    MachineStatement* NodeAt(CFlowManager& f, const ExecContext& ctx, int64_t pos);
    StatementDispatch Dispatch(CFlowManager& f, const ExecContext& ctx, MachineStatement& s);
    static bool VariableWord(CVariableManager& variables, MachineStatement& s);
    // Runs the statement at ctx.pos; true when it ends the range ("}" or a return).
    bool RunNode(CFlowManager& f, ExecContext& ctx, MachineStatement& s, ScriptValue* slot);
    void RunExpression(CFlowManager& f, ExecContext& ctx, MachineStatement& s);
    void RunReturn(CFlowManager& f, ExecContext& ctx, MachineStatement& s, ScriptValue* slot);
    void RunIf(CFlowManager& f, ExecContext& ctx, MachineStatement& s, ScriptValue* slot);
    void RunLoop(CFlowManager& f, ExecContext& ctx, MachineStatement& s, ScriptValue* slot);
    // The statements of ctx.text[from..last] as a nested range, what it left carried back into ctx.
    void RunBody(CFlowManager& f, ExecContext& ctx, int64_t from, int64_t last, int64_t limit,
                 ScriptValue* slot, MachineStatement** first);
    // RunBody of a braced body whose statements were expression statements up to its "}" when it last ran:
    // false, with nothing done, when it was not (or is not known to be) such a body.
    bool RunPlainBody(CFlowManager& f, ExecContext& ctx, int64_t from, int64_t last, ScriptValue* slot,
                      MachineStatement* first);
    bool FindPlain(MachineStatement& first, int64_t last);
    // The unit of a plain body's statements, one after another, each begun by its kStatement.
    std::unique_ptr<MachineUnit> BuildPlain(const MachineStatement& first);
    // What kStatement does; false when the unit ends there (the statement is no longer an expression
    // statement, or the run was stopped).
    bool StatementStart(const MachineInstruction& in, int32_t base);
    // The plain body whose unit runs, with the statement it is at.
    struct PlainRun {
        CFlowManager* f = nullptr;
        ExecContext* ctx = nullptr;
        ScriptValue* slot = nullptr;
        int64_t last = 0;
        int64_t textEnd = 0;
        MachineStatement* first = nullptr;
        int32_t statement = 0;
        // The statement at `statement` is something else now; or the rest of the body runs from resume.
        bool changed = false;
        int64_t resume = -1;
    };
    // What kDelegate does; false when the unit ends there.
    bool Delegate(const MachineInstruction& in, int32_t base);
    // Whether a statement of a body, as it ran last, runs inline in the body's unit (an expression statement
    // followed by the next one).
    static bool Inline(const MachineStatement& s);
    PlainRun* plainRun = nullptr;
    // Whether a node still runs as an expression statement (its head decides the same).
    bool ExpressionStatement(CFlowManager& f, const ExecContext& ctx, MachineStatement& s);
    // Evaluates a kept condition, step or expression; false after the failure went to ctx (at stmt when it
    // lies outside ctx's text). truth (may be null): whether the value holds.
    bool Condition(CFlowManager& f, ExecContext& ctx, const char* kept, const MachineUnit*& unit,
                   int64_t stmt, bool* truth);
    // RunAt of a kept text from its start whose unit (bound 0) was found before (unit: null at first); the
    // unit is found again when the functions changed since.
    const MachineCell* RunKept(const char* kept, const MachineUnit*& unit, Failure& failure);
    // Both: the unit found is kept in *found when found is not null (only for a text after a zero byte,
    // whose unit is the same at any depth).
    const MachineCell* RunEvaluation(const char* cursor, int32_t bound, const MachineUnit** found,
                                     Failure& failure);
    // ctx.text[from..to] compacted (";" appended when asked) and kept, once per content.
    const char* KeepRange(const ExecContext& ctx, int64_t from, int64_t to, bool semicolon);

    CCalcManager& calc;
    std::unordered_map<UnitKey, std::unique_ptr<MachineUnit>, UnitKeyHash> units;
    std::vector<std::unique_ptr<MachineUnit>> retired;
    std::unordered_map<std::string, const char*> copies;
    std::vector<MachineCell> registers;
    size_t top = 0;
    struct StatementKey {
        const char* at;
        int64_t end;
        bool operator==(const StatementKey& o) const { return at == o.at && end == o.end; }
    };
    struct StatementKeyHash {
        size_t operator()(const StatementKey& k) const {
            return std::hash<const void*>()(k.at) ^ static_cast<size_t>(k.end) * 0x9E3779B97F4A7C15ull;
        }
    };
    std::unordered_map<StatementKey, std::unique_ptr<MachineStatement>, StatementKeyHash> statements;
    // Where the next RunStatements finds, and leaves, the node of its range's first statement.
    MachineStatement** entry = nullptr;
};
