// The registry's types: the base types, typedefs and structs, and the sizes and layouts they give.
#include "engine/CVariableManager.h"

#include "engine/ScriptNames.h"

#include <unordered_set>

namespace {

// An entry of kBaseTypes; a size of 0 marks void, which FindBaseTypeSize never widens to a
// pointer's 8 bytes.
struct BaseType {
    const char* name;
    int64_t size;
};

// The base type table; the type number is the position + 1.
const BaseType kBaseTypes[] = {
    {"char", 1},          {"unsigned char", 1}, {"short", 2},        {"unsigned short", 2}, {"long", 4},
    {"unsigned long", 4}, {"int", 4},           {"unsigned int", 4}, {"unsigned", 4},       {"float", 4},
    {"double", 8},        {"string", 8},        {"void", 0},
};

using ScriptNames::EndsWithStar;
using ScriptNames::WithoutStar;

} // namespace

// Rebuilds the typedef table so that it holds only the base names and their pointer forms, each
// with an empty target; structs are left as they are. Because "void" is not entered, no typedef
// can target it.
void CVariableManager::ResetTypes() {
    static const char* names[] = {"char",           "short",         "long",         "int",
                                  "unsigned",       "float",         "double",       "unsigned char",
                                  "unsigned short", "unsigned long", "unsigned int", "string"};
    // A new types version makes every cached KnownType and registered type stale, because their
    // checks compare this number.
    ++typesVersion;
    typedefNames.clear();
    typedefTargets.clear();
    typedefIndex.clear();
    // The first pass enters "int", the second "int*", giving 24 entries in all.
    for (int star = 0; star < 2; ++star) {
        for (const char* n : names) {
            std::string name = std::string(n) + (star ? "*" : "");
            typedefIndex[name] = typedefNames.size();
            typedefNames.push_back(name);
            // An empty target marks a base name, and AddTypedef and ResolveTypedef stop there.
            typedefTargets.emplace_back();
        }
    }
}

// The name must be new to the table, and the target must already be in it, as a base name or an
// earlier typedef. A struct name is never in the table, so a struct cannot be a target.
int CVariableManager::AddTypedef(const std::string& name, const std::string& target) {
    if (name.empty() || typedefIndex.count(name)) {
        return 0;
    }
    auto t = typedefIndex.find(target);
    if (t == typedefIndex.end()) {
        return 0;
    }
    // Chains are collapsed on entry: after typedef int A and typedef A B, B stores "int", so a
    // single lookup always reaches a base name.
    const std::string& targetsTarget = typedefTargets[t->second];
    std::string stored = targetsTarget.empty() ? target : targetsTarget;
    ++typesVersion;
    typedefIndex[name] = typedefNames.size();
    typedefNames.push_back(name);
    typedefTargets.push_back(stored);
    return 1;
}

bool CVariableManager::TypedefTarget(const std::string& name, std::string& target) const {
    auto t = typedefIndex.find(name);
    if (t == typedefIndex.end()) {
        return false;
    }
    target = typedefTargets[t->second];
    return true;
}

// Strips one "*", looks up the rest and puts the star back on the target. With typedef int A, "A*"
// gives "int*"; with typedef int* P, "P" gives "int*" but "P*" comes back unchanged. Struct names
// and base names are returned as they are.
std::string CVariableManager::ResolveTypedef(const std::string& type) const {
    bool pointer = EndsWithStar(type);
    std::string base = WithoutStar(type);
    std::string target;
    if (TypedefTarget(base, target) && !target.empty()) {
        if (pointer) {
            // A pointer to a typedef of a pointer has no meaning (one level of "*" only); keep the name.
            return EndsWithStar(target) ? type : target + "*";
        }
        return target;
    }
    return type;
}

// A direct-mapped cache of 32 slots chosen by hash, where a colliding name replaces the slot's
// entry. The returned reference can change on the next call, so callers read its fields at once.
// The entry is valid only while the types version and the name both match.
const CVariableManager::KnownType& CVariableManager::KnownTypeOf(const std::string& type) const {
    KnownType& known = knownTypes[std::hash<std::string>()(type) % knownTypes.size()];
    if (!known.valid || known.version != typesVersion || known.name != type) {
        known.name = type;
        known.valid = true;
        known.version = typesVersion;
        known.baseNumber = 0;
        known.baseSize = FindBaseTypeSize(type, &known.baseNumber);
        // An empty name gives -1. Otherwise the base size comes first and the struct size second,
        // so "Point*" for a struct with members gives 8, and an unknown name gives -1.
        known.size = type.empty() ? -1 : known.baseSize >= 0 ? known.baseSize : StructSize(type);
    }
    return known;
}

