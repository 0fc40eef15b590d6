#pragma once

#include "engine/CSmartArray2D.h"
#include "engine/CVariableManager.h"
#include "engine/CompiledExpression.h"
#include "engine/CompiledStatement.h"
#include "engine/ExecContext.h"
#include "engine/FrameBody.h"
#include "engine/ScriptStatementReader.h"
#include "engine/ScriptValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CCalcManager;
struct UserFunction;
class CVariableManager;

// The statement interpreter. It executes a script text statement by statement, straight from the
// text: each statement is recognised by its first word and its parts are found by searching for their
// delimiters. The binding (CKvrFlowMan) overrides the destructor, DoDirective and DoOtherStatement.
class CFlowManager {
    friend class CScriptMachine;

public:
    // Statement nesting deeper than this (bodies inside bodies, function calls included) ends with
    // kErrorIllegalExpression instead of exhausting the stack.
    static constexpr int32_t kMaxRunDepth = 1000;

    CFlowManager();
    virtual ~CFlowManager();

    CFlowManager(const CFlowManager&) = delete;
    CFlowManager& operator=(const CFlowManager&) = delete;

    // Statement handlers, in the order of the virtual table.
    virtual void DoTypedef(ExecContext& ctx);
    virtual void DoStruct(ExecContext& ctx);
    virtual void DoDeclaration(ExecContext& ctx, const std::string& structName, int32_t flags);
    virtual void DoPrototype(ExecContext& ctx);
    virtual void DoConst(ExecContext& ctx);
    virtual void DoExpression(ExecContext& ctx);
    virtual void DoCallStatement(ExecContext& ctx);
    virtual void DoIf(ExecContext& ctx, ScriptValue* returnSlot);
    virtual void DoWhile(ExecContext& ctx, ScriptValue* returnSlot);
    virtual void DoCase(ExecContext& ctx);
    virtual void DoFor(ExecContext& ctx);
    virtual void DoSwitch(ExecContext& ctx, ScriptValue* returnSlot);
    virtual void DoDirective(ExecContext& ctx);
    virtual void DoOtherStatement(ExecContext& ctx);
    virtual void DoInclude(ExecContext& ctx);
    virtual void DoReturn(ExecContext& ctx, ScriptValue* returnSlot);
    virtual int32_t RunStatements(ExecContext& ctx, int64_t limit, ScriptValue* returnSlot);
    virtual int64_t FindSwitchTable(int64_t identity);
    virtual int NewSwitchTable(int64_t identity);
    virtual void SetSwitchEnd(int64_t identity, int64_t position);
    virtual void SetSwitchDefault(int64_t identity, int64_t position);
    virtual void AddSwitchCase(int64_t identity, int64_t value, int64_t position);
    virtual void SetSwitchSelector(int64_t identity, const std::string& text);
    virtual int64_t GetSwitchEnd(int64_t identity);
    virtual int64_t GetSwitchDefault(int64_t identity);
    virtual int64_t FindSwitchCase(int64_t identity, int64_t value);
    virtual std::string GetSwitchSelector(int64_t identity);
    virtual void Abort();
    virtual int IsAborted();

