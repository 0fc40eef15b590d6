/*
 * Evaluates compacted script expressions with precedence climbing over an operator table, and
 * registers script functions. Evaluate first hands the input to the machine when there is one,
 * then to a compiled form when the text is kept, and otherwise to TextLoop, which reads literals,
 * names and operators. Each operand calls Evaluate again, with the operator's precedence as the
 * bound. Variable paths are built up as strings such as "a[3].b" and are then read through the
 * registry. The shared state is depth, exprStart (the outermost start, where "+", "-", "&" and "*"
 * are unary) and the compiled caches, which are cleared whenever the registry changes.
 */
#include "engine/CCalcManager.h"

#include "engine/CScriptMachine.h"
#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/FastPaths.h"
#include "engine/ScriptNames.h"
#include "engine/ScriptOperators.h"
#include "engine/StackGuard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace ScriptOperators;

namespace {

// Rows are tried in this order; the first whose text starts the input wins, so longer operators come first.
const OperatorRow kTable[] = {
    {"strlen(", kOpStrlen, 100}, {"sizeof(", kOpSizeof, 100},  {"strupr(", kOpStrupr, 100},
    {"strlwr(", kOpStrlwr, 100}, {"tostr(", kOpTostr, 100},    {"tohex(", kOpTohex, 100},
    {"max(", kOpMax, 100},       {"min(", kOpMin, 100},        {"abs(", kOpAbs, 100},
    {"==", kOpEqual, 50},        {"++", kOpIncrement, 97},     {"--", kOpDecrement, 97},
    {"&&", kOpLogicalAnd, 30},   {"||", kOpLogicalOr, 30},     {">=", kOpGreaterEqual, 50},
    {"<=", kOpLessEqual, 50},    {"!=", kOpNotEqual, 50},      {"<<", kOpShiftLeft, 60},
    {">>", kOpShiftRight, 60},   {"*=", kOpMultiplyAssign, 5}, {"/=", kOpDivideAssign, 5},
    {"+=", kOpAddAssign, 5},     {"-=", kOpSubtractAssign, 5}, {"~", kOpComplement, 90},
    {"%", kOpRemainder, 80},     {">", kOpGreater, 50},        {"<", kOpLess, 50},
    {"!", kOpLogicalNot, 90},    {"|", kOpBitOr, 40},          {"^", kOpBitXor, 40},
    {"&", kOpBitAnd, 40},        {"&", kOpAddressOf, 96},      {"+", kOpAdd, 40},
    {"+", kOpUnaryPlus, 95},     {"-", kOpSubtract, 40},       {"-", kOpNegate, 95},
    {"*", kOpMultiply, 50},      {"*", kOpDereference, 96},    {"/", kOpDivide, 50},
    {"(", kOpOpenParen, 1000},   {")", kOpCloseParen, 1000},   {",", kOpComma, 1000},
    {"=", kOpAssign, 5},         {"]", kOpCloseBracket, 1000},
};
constexpr size_t kTableSize = sizeof kTable / sizeof kTable[0];

// Rows whose text has a unary twin in the next row: "&", "+", "-" and "*".
bool HasUnaryTwin(const OperatorRow& row) {
    // FindOperator returns row i + 1 for the unary reading, so each of these rows must stay
    // directly before its twin in kTable.
    return row.id == kOpBitAnd || row.id == kOpAdd || row.id == kOpSubtract || row.id == kOpMultiply;
}

using ScriptNames::IsAsciiLetter;
using ScriptNames::IsDigit;

std::string ReadName(const char* p, bool dbcs) {
    return ScriptNames::Read(p, dbcs);
}

} // namespace

// The machine is built only in FastPaths::Machine mode, and once it exists Evaluate gives every
// evaluation to it.
CCalcManager::CCalcManager() : compiledPaths(FastPaths::Enabled()) {
    if (FastPaths::Machine()) {
        machine = std::make_unique<CScriptMachine>(*this);
    }
}

