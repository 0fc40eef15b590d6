#pragma once

#include "engine/EngineErrors.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CompiledSequence;
struct StatementRecord;

// A range of the script text that a statement evaluates as an expression: text[from..to], compacted, with ";"
// appended when `semicolon`. `kept` is the evaluator's copy once it was made, `program` its compiled form
// once it was found.
struct ExpressionRange {
    int64_t from = 0;
    int64_t to = -1;
    bool semicolon = false;
    const char* kept = nullptr;
    const CompiledSequence* program = nullptr;
};

// Where a statement's analysis found a fault: the error code and the position it is reported at.
struct AnalysisFault {
    int32_t code = kErrorNone;
    int64_t pos = 0;
};

// A statement body: braced (start after "{", last at "}") or one statement (last at its ";").
struct BodyRange {
    int64_t start = 0;
    int64_t last = 0;
    bool braced = false;
};

// One branch of an if chain: an "if (condition)" or the final "else", with its body. A fault found before the
// condition (preFault) or in the body (bodyFault) ends the chain there, after the conditions before it were
// evaluated.
struct IfBranch {
    int64_t at = 0; // the "if"
    bool isElse = false;
    AnalysisFault preFault;
    ExpressionRange condition;
    AnalysisFault bodyFault;
    BodyRange body;
    // The record of the body's first statement, and whether the body was found plain (CFlowManager::
    // RunPlainBody) since it last ran as a range.
    StatementRecord* bodyFirst = nullptr;
    bool plain = false;
};

// The analysis of a while, for or return statement: everything found from the text before anything runs.
struct LoopAnalysis {
    AnalysisFault fault;
    ExpressionRange condition;
    ExpressionRange step;
    int64_t initFrom = 0; // for: the initialiser, text[initFrom..initEnd]
    int64_t initEnd = 0;
    BodyRange body;
    // The record of the body's first statement.
    StatementRecord* bodyFirst = nullptr;
};

// One step of a declaration (CFlowManager::DoDeclaration) as read from the text: its names, array sizes and
// initialisers are found once; the registrations and evaluations are made each time it runs.
struct DeclarationStep {
    enum Kind : int8_t {
        kRegister,    // "name" before "," or ";": registered without a count
        kArray,       // "name[size]": the size evaluated, the name registered with it when it is above 0
        kInitialised, // "name = ...": registered with the flags, then "name = ...;" evaluated; the last step
        kEnd,         // ";": the declaration ends before pos
        kFault,       // code raised at pos
    };
    Kind kind = kFault;
    std::string name;
    int64_t namePos = 0;
    // kInitialised: the ";" that ends the initialiser (-1 when none); kEnd, kFault: the position.
    int64_t pos = 0;
    int32_t code = kErrorNone;
    // kArray: the size, text[after "["..before "]"]; kInitialised: text[namePos..before ";"].
    ExpressionRange expression;
};

// What a declaration at position `at` reads as: its type name (empty when the first word names no type) and
// its steps. The type depends on the typedefs and structs of typesVersion; everything else on the text alone.
struct DeclarationReading {
    int64_t at = -1;
    uint32_t typesVersion = 0;
    bool dbcs = false;
    std::string type;
    std::vector<DeclarationStep> steps;
};

// The keywords that start a statement; kKeywordNone for any other word.
enum StatementKeyword : int8_t {
    kKeywordNone = 0,
    kKeywordConst,
    kKeywordStruct,
    kKeywordIf,
    kKeywordWhile,
    kKeywordFor,
    kKeywordSwitch,
    kKeywordCase, // "case" or "default"
    kKeywordTypedef,
    kKeywordBreak,
    kKeywordReturn,
};

// How the interpreter runs a statement, decided by its first word.
enum StatementDispatch : int8_t {
    kDispatchUndecided = 0,
    kDispatchDeclaration,
    kDispatchPrototype,
    kDispatchFunctionDefinition, // reached while running: kErrorUnreachableStatement
    kDispatchCall,
    kDispatchKeyword,
    kDispatchOther, // decided by the first byte and whether the word names a variable
};

// What follows a type word, as CFlowManager::ClassifyDeclaration finds it.
enum DeclarationForm : int8_t {
    kFormUnknown = -1, // not yet asked
    kFormVariables = 0,
    kFormPrototype,
    kFormFunctionBody, // a "(" before the ";" and a "{" too
    kFormNoSemicolon,
};

// What the interpreter learned about the statement that starts (after blanks) at one position of one text
// when run over a range ending at one position: its first word and how it is classified. The parts that
// depend on declarations made while the script runs are kept with the version of what they depend on.
struct StatementRecord {
    const char* text = nullptr;
    int64_t end = 0;   // the range's last position
    int64_t pos = 0;   // the position the statement was looked up at
    int64_t start = 0; // after blanks and comments
    std::string word;
    char first = 0; // the byte at start (0 beyond the range)
    StatementKeyword keyword = kKeywordNone;
    bool operatorFunction = false;
    // TypeSize(word) >= 0, for the types version typesVersion (typesKnown false: not yet asked).
    bool typesKnown = false;
    bool isType = false;
    uint32_t typesVersion = 0;
    // FindFunction(word) != null, for the function table's version.
    bool functionsKnown = false;
    bool isFunction = false;
    uint32_t functionsVersion = 0;
    // The word's interned id in the registry, of generation nameGeneration.
    int32_t wordId = -1;
    uint32_t nameGeneration = 0;
    bool wordIdKnown = false;
    // Whether the word names a visible variable, while the registry's visibility count stays.
    uint64_t wordVisibility = ~0ull;
    bool wordVisible = false;
    DeclarationForm declarationKind = kFormUnknown; // ClassifyDeclaration, once asked
    // Expression statement: the ";" that ends it (-2: not yet searched) and the expression.
    int64_t semicolon = -2;
    ExpressionRange expression;
    // if chains, loops and return, once analysed.
    bool analysed = false;
    std::vector<IfBranch> branches;
    LoopAnalysis loop;
    // How the dispatcher handles the statement, for the types and function table versions it was decided
    // with.
    StatementDispatch dispatch = kDispatchUndecided;
    uint32_t dispatchTypes = 0;
    uint32_t dispatchFunctions = 0;
    // Where the statement left the position last time, and the position after the blanks that follow.
    int64_t leftAt = -1;
    int64_t nextStart = -1;
    // The record of the statement that ran after this one when the range had no sequence to follow there (a
    // range's first runs): its second run finds its records through these instead of looking each one up.
    StatementRecord* next = nullptr;
    // For the first statement of a range: the records of the range's statements in the order they ran last
    // time, this one first.
    std::vector<StatementRecord*> sequence;
    // Runs of the range that begins with this statement.
    uint32_t rangeRuns = 0;
    // The reading of the declaration this statement made last (a declaration statement, a const, a "$"
    // declaration of the binding), shared with a run of it that is still going on.
    std::shared_ptr<DeclarationReading> declaration;
};