    void SetCalcManager(CCalcManager* c) { calc = c; }
    void SetVariableManager(CVariableManager* v) {
        // Statement records remember what the registry answered.
        if (v != variables) {
            ClearCompiled();
        }
        variables = v;
    }
    // Where the next RunStatements finds, and leaves, the record of its first statement: a caller that runs
    // the same range again (a function body) keeps it. Valid until the compiled forms are cleared.
    void SetEntryHint(StatementRecord** hint) { entryHint = hint; }
    // Runs the statements of ctx as a function's body (RunStatements to its "}"), whose first record is kept
    // at entry (may be null), as a plain body when it was one last time (plain keeps that it was).
    void RunBody(ExecContext& ctx, StatementRecord** entry, bool& plain, ScriptValue* returnSlot);
    // The layout of f's body for calls with their parameters in frames, made again when the records it was
    // made from changed; null when the body is not such a body (yet).
    const FrameBody* FrameBodyOf(const UserFunction& f);
    // Runs of recorded ranges so far (a layout that held still holds while no range ran).
    uint64_t RangesRun() const { return rangesRun; }
    // RunBody of a body so laid out: the same statements run as the plain body would run them.
    void RunFrameBody(ExecContext& ctx, const FrameBody& body, StatementRecord** entry, bool& plain,
                      ScriptValue* returnSlot);
    // For the evaluator's run of a laid-out body's steps: the statement being run, the nesting of the bodies
    // it enters (n > 0) and leaves, and the rest of the body from a step on, as RunFrameBody would run it
    // (checked: the statement's looks before it ran were taken).
    void SetCurrentRecord(StatementRecord* r) { current = r; }
    void EnterRunLevels(int32_t n) { runDepth += n; }
    void ResumeFrameBody(ExecContext& ctx, const FrameBody& body, const FrameStep& step, bool checked,
                         StatementRecord** entry, bool& plain, ScriptValue* returnSlot);
    void SetIncludeDir(const std::string& dir) { includeDir = dir; }
    // Where an #include not found beside the script is looked for next (the shipped symbol files' folder,
    // for a copy of a symbol file whose helpers were not copied); empty for nowhere.
    void SetFallbackIncludeDir(const std::string& dir) { fallbackIncludeDir = dir; }
    void ResetIncludes() { includedFiles.clear(); }
    void SetMaxLoop(int64_t n) { maxLoop = n; }
    int64_t GetMaxLoop() const { return maxLoop; }
    int32_t SetTolerance(int32_t flags);
    void SetDbcsNames(int32_t on) { dbcsNames = on; }
    void ClearAborted() { aborted = 0; }
    int32_t RunDepth() const { return runDepth; }
    // Turns of while and for loops whose bodies ran as ready forms.
    uint64_t ReadyTurns() const { return readyTurns; }

    // The 1-based line of a position and the text of that line (without its line end).
    static int64_t LineOfPosition(const char* text, int64_t pos, int64_t end, std::string& lineText);
    // A copy of text without blanks and comments, except inside double-quoted strings; the result starts with
    // a zero byte that the evaluator may look at, so the expression itself begins at c_str() + 1.
    static std::string CompactExpression(const char* text, int64_t length);

protected:
    // Text primitives over ctx.text[0..ctx.end].
    int64_t SkipBlanks(const ExecContext& ctx, int64_t pos) const;
    int64_t FindText(const ExecContext& ctx, const std::string& s, int64_t from, int64_t to) const;
    int64_t FindToken(const ExecContext& ctx, const std::string& s, int64_t from, int64_t to) const;
    int64_t FindMatching(const ExecContext& ctx, char open, int64_t from, int64_t to) const;
    int64_t FindTokenOutsideBraces(const ExecContext& ctx, const std::string& s, int64_t from,
                                   int64_t to) const;
    // FindToken, stepping over braced blocks when outsideBraces.
    int64_t FindTokenIn(const ExecContext& ctx, const std::string& s, int64_t from, int64_t to,
                        bool outsideBraces) const;
    std::string ReadName(const ExecContext& ctx, int64_t pos, bool dbcs) const;
    // Reads a type name at pos (after blanks); returns the position after it, or pos with an empty type.
    int64_t ReadTypeName(const ExecContext& ctx, int64_t pos, std::string& type) const;
    DeclarationForm ClassifyDeclaration(const ExecContext& ctx, int64_t pos) const;
    // The statement front end over ctx's text, reading names as this interpreter does.
    ScriptStatementReader FrontEnd(const ExecContext& ctx) const {
        return ScriptStatementReader(ctx.text, ctx.end, dbcsNames != 0);
    }