void CCalcManager::ClearMachine() {
    if (machine) {
        machine->Clear();
    }
}

void CCalcManager::SetVariableManager(CVariableManager* v) {
    // Compiled forms remember what the registry answered.
    if (v != variables) {
        // Only a different registry clears the caches; setting the same one again keeps them.
        // direct is recomputed either way and is false for null.
        ClearMachine();
        expressions.Clear();
    }
    variables = v;
    direct = v && v->DirectAccess();
}

CCalcManager::~CCalcManager() = default;

const OperatorRow* CCalcManager::BaseTable(size_t& count) {
    count = kTableSize;
    return kTable;
}

void CCalcManager::ShowMessage(const std::string& text) {
    if (messageHandler) {
        messageHandler(text);
    }
}

ScriptValue CCalcManager::CallExtension(int32_t, const ScriptValue& input) {
    return ScriptValue::Error(kErrorUnknownFunction, input.cursor);
}

const OperatorRow* CCalcManager::FindOperator(const char* position) {
    // The rows whose text starts with each byte, in table order: the first of them that matches wins, as
    // the first of the whole table would (every expression byte is looked up here).
    struct ByFirst {
        // Row indices per first byte, in table order. The lengths are cached so that a lookup
        // needs no strlen.
        std::vector<size_t> rows[256];
        size_t lengths[kTableSize];
    };
    // Built once, on the first call, from kTable only, so rows that an override adds are not in
    // it.
    static const ByFirst byFirst = [] {
        ByFirst b;
        for (size_t i = 0; i < kTableSize; ++i) {
            b.rows[static_cast<unsigned char>(kTable[i].text[0])].push_back(i);
            b.lengths[i] = std::strlen(kTable[i].text);
        }
        return b;
    }();
    // The byte is cast to unsigned char so that bytes above 127 index 128..255 instead of going
    // negative.
    for (size_t i : byFirst.rows[static_cast<unsigned char>(position[0])]) {
        if (std::strncmp(position, kTable[i].text, byFirst.lengths[i]) != 0) {
            continue;
        }
        if (!HasUnaryTwin(kTable[i])) {
            return &kTable[i];
        }
        bool binary = false;
        // At the outermost start there is no left operand, so the row is unary. Elsewhere the
        // previous byte decides: in "a-1" the 'a' gives kOpSubtract, and in "(-1" the '(' gives
        // kOpNegate.
        if (position != exprStart) {
            char prev = position[-1];
            binary = IsAsciiLetter(prev) || IsDigit(prev) || prev == ')' || prev == ']' || prev == '.' ||
                     prev == '"' || (prev == '\'' && (kTable[i].id == kOpAdd || kTable[i].id == kOpSubtract));
        }
        return binary ? &kTable[i] : &kTable[i + 1];
    }
    return nullptr;
}

bool CCalcManager::IsOperatorFunction(const std::string& word) {
    // The leading zero byte makes position[-1] readable for FindOperator.
    std::string probe(1, '\0');
    probe += word;
    probe += '(';
    // An empty word would probe "(" and match the parenthesis row, so it is rejected first.
    return !word.empty() && FindOperator(probe.c_str() + 1) != nullptr;
}

ScriptValue CCalcManager::Evaluate(const ScriptValue& input) {
    if (machine) {
        return machine->Evaluate(input);
    }
    // A text or compiled evaluation may read names, so frame parameters must be registered before
    // it.
    SettleFrame();
    if (compiledPaths && expressions.Holds(input.cursor)) {
        // A null result means there is no compiled form, and the text loop below runs instead.
        if (const CompiledSequence* s = CompiledFor(input.cursor, input.level, 0)) {
            return RunSequence(*s);
        }
    }
    ScriptValue v(input.cursor, input.level);
    if (depth == 0) {
        // Only the outermost call records its start, so nested operands decide unary or binary by
        // their previous byte.
        exprStart = v.cursor;
    }
    // The limit is reached before depth is raised, and the returned value keeps the input cursor.
    if (depth >= kMaxDepth || StackGuard::NearLimit()) {
        v.error = kErrorIllegalExpression;
        return v;
    }
    ++depth;
    TextLoop(v, input.level);
    --depth;
    return v;
}

