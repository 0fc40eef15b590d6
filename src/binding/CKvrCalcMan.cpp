#include "binding/CKvrCalcMan.h"

#include "binding/CInputValue.h"
#include "binding/CKvrVMan.h"
#include "binding/CRunPacer.h"
#include "binding/IScriptHost.h"
#include "data/CDataStore.h"
#include "data/CDisassembler.h"
#include "engine/EngineErrors.h"
#include "engine/ScriptArithmetic.h"
#include "engine/ScriptOperators.h"
#include "platform/CodePage932.h"

#include <algorithm>
#include <cstring>

namespace {

const OperatorRow kFunctions[] = {
    {"GetCurrentByte(", CKvrCalcMan::kGetCurrentByte, CKvrCalcMan::kFunctionPrecedence},
    {"GetCurrentWord(", CKvrCalcMan::kGetCurrentWord, CKvrCalcMan::kFunctionPrecedence},
    {"GetCurrentDword(", CKvrCalcMan::kGetCurrentDword, CKvrCalcMan::kFunctionPrecedence},
    {"GetByte(", CKvrCalcMan::kGetByte, CKvrCalcMan::kFunctionPrecedence},
    {"GetWord(", CKvrCalcMan::kGetWord, CKvrCalcMan::kFunctionPrecedence},
    {"GetDword(", CKvrCalcMan::kGetDword, CKvrCalcMan::kFunctionPrecedence},
    {"GetCurrentOffset(", CKvrCalcMan::kGetCurrentOffset, CKvrCalcMan::kFunctionPrecedence},
    {"GetFileSize(", CKvrCalcMan::kGetFileSize, CKvrCalcMan::kFunctionPrecedence},
    {"FindByte(", CKvrCalcMan::kFindByte, CKvrCalcMan::kFunctionPrecedence},
    {"FindWord(", CKvrCalcMan::kFindWord, CKvrCalcMan::kFunctionPrecedence},
    {"FindDword(", CKvrCalcMan::kFindDword, CKvrCalcMan::kFunctionPrecedence},
    {"FindByteOffset(", CKvrCalcMan::kFindByteOffset, CKvrCalcMan::kFunctionPrecedence},
    {"FindWordOffset(", CKvrCalcMan::kFindWordOffset, CKvrCalcMan::kFunctionPrecedence},
    {"FindDwordOffset(", CKvrCalcMan::kFindDwordOffset, CKvrCalcMan::kFunctionPrecedence},
    {"MessageBox(", CKvrCalcMan::kMessageBox, CKvrCalcMan::kFunctionPrecedence},
    {"Insert(", CKvrCalcMan::kInsert, CKvrCalcMan::kFunctionPrecedence},
    {"Write(", CKvrCalcMan::kWrite, CKvrCalcMan::kFunctionPrecedence},
    {"Delete(", CKvrCalcMan::kDelete, CKvrCalcMan::kFunctionPrecedence},
    {"Add(", CKvrCalcMan::kAdd, CKvrCalcMan::kFunctionPrecedence},
    {"InputData(", CKvrCalcMan::kInputData, CKvrCalcMan::kFunctionPrecedence},
    {"GetStringByte(", CKvrCalcMan::kGetStringByte, CKvrCalcMan::kFunctionPrecedence},
    {"FStrCmp(", CKvrCalcMan::kFStrCmp, CKvrCalcMan::kFunctionPrecedence},
    {"DeleteSymbol(", CKvrCalcMan::kDeleteSymbol, CKvrCalcMan::kFunctionPrecedence},
    {"Copy(", CKvrCalcMan::kCopy, CKvrCalcMan::kFunctionPrecedence},
    {"Paste(", CKvrCalcMan::kPaste, CKvrCalcMan::kFunctionPrecedence},
    {"GetCursorOffset(", CKvrCalcMan::kGetCursorOffset, CKvrCalcMan::kFunctionPrecedence},
    {"GetLanguage(", CKvrCalcMan::kGetLanguage, CKvrCalcMan::kFunctionPrecedence},
    {"SetMark(", CKvrCalcMan::kSetMark, CKvrCalcMan::kFunctionPrecedence},
    {"CodeSection(", CKvrCalcMan::kCodeSection, CKvrCalcMan::kFunctionPrecedence},
};
constexpr size_t kFunctionRows = sizeof kFunctions / sizeof kFunctions[0];
static_assert(kFunctionRows == CKvrCalcMan::kFunctionCount, "one row per data function");
static_assert(IsExtension(CKvrCalcMan::kFirstFunctionId), "the data functions follow the engine's operators");

// How each data function takes its arguments, in table order: one or two expressions (expression form), or
// a list of least to most arguments of the types that HaveTypes checks.
struct Signature {
    bool expression;
    int32_t least;
    int32_t most;
    const char* types;
};
const Signature kSignatures[] = {
    {true, 1, 1, ""},       // GetCurrentByte(
    {true, 1, 1, ""},       // GetCurrentWord(
    {true, 1, 1, ""},       // GetCurrentDword(
    {true, 1, 1, ""},       // GetByte(
    {true, 1, 1, ""},       // GetWord(
    {true, 1, 1, ""},       // GetDword(
    {true, 1, 1, ""},       // GetCurrentOffset(
    {true, 1, 1, ""},       // GetFileSize(
    {true, 1, 1, ""},       // FindByte(
    {true, 1, 1, ""},       // FindWord(
    {true, 1, 1, ""},       // FindDword(
    {true, 2, 2, ""},       // FindByteOffset(
    {true, 2, 2, ""},       // FindWordOffset(
    {true, 2, 2, ""},       // FindDwordOffset(
    {false, 1, 3, ""},      // MessageBox(
    {false, 2, 2, "u."},    // Insert(OFFSET, VALUE)
    {false, 2, 2, "u."},    // Write(OFFSET, VALUE)
    {false, 2, 2, "uu"},    // Delete(OFFSET, SIZE)
    {false, 1, 1, "."},     // Add(VALUE)
    {false, 3, 3, "ssp"},   // InputData(
    {false, 2, 2, "su"},    // GetStringByte(
    {false, 3, 4, "uusu"},  // FStrCmp(
    {false, 1, 1, ""},      // DeleteSymbol(
    {false, 1, 1, "s"},     // Copy(
    {false, 1, 1, ""},      // Paste(
    {false, 1, 1, ""},      // GetCursorOffset(
    {false, 1, 1, ""},      // GetLanguage(
    {false, 1, 1, "u"},     // SetMark(
    {false, 4, 5, "suuuu"}, // CodeSection(
};
static_assert(sizeof kSignatures / sizeof kSignatures[0] == kFunctionRows, "one signature per data function");

// A successful result: the value with the cursor after the call's ")".
ScriptValue Result(ScriptValue value, const ScriptValue& input, const char* after) {
    value.cursor = after;
    value.level = input.level;
    return value;
}

ScriptValue Fail(int32_t code, const char* cursor) {
    return ScriptValue::Error(code, cursor);
}

// Converts in place; false when the conversion is not allowed.
bool Convert(ScriptValue& value, int32_t kind) {
    ConvertTo(value, kind);
    return value.error == kErrorNone;
}

// Whether the first count arguments are of the types a function declares, one letter an argument: 'u'
// converts (in place) to unsigned int, 's' is a string, 'p' a pointer, '.' anything.
bool HaveTypes(ScriptValue* values, int32_t count, const char* types) {
    for (int32_t i = 0; i < count && types[i]; ++i) {
        ScriptValue& v = values[i];
        const bool fits = types[i] == 'u'   ? Convert(v, KindUInt)
                          : types[i] == 's' ? v.kind == KindString
                          : types[i] == 'p' ? v.kind == KindPointer
                                            : true;
        if (!fits) {
            return false;
        }
    }
    return true;
}

// Lower-cases the single-byte letters of code page 932 text; double-byte characters stay as they are.
std::string FoldCase(const std::string& text) {
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (CodePage932::IsLeadByte(c) && i + 1 < out.size()) {
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

int Sign(int x) {
    return x < 0 ? -1 : x > 0 ? 1 : 0;
}

} // namespace

CKvrCalcMan::CKvrCalcMan() = default;

CKvrCalcMan::~CKvrCalcMan() = default;

void CKvrCalcMan::SetKvrVariableManager(CKvrVMan* manager) {
    kvr = manager;
    SetVariableManager(manager);
}

const OperatorRow* CKvrCalcMan::FunctionTable(size_t& count) {
    count = kFunctionRows;
    return kFunctions;
}

const OperatorRow* CKvrCalcMan::FindOperator(const char* position) {
    if (const OperatorRow* row = CCalcManager::FindOperator(position)) {
        return row;
    }
    static const std::vector<size_t> lengths = [] {
        std::vector<size_t> l;
        for (const OperatorRow& row : kFunctions) {
            l.push_back(std::strlen(row.text));
        }
        return l;
    }();
    // Every function name starts with a capital letter; anything else is not one of them.
    if (position[0] < 'A' || position[0] > 'Z') {
        return nullptr;
    }
    for (size_t i = 0; i < kFunctionRows; ++i) {
        if (kFunctions[i].text[0] == position[0] &&
            std::strncmp(position, kFunctions[i].text, lengths[i]) == 0) {
            return &kFunctions[i];
        }
    }
    return nullptr;
}

ScriptValue CKvrCalcMan::CallExtension(int32_t id, const ScriptValue& input) {
    if (id < kFirstFunctionId || id >= kFirstFunctionId + kFunctionCount) {
        return CCalcManager::CallExtension(id, input);
    }
    if (!kvr) {
        return Fail(kErrorUnknownFunction, input.cursor);
    }
    if (pacer) {
        pacer->Tick();
    }
    // Only the values the function can take are made: a data function may run a million times in a loop.
    switch (kSignatures[id - kFirstFunctionId].most) {
    case 1:
        return CallWith<1>(id, input);
    case 2:
        return CallWith<2>(id, input);
    case 3:
        return CallWith<3>(id, input);
    case 4:
        return CallWith<4>(id, input);
    default:
        return CallWith<kMaxArguments>(id, input);
    }
}

template <int32_t N> ScriptValue CKvrCalcMan::CallWith(int32_t id, const ScriptValue& input) {
    ScriptValue values[N];
    Arguments a{values, 0, nullptr};
    const ScriptValue read = ReadArguments(id, input, a);
    if (read.error) {
        return read;
    }
    return Run(id, input, a);
}

ScriptValue CKvrCalcMan::Run(int32_t id, const ScriptValue& input, Arguments& a) {
    switch (id) {
    case kGetCurrentByte:
    case kGetCurrentWord:
    case kGetCurrentDword:
    case kGetByte:
    case kGetWord:
    case kGetDword:
        return ReadAt(id, input, a);
    case kGetCurrentOffset:
    case kGetFileSize: {
        uint64_t value = id == kGetCurrentOffset ? kvr->GetNextOffset() : kvr->DataSize();
        return Result(ScriptValue::Integer(KindUInt, static_cast<int64_t>(value)), input, a.after);
    }
    case kFindByte:
    case kFindWord:
    case kFindDword:
    case kFindByteOffset:
    case kFindWordOffset:
    case kFindDwordOffset:
        return Find(id, input, a);
    case kMessageBox:
        return MessageBoxCall(input, a);
    case kInsert:
    case kWrite:
    case kDelete:
    case kAdd:
        return Change(id, input, a);
    case kInputData:
        return InputDataCall(input, a);
    case kGetStringByte:
        return GetStringByteCall(input, a);
    case kFStrCmp:
        return FStrCmpCall(input, a);
    case kCopy:
        return CopyCall(input, a);
    case kSetMark:
        return SetMarkCall(input, a);
    case kCodeSection:
        return CodeSectionCall(input, a);
    default:
        return NoArgument(id, input, a);
    }
}

// ---- argument forms ----

ScriptValue CKvrCalcMan::ExpressionArgument(const ScriptValue& input, ScriptValue& argument) {
    argument = Evaluate(ScriptValue(input.cursor, 0));
    // The expression's own error is not passed on: a bad argument in this form is a misuse of the function.
    if (argument.error || !argument.cursor || *argument.cursor != ')') {
        return Fail(kErrorIllegalOperator, argument.cursor ? argument.cursor : input.cursor);
    }
    ScriptValue after(argument.cursor + 1);
    return after;
}

ScriptValue CKvrCalcMan::ExpressionArguments(const ScriptValue& input, ScriptValue& first,
                                             ScriptValue& second) {
    first = Evaluate(ScriptValue(input.cursor, 0));
    if (first.error || !first.cursor || *first.cursor != ',') {
        return Fail(kErrorIllegalOperator, first.cursor ? first.cursor : input.cursor);
    }
    second = Evaluate(ScriptValue(first.cursor + 1, 0));
    if (second.error || !second.cursor || *second.cursor != ')') {
        return Fail(kErrorIllegalOperator, second.cursor ? second.cursor : input.cursor);
    }
    return ScriptValue(second.cursor + 1);
}

ScriptValue CKvrCalcMan::ArgumentList(const ScriptValue& input, ScriptValue* values, int32_t least,
                                      int32_t most, int32_t& count) {
    const char* cursor = input.cursor;
    count = most;
    int32_t error = EvaluateArguments(cursor, values, count);
    if (error) {
        // An argument's own error keeps its cursor: inside a script function it marks the line to report.
        for (int32_t i = 0; i < most; ++i) {
            if (values[i].error) {
                return Fail(error, values[i].cursor ? values[i].cursor : input.cursor);
            }
        }
        return Fail(error, input.cursor);
    }
    if (count < least) {
        return Fail(kErrorIllegalParameterCount, input.cursor);
    }
    return ScriptValue(cursor);
}

ScriptValue CKvrCalcMan::ReadArguments(int32_t id, const ScriptValue& input, Arguments& a) {
    const Signature& signature = kSignatures[id - kFirstFunctionId];
    ScriptValue after = !signature.expression
                            ? ArgumentList(input, a.values, signature.least, signature.most, a.count)
                        : signature.most == 1 ? ExpressionArgument(input, a.values[0])
                                              : ExpressionArguments(input, a.values[0], a.values[1]);
    if (signature.expression) {
        a.count = signature.most;
    } else if (!after.error && !HaveTypes(a.values, a.count, signature.types)) {
        after = Fail(kErrorIllegalParameterType, input.cursor);
    }
    a.after = after.cursor;
    return after;
}

// ---- reading ----

ScriptValue CKvrCalcMan::ReadAt(int32_t id, const ScriptValue& input, Arguments& a) {
    ScriptValue& argument = a.values[0];
    uint64_t offset = kvr->GetNextOffset();
    if (id == kGetByte || id == kGetWord || id == kGetDword) {
        if (!Convert(argument, KindInt) || argument.intValue < 0) {
            return Fail(kErrorIllegalParameterType, input.cursor);
        }
        offset = static_cast<uint64_t>(argument.intValue);
    }
    uint32_t value = 0;
    int32_t kind = KindNone;
    if (!ReadValue(id, offset, value, kind)) {
        return Fail(kErrorCannotReadData, input.cursor);
    }
    return Result(ScriptValue::Integer(kind, value), input, a.after);
}

bool CKvrCalcMan::ReadValue(int32_t id, uint64_t offset, uint32_t& value, int32_t& kind) const {
    const bool byte = id == kGetCurrentByte || id == kGetByte;
    const bool word = id == kGetCurrentWord || id == kGetWord;
    if (byte) {
        unsigned char b = 0;
        if (kvr->ReadBytes(offset, &b, 1, true) < 1) {
            return false;
        }
        value = b;
        kind = KindUChar;
        return true;
    }
    const uint64_t n = word ? 2 : 4;
    unsigned char bytes[4] = {};
    if (kvr->ReadBytes(offset, bytes, n, true) < n) {
        return false;
    }
    value = 0;
    for (uint64_t i = 0; i < n; ++i) {
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    kind = word ? KindUShort : KindUInt;
    return true;
}

int32_t CKvrCalcMan::NumericCallKind(int32_t id) const {
    // The functions of the expression form with one argument that only read. The searches read too, but
    // count the bytes they read on the run's pacer as they go, and MessageBox( and the rest of the list form
    // talk to the user or change something.
    switch (id) {
    case kGetCurrentByte:
    case kGetByte:
        return KindUChar;
    case kGetCurrentWord:
    case kGetWord:
        return KindUShort;
    case kGetCurrentDword:
    case kGetDword:
    case kGetCurrentOffset:
    case kGetFileSize:
        return KindUInt;
    default:
        return KindNone;
    }
}

bool CKvrCalcMan::CallNumeric(int32_t id, const ScriptArithmetic::Number* args, int32_t count,
                              ScriptArithmetic::Number& out) {
    // Another process's memory may hold something else at the next read: such data is read once, by the
    // ordinary call.
    if (!kvr || kvr->IsAddressBased()) {
        return false;
    }
    uint64_t offset = 0;
    switch (id) {
    case kGetCurrentOffset:
    case kGetFileSize: {
        const uint64_t value = id == kGetCurrentOffset ? kvr->GetNextOffset() : kvr->DataSize();
        out = ScriptArithmetic::Integer(KindUInt, static_cast<int64_t>(value));
        return true;
    }
    case kGetCurrentByte:
    case kGetCurrentWord:
    case kGetCurrentDword:
        offset = kvr->GetNextOffset();
        break;
    case kGetByte:
    case kGetWord:
    case kGetDword: {
        // An empty argument is void, which converts to no offset.
        if (count != 1) {
            return false;
        }
        const ScriptArithmetic::Number& at = args[0];
        const int64_t index = IsIntegerKind(at.kind) ? NormalizeInteger(KindInt, at.i)
                                                     : ScriptArithmetic::Convert(at, KindInt).i;
        if (index < 0) {
            return false;
        }
        offset = static_cast<uint64_t>(index);
        break;
    }
    default:
        return false;
    }
    uint32_t value = 0;
    int32_t kind = KindNone;
    if (id == kGetByte || id == kGetCurrentByte) {
        // ReadValue of one byte, the most frequent read, without the call.
        unsigned char b = 0;
        if (kvr->ReadBytes(offset, &b, 1, true) < 1) {
            return false;
        }
        value = b;
        kind = KindUChar;
    } else if (!ReadValue(id, offset, value, kind)) {
        return false;
    }
    out.kind = kind;
    out.i = value;
    out.r = 0.0;
    return true;
}

void CKvrCalcMan::NumericCallsMade(int32_t calls) {
    for (int32_t i = 0; pacer && i < calls; ++i) {
        pacer->Tick();
    }
}

// ---- searching ----

int64_t CKvrCalcMan::Search(uint32_t value, int n, uint64_t start) const {
    if (!kvr || (n != 1 && n != 2 && n != 4)) {
        return -1;
    }
    unsigned char pattern[4];
    for (int i = 0; i < n; ++i) {
        pattern[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    if (kvr->IsBigEndian() && n > 1) {
        std::reverse(pattern, pattern + n);
    }
    const uint64_t size = kvr->DataSize();
    const auto length = static_cast<uint64_t>(n);
    unsigned char first[kFirstSearchChunk];
    unsigned char* chunk = first;
    uint64_t want = kFirstSearchChunk;
    uint64_t p = start;
    uint64_t consumed = 0;
    while (p < size) {
        if (want > kFirstSearchChunk && chunk == first) {
            searchBuffer.resize(kSearchChunk);
            chunk = searchBuffer.data();
        }
        const uint64_t m = kvr->ReadBytes(p, chunk, want, false);
        const unsigned char* const end = chunk + m;
        for (const unsigned char* at = chunk; at < end; ++at) {
            at =
                static_cast<const unsigned char*>(std::memchr(at, pattern[0], static_cast<size_t>(end - at)));
            if (at == nullptr) {
                break;
            }
            // A pattern that runs past the chunk is found by the next chunk, which starts n - 1 bytes back.
            const auto i = static_cast<uint64_t>(at - chunk);
            if (m - i < length) {
                break;
            }
            if (std::memcmp(at + 1, pattern + 1, length - 1) == 0) {
                return static_cast<int64_t>(consumed + i);
            }
        }
        if (m < want) {
            break;
        }
        // Counted by the bytes read, so that a long search lets the window's events through as often as a
        // long loop does, however large its steps are.
        for (uint64_t ticked = 0; pacer && ticked < m; ticked += kSearchBytesPerTick) {
            pacer->Tick();
        }
        p += m - (length - 1);
        consumed += m - (length - 1);
        want = std::min(want * 2, kSearchChunk);
    }
    return -1;
}

ScriptValue CKvrCalcMan::Find(int32_t id, const ScriptValue& input, Arguments& a) {
    const bool offsetForm = id == kFindByteOffset || id == kFindWordOffset || id == kFindDwordOffset;
    const int32_t base = offsetForm ? kFindByteOffset : kFindByte;
    const int n = id == base ? 1 : id == base + 1 ? 2 : 4;
    const int32_t kind = n == 1 ? KindUChar : n == 2 ? KindUShort : KindUInt;
    ScriptValue& value = a.values[0];
    ScriptValue& start = a.values[1];
    uint64_t from = kvr->GetNextOffset();
    if (offsetForm) {
        if (!Convert(start, KindUInt)) {
            return Fail(kErrorIllegalParameterType, input.cursor);
        }
        from = static_cast<uint64_t>(start.intValue);
    }
    if (!Convert(value, kind)) {
        return Fail(kErrorIllegalParameterType, input.cursor);
    }
    int64_t distance = Search(static_cast<uint32_t>(value.intValue), n, from);
    return Result(ScriptValue::Integer(KindInt, distance), input, a.after);
}

// ---- the user ----

ScriptValue CKvrCalcMan::MessageBoxCall(const ScriptValue& input, Arguments& a) {
    if (a.count == 1 && a.values[0].kind == KindVoid) {
        return Fail(kErrorIllegalParameterCount, input.cursor);
    }
    ScriptValue caption = ScriptValue::String("KIVRAN");
    ScriptValue style = ScriptValue::Integer(KindUInt, 1);
    if (a.count >= 2) {
        caption = a.values[1];
    }
    if (a.count >= 3) {
        style = a.values[2];
    }
    if (!Convert(a.values[0], KindString) || !Convert(caption, KindString) || !Convert(style, KindUInt)) {
        return Fail(kErrorIllegalParameterType, input.cursor);
    }
    const auto styleBits = static_cast<uint32_t>(style.intValue);
    int button = host ? host->MessageBox(a.values[0].text, caption.text, styleBits)
                      : IScriptHost::FirstButton(styleBits);
    return Result(ScriptValue::Integer(KindUInt, button), input, a.after);
}

ScriptValue CKvrCalcMan::InputDataCall(const ScriptValue& input, Arguments& a) {
    const ScriptValue& pointer = a.values[2];
    // The variable's current value, read as the dereference operator reads it.
    const int32_t kind = KindOfTypeName(pointer.text);
    const int64_t size = kvr->BaseTypeSize(pointer.text);
    const int64_t offset = pointer.intValue;
    const int64_t used = kvr->MemoryUsed();
    const uint8_t* base = kvr->MemoryBase();
    const bool inside = base && offset >= 0 && size > 0 && offset <= used - size;
    ScriptValue current;
    uint32_t stringId = 0;
    bool readable = inside && (IsIntegerKind(kind) || IsRealKind(kind) || kind == KindString);
    if (readable) {
        current.kind = kind;
        if (kind == KindString) {
            std::memcpy(&stringId, base + offset, sizeof stringId);
            readable = kvr->GetString(stringId, current.text);
        } else {
            LoadNumber(kind, base + offset, current.intValue, current.realValue);
        }
    }
    CInputValue value = readable ? CInputValue::FromScriptValue(current) : CInputValue(CInputValue::kLong);
    std::string text = value.InitialText();
    if (!host || !host->InputData(a.values[0].text, a.values[1].text, value.GetType(), text)) {
        return Result(ScriptValue::Integer(KindUInt, 0), input, a.after);
    }
    // Stored only when the text parses and the variable lies wholly inside the registry's memory; the
    // result is 1 either way.
    if (value.Parse(text) == 0 && readable) {
        // The registry may have moved its block while the prompt was open; look again.
        uint8_t* target = kvr->MemoryBase();
        if (target && offset <= kvr->MemoryUsed() - size) {
            if (kind == KindString) {
                // A text the memory limit refuses is a failed store, not a value to carry on with.
                if (!kvr->SetStringById(stringId, value.TextValue())) {
                    return Fail(kErrorUnknownVariable, input.cursor);
                }
            } else {
                unsigned char bytes[8];
                size_t n = value.Bytes(bytes);
                std::memcpy(target + offset, bytes, std::min(n, static_cast<size_t>(size)));
            }
        }
    }
    return Result(ScriptValue::Integer(KindUInt, 1), input, a.after);
}

// ---- changing the data ----

bool CKvrCalcMan::ValueBytes(const ScriptValue& value, std::vector<unsigned char>& bytes) const {
    bytes.clear();
    if (IsIntegerKind(value.kind)) {
        const int width = KindWidth(value.kind);
        for (int i = 0; i < width; ++i) {
            bytes.push_back(static_cast<unsigned char>(static_cast<uint64_t>(value.intValue) >> (8 * i)));
        }
    } else if (value.kind == KindFloat) {
        auto f = static_cast<float>(value.realValue);
        bytes.resize(sizeof f);
        std::memcpy(bytes.data(), &f, sizeof f);
    } else if (value.kind == KindDouble) {
        bytes.resize(sizeof value.realValue);
        std::memcpy(bytes.data(), &value.realValue, sizeof value.realValue);
    } else if (value.kind == KindString) {
        bytes.assign(value.text.begin(), value.text.end());
        return true;
    } else if (value.kind != KindVoid) {
        // A pointer is an offset into the script's own memory: it has no meaning in the data.
        return false;
    }
    if (kvr && kvr->IsBigEndian()) {
        std::reverse(bytes.begin(), bytes.end());
    }
    return true;
}

ScriptValue CKvrCalcMan::Change(int32_t id, const ScriptValue& input, Arguments& a) {
    // A value's bytes are checked below.
    const uint64_t offset = id == kAdd ? kvr->DataSize() : static_cast<uint64_t>(a.values[0].intValue);
    // Nothing to change is not a change: no empty undo step. The answer is what the change would have been.
    auto nothing = [this](uint64_t at) {
        CDataStore* store = kvr->Owner();
        return store && store->CanInsertOrDelete() && at <= kvr->DataSize() ? 1 : 0;
    };
    int64_t result = 0;
    if (id == kDelete) {
        const auto n = static_cast<uint64_t>(a.values[1].intValue);
        result = n == 0 ? nothing(offset) : kvr->DeleteBytes(offset, n);
    } else {
        std::vector<unsigned char> bytes;
        if (!ValueBytes(a.values[id == kAdd ? 0 : 1], bytes)) {
            return Fail(kErrorIllegalParameterType, input.cursor);
        }
        if (id == kWrite) {
            result =
                bytes.empty() ? 0 : static_cast<int64_t>(kvr->WriteBytes(offset, bytes.data(), bytes.size()));
            // In another process's memory a write that does not land is an error with a cause to tell.
            if (kvr->IsAddressBased() && static_cast<uint64_t>(result) < bytes.size()) {
                return Fail(kErrorIllegalFunctionCall, input.cursor);
            }
        } else {
            result = bytes.empty() ? nothing(offset) : kvr->InsertBytes(offset, bytes.data(), bytes.size());
        }
    }
    return Result(ScriptValue::Integer(KindUInt, result), input, a.after);
}

// ---- strings, symbols, clipboard, cursor, language, marks ----

ScriptValue CKvrCalcMan::GetStringByteCall(const ScriptValue& input, Arguments& a) {
    const auto index = static_cast<uint64_t>(a.values[1].intValue);
    if (index >= a.values[0].text.size()) {
        return Fail(kErrorStringLength, input.cursor);
    }
    auto byte = static_cast<unsigned char>(a.values[0].text[static_cast<size_t>(index)]);
    return Result(ScriptValue::Integer(KindUChar, byte), input, a.after);
}

ScriptValue CKvrCalcMan::FStrCmpCall(const ScriptValue& input, Arguments& a) {
    const ScriptValue ignoreCase = a.count == 4 ? a.values[3] : ScriptValue::Integer(KindUInt, 0);
    const auto offset = static_cast<uint64_t>(a.values[0].intValue);
    const std::string& expected = a.values[2].text;
    uint64_t length = static_cast<uint64_t>(a.values[1].intValue);
    if (length == 0) {
        length = expected.size();
    }
    // Bytes beyond the data are never read, so the buffer never needs to be larger than the data.
    const uint64_t size = kvr->DataSize();
    length = std::min(length, offset < size ? size - offset : 0);
    std::vector<unsigned char> buffer(static_cast<size_t>(length) + 1, 0);
    if (length > 0) {
        kvr->ReadBytes(offset, buffer.data(), length, false);
    }
    std::string text(reinterpret_cast<const char*>(buffer.data()));
    int order = (ignoreCase.intValue & 1) != 0
                    ? ScriptOperators::CompareMultibyte(FoldCase(text), FoldCase(expected))
                    : ScriptOperators::CompareMultibyte(text, expected);
    return Result(ScriptValue::Integer(KindInt, Sign(order)), input, a.after);
}

ScriptValue CKvrCalcMan::NoArgument(int32_t id, const ScriptValue& input, Arguments& a) {
    if (a.values[0].kind != KindVoid) {
        return Fail(kErrorIllegalParameterCount, input.cursor);
    }
    switch (id) {
    case kDeleteSymbol:
        kvr->ClearSymbols();
        return Result(ScriptValue(), input, a.after);
    case kPaste:
        return Result(ScriptValue::String(host ? host->PasteText() : std::string()), input, a.after);
    case kGetCursorOffset:
        return Result(ScriptValue::Integer(KindUInt, static_cast<int64_t>(kvr->CursorOffset())), input,
                      a.after);
    default:
        return Result(ScriptValue::Integer(KindInt, language), input, a.after);
    }
}

ScriptValue CKvrCalcMan::CopyCall(const ScriptValue& input, Arguments& a) {
    bool copied = host && host->CopyText(a.values[0].text);
    return Result(ScriptValue::Integer(KindUInt, copied ? 1 : 0), input, a.after);
}

ScriptValue CKvrCalcMan::SetMarkCall(const ScriptValue& input, Arguments& a) {
    kvr->AddMark(static_cast<uint64_t>(a.values[0].intValue));
    return Result(ScriptValue(), input, a.after);
}

// CodeSection(ARCH, OFFSET, SIZE, ADDRESS [, ADDRESSHIGH]): the bytes from OFFSET over SIZE are machine code
// of the architecture ARCH loaded at ADDRESS; ADDRESSHIGH gives the upper 32 bits of a 64-bit address, since
// the language's integers have 32. Returns 1 when the section was recorded, 0 for an architecture the
// disassembly does not know or a section without bytes, so that a symbol file can name machines freely.
ScriptValue CKvrCalcMan::CodeSectionCall(const ScriptValue& input, Arguments& a) {
    CodeSection section;
    section.architecture = a.values[0].text;
    section.offset = static_cast<uint32_t>(a.values[1].intValue);
    section.size = static_cast<uint32_t>(a.values[2].intValue);
    section.address = static_cast<uint32_t>(a.values[3].intValue);
    if (a.count == 5) {
        section.address |= static_cast<uint64_t>(static_cast<uint32_t>(a.values[4].intValue)) << 32;
    }
    const bool known = CDisassembler::IsArchitecture(section.architecture) && section.size > 0;
    if (known) {
        kvr->AddCodeSection(section);
    }
    return Result(ScriptValue::Integer(KindUInt, known ? 1 : 0), input, a.after);
}