// typeNumber is left untouched when the type is not a base type.
int64_t CVariableManager::BaseTypeSize(const std::string& type, int32_t* typeNumber) const {
    const KnownType& known = KnownTypeOf(type);
    if (typeNumber && known.baseSize >= 0) {
        *typeNumber = known.baseNumber;
    }
    return known.baseSize;
}

// Strips one "*", then resolves one typedef level, whose target may bring its own star. For
// typedef int* P, "P" becomes "int" as a pointer and gives size 8 with number 14, one past the
// table. "void*" keeps void's size 0 and number 13.
int64_t CVariableManager::FindBaseTypeSize(const std::string& type, int32_t* typeNumber) const {
    bool pointer = false;
    std::string name = type;
    if (EndsWithStar(name)) {
        name.pop_back();
        pointer = true;
    }
    std::string target;
    if (TypedefTarget(name, target) && !target.empty()) {
        name = target;
        if (EndsWithStar(name)) {
            name.pop_back();
            pointer = true;
        }
    }
    // Built once on the first call; a function-local static is initialised only once, even across
    // threads.
    static const std::unordered_map<std::string, size_t> index = [] {
        std::unordered_map<std::string, size_t> m;
        for (size_t i = 0; i < sizeof kBaseTypes / sizeof kBaseTypes[0]; ++i) {
            m[kBaseTypes[i].name] = i;
        }
        return m;
    }();
    auto found = index.find(name);
    if (found != index.end()) {
        size_t i = found->second;
        {
            int64_t size = kBaseTypes[i].size;
            int32_t number = static_cast<int32_t>(i + 1);
            if (pointer && size > 0) {
                size = 8;
                number = 14;
            }
            if (typeNumber) {
                *typeNumber = number;
            }
            return size;
        }
    }
    return -1;
}

// The name must not be an existing struct, any entry of the typedef table (base names and their
// pointer forms included) or a base type. A new struct has size 0 until a member is added.
int CVariableManager::RegisterStruct(const std::string& name) {
    std::string target;
    if (name.empty() || FindStruct(name) || TypedefTarget(name, target) || BaseTypeSize(name) >= 0) {
        return 0;
    }
    auto s = std::make_unique<StructRecord>();
    s->name = name;
    ++typesVersion;
    structIndex[name] = s.get();
    structs.push_back(std::move(s));
    return 1;
}

StructRecord* CVariableManager::FindStruct(const std::string& name) const {
    auto s = structIndex.find(name);
    return s == structIndex.end() ? nullptr : s->second;
}

// A struct cannot hold itself directly. A member of type "S*" in struct S is refused while S is
// still empty, because StructSize gives 0 then, and is accepted with size 8 once S has a member.
int CVariableManager::AddStructMember(const std::string& structName, const std::string& type,
                                      const std::string& member, int64_t count) {
    StructRecord* s = FindStruct(structName);
    if (!s || type == s->name || member.empty() || count < 0) {
        return 0;
    }
    std::string resolved = ResolveTypedef(type);
    if (resolved.empty()) {
        return 0;
    }
    int64_t size = BaseTypeSize(resolved);
    if (size < 0) {
        size = StructSize(resolved);
    }
    // A size of 0 or less refuses unknown types, void and empty structs.
    if (size <= 0 || count > UINT32_MAX) {
        return 0;
    }
    int64_t n = ElementCount(count);
    // Both limits are checked by division so that nothing overflows. For example, size 2^20 with n
    // 2^21 is refused, because 2^40 / 2^21 is only 2^19.
    if (size > kMaxTypeSize / n || s->totalSize > kMaxTypeSize - size * n) {
        return 0;
    }
    // Base types and pointers have depth 0, so a member struct of depth 64 would make 65 and is
    // refused.
    int32_t nesting = NestingOf(resolved) + 1;
    if (nesting > kMaxStructNesting) {
        return 0;
    }
    int64_t slots = StringSlotsOf(resolved);
    if (slots > 0 && (slots > kMaxStringSlots / n || s->stringSlots + slots * n > kMaxStringSlots)) {
        return 0;
    }
    // Every check has passed before this point, so a refused member leaves the record unchanged.
    s->totalSize += size * n;
    s->stringSlots += slots * n;
    if (nesting > s->nesting) {
        s->nesting = nesting;
    }
    s->memberNames.push_back(member);
    s->memberTypes.push_back(resolved);
    s->memberCounts.push_back(static_cast<uint32_t>(count));
    ++typesVersion;
    return 1;
}