void CCalcManager::TextLoop(ScriptValue& v, int32_t bound) {
    while (v.error == kErrorNone) {
        const char* p = v.cursor;
        char c = *p;
        // The end of the text stops without moving the cursor, while ';' is consumed.
        if (c == '\0') {
            break;
        }
        if (c == ';') {
            v.cursor = p + 1;
            break;
        }
        // A literal or name replaces v entirely, because it is the left operand for the next
        // operator.
        if (IsDigit(c)) {
            v = ReadNumber(p);
            continue;
        }
        if (c == '"') {
            v = ReadStringLiteral(p);
            continue;
        }
        if (c == '\'') {
            v = ReadCharConstant(p);
            continue;
        }
        const OperatorRow* row = FindOperator(p);
        if (!row) {
            v = ReadNameValue(p);
            continue;
        }
        // An operator that binds no tighter than the bound is left for the caller. For "1*2+3" at
        // bound 0, '*' (50) evaluates its right side with bound 50, which stops at '+' (40) and
        // gives 2; the loop then applies '+' to give 5. The same rule with equal precedence makes
        // "8-2-1" evaluate as (8-2)-1.
        if (row->precedence <= bound) {
            break;
        }
        const int32_t id = row->id;
        // The cursor and level move past the operator first, so RightOperand starts there and uses
        // the operator's precedence as its bound.
        const char* after = p + std::strlen(row->text);
        v.cursor = after;
        v.level = row->precedence;
        if (*after == '\0' && !MayEndExpression(id)) {
            v.error = kErrorIllegalOperator;
            break;
        }
        if (IsPutBack(id)) {
            // ")", "," and "]" are put back for the caller, which checks for them.
            v.cursor = p;
            break;
        }
        ScriptValue result = RunOperator(*row, v, p);
        // A result normally names no variable, so "a+1" cannot be assigned to. Operators that
        // KeepsName allows and pointer results keep their name.
        if (!(KeepsName(id) || result.kind == KindPointer)) {
            result.name.clear();
        }
        v = std::move(result);
    }
}

ScriptValue CCalcManager::RightOperand(const ScriptValue& left) {
    return Evaluate(ScriptValue(left.cursor, left.level));
}

ScriptValue CCalcManager::CombineValues(int32_t id, const ScriptValue& left, const ScriptValue& right) {
    // Only "+" and "-" take pointers, and only this pair is routed to pointer arithmetic. Any
    // other operator reaches BinaryOperation.
    if ((id == kOpAdd || id == kOpSubtract) && (left.kind == KindPointer || right.kind == KindPointer)) {
        return PointerArithmetic(id == kOpAdd, left, right);
    }
    return BinaryOperation(id, left, right);
}