    // Compacts text[from..to], appends ";" when asked and evaluates it from scratch. The result's cursor is
    // kept only when it points into ctx's text (an error inside a script function); otherwise it is null.
    ScriptValue EvaluateRange(const ExecContext& ctx, int64_t from, int64_t to, bool appendSemicolon);
    // The compacted text[from..to] (with ";" when asked) kept by the evaluator for the rest of the run, so
    // that it is evaluated through its compiled form: compacted once per source range. Null when the compiled
    // forms are off.
    const char* KeptRange(const ExecContext& ctx, int64_t from, int64_t to, bool appendSemicolon);
    // Evaluates a compacted expression: the kept one when there is one, else the text (which begins with the
    // zero byte of CompactExpression).
    ScriptValue EvaluateText(const char* kept, const std::string& text);
    // Runs text[from..end] of ctx's text in a nested context and carries its error, line, break and return
    // counts back into ctx.
    void RunNested(ExecContext& ctx, int64_t from, int64_t end, int64_t limit, ScriptValue* returnSlot);
    void RunLoopBody(ExecContext& ctx, int64_t start, int64_t last, bool braced, ScriptValue* returnSlot);
    // Whether the body (of ctx's text) whose first record is first ran last time as expression statements
    // only (up to its "}" when braced), each followed by the next, or as such statements and a return.
    bool PlainBody(const ExecContext& ctx, const StatementRecord* first, const BodyRange& body) const;
    // Runs such a body as RunLoopBody would, without a nested range; false, with nothing done, when it is not
    // such a body. plain says it was found so before (it stays so until it runs as a range again) and is
    // set when it is.
    bool RunPlainBody(ExecContext& ctx, const BodyRange& body, StatementRecord* first,
                      ScriptValue* returnSlot, bool& plain);
    // Whether a statement of such a body runs as an expression statement; the error of one's evaluation,
    // with its line; and what a loop's condition or step gave as a number (false after Fail at stmt).
    bool PlainExpression(StatementRecord& r);
    void FailStatement(ExecContext& ctx, const BodyRange& body, const StatementRecord& r,
                       const NumberResult& number);
    bool LoopNumber(ExecContext& ctx, const NumberResult& number, int64_t stmt, bool* truth) {
        if (number.error) {
            Fail(ctx, number.error, InText(ctx, number.cursor) ? number.cursor - ctx.text : stmt);
            return false;
        }
        if (truth) {
            *truth = IsTrueCondition(number.number.kind, number.number.i, number.number.r, false);
        }
        return true;
    }
    // The statements of such a body entered (one level deeper, the slot cleared) from place `from` on.
    bool RunPlainStatements(ExecContext& ctx, const BodyRange& body, StatementRecord* first, size_t from,
                            ScriptValue* returnSlot, bool& plain);
    // A while or for loop whose condition (and step) and plain braced body of expression statements have
    // numeric forms that call no script function: the statements and forms are checked once for the
    // registry's state (the stamp), and while it stays each iteration runs them without checking each again,
    // as RunLoopExpression and RunPlainBody would.
    struct ReadyLoop {
        uint64_t visibility = ~0ull;
        uint64_t makes = ~0ull;
        uint32_t types = 0;
        uint32_t functions = 0;
        const StatementRecord* first = nullptr;
        bool plain = false;
        bool ready = false;
        // Whether all that ran since the stamp was checked ran as numeric forms.
        bool stamped = false;
    };
    bool ReadyStampHolds(const ReadyLoop& loop) const;
    bool LoopStampHolds(const ReadyLoop& loop, const LoopAnalysis& a, bool plain) const;
    // Whether the loop (a for loop's step too) is such a loop now, the stamp taken; its condition or step
    // (truth: null for the step) as RunLoopExpression runs it.
    bool CheckReadyLoop(LoopAnalysis& a, bool plain, bool isFor, ReadyLoop& loop);
    bool LoopReady(LoopAnalysis& a, bool plain, bool isFor, ReadyLoop& loop);
    bool RunReadyExpression(ExecContext& ctx, ExpressionRange& e, int64_t stmt, bool* truth, ReadyLoop& loop);
    bool RunReadyBody(ExecContext& ctx, const BodyRange& body, StatementRecord* first,
                      ScriptValue* returnSlot, bool& plain, ReadyLoop& loop);
    bool LoopLimitReached(int64_t n) const { return maxLoop >= 0 && n > maxLoop + 1; }
    void FinishLoop(ExecContext& ctx, int64_t n, int64_t statementPos);
    void Fail(ExecContext& ctx, int32_t code, int64_t pos);
    bool InText(const ExecContext& ctx, const char* p) const;

