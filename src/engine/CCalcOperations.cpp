// The evaluator's handlers that reach beyond the value operators: assignments, pointers, built-in functions
// and calls of script functions.
#include "engine/CCalcManager.h"

#include "engine/CFlowManager.h"
#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/ExecContext.h"
#include "engine/ScriptArithmetic.h"
#include "engine/ScriptNames.h"
#include "engine/ScriptOperators.h"
#include "engine/StackGuard.h"
#include "platform/CodePage932.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace ScriptOperators;

namespace {

using ScriptNames::EndsWithStar;

// Returns a copy whose cursor points where parsing resumes; each handler below uses it to hand
// back its result placed after the text it consumed, while keeping every other field of the value.
ScriptValue WithCursor(ScriptValue v, const char* cursor) {
    v.cursor = cursor;
    return v;
}

// Multibyte case mapping of code page 932: single-byte letters change, a double-byte character is one unit
// and stays as it is (its trail byte may look like a letter).
std::string MapCase(const std::string& s, bool upper) {
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // A lead byte with a byte after it skips both bytes, so a trail byte that falls in
        // 'A'..'Z' or 'a'..'z' is never changed. A lead byte in the last position has no partner,
        // so it goes on to the letter tests below like any single byte.
        if (CodePage932::IsLeadByte(c) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        // Only ASCII letters change, by moving between the two alphabets; for example 'q' - 'a' +
        // 'A' gives 'Q'. Every other single byte is kept.
        if (upper && c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 'a' + 'A');
        } else if (!upper && c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace

// ---- assignments ----

int32_t CCalcManager::StoreNumber(const std::string& name, const ScriptValue& value, bool pointers) {
    double x = 0;
    // Every number is stored as a double. A pointer's offset is converted only when `pointers` is
    // set. Otherwise a pointer, a non-numeric value or a value carrying an error is refused with
    // kErrorIllegalConversion before the variable is touched.
    if (value.kind == KindPointer && pointers) {
        x = static_cast<double>(value.intValue);
    } else if (ScriptArithmetic::IsNumeric(value.kind) && value.error == kErrorNone) {
        x = ScriptArithmetic::ToDouble(ScriptArithmetic::NumberOf(value));
    } else {
        return kErrorIllegalConversion;
    }
    // SetNumber returning false, whether the name is unknown or the store is refused, is reported
    // as kErrorUnknownVariable.
    return variables->SetNumber(name, x) ? kErrorNone : kErrorUnknownVariable;
}

int32_t CCalcManager::StoreIntoPointerVariable(const ScriptValue& left, const ScriptValue& right) {
    int64_t stored = 0;
    // A string is written through the pointer and a number through the pointer as a double. A
    // pointer replaces the pointer variable's own offset instead.
    if (right.kind == KindString) {
        stored = variables->SetStringThroughPointer(left.name, right.text);
    } else if (right.kind == KindPointer) {
        if (left.kind != KindPointer) {
            return kErrorIllegalOperator;
        }
        // Copying one pointer into another needs the same pointed-to type text on both sides. For
        // example, two pointers whose text is "int" match, while "int" and "short" do not.
        if (left.text != right.text) {
            return kErrorIllegalConversion;
        }
        return StoreNumber(left.name, right, true);
    } else if (!ScriptArithmetic::IsNumeric(right.kind) || right.error) {
        return kErrorIllegalConversion;
    } else {
        stored = variables->SetNumberThroughPointer(
            left.name, ScriptArithmetic::ToDouble(ScriptArithmetic::NumberOf(right)));
    }
    // The through-pointer setters report failure as zero, which becomes kErrorUnknownVariable.
    return stored ? kErrorNone : kErrorUnknownVariable;
}

ScriptValue CCalcManager::Assign(const ScriptValue& left) {
    // An error in the right operand is returned unchanged, so nothing is stored.
    ScriptValue right = RightOperand(left);
    if (right.error) {
        return right;
    }
    return AssignRight(left, right);
}

ScriptValue CCalcManager::AssignRight(const ScriptValue& left, const ScriptValue& right) {
    // A nameless left operand (a value that is no variable) and an undeclared name both end in
    // kErrorUnknownVariable at the right operand's cursor.
    std::string type = left.name.empty() ? std::string() : variables->GetVariableType(left.name);
    if (type.empty()) {
        return ScriptValue::Error(kErrorUnknownVariable, right.cursor);
    }
    int32_t error = kErrorNone;
    // The declared type chooses the store. A type ending in '*' stores through or into a pointer,
    // a string variable takes the right side converted to text, and anything else stores a number
    // without accepting pointers.
    if (EndsWithStar(type)) {
        error = StoreIntoPointerVariable(left, right);
    } else if (left.kind == KindString) {
        ScriptValue s = right;
        ConvertTo(s, KindString);
        if (s.error) {
            error = s.error;
        } else if (!variables->SetString(left.name, s.text)) {
            error = kErrorUnknownVariable;
        }
    } else {
        error = StoreNumber(left.name, right, false);
    }
    // On success the unconverted right value is the result, so an enclosing expression sees what
    // was assigned, not the stored form.
    return error ? ScriptValue::Error(error, right.cursor) : right;
}

ScriptValue CCalcManager::CompoundAssign(int32_t id, const ScriptValue& left) {
    ScriptValue right = RightOperand(left);
    if (right.error) {
        return right;
    }
    return CompoundRight(id, left, right);
}

ScriptValue CCalcManager::Updated(int32_t id, const ScriptValue& left, const ScriptValue& right) {
    // ArithmeticOf turns the compound operator into its plain arithmetic operator. Pointers accept
    // only addition and subtraction, which move them by whole elements.
    const int32_t arithmetic = ArithmeticOf(id);
    if (left.kind != KindPointer) {
        return BinaryOperation(arithmetic, left, right);
    }
    if (arithmetic != kOpAdd && arithmetic != kOpSubtract) {
        return ScriptValue::Error(kErrorIllegalOperator, right.cursor);
    }
    return PointerArithmetic(arithmetic == kOpAdd, left, right);
}

int32_t CCalcManager::StoreUpdated(const std::string& name, const ScriptValue& value) {
    if (value.kind == KindString) {
        return variables->SetString(name, value.text) ? kErrorNone : kErrorUnknownVariable;
    }
    return StoreNumber(name, value, true);
}

ScriptValue CCalcManager::CompoundRight(int32_t id, const ScriptValue& left, const ScriptValue& right) {
    const ScriptValue result = Updated(id, left, right);
    if (result.error) {
        return result;
    }
    std::string type = left.name.empty() ? std::string() : variables->GetVariableType(left.name);
    if (type.empty()) {
        return ScriptValue::Error(kErrorUnknownVariable, right.cursor);
    }
    // A pointer-typed variable takes the updated pointer through StoreIntoPointerVariable, whose
    // type-text check passes because PointerArithmetic keeps the text. Other variables go through
    // StoreUpdated, which allows pointer offsets and strings.
    const int32_t error =
        EndsWithStar(type) ? StoreIntoPointerVariable(left, result) : StoreUpdated(left.name, result);
    // The result is the updated value, placed at the right operand's cursor.
    return error ? ScriptValue::Error(error, right.cursor) : WithCursor(result, right.cursor);
}

ScriptValue CCalcManager::IncrementDecrement(int32_t id, const ScriptValue& current) {
    // A postfix step arrives with the operand already evaluated (a non-void value). A prefix step
    // still has to read its operand from the text on the right.
    const bool postfix = current.kind != KindVoid;
    ScriptValue operand = current;
    if (!postfix) {
        operand = RightOperand(current);
        if (operand.error) {
            return operand;
        }
    }
    return IncrementDecrementOperand(id, current, operand);
}

ScriptValue CCalcManager::IncrementDecrementOperand(int32_t id, const ScriptValue& current,
                                                    const ScriptValue& operand) {
    const bool postfix = current.kind != KindVoid;
    // The step is a char 1, so the usual arithmetic rules of Updated decide the result's kind,
    // just as for `x + 1`.
    ScriptValue one = ScriptValue::Integer(KindChar, 1);
    one.cursor = operand.cursor;
    // Only a postfix step may move a pointer; a prefix step on a pointer is refused.
    if (operand.kind == KindPointer && !postfix) {
        return ScriptValue::Error(kErrorIllegalConversion, operand.cursor);
    }
    const ScriptValue updated = Updated(id, operand, one);
    if (updated.error) {
        return updated;
    }
    if (operand.name.empty() || variables->GetVariableType(operand.name).empty()) {
        return ScriptValue::Error(kErrorUnknownVariable, operand.cursor);
    }
    const int32_t error = StoreUpdated(operand.name, updated);
    if (error) {
        return ScriptValue::Error(error, operand.cursor);
    }
    // A postfix step yields the value from before the store, a prefix step the updated one.
    if (postfix) {
        return WithCursor(operand, current.cursor);
    }
    return WithCursor(updated, operand.cursor);
}

// ---- pointers ----

ScriptValue CCalcManager::PointerArithmetic(bool add, const ScriptValue& left, const ScriptValue& right) {
    // Two pointers cannot be added or subtracted, and an integer minus a pointer is refused. What
    // remains is a pointer plus or minus an integer, in either order for the addition.
    if (left.kind == KindPointer && right.kind == KindPointer) {
        return ScriptValue::Error(kErrorIllegalOperator, right.cursor);
    }
    if (!add && right.kind == KindPointer) {
        return ScriptValue::Error(kErrorIllegalOperator, right.cursor);
    }
    const ScriptValue& pointer = left.kind == KindPointer ? left : right;
    ScriptValue n = left.kind == KindPointer ? right : left;
    if (!IsIntegerKind(n.kind)) {
        return ScriptValue::Error(kErrorIllegalOperator, right.cursor);
    }
    // The integer is taken as an int and scaled by the size of the pointed-to type. With offset
    // 100, n = 3 and size 4, the result is 112 when adding and 88 when subtracting. The unsigned
    // arithmetic wraps instead of overflowing.
    ConvertTo(n, KindInt);
    int64_t size = variables->TypeSize(pointer.text);
    // An unknown type or a zero size gives no element to step by.
    if (size < 1) {
        return ScriptValue::Error(kErrorIllegalOperator, right.cursor);
    }
    uint64_t distance = static_cast<uint64_t>(n.intValue) * static_cast<uint64_t>(size);
    ScriptValue result = pointer;
    uint64_t offset = static_cast<uint64_t>(pointer.intValue);
    result.intValue = static_cast<int64_t>(add ? offset + distance : offset - distance);
    result.cursor = right.cursor;
    result.error = kErrorNone;
    return result;
}

ScriptValue CCalcManager::Dereference(const ScriptValue& left, const char* opPos) {
    ScriptValue operand = RightOperand(left);
    if (operand.error) {
        return operand;
    }
    return DereferenceValue(operand, opPos);
}

ScriptValue CCalcManager::DereferenceValue(const ScriptValue& operand, const char* opPos) {
    if (operand.kind != KindPointer) {
        return ScriptValue::Error(kErrorIllegalOperator, operand.cursor);
    }
    // A pointer's text names the type it points at, so its kind tells how to read the target. An
    // unknown name is refused.
    int32_t kind = KindOfTypeName(operand.text);
    if (kind == KindNone) {
        return ScriptValue::Error(kErrorIllegalOperator, operand.cursor);
    }
    ScriptValue v(operand.cursor);
    v.name = operand.name;
    int64_t size = variables->BaseTypeSize(operand.text);
    int64_t offset = operand.intValue;
    int64_t used = variables->MemoryUsed();
    const uint8_t* base = variables->MemoryBase();
    // The whole element must lie inside used memory. With 64 bytes used and a size of 4, offsets 0
    // to 60 are readable. A void target is never read.
    bool readable = offset >= 0 && size > 0 && base && offset <= used - size && kind != KindVoid;
    if (readable) {
        v.kind = kind;
        if (kind == KindString) {
            uint32_t id = 0;
            // A string slot holds a 4-byte id into the variable manager's strings, not the
            // characters themselves.
            std::memcpy(&id, base + offset, 4);
            readable = variables->GetString(id, v.text);
        } else if (kind == KindPointer) {
            std::memcpy(&v.intValue, base + offset, 8);
            // Reading a pointer through a pointer drops one '*' from the text. For example, a
            // pointer with text "int*" yields a pointer with text "int".
            v.text = operand.text.substr(0, operand.text.size() - 1);
        } else {
            LoadNumber(kind, base + offset, v.intValue, v.realValue);
        }
    }
    if (!readable) {
        // "*p = v" at the very start of the outermost expression may store through a pointer whose target
        // cannot be read.
        if (opPos != exprStart) {
            return ScriptValue::Error(kErrorIllegalPointerUse, operand.cursor);
        }
        v.kind = KindVoid;
        v.intValue = 0;
        v.realValue = 0;
        v.text.clear();
    }
    return v;
}

ScriptValue CCalcManager::AddressOfOperand(const ScriptValue& left) {
    ScriptValue operand = RightOperand(left);
    if (operand.error) {
        return operand;
    }
    return AddressOfValue(operand);
}

ScriptValue CCalcManager::AddressOfValue(const ScriptValue& operand) {
    // AddressOf gives a negative offset for a name without storage. The new pointer's text is the
    // variable's declared type.
    int64_t offset = operand.name.empty() ? -1 : variables->AddressOf(operand.name);
    if (offset < 0) {
        return ScriptValue::Error(kErrorIllegalOperator, operand.cursor);
    }
    ScriptValue v = ScriptValue::Pointer(offset, variables->GetVariableType(operand.name));
    v.cursor = operand.cursor;
    return v;
}

// ---- built-in functions ----

ScriptValue CCalcManager::OneArgumentFunction(int32_t id, const ScriptValue& left) {
    // The argument is evaluated from a fresh start at the cursor and must end at ')'. The result
    // continues just after that parenthesis.
    ScriptValue arg = Evaluate(ScriptValue(left.cursor, 0));
    if (arg.error) {
        return arg;
    }
    if (*arg.cursor != ')') {
        return ScriptValue::Error(kErrorIllegalOperator, arg.cursor);
    }
    const char* after = arg.cursor + 1;
    return OneArgumentValue(id, std::move(arg), after);
}

ScriptValue CCalcManager::OneArgumentValue(int32_t id, ScriptValue arg, const char* after) {
    char buffer[64];
    switch (id) {
    case kOpAbs: {
        // abs works on the argument converted to int. An argument that will not convert is
        // reported at the cursor after ')'.
        ConvertTo(arg, KindInt);
        if (arg.error) {
            return ScriptValue::Error(kErrorIllegalConversion, after);
        }
        int64_t v = arg.intValue < 0 ? -arg.intValue : arg.intValue;
        return WithCursor(ScriptValue::Integer(KindInt, v), after);
    }
    case kOpStrlen:
        if (arg.kind != KindString) {
            return ScriptValue::Error(kErrorIllegalParameterType, after);
        }
        // The length counts bytes, so a double-byte character counts as two.
        return WithCursor(ScriptValue::Integer(KindInt, static_cast<int64_t>(arg.text.size())), after);
    case kOpStrupr:
    case kOpStrlwr: {
        // strupr and strlwr change the string a pointer refers to in place and return a void
        // value.
        ScriptValue r = CaseConvert(id == kOpStrupr, arg);
        r.cursor = after;
        return r;
    }
    case kOpTostr:
        // Signed kinds print with a sign and unsigned kinds without one. A real prints through a
        // 512-character buffer, which is then cut to the length snprintf reports.
        if (IsSignedIntegerKind(arg.kind)) {
            std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(arg.intValue));
        } else if (IsIntegerKind(arg.kind)) {
            std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(arg.intValue));
        } else if (IsRealKind(arg.kind)) {
            std::string text(512, '\0');
            int n = std::snprintf(&text[0], text.size(), "%lf", arg.realValue);
            text.resize(n > 0 ? static_cast<size_t>(n) : 0);
            return WithCursor(ScriptValue::String(text), after);
        } else {
            return ScriptValue::Error(kErrorIllegalParameterType, after);
        }
        return WithCursor(ScriptValue::String(buffer), after);
    case kOpTohex: {
        uint64_t bits = static_cast<uint64_t>(arg.intValue);
        // The digit count follows the kind's width: 2 for char, 4 for short and 8 for int. For
        // example, a short -1 masks to 0xFFFF and prints "FFFF". A float prints its 32 bits and a
        // double its 64 bits, high word first.
        switch (arg.kind) {
        case KindChar:
        case KindUChar:
            std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(bits & 0xFF));
            break;
        case KindShort:
        case KindUShort:
            std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(bits & 0xFFFF));
            break;
        case KindInt:
        case KindUInt:
            std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(bits & 0xFFFFFFFFu));
            break;
        case KindFloat: {
            float f = static_cast<float>(arg.realValue);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            std::snprintf(buffer, sizeof buffer, "%08X", u);
            break;
        }
        case KindDouble: {
            uint64_t u;
            std::memcpy(&u, &arg.realValue, 8);
            std::snprintf(buffer, sizeof buffer, "%08X%08X", static_cast<unsigned>(u >> 32),
                          static_cast<unsigned>(u & 0xFFFFFFFFu));
            break;
        }
        case KindString: {
            // A string becomes two digits per byte, so the length limit is checked on the doubled
            // size before anything is built. For example, "AB" becomes "4142".
            if (arg.text.size() * 2 > kMaxStringLength) {
                return ScriptValue::Error(kErrorStringLength, after);
            }
            std::string hex;
            hex.reserve(arg.text.size() * 2);
            for (unsigned char c : arg.text) {
                std::snprintf(buffer, sizeof buffer, "%02X", c);
                hex += buffer;
            }
            return WithCursor(ScriptValue::String(hex), after);
        }
        default:
            return ScriptValue::Error(kErrorIllegalParameterType, after);
        }
        return WithCursor(ScriptValue::String(buffer), after);
    }
    default:
        // An id without a case shows a message and returns an empty value after the ')'.
        ShowMessage("Missing Function In OneParamsFunction");
        return ScriptValue(after);
    }
}