// A pointer to a struct is 8 bytes only once the struct has members. An empty struct gives 0
// either way, and a name that is not a struct gives -1.
int64_t CVariableManager::StructSize(const std::string& type) const {
    bool pointer = EndsWithStar(type);
    StructRecord* s = FindStruct(WithoutStar(type));
    if (!s) {
        return -1;
    }
    return pointer && s->totalSize > 0 ? 8 : s->totalSize;
}

// The layout is packed, so the offset is the sum of the earlier members' sizes times their element
// counts. For {char a; int b[3]; short c}, c is at 1 + 12 = 13. Sizes are taken from the types as
// they are now.
int64_t CVariableManager::MemberOffset(const std::string& structName, const std::string& member) const {
    StructRecord* s = FindStruct(structName);
    if (!s) {
        return -1;
    }
    int64_t offset = 0;
    for (size_t i = 0; i < s->memberNames.size(); ++i) {
        if (s->memberNames[i] == member) {
            return offset;
        }
        int64_t size = TypeSize(s->memberTypes[i]);
        if (size <= 0) {
            return -1;
        }
        offset += size * ElementCount(s->memberCounts[i]);
    }
    return -1;
}

std::string CVariableManager::MemberType(const std::string& structName, const std::string& member) const {
    int i = MemberIndex(structName, member);
    return i < 0 ? std::string() : FindStruct(structName)->memberTypes[static_cast<size_t>(i)];
}

// When names repeat, the first member with the name is found.
int CVariableManager::MemberIndex(const std::string& structName, const std::string& member) const {
    StructRecord* s = FindStruct(structName);
    if (!s) {
        return -1;
    }
    for (size_t i = 0; i < s->memberNames.size(); ++i) {
        if (s->memberNames[i] == member) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int64_t CVariableManager::TypeSize(const std::string& type) const {
    return KnownTypeOf(type).size;
}

// Only positive base sizes are accepted here, which include pointers to base types and exclude
// void; plain structs give -1.
int64_t CVariableManager::LeafTypeSize(const std::string& type) const {
    int64_t size = BaseTypeSize(type);
    if (size > 0) {
        return size;
    }
    if (EndsWithStar(type) && StructSize(type) == 8) {
        return 8;
    }
    return -1;
}

void CVariableManager::ClearStructs() {
    structs.clear();
    structIndex.clear();
    ++typesVersion;
}

// Marks reachable structs with a worklist, starting from the variables' types and following
// members, pointer members included. Each struct is queued once at most, because of the insert
// check, so cycles through pointers end.
void CVariableManager::ClearStructsNotInUse() {
    std::unordered_set<std::string> used;
    std::vector<const StructRecord*> pending;
    auto use = [&](const std::string& type) {
        StructRecord* s = FindStruct(WithoutStar(type));
        if (s && used.insert(s->name).second) {
            pending.push_back(s);
        }
    };
    for (const auto& v : variables) {
        use(v->typeName);
    }
    while (!pending.empty()) {
        const StructRecord* s = pending.back();
        pending.pop_back();
        for (const std::string& memberType : s->memberTypes) {
            use(memberType);
        }
    }
    // The records of removed structs are destroyed when structs is reassigned, so a StructRecord*
    // obtained earlier for one of them must not be used afterwards.
    std::vector<std::unique_ptr<StructRecord>> kept;
    structIndex.clear();
    for (auto& s : structs) {
        if (used.count(s->name)) {
            structIndex[s->name] = s.get();
            kept.push_back(std::move(s));
        }
    }
    structs = std::move(kept);
    ++typesVersion;
}

// A string holds one slot and a struct holds its recorded count; pointers and the other base types
// hold none.
int64_t CVariableManager::StringSlotsOf(const std::string& type) const {
    if (type == "string") {
        return 1;
    }
    StructRecord* s = EndsWithStar(type) ? nullptr : FindStruct(type);
    return s ? s->stringSlots : 0;
}

int32_t CVariableManager::NestingOf(const std::string& type) const {
    StructRecord* s = EndsWithStar(type) ? nullptr : FindStruct(type);
    return s ? s->nesting : 0;
}
