// The declarations a script makes while it runs: variables, constants, typedefs, structs and the prototypes
// and bodies of its functions.
#include "engine/CFlowManager.h"

#include "engine/CCalcManager.h"
#include "engine/CVariableManager.h"
#include "engine/EngineErrors.h"
#include "engine/ScriptNames.h"

#include <cstring>

namespace {

using ScriptNames::IsNameChar;

} // namespace

// Adds one declarator: with a struct name it becomes a member of that struct (flags are not passed
// there), otherwise a variable at the variables' current scope level. A refusal fails the
// statement at the name's position and returns false, which stops the steps after it.
bool CFlowManager::RegisterDeclarator(ExecContext& ctx, const std::string& structName,
                                      const std::string& type, const std::string& name, int64_t count,
                                      int32_t flags, int64_t pos) {
    if (!structName.empty()) {
        if (!variables->AddStructMember(structName, type, name, count)) {
            Fail(ctx, kErrorCannotRegisterMember, pos);
            return false;
        }
        return true;
    }
    if (!variables->RegisterVariable(type, name, count, flags, variables->ScopeLevel())) {
        Fail(ctx, kErrorCannotRegisterVariable, pos);
        return false;
    }
    return true;
}

// Inline in both runs of a declaration's steps: the one as it is read and the one from its reading.
inline bool CFlowManager::RunDeclarationStep(ExecContext& ctx, const std::string& structName,
                                             const std::string& type, int32_t flags, DeclarationStep& s) {
    // The evaluations go through kept texts where EvaluateRange would keep them.
    const bool keep = runDepth > 1 || compileTopLevel;
    // The return value tells the caller whether to go on to the next step. Only a registered plain
    // name or array does; an initialised declarator, the end and every fault stop.
    switch (s.kind) {
    case DeclarationStep::kRegister:
        return RegisterDeclarator(ctx, structName, type, s.name, 0, 0, s.namePos);
    case DeclarationStep::kArray: {
        // The size is the text between the brackets, converted to an integer. Its error points at
        // the cursor the evaluation left, or at the name when it left none.
        ScriptValue size = EvaluateExpression(ctx, s.expression, keep);
        if (!size.error) {
            ConvertTo(size, KindInt);
        }
        if (size.error) {
            Fail(ctx, size.error, size.cursor ? size.cursor - ctx.text : s.namePos);
            return false;
        }
        // A size of zero or less registers nothing and the reading goes on. With "a[4]" the
        // variable is registered with a count of 4.
        return size.intValue <= 0 ||
               RegisterDeclarator(ctx, structName, type, s.name, size.intValue, 0, s.namePos);
    }
    case DeclarationStep::kInitialised: {
        // The name is registered with the statement's flags before its initialiser runs, because
        // the expression starts at the name and assigns to it.
        if (!RegisterDeclarator(ctx, structName, type, s.name, 0, flags, s.namePos)) {
            return false;
        }
        if (s.pos < 0) {
            Fail(ctx, kErrorMissingSemicolon, s.namePos);
            return false;
        }
        // "int a = 2 * b;" evaluates "a = 2 * b" as one assignment.
        ScriptValue v = EvaluateExpression(ctx, s.expression, keep);
        if (v.error) {
            Fail(ctx, v.error, v.cursor ? v.cursor - ctx.text : s.namePos);
            return false;
        }
        // The statement ends with the initialiser: the position moves past its ";" and false stops
        // the steps.
        ctx.pos = s.pos + 1;
        return false;
    }
    case DeclarationStep::kEnd:
        ctx.pos = s.pos;
        return false;
    default:
        Fail(ctx, s.code, s.pos);
        return false;
    }
}

