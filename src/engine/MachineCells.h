#pragma once

#include "engine/CVariableManager.h"
#include "engine/MachineCode.h"
#include "engine/NameSites.h"
#include "engine/ScriptArithmetic.h"

// What the machine does to its registers in many places.
namespace MachineCells {

// A number replaces what the register held: it names no variable and stands at cursor, at level 0.
inline void SetNumber(MachineCell& c, const ScriptArithmetic::Number& n, const char* cursor) {
    c.kind = n.kind;
    c.i = n.i;
    c.r = n.r;
    if (!c.text.empty()) {
        c.text.clear();
    }
    c.ClearName();
    c.cursor = cursor;
    c.level = 0;
}

// The value, place and position of from become to's; the texts are exchanged only when one of them has any.
inline void MoveCell(MachineCell& from, MachineCell& to) {
    to.kind = from.kind;
    to.level = from.level;
    to.i = from.i;
    to.r = from.r;
    to.cursor = from.cursor;
    if (!from.text.empty() || !to.text.empty()) {
        to.text.swap(from.text);
    }
    to.site = from.site;
    to.index = from.index;
    to.hasPath = from.hasPath;
    if (from.hasPath) {
        to.path.swap(from.path);
    }
}

// A literal replaces what the register held: it names no variable and stands after the literal, at level 0.
inline void SetLiteral(MachineCell& c, const ScriptValue& v) {
    c.kind = v.kind;
    c.i = v.intValue;
    c.r = v.realValue;
    if (!v.text.empty()) {
        c.text = v.text;
    } else if (!c.text.empty()) {
        c.text.clear();
    }
    c.ClearName();
    c.cursor = v.cursor;
    c.level = 0;
}

inline ScriptArithmetic::Number CellNumber(const MachineCell& c) {
    ScriptArithmetic::Number n;
    n.kind = c.kind;
    n.i = c.i;
    n.r = c.r;
    return n;
}

// The variable of a site (found again when the registry's visibility changed since), when it holds numbers
// and the registry allows access through records; null otherwise.
inline const VariableRecord* NumericSite(const CompiledStep& site, CVariableManager& variables, bool direct) {
    if (!direct) {
        return nullptr;
    }
    const VariableRecord* record = SiteVariable(site, variables);
    return record && ScriptArithmetic::IsNumeric(record->kind) ? record : nullptr;
}

} // namespace MachineCells