    int32_t runDepth = 0;
    uint64_t readyTurns = 0;
    int64_t maxLoop = -1;
    CCalcManager* calc = nullptr;
    CVariableManager* variables = nullptr;
    std::string includeDir;
    std::string fallbackIncludeDir;
    std::vector<std::string> includedFiles;
    CSmartArray2D<long long> switchTables;
    std::vector<std::string> switchSelectors;
    int32_t tolerance = 0;
    uint8_t aborted = 0;
    int32_t dbcsNames = 0;

private:
    bool RegisterDeclarator(ExecContext& ctx, const std::string& structName, const std::string& type,
                            const std::string& name, int64_t count, int32_t flags, int64_t pos);
    // Reads the declaration at ctx.pos for the types as they are now: its type name into type, then each
    // step to visit, until visit answers false or the declaration ends.
    template <typename Visit>
    void ReadDeclarationSteps(const ExecContext& ctx, std::string& type, Visit&& visit) const;
    // Runs one step of a declaration; false when the declaration ends with it (an error included).
    bool RunDeclarationStep(ExecContext& ctx, const std::string& structName, const std::string& type,
                            int32_t flags, DeclarationStep& s);
    bool AnalyseSwitch(ExecContext& ctx, int64_t identity, int64_t keywordPos);
    int64_t RowOf(int64_t identity);

    // Texts of included files: script functions defined in them point into these, so they live as long as the
    // interpreter.
    std::vector<std::unique_ptr<std::string>> includedTexts;
    // The return slot of the statement being run, for DoFor (whose virtual signature has none).
    ScriptValue* forReturnSlot = nullptr;

    // Compiled forms: on when the interpreter was created with FastPaths on. Kept expression texts by source
    // range (its first byte, its length, whether ";" was appended); the selector texts of the switch tables.
    struct RangeKey {
        const char* at;
        int64_t length;
        bool semicolon;
        bool operator==(const RangeKey& o) const {
            return at == o.at && length == o.length && semicolon == o.semicolon;
        }
    };
    struct RangeKeyHash {
        size_t operator()(const RangeKey& k) const {
            return std::hash<const void*>()(k.at) ^ (static_cast<size_t>(k.length) * 2 + k.semicolon);
        }
    };
    bool compiledPaths = true;
    bool compileTopLevel = false;
    // Loop bodies of expression statements run without a nested range.
    bool plainBodies = false;
    std::unordered_map<RangeKey, const char*, RangeKeyHash> keptRanges;
    std::unordered_map<int64_t, const char*> keptSelectors;
    // Drops every compiled form and kept text; called when a run starts.
    void ClearCompiled();