// Reads the type and then each declarator, handing every step to visit as soon as it is read. A
// false from visit stops the reading after a plain name or an array size; an end, an initialiser
// or a fault ends it anyway.
template <typename Visit>
void CFlowManager::ReadDeclarationSteps(const ExecContext& ctx, std::string& type, Visit&& visit) const {
    int64_t p = ReadTypeName(ctx, ctx.pos, type);
    const char* t = ctx.text;
    while (true) {
        p = SkipBlanks(ctx, p);
        DeclarationStep step;
        step.namePos = p;
        step.name = ReadName(ctx, p, dbcsNames != 0);
        p += static_cast<int64_t>(step.name.size());
        // After an array size only ";" and "," end the declarator; anything else is read as if it followed
        // the name, so "int a[3] = ..." registers "a" a second time (kErrorCannotRegisterVariable).
        bool afterSize = false;
        while (true) {
            p = SkipBlanks(ctx, p);
            // Past the range's end the character reads as '\0', which falls through to the
            // illegal-expression fault.
            char c = p <= ctx.end ? t[p] : '\0';
            // A name without a size is registered at its "," or ";". A name with a size was
            // registered by its array step already.
            if (c == ';' || c == ',') {
                if (!afterSize) {
                    step.kind = DeclarationStep::kRegister;
                    if (!visit(step)) {
                        return;
                    }
                }
                ++p;
                if (c == ';') {
                    step.kind = DeclarationStep::kEnd;
                    step.pos = p;
                    visit(step);
                    return;
                }
                break;
            }
            if (c == '[') {
                // close is the "]" that matches this "[". If there is none, the step fails at the
                // bracket's position.
                int64_t close = FindMatching(ctx, '[', p, ctx.end);
                if (close < 0) {
                    step.kind = DeclarationStep::kFault;
                    step.code = kErrorUnmatchedParenthesis;
                    step.pos = p;
                    visit(step);
                    return;
                }
                step.kind = DeclarationStep::kArray;
                step.expression.from = p + 1;
                step.expression.to = close - 1;
                step.expression.semicolon = true;
                step.expression.kept = nullptr;
                step.expression.program = nullptr;
                if (!visit(step)) {
                    return;
                }
                p = close + 1;
                afterSize = true;
                continue;
            }
            if (c == '=') {
                // The initialiser runs to the first ";" after the name. So in "int a = 1, b = 2;"
                // the whole "a = 1, b = 2" is one expression, and no further declarator is read.
                const int64_t semi = FindText(ctx, ";", step.namePos, ctx.end);
                step.kind = DeclarationStep::kInitialised;
                step.pos = semi;
                step.expression.from = step.namePos;
                step.expression.to = semi - 1;
                step.expression.semicolon = true;
                step.expression.kept = nullptr;
                step.expression.program = nullptr;
                visit(step);
                return;
            }
            // Any other character after a name or a size is an illegal expression at that
            // position.
            step.kind = DeclarationStep::kFault;
            step.code = kErrorIllegalExpression;
            step.pos = p;
            visit(step);
            return;
        }
    }
}

// Struct members, and statements without a matching current record, are read and run in one pass.
// A statement with a record reads its steps once into a DeclarationReading and replays them on
// later runs.
void CFlowManager::DoDeclaration(ExecContext& ctx, const std::string& structName, int32_t flags) {
    // A declaration in a body runs many times: its reading is kept with the statement's record while the
    // types stay as they are. A run of it nested in its own evaluation keeps the reading it started with.
    StatementRecord* r = structName.empty() && current && current->text == ctx.text && current->end == ctx.end
                             ? current
                             : nullptr;
    if (!r) {
        // Read once: each step runs as soon as it is read.
        std::string type;
        ReadDeclarationSteps(ctx, type, [&](DeclarationStep& s) {
            return RunDeclarationStep(ctx, structName, type, flags, s);
        });
        return;
    }
    // The local shared_ptr keeps the steps alive while they run, even if a nested run stores a new
    // reading in the record.
    std::shared_ptr<DeclarationReading> reading = r->declaration;
    // The reading is made again when the statement is met at another position, when the types
    // version has moved, or when the double-byte name mode changed.
    if (!reading || reading->at != ctx.pos || reading->typesVersion != variables->TypesVersion() ||
        reading->dbcs != (dbcsNames != 0)) {
        reading = std::make_shared<DeclarationReading>();
        reading->at = ctx.pos;
        reading->typesVersion = variables->TypesVersion();
        reading->dbcs = dbcsNames != 0;
        std::vector<DeclarationStep>& steps = reading->steps;
        // The collecting visitor always returns true, so every step up to the end, the initialiser
        // or the first fault is kept. A kept fault fails again on each run.
        ReadDeclarationSteps(ctx, reading->type, [&steps](DeclarationStep& s) {
            steps.push_back(s);
            return true;
        });
        r->declaration = reading;
    }
    for (DeclarationStep& s : reading->steps) {
        if (!RunDeclarationStep(ctx, structName, reading->type, flags, s)) {
            return;
        }
    }
}

// Passes over "const" (5 characters) and declares with flags 1 while write override 1 is set. The
// override goes back to 0 even when the declaration failed.
void CFlowManager::DoConst(ExecContext& ctx) {
    ctx.pos += 5;
    variables->SetWriteOverride(1);
    DoDeclaration(ctx, std::string(), 1);
    variables->SetWriteOverride(0);
}

