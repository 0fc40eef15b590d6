#pragma once

#include <cstdint>
#include <string>

// The engine's error codes. A run carries one in ScriptValue::error and ExecContext::error; 0 is no error.
enum EngineError : int32_t {
    kErrorNone = 0,
    kErrorUnknownFunction = 1,
    kErrorIllegalOperator = 2,
    kErrorDivideByZero = 3,
    kErrorUnmatchedParenthesis = 4,
    kErrorUnknownVariable = 5, // unknown or read-only
    kErrorIllegalConversion = 6,
    kErrorMissingQuote = 7,
    kErrorIllegalParameterType = 8,
    kErrorMissingSemicolon = 9,
    kErrorCannotRegisterVariable = 10,
    kErrorIllegalExpression = 11,
    kErrorNoParenthesis = 12,
    kErrorCannotRegisterTypedef = 13,
    kErrorIllegalDirective = 14,
    kErrorCannotFindFile = 15,
    kErrorIllegalStructDeclaration = 16,
    kErrorCannotRegisterMember = 17,
    kErrorCannotRegisterStruct = 18,
    kErrorIllegalCharacter = 19,
    kErrorIllegalPointerUse = 20,
    kErrorIllegalStringConstant = 21,
    kErrorMaximumLoop = 22,
    kErrorCannotReadData = 23, // bytes at or past the end of the data
    kErrorIllegalFunctionCall = 24,
    kErrorIllegalParameterCount = 25,
    kErrorReturnTypeMismatch = 26,
    kErrorIllegalPrototype = 27,
    kErrorCannotRegisterFunction = 28,
    kErrorPrototypeMismatch = 29,
    kErrorIllegalFunctionDeclaration = 30,
    kErrorUnreachableStatement = 31,
    kErrorStringLength = 32,
    kErrorUnknown = 33,
};

// The texts of the error codes in the two UI languages (0 Japanese, 1 English). A code outside kErrorNone to
// kErrorStringLength has the texts of kErrorUnknown, "Unknown error".
namespace EngineErrors {

constexpr int32_t kUnknownError = kErrorUnknown;

// The text as UTF-8, for output on this platform.
const char* TextUtf8(int32_t code, int32_t language);
// The text in code page 932, the engine's own text encoding.
std::string Text(int32_t code, int32_t language);

} // namespace EngineErrors