    // Statement records, by the text position a statement was looked up at and the end of the range it ran
    // in. Records are made for the statements of bodies (they may run many times), not for those at the top
    // level of a file unless everything is compiled.
    struct RecordKey {
        const char* at;
        int64_t end;
        bool operator==(const RecordKey& o) const { return at == o.at && end == o.end; }
    };
    struct RecordKeyHash {
        size_t operator()(const RecordKey& k) const {
            return std::hash<const void*>()(k.at) ^ static_cast<size_t>(k.end) * 0x9E3779B97F4A7C15ull;
        }
    };
    std::unordered_map<RecordKey, std::unique_ptr<StatementRecord>, RecordKeyHash> records;
    // The records found last, by position, before the table is asked.
    std::array<StatementRecord*, 64> recentRecords{};
    // The record of the statement being dispatched, for its handler.
    StatementRecord* current = nullptr;
    // Where the next RunStatements finds, and leaves, the record of its first statement (a loop sets it
    // for its body).
    StatementRecord** entryHint = nullptr;
    // Runs of recorded ranges: a layout of a frame body found to hold holds while none ran.
    uint64_t rangesRun = 0;
    StatementRecord* RecordAt(const ExecContext& ctx, int64_t pos);
    // The brace tables of the texts, by text and the end of the whole text, made at the second search for a
    // closing bracket in the text (one search is cheaper without): the front end over ctx with its table.
    struct KeptBrackets {
        int32_t searches = 0;
        std::unique_ptr<BracketMatches> table;
    };
    mutable std::unordered_map<RecordKey, KeptBrackets, RecordKeyHash> bracketTables;
    ScriptStatementReader FrontEndWithBrackets(const ExecContext& ctx) const;
    // Whether the statement loop goes on: within the range and the limit, no error, break or return, not
    // aborted.
    bool Running(const ExecContext& ctx, int64_t limit, int64_t count) {
        return ctx.pos <= ctx.end && ctx.error == kErrorNone && (limit < 0 || count < limit) &&
               ctx.breakCount == 0 && ctx.returnCount == 0 && !IsAborted();
    }
    // The statement loop read from the text (statements that run once), and along the records of the range
    // (statements of bodies, which run again).
    void RunFromText(ExecContext& ctx, int64_t limit, ScriptValue* returnSlot);
    void RunRecorded(ExecContext& ctx, int64_t limit, ScriptValue* returnSlot, StatementRecord** first);
    // Runs the statement at ctx.pos (after blanks) as dispatch says; true when it ends the range ("}" or a
    // return). rec is its record, or null.
    bool RunStatement(ExecContext& ctx, StatementDispatch dispatch, StatementKeyword keyword,
                      const std::string& word, StatementRecord* rec, ScriptValue* returnSlot);
    static StatementKeyword KeywordOf(const std::string& word);
    // How a statement whose first word is a type runs, by what follows the type.
    static StatementDispatch DispatchOfDeclaration(DeclarationForm form);
    // How RunStatements handles a statement by its first word (for kDispatchKeyword the keyword is given
    // back). The record's answer is kept while the types and functions stay as they are.
    StatementDispatch Dispatch(const ExecContext& ctx, const std::string& word, int64_t p,
                               StatementKeyword& keyword);
    StatementDispatch Dispatch(const ExecContext& ctx, StatementRecord& r);
    // The record of the statement at ctx.pos when the dispatcher made one for it, else null.
    StatementRecord* CurrentRecord(const ExecContext& ctx) const {
        return current && current->text == ctx.text && current->end == ctx.end && current->start == ctx.pos
                   ? current
                   : nullptr;
    }
    bool IsTypeWord(StatementRecord& r);
    bool IsFunctionWord(StatementRecord& r);
    // Whether the word names a visible variable: the record's answer while the registry's visibility count
    // stays, else looked up (FindVariableWord).
    bool IsVariableWord(StatementRecord& r) {
        return r.wordVisibility == variables->Visibility() ? r.wordVisible : FindVariableWord(r);
    }
    bool FindVariableWord(StatementRecord& r);
    // The laying out of a body of a frame call (its blocks and statements) and its run: true when the body
    // it is in goes on, false when it stops (an error or a return in ctx).
    bool FrameBodyHolds(FrameBody& body, const UserFunction& f) const;
    bool LayOutFrameBlock(FrameBody& body, const UserFunction& f, StatementRecord* first, int64_t start,
                          int64_t last, IfBranch* branch, int32_t nesting);
    bool LayOutFrameStatement(FrameBody& body, const UserFunction& f, StatementRecord* r, size_t k,
                              const std::vector<StatementRecord*>& sequence, bool last, int32_t nesting,
                              FrameStatement& s);
    bool RunFrameBlock(ExecContext& ctx, const FrameBody& body, int32_t index, StatementRecord** entry,
                       bool& plain, ScriptValue* returnSlot);
    // The statements of an entered block from place `from` on (checked: that statement's looks were taken).
    bool RunFrameStatements(ExecContext& ctx, const FrameBody& body, int32_t index, int32_t from,
                            bool checked, StatementRecord** entry, bool& plain, ScriptValue* returnSlot);
    void MakeFrameSteps(FrameBody& body);
    bool RunFrameIf(ExecContext& ctx, const FrameBody& body, const FrameStatement& s, StatementRecord** entry,
                    bool& plain, ScriptValue* returnSlot);
    void RunFrameReturn(ExecContext& ctx, StatementRecord* r, ScriptValue* returnSlot);
    // What a return statement at stmt leaves in the return slot: its number, or its value (which may be an
    // error, or have no slot to go to); false after Fail.
    bool ReturnNumber(ExecContext& ctx, const NumberResult& result, ScriptValue* returnSlot, int64_t stmt) {
        if (result.error) {
            Fail(ctx, result.error, InText(ctx, result.cursor) ? result.cursor - ctx.text : stmt);
            return false;
        }
        // The value as the evaluation gives it, without its cursor and name.
        returnSlot->Clear();
        returnSlot->kind = result.number.kind;
        returnSlot->intValue = result.number.i;
        returnSlot->realValue = result.number.r;
        returnSlot->level = result.level;
        return true;
    }
    bool ReturnValue(ExecContext& ctx, ScriptValue v, ScriptValue* returnSlot, int64_t stmt);
    // Evaluates an expression range: through its kept text and compiled form when keep is true, else as
    // EvaluateRange does. The cursor rule of EvaluateRange applies.
    ScriptValue EvaluateExpression(const ExecContext& ctx, ExpressionRange& range, bool keep);
    // The same through the kept text, as a FastValue (only its error, cursor and truth are looked at).
    FastValue EvaluateExpressionFast(const ExecContext& ctx, ExpressionRange& range);
    // The truth of a condition's value.
    static bool IsTrue(const FastValue& v);
    // A body after a condition: braced (to the matching "}") or one statement (to the first ";").
    bool AnalyseBody(const ExecContext& ctx, int64_t pos, BodyRange& body, AnalysisFault& fault) const;
    void AnalyseIf(const ExecContext& ctx, std::vector<IfBranch>& branches) const;
    void AnalyseWhile(const ExecContext& ctx, LoopAnalysis& a) const;
    // The analysis of the while (isFor false) or for loop at the statement of record r (may be null: then
    // made afresh in local).
    LoopAnalysis& AnalysedLoop(ExecContext& ctx, StatementRecord* r, LoopAnalysis& local, bool isFor);
    // Runs a loop's condition or step, from its kept copy or from its text; false (after Fail, at the
    // statement stmt when the error lies outside the text) on an error. truth (may be null): whether it
    // holds.
    bool RunLoopExpression(ExecContext& ctx, ExpressionRange& e, const std::string& text, int64_t stmt,
                           bool* truth);
    // Whether a statement's record is that of a return statement; how many statements a plain body runs;
    // and the end of a plain body that returns (RunPlainBody's): its return statement, run in the body's
    // range unless the declarations it was decided with changed; true.
    static bool IsIf(const StatementRecord& r) {
        return r.dispatch == kDispatchKeyword && r.keyword == kKeywordIf;
    }
    // An if chain of a plain body, run in the body's range: the next statement follows (kNext), the body
    // stops (kStop: an error, a break, a return or Esc), or the rest of the body must run as a range from
    // resume (kAnother: the chain is something else now and did not run, or it ended elsewhere).
    enum class PlainStep : uint8_t { kNext, kStop, kAnother };
    // Runs the statement of record r with its handler in the body's range, as the statement loop would, and
    // passes what it left to ctx (an error with its line, breaks and returns); end is where it left the
    // position. True when the body goes on.
    bool RunInBody(ExecContext& ctx, const BodyRange& body, StatementRecord* r, ScriptValue* returnSlot,
                   void (CFlowManager::*handler)(ExecContext&, ScriptValue*), int64_t& end);
    PlainStep RunPlainIf(ExecContext& ctx, const BodyRange& body, StatementRecord* r, ScriptValue* returnSlot,
                         int64_t& resume);
    static bool Returns(const StatementRecord& r) {
        return r.dispatch == kDispatchKeyword && r.keyword == kKeywordReturn;
    }
    static size_t PlainCount(const StatementRecord* first, const BodyRange& body) {
        return body.braced ? first->sequence.size() - (Returns(*first->sequence.back()) ? 0 : 1) : 1;
    }
    bool RunPlainReturn(ExecContext& ctx, const BodyRange& body, StatementRecord* r, ScriptValue* returnSlot,
                        bool& plain);
    // An expression statement's evaluation through its value, when its numeric form did not run: its error
    // and cursor.
    void EvaluateStatementValue(StatementRecord& r, NumberResult& result);
    // The same through the expression's value, when its numeric form did not run.
    bool RunLoopValue(ExecContext& ctx, ExpressionRange& e, const std::string& text, int64_t stmt,
                      bool* truth);
    void AnalyseFor(const ExecContext& ctx, LoopAnalysis& a) const;
};