// Reads "typedef" (7 characters), then a base type, an optional "*", the new name and ";". The
// base type is one name, or two names when TypedefTarget knows the pair with an empty target. A
// second name is only tried when blanks follow the first.
void CFlowManager::DoTypedef(ExecContext& ctx) {
    const int64_t stmt = ctx.pos;
    const char* t = ctx.text;
    int64_t p = SkipBlanks(ctx, stmt + 7);
    std::string first = ReadName(ctx, p, dbcsNames != 0);
    int64_t q = p + static_cast<int64_t>(first.size());
    std::string type = first;
    int64_t r = SkipBlanks(ctx, q);
    if (r > q) {
        std::string second = ReadName(ctx, r, dbcsNames != 0);
        std::string target;
        if (!second.empty() && variables->TypedefTarget(first + " " + second, target) && target.empty()) {
            type = first + " " + second;
            q = r + static_cast<int64_t>(second.size());
        }
    }
    int64_t s = SkipBlanks(ctx, q);
    if (s <= ctx.end && t[s] == '*') {
        type += '*';
        q = s + 1;
    }
    q = SkipBlanks(ctx, q);
    std::string name = ReadName(ctx, q, dbcsNames != 0);
    q = SkipBlanks(ctx, q + static_cast<int64_t>(name.size()));
    if (q > ctx.end || t[q] != ';') {
        Fail(ctx, kErrorMissingSemicolon, q > ctx.end ? stmt : q);
        return;
    }
    // Bit 0 of tolerance accepts a typedef that AddTypedef refuses, and the statement still ends
    // normally.
    if (!variables->AddTypedef(name, type) && !(tolerance & 1)) {
        Fail(ctx, kErrorCannotRegisterTypedef, stmt);
        return;
    }
    ctx.pos = q + 1;
}

// Reads "struct" (6 characters), the name, a braced member list and ";". Each member statement
// goes through DoDeclaration with the struct's name, so its declarators become members. At least
// one declaration is read before a "}" is looked for.
void CFlowManager::DoStruct(ExecContext& ctx) {
    const int64_t stmt = ctx.pos;
    const char* t = ctx.text;
    int64_t p = SkipBlanks(ctx, stmt + 6);
    std::string name = ReadName(ctx, p, dbcsNames != 0);
    if (name.empty()) {
        Fail(ctx, kErrorIllegalStructDeclaration, stmt);
        return;
    }
    p += static_cast<int64_t>(name.size());
    // A struct whose name exists already is accepted when tolerance bit 1 is set; its members are then passed
    // over, so that the registered layout (a symbol file's, for a macro) stays as it is.
    bool skipMembers = false;
    if (!variables->RegisterStruct(name)) {
        if (!(tolerance & 2)) {
            Fail(ctx, kErrorCannotRegisterStruct, stmt);
            return;
        }
        skipMembers = true;
    }
    p = SkipBlanks(ctx, p);
    if (p > ctx.end || t[p] != '{') {
        Fail(ctx, kErrorNoParenthesis, p > ctx.end ? stmt : p);
        return;
    }
    if (skipMembers) {
        int64_t close = FindMatching(ctx, '{', p, ctx.end);
        if (close < 0) {
            Fail(ctx, kErrorUnmatchedParenthesis, p);
            return;
        }
        p = close + 1;
    } else {
        ++p;
        do {
            // Each member declaration starts where the last one left ctx.pos, and any error ends
            // the struct at once.
            ctx.pos = p;
            DoDeclaration(ctx, name, 0);
            if (ctx.error) {
                return;
            }
            p = SkipBlanks(ctx, ctx.pos);
            // Running out of text before "}" is a missing ";", placed at the last position read or
            // at the range's end.
            if (p > ctx.end) {
                Fail(ctx, kErrorMissingSemicolon, ctx.pos > ctx.end ? ctx.end : ctx.pos);
                return;
            }
        } while (t[p] != '}');
        ++p;
    }
    p = SkipBlanks(ctx, p);
    if (p > ctx.end || t[p] != ';') {
        Fail(ctx, kErrorMissingSemicolon, p > ctx.end ? stmt : p);
        return;
    }
    ctx.pos = p + 1;
}