ScriptValue CCalcManager::RunOperator(const OperatorRow& row, const ScriptValue& left, const char* opPos) {
    const int32_t id = row.id;
    switch (ClassOf(id)) {
    case OperatorClass::Binary: {
        ScriptValue right = RightOperand(left);
        // An error in the operand is returned as the result, with its own cursor.
        return right.error ? right : CombineValues(id, left, right);
    }
    case OperatorClass::Unary: {
        ScriptValue operand = RightOperand(left);
        return operand.error ? operand : UnaryOperation(id, operand);
    }
    case OperatorClass::Assign:
        return Assign(left);
    case OperatorClass::Compound:
        return CompoundAssign(id, left);
    case OperatorClass::IncDec:
        return IncrementDecrement(id, left);
    case OperatorClass::Paren: {
        // Bound 0 lets everything up to the closing ")" join the inner value. TextLoop puts the
        // ")" back so that it can be checked here and skipped, as in "(1+2)*3".
        ScriptValue inner = Evaluate(ScriptValue(left.cursor, 0));
        if (inner.error) {
            return inner;
        }
        if (*inner.cursor != ')') {
            return ScriptValue::Error(kErrorUnmatchedParenthesis, inner.cursor);
        }
        ++inner.cursor;
        return inner;
    }
    case OperatorClass::Other:
        break;
    }
    switch (id) {
    case kOpDereference:
        return Dereference(left, opPos);
    case kOpAddressOf:
        return AddressOfOperand(left);
    case kOpMax:
    case kOpMin:
        return MinMax(id == kOpMax, left);
    case kOpSizeof:
        return SizeOf(left);
    case kOpAbs:
    case kOpStrlen:
    case kOpStrupr:
    case kOpStrlwr:
    case kOpTostr:
    case kOpTohex:
        return OneArgumentFunction(id, left);
    default:
        if (IsExtension(id)) {
            return CallExtension(id, left);
        }
        // An unhandled id reports a message and gives an empty value at the cursor, with no error
        // set.
        ShowMessage("Missing Function In TwoParamsOperator");
        return ScriptValue(left.cursor);
    }
}

// ---- literals and names ----

ScriptValue CCalcManager::ReadNumber(const char* p) {
    // The value is held as 32 bits, so more than eight hex digits wrap. A bare "0x" gives 0, with
    // the cursor after the 'x'.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const char* q = p + 2;
        uint32_t value = 0;
        while (true) {
            char c = *q;
            int digit = IsDigit(c)               ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
            if (digit < 0) {
                break;
            }
            value = value * 16 + static_cast<uint32_t>(digit);
            ++q;
        }
        ScriptValue v = ScriptValue::Integer(KindUInt, value);
        v.cursor = q;
        return v;
    }
    // Also covers a lone "0", which gives 0 of KindUInt. For example, "0129" consumes all four
    // digits but converts only "012", which is 10.
    if (p[0] == '0' && p[1] != '.') {
        // Octal: all digits belong to the literal, but the conversion stops at the first 8 or 9.
        const char* q = p;
        uint32_t value = 0;
        bool converting = true;
        while (IsDigit(*q)) {
            if (*q > '7') {
                converting = false;
            }
            if (converting) {
                value = value * 8 + static_cast<uint32_t>(*q - '0');
            }
            ++q;
        }
        ScriptValue v = ScriptValue::Integer(KindUInt, value);
        v.cursor = q;
        return v;
    }
    // At most one '.' is taken, and a second one ends the number. A dot, or a value above
    // 2147483647 such as "3000000000", gives a double; otherwise the value is KindInt.
    const char* q = p;
    bool dot = false;
    std::string digits;
    while (IsDigit(*q) || (*q == '.' && !dot)) {
        if (*q == '.') {
            dot = true;
        }
        digits += *q;
        ++q;
    }
    double x = std::strtod(digits.c_str(), nullptr);
    ScriptValue v = (dot || x > 2147483647.0) ? ScriptValue::Real(KindDouble, x)
                                              : ScriptValue::Integer(KindInt, static_cast<int64_t>(x));
    v.cursor = q;
    return v;
}

ScriptValue CCalcManager::ReadCharConstant(const char* p) {
    char c = p[1];
    // An empty constant, or an unescaped quote character, is rejected at the opening quote.
    if (c == '\0' || c == '"' || c == '\'') {
        return ScriptValue::Error(kErrorIllegalStringConstant, p);
    }
    const char* q = p + 2;
    unsigned char value = static_cast<unsigned char>(c);
    // Only the listed escapes are accepted: "'\n'" gives 10, and any other letter after the
    // backslash is an error.
    if (c == '\\') {
        switch (p[2]) {
        case '"':
            value = 34;
            break;
        case '\'':
            value = 39;
            break;
        case '0':
            value = 0;
            break;
        case '?':
            value = 63;
            break;
        case '\\':
            value = 92;
            break;
        case 'n':
            value = 10;
            break;
        case 'r':
            value = 13;
            break;
        case 't':
            value = 9;
            break;
        case 'v':
            value = 11;
            break;
        default:
            return ScriptValue::Error(kErrorIllegalStringConstant, p);
        }
        q = p + 3;
    }
    if (*q != '\'') {
        return ScriptValue::Error(kErrorIllegalStringConstant, p);
    }
    ScriptValue v = ScriptValue::Integer(KindUChar, value);
    v.cursor = q + 1;
    return v;
}