ScriptValue CCalcManager::CaseConvert(bool upper, const ScriptValue& arg) {
    // Only a pointer whose text is "string" is accepted. The 8 bytes at its offset must lie inside
    // used memory and hold a known string id.
    if (arg.kind != KindPointer || arg.text != "string") {
        return ScriptValue::Error(kErrorIllegalParameterType, arg.cursor);
    }
    int64_t offset = arg.intValue;
    const uint8_t* base = variables->MemoryBase();
    if (!base || offset < 0 || offset > variables->MemoryUsed() - 8) {
        return ScriptValue::Error(kErrorIllegalPointerUse, arg.cursor);
    }
    int64_t id = 0;
    std::memcpy(&id, base + offset, 8);
    std::string text;
    if (!variables->GetString(id, text)) {
        return ScriptValue::Error(kErrorIllegalPointerUse, arg.cursor);
    }
    variables->SetStringById(id, MapCase(text, upper));
    return ScriptValue(arg.cursor);
}

ScriptValue CCalcManager::MinMax(bool isMax, const ScriptValue& left) {
    ScriptValue a = Evaluate(ScriptValue(left.cursor, 0));
    if (a.error) {
        return a;
    }
    // The text must read "a, b)". Each part is evaluated from a fresh start, and a missing ',' or
    // ')' is reported where it was expected.
    if (*a.cursor != ',') {
        return ScriptValue::Error(kErrorIllegalOperator, a.cursor);
    }
    ScriptValue b = Evaluate(ScriptValue(a.cursor + 1, 0));
    if (b.error) {
        return b;
    }
    if (*b.cursor != ')') {
        return ScriptValue::Error(kErrorIllegalOperator, b.cursor);
    }
    const char* after = b.cursor + 1;
    return MinMaxValues(isMax, std::move(a), std::move(b), after);
}