// When the text holds a definition of the name after the prototype, the function is registered
// with that body and with the definition's parameters, whose types are checked against the
// prototype's. With no definition, the prototype is only passed over.
void CFlowManager::DoPrototype(ExecContext& ctx) {
    const int64_t stmt = ctx.pos;
    const char* t = ctx.text;
    std::string returnType;
    int64_t p = ReadTypeName(ctx, stmt, returnType);
    p = SkipBlanks(ctx, p);
    const std::string name = ReadName(ctx, p, false);
    p = SkipBlanks(ctx, p + static_cast<int64_t>(name.size()));
    if (name.empty() || p > ctx.end || t[p] != '(') {
        Fail(ctx, kErrorIllegalPrototype, stmt);
        return;
    }
    const int64_t protoParen = p;
    // The definition: the name, not preceded by a name character, then "(", the first ")" after it and "{".
    int64_t defParen = -1;
    int64_t bodyStart = -1;
    // The search starts after the prototype's "(" and takes the first match. A name preceded by a
    // name character, as in "xf(", is passed over.
    for (int64_t from = protoParen + 1;;) {
        int64_t q = FindToken(ctx, name, from, ctx.end);
        if (q < 0) {
            break;
        }
        from = q + 1;
        if (q > 0 && IsNameChar(t[q - 1])) {
            continue;
        }
        int64_t r = SkipBlanks(ctx, q + static_cast<int64_t>(name.size()));
        if (r > ctx.end || t[r] != '(') {
            continue;
        }
        int64_t close = FindToken(ctx, ")", r + 1, ctx.end);
        if (close < 0) {
            continue;
        }
        int64_t b = SkipBlanks(ctx, close + 1);
        if (b > ctx.end || t[b] != '{') {
            continue;
        }
        defParen = r;
        bodyStart = b + 1;
        break;
    }
    if (defParen < 0) {
        int64_t semi = FindToken(ctx, ";", protoParen, ctx.end);
        if (semi < 0) {
            Fail(ctx, kErrorMissingSemicolon, stmt);
            return;
        }
        ctx.pos = semi + 1;
        return;
    }
    // The body starts after the definition's "{" and may reach the end of the whole text, beyond
    // this range.
    if (!calc->RegisterFunction(name, returnType, t, bodyStart, std::max(ctx.end, ctx.textEnd))) {
        Fail(ctx, kErrorCannotRegisterFunction, stmt);
        return;
    }
    // pp walks the prototype's parameter list and dp the definition's, one parameter per turn.
    // "int f(int, char);" against "int f(int a, char b) {" adds a as int, then b as char.
    int64_t pp = protoParen + 1;
    int64_t dp = defParen + 1;
    while (true) {
        std::string protoType;
        std::string defType;
        pp = ReadTypeName(ctx, pp, protoType);
        dp = ReadTypeName(ctx, dp, defType);
        if (protoType.empty()) {
            Fail(ctx, kErrorIllegalPrototype, stmt);
            return;
        }
        if (protoType != defType) {
            Fail(ctx, kErrorPrototypeMismatch, stmt);
            return;
        }
        // A "void" parameter names nothing. Any other parameter takes its name from the
        // definition, and a name in the prototype, if present, is passed over.
        if (protoType != "void") {
            dp = SkipBlanks(ctx, dp);
            std::string parameter = ReadName(ctx, dp, false);
            if (parameter.empty() || !calc->AddFunctionParameter(name, defType, parameter)) {
                Fail(ctx, kErrorIllegalFunctionDeclaration, stmt);
                return;
            }
            dp += static_cast<int64_t>(parameter.size());
            pp = SkipBlanks(ctx, pp);
            pp += static_cast<int64_t>(ReadName(ctx, pp, false).size());
        }
        pp = SkipBlanks(ctx, pp);
        dp = SkipBlanks(ctx, dp);
        char cp = pp <= ctx.end ? t[pp] : '\0';
        char cd = dp <= ctx.end ? t[dp] : '\0';
        // After a void, both lists must close. Otherwise both must go on with the same separator,
        // "," or ")".
        if (protoType == "void" ? (cp != ')' || cd != ')') : (cp != cd || (cp != ',' && cp != ')'))) {
            Fail(ctx, kErrorIllegalPrototype, stmt);
            return;
        }
        if (cp == ')') {
            // The statement ends at the first ";" after the prototype's ")"; the definition's body
            // is not run here.
            int64_t semi = FindToken(ctx, ";", pp + 1, ctx.end);
            if (semi < 0) {
                Fail(ctx, kErrorMissingSemicolon, stmt);
                return;
            }
            ctx.pos = semi + 1;
            return;
        }
        ++pp;
        ++dp;
    }
}