ScriptValue CCalcManager::ReadStringLiteral(const char* p) {
    // The first '"' after the opening one closes the literal, with no escapes, so "\"ab\"" gives
    // ab.
    const char* close = std::strchr(p + 1, '"');
    if (!close) {
        return ScriptValue::Error(kErrorMissingQuote, p);
    }
    ScriptValue v = ScriptValue::String(std::string(p + 1, static_cast<size_t>(close - p - 1)));
    v.cursor = close + 1;
    return v;
}

ScriptValue CCalcManager::ReadNameValue(const char* p) {
    std::string name = ReadName(p, false);
    if (!name.empty()) {
        // A script function takes priority over a variable of the same name. CallFunction receives
        // the cursor just after the name.
        if (const UserFunction* f = FindFunction(name)) {
            return CallFunction(*f, p + name.size());
        }
    }
    return ReadVariablePath(p);
}

ScriptValue CCalcManager::ReadVariablePath(const char* p) {
    if (!variables) {
        return ScriptValue::Error(kErrorUnknownVariable, p);
    }
    return ReadPathParts(std::string(), p);
}

ScriptValue CCalcManager::ReadPathParts(std::string path, const char* p) {
    while (true) {
        std::string name = ReadName(p, true);
        if (name.empty()) {
            return ScriptValue::Error(kErrorUnknownVariable, p);
        }
        path += name;
        p += name.size();
        // The index is evaluated with bound 0 up to the put-back ']', converted to int and written
        // into the path, so "a[1+2].b" reads path "a[3].b".
        if (*p == '[') {
            ScriptValue index = Evaluate(ScriptValue(p + 1, 0));
            if (index.error) {
                return index;
            }
            if (*index.cursor != ']') {
                return ScriptValue::Error(kErrorUnmatchedParenthesis, index.cursor);
            }
            const char* after = index.cursor + 1;
            ConvertTo(index, KindInt);
            if (index.error) {
                // A failed conversion is reported after the ']' instead of at the index.
                return ScriptValue::Error(index.error, after);
            }
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "[%d]", static_cast<int>(index.intValue));
            path += buffer;
            p = after;
        }
        if (*p == '.') {
            path += '.';
            ++p;
            continue;
        }
        break;
    }
    return ReadPathType(path, p);
}

ScriptValue CCalcManager::ContinuePath(std::string path, const char* p) {
    if (*p == '.') {
        return ReadPathParts(path + '.', p + 1);
    }
    return ReadPathType(path, p);
}

ScriptValue CCalcManager::ReadPathType(const std::string& path, const char* p) {
    std::string type = variables->GetVariableType(path);
    if (type.empty()) {
        return ScriptValue::Error(kErrorUnknownVariable, p);
    }
    return ReadTyped(path, type, p);
}