ScriptValue CCalcManager::MinMaxValues(bool isMax, ScriptValue a, ScriptValue b, const char* after) {
    // Both values are converted to their common kind before comparing. Kinds without a common
    // kind, and strings, are refused.
    int32_t common = CommonKind(a.kind, b.kind);
    if (common == KindNone) {
        return ScriptValue::Error(kErrorIllegalConversion, after);
    }
    if (common == KindString) {
        return ScriptValue::Error(kErrorIllegalOperator, after);
    }
    ConvertTo(a, common);
    ConvertTo(b, common);
    bool aLarger = IsRealKind(common) ? a.realValue > b.realValue : a.intValue > b.intValue;
    // On equal values aLarger is false, so max returns b and min returns a. Clearing the name
    // keeps the result from being stored to as a variable.
    ScriptValue r = (aLarger == isMax) ? a : b;
    r.name.clear();
    r.error = kErrorNone;
    r.cursor = after;
    return r;
}

ScriptValue CCalcManager::SizeOf(const ScriptValue& left) {
    // Everything up to the first ')' is taken first as a variable name and then as a type name.
    // "unsignedint" becomes "unsigned int", but "unsigned*" is left as it is.
    const char* close = std::strchr(left.cursor, ')');
    if (!close) {
        return ScriptValue::Error(kErrorUnmatchedParenthesis, left.cursor);
    }
    std::string text(left.cursor, static_cast<size_t>(close - left.cursor));
    std::string type = variables->GetVariableType(text);
    if (type.empty()) {
        type = text;
        if (type.compare(0, 8, "unsigned") == 0 && type.size() > 8 && type.substr(8) != "*") {
            type.insert(8, " ");
        }
    }
    int64_t size = variables->TypeSize(type);
    if (size < 0) {
        return ScriptValue::Error(kErrorUnknownVariable, close + 1);
    }
    // The size is an unsigned int. A negative size from TypeSize means the name matched no
    // variable or type.
    return WithCursor(ScriptValue::Integer(KindUInt, size), close + 1);
}

