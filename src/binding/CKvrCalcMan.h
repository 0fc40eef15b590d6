#pragma once

#include "engine/CCalcManager.h"

#include <cstdint>
#include <string>
#include <vector>

class CKvrVMan;
class CRunPacer;
class IScriptHost;

// The program's evaluator: the engine's expressions plus the 29 data functions through which scripts read,
// search and change the edited data, talk to the user and use the clipboard. Every data access goes
// through the variable manager's data helpers; the user and the clipboard through the host. A run without
// a host answers as a user who presses the first button and cancels every prompt.
class CKvrCalcMan : public CCalcManager {
public:
    static constexpr int32_t kFirstFunctionId = 45;
    static constexpr int32_t kFunctionCount = 29;
    static constexpr int32_t kFunctionPrecedence = 100;
    // Bytes read per step of a search: the first step reads kFirstSearchChunk, so that a pattern close to the
    // start costs little, and every further step twice as much as the one before, up to kSearchChunk.
    // Consecutive steps overlap by the pattern length minus one.
    static constexpr uint64_t kFirstSearchChunk = 256;
    static constexpr uint64_t kSearchChunk = 64 * 1024;
    // A search counts one tick of the run's pacer for every this many bytes it reads.
    static constexpr uint64_t kSearchBytesPerTick = 4096;

    // Ids of the data functions, in table order.
    enum FunctionId : int32_t {
        kGetCurrentByte = 45,
        kGetCurrentWord,
        kGetCurrentDword,
        kGetByte,
        kGetWord,
        kGetDword,
        kGetCurrentOffset,
        kGetFileSize,
        kFindByte,
        kFindWord,
        kFindDword,
        kFindByteOffset,
        kFindWordOffset,
        kFindDwordOffset,
        kMessageBox,
        kInsert,
        kWrite,
        kDelete,
        kAdd,
        kInputData,
        kGetStringByte,
        kFStrCmp,
        kDeleteSymbol,
        kCopy,
        kPaste,
        kGetCursorOffset,
        kGetLanguage,
        kSetMark,
        kCodeSection,
    };

    CKvrCalcMan();
    ~CKvrCalcMan() override;

    // Installs the manager both as the data access of the functions and as the evaluator's registry.
    void SetKvrVariableManager(CKvrVMan* manager);
    void SetHost(IScriptHost* scriptHost) { host = scriptHost; }
    // The run's pacer, counted once per data function call and per block a search reads; may be null.
    void SetPacer(CRunPacer* runPacer) { pacer = runPacer; }
    void SetLanguage(int32_t uiLanguage) { language = uiLanguage; }
    int32_t Language() const { return language; }

    ScriptValue CallExtension(int32_t id, const ScriptValue& input) override;
    const OperatorRow* FindOperator(const char* position) override;
    // The readers of the data and of its size, which take one expression and change nothing, are for the
    // numeric form of an evaluation.
    int32_t NumericCallKind(int32_t id) const override;
    bool CallNumeric(int32_t id, const ScriptArithmetic::Number* args, int32_t count,
                     ScriptArithmetic::Number& out) override;
    void NumericCallsMade(int32_t calls) override;

    // The 29 data functions, in table order.
    static const OperatorRow* FunctionTable(size_t& count);

    // The search of the Find functions: the distance from start to the first occurrence of the n (1, 2 or 4)
    // low bytes of value at or after start, in the data's byte order; -1 when there is none.
    int64_t Search(uint32_t value, int n, uint64_t start) const;
    // The bytes a value puts into the data (Insert(, Write(, Add(): false for a value that has none.
    bool ValueBytes(const ScriptValue& value, std::vector<unsigned char>& bytes) const;

private:
    // Arguments of the longest argument list (CodeSection( takes five).
    static constexpr int32_t kMaxArguments = 5;
    // The arguments of a call as its function's signature reads them (into values, room for as many as it
    // takes at most), and where the call ends.
    struct Arguments {
        ScriptValue* values;
        int32_t count;
        const char* after;
    };
    // Reads the arguments of the data function id into N values and runs it.
    template <int32_t N> ScriptValue CallWith(int32_t id, const ScriptValue& input);
    ScriptValue Run(int32_t id, const ScriptValue& input, Arguments& a);
    // Reads the arguments of the data function id as its signature declares them; the failure (error set) or
    // a value without one.
    ScriptValue ReadArguments(int32_t id, const ScriptValue& input, Arguments& a);
    // The argument forms. Expression form: one expression up to ")", or two separated by ",".
    ScriptValue ExpressionArgument(const ScriptValue& input, ScriptValue& argument);
    ScriptValue ExpressionArguments(const ScriptValue& input, ScriptValue& first, ScriptValue& second);
    // Argument list of least to most arguments; count receives the number read (an empty "()" is one void
    // argument). On error the result carries the code: kErrorIllegalParameterCount for fewer than least.
    ScriptValue ArgumentList(const ScriptValue& input, ScriptValue* values, int32_t least, int32_t most,
                             int32_t& count);

    ScriptValue ReadAt(int32_t id, const ScriptValue& input, Arguments& a);
    // The 1, 2 or 4 bytes a reader (id) reads at offset, in the data's byte order, and their kind; false when
    // they are not all there.
    bool ReadValue(int32_t id, uint64_t offset, uint32_t& value, int32_t& kind) const;
    ScriptValue Find(int32_t id, const ScriptValue& input, Arguments& a);
    ScriptValue MessageBoxCall(const ScriptValue& input, Arguments& a);
    ScriptValue Change(int32_t id, const ScriptValue& input, Arguments& a);
    ScriptValue InputDataCall(const ScriptValue& input, Arguments& a);
    ScriptValue GetStringByteCall(const ScriptValue& input, Arguments& a);
    ScriptValue FStrCmpCall(const ScriptValue& input, Arguments& a);
    ScriptValue NoArgument(int32_t id, const ScriptValue& input, Arguments& a);
    ScriptValue CopyCall(const ScriptValue& input, Arguments& a);
    ScriptValue SetMarkCall(const ScriptValue& input, Arguments& a);
    ScriptValue CodeSectionCall(const ScriptValue& input, Arguments& a);

    CKvrVMan* kvr = nullptr;
    IScriptHost* host = nullptr;
    CRunPacer* pacer = nullptr;
    int32_t language = 0;
    // The steps of a search longer than kFirstSearchChunk, allocated at the first such step.
    mutable std::vector<unsigned char> searchBuffer;
};