ScriptValue CCalcManager::ReadTyped(const std::string& path, const std::string& type, const char* cursor) {
    ScriptValue v(cursor);
    v.name = path;
    uint8_t buffer[8] = {};
    const int32_t kind = KindOfTypeName(type);
    // A numeric kind reads exactly its width into the 8-byte buffer.
    if (kind >= KindChar && kind <= KindDouble) {
        const int size = KindWidth(kind);
        // A value is never made of bytes that were not read: a bound symbol wholly or partly beyond the end
        // of the data cannot be read.
        if (variables->ReadVariable(path, buffer, size) < size) {
            return ScriptValue::Error(kErrorCannotReadData, cursor);
        }
        v.kind = kind;
        LoadNumber(kind, buffer, v.intValue, v.realValue);
        return v;
    }
    if (type == "string") {
        v.kind = KindString;
        variables->ReadString(path, v.text);
        return v;
    }
    // A pointer type reads an 8-byte offset, and text keeps the pointee type: "int*" keeps "int".
    if (type.back() == '*') {
        if (variables->ReadVariable(path, buffer, 8) < 8) {
            return ScriptValue::Error(kErrorCannotReadData, cursor);
        }
        int64_t offset = 0;
        std::memcpy(&offset, buffer, 8);
        v.kind = KindPointer;
        v.intValue = offset;
        v.text = type.substr(0, type.size() - 1);
        return v;
    }
    // An unknown type reports a message and returns the named value without setting its kind.
    ShowMessage("Missing type in CalcVariable");
    return v;
}

// ---- functions ----

int CCalcManager::RegisterFunction(const std::string& name, const std::string& returnType,
                                   const char* bodyText, int64_t bodyStart, int64_t textEnd) {
    // Refuses empty names, names of operator functions, duplicates, a missing registry and return
    // types the registry does not size. It gives 0 on refusal and 1 on success.
    if (name.empty() || IsOperatorFunction(name) || FindFunction(name) || !variables ||
        variables->BaseTypeSize(returnType) < 0) {
        return 0;
    }
    auto f = std::make_unique<UserFunction>();
    f->name = name;
    std::string target;
    // A typedef return type is stored as its target, so returnKind is found from the resolved
    // name.
    f->returnType = variables->TypedefTarget(returnType, target) && !target.empty() ? target : returnType;
    f->bodyText = bodyText;
    f->bodyStart = bodyStart;
    f->textEnd = textEnd;
    f->returnKind = KindOfTypeName(f->returnType);
    // Compiled programs compare this counter, so registering a function makes them out of date.
    ++functionsVersion;
    // The index points into the objects that functions owns, and these do not move when the vector
    // grows.
    functionIndex[name] = f.get();
    functions.push_back(std::move(f));
    return 1;
}

int CCalcManager::AddFunctionParameter(const std::string& functionName, const std::string& type,
                                       const std::string& parameterName) {
    UserFunction* f = FindFunction(functionName);
    if (!f || !variables) {
        return 0;
    }
    int64_t size = variables->BaseTypeSize(type);
    if (size < 0) {
        return 0;
    }
    // A type of size 0 is accepted (the result is 1) but adds no parameter.
    if (size > 0) {
        f->parameterTypes.push_back(type);
        f->parameterNames.push_back(parameterName);
    }
    return 1;
}

UserFunction* CCalcManager::FindFunction(const std::string& name) const {
    auto f = functionIndex.find(name);
    return f == functionIndex.end() ? nullptr : f->second;
}

int32_t CCalcManager::EvaluateArguments(const char*& cursor, ScriptValue* values, int32_t& count) {
    const char* p = cursor;
    int32_t i = 0;
    bool closed = false;
    for (; i < count && !closed; ++i) {
        // Each argument is evaluated with the bound the caller set in values[i].level.
        values[i] = Evaluate(ScriptValue(p, values[i].level));
        if (values[i].error) {
            return values[i].error;
        }
        char c = *values[i].cursor;
        if (c == ',') {
            // A comma after the last slot means there are more arguments than count allows.
            if (i + 1 == count) {
                return kErrorIllegalParameterCount;
            }
        } else if (c == ')') {
            closed = true;
        } else {
            return kErrorUnmatchedParenthesis;
        }
        p = values[i].cursor + 1;
    }
    // On success the last argument ended at ")", so the cursor is past it. With count 0 the loop
    // does not run, the cursor is unchanged and no ")" is consumed. For example, "1,2)" with count
    // 3 gives count 2.
    cursor = p;
    count = i;
    return kErrorNone;
}