// ---- script functions ----

ScriptValue CCalcManager::StoreArgument(const std::string& type, const std::string& name,
                                        const ScriptValue& arg) {
    // A pointer parameter takes only a pointer whose text plus '*' equals the parameter type. For
    // example, a pointer with text "int" fits an "int*" parameter.
    if (EndsWithStar(type)) {
        if (arg.kind != KindPointer) {
            return ScriptValue::Error(kErrorIllegalParameterType, arg.cursor);
        }
        if (arg.text + "*" != type) {
            return ScriptValue::Error(kErrorIllegalConversion, arg.cursor);
        }
        StoreNumber(name, arg, true);
    } else if (arg.kind == KindString) {
        // A string parameter whose text the memory limit refuses ends the run as any refused store does.
        if (!variables->SetString(name, arg.text) && variables->GetVariableType(name) == "string") {
            // Only a refused store into a parameter that is declared "string" is an error here.
            return ScriptValue::Error(kErrorUnknownVariable, arg.cursor);
        }
    } else if (StoreNumber(name, arg, false) == kErrorIllegalConversion) {
        // A refused store of an argument is not an error of the call.
        return ScriptValue::Error(kErrorIllegalConversion, arg.cursor);
    }
    // A successful argument store yields a void value at the argument's cursor.
    return ScriptValue(arg.cursor);
}
