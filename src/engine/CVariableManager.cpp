/*
 * Stores script variables in one growing byte block. A string is kept in a side vector, and each
 * string variable holds its 8-byte id into that vector; the block and the string bytes share a
 * single memory limit. Names are interned to ids, and for each id the newest record links back
 * through shadowed to the record it hides. Deletion must therefore go in reverse order of
 * registration. Tickets and small caches keep the results of name and type lookups, checked
 * against a serial, a name generation and a types version. Paths such as "a.b[2].c" are split,
 * resolved through struct records to an offset, and then read or written.
 */
#include "engine/CVariableManager.h"

#include "engine/ScriptNames.h"
#include "engine/ScriptValue.h"
#include "platform/CodePage932.h"

#include <atomic>
#include <cstring>
#include <new>
#include <typeinfo>

namespace {

using ScriptNames::EndsWithStar;
using ScriptNames::IsBlank;
using ScriptNames::WithoutStar;

// Records kept for reuse at most.
constexpr size_t kRecordPoolSize = 256;

// The kind a read of a variable of this (typedef-resolved) type gives: the base kinds by name, a pointer for
// a pointer to a base type (whose name no typedef can change), KindNone for structs and pointers to them.
int32_t KindOfStoredType(const std::string& type) {
    // A starred name gives KindPointer. It stays a pointer only when the name without its star is
    // a base kind from KindChar through KindString: "int*" stays a pointer, a pointer to a struct
    // becomes KindNone.
    int32_t kind = KindOfTypeName(type);
    if (kind == KindPointer) {
        int32_t pointed = KindOfTypeName(type.substr(0, type.size() - 1));
        return pointed >= KindChar && pointed <= KindString ? KindPointer : KindNone;
    }
    return kind == KindVoid ? KindNone : kind;
}

// The bytes a double becomes when stored as a number of the kind (SetNumber): the low bytes of a 32-bit
// (signed kinds) or 64-bit signed intermediate, or the floating value. 0 when the kind takes no number.
int NumberBytes(int32_t kind, double x, uint8_t out[8]) {
    // Zeroing first leaves the bytes beyond the stored width at 0.
    std::memset(out, 0, 8);
    if (IsIntegerKind(kind) || kind == KindPointer) {
        // Signed kinds are truncated through 32 bits, all others through 64. Only the first
        // KindWidth bytes of the result are kept; for example, -1.5 becomes -1 before its bytes
        // are copied.
        const int64_t v = IsSignedIntegerKind(kind) ? TruncateToInt32(x) : TruncateToInt64(x);
        const auto bits = static_cast<uint64_t>(v);
        const int size = KindWidth(kind);
        std::memcpy(out, &bits, static_cast<size_t>(size));
        return size;
    }
    if (kind == KindFloat) {
        const auto f = static_cast<float>(x);
        std::memcpy(out, &f, 4);
        return 4;
    }
    if (kind == KindDouble) {
        std::memcpy(out, &x, 8);
        return 8;
    }
    return 0;
}

} // namespace

namespace {

uint64_t NextSerial() {
    // The counter is atomic, so managers created on different threads still get distinct serials,
    // starting at 1. Tickets compare against a manager's serial to notice a different registry.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

} // namespace

CVariableManager::CVariableManager() : serial(NextSerial()) {
    ResetTypes();
}

CVariableManager::~CVariableManager() {
    delete[] memory;
}

// ---- variables ----

int64_t CVariableManager::AllocateGrowing(int64_t n) {
    // The block and the strings' bytes share one budget.
    if (n < 0 || n > MemoryLeft()) {
        return -1;
    }
    // The block grows by at least growth. For example, with capacity 1000, used 990, n = 50 and
    // growth 4096, more is 40 and the new capacity is 5096. The new block is zero-filled, so new
    // variables start at 0.
    if (used + n > capacity) {
        int64_t more = used + n - capacity;
        int64_t newCapacity = capacity + (more > growth ? more : growth);
        // With nothrow, a failed allocation returns -1 instead of throwing.
        uint8_t* grown = new (std::nothrow) uint8_t[static_cast<size_t>(newCapacity)];
        if (!grown) {
            return -1;
        }
        std::memset(grown, 0, static_cast<size_t>(newCapacity));
        if (memory) {
            std::memcpy(grown, memory, static_cast<size_t>(used));
        }
        delete[] memory;
        memory = grown;
        capacity = newCapacity;
    }
    int64_t at = used;
    used += n;
    return at;
}

// Returns 1 when the variable is registered. It returns 0 for an empty type or name, a negative
// count, a name already present in the scope, or a type that RegisterResolved refuses.
int CVariableManager::RegisterVariable(const std::string& type, const std::string& name, int64_t count,
                                       int32_t flags, int32_t scope) {
    if (type.empty() || name.empty() || count < 0) {
        return 0;
    }
    // A negative scope stands for the current scope level.
    if (scope < 0) {
        scope = scopeLevel;
    }
    const int32_t id = InternName(name);
    // A scope no variable was registered at holds none of this name either: the name's variables are not
    // searched (a recursive function's parameter shadows one variable of its name per call level).
    if (!ScopeEmpty(scope) && FindVariableById(id, scope)) {
        return 0;
    }
    return RegisterResolved(id, RegisteredTypeOf(type), name, count, flags, scope);
}

int CVariableManager::RegisterVariableWith(RegistrationTicket& ticket, const std::string& type,
                                           const std::string& name, int64_t count, int32_t flags,
                                           int32_t scope) {
    if (type.empty() || name.empty() || count < 0) {
        return 0;
    }
    if (scope < 0) {
        scope = scopeLevel;
    }
    // The ticket is refilled when it came from another manager, when the names were re-interned
    // since it was filled, or when it was never filled. Its type is dropped along with its name
    // id.
    if (ticket.registry != serial || ticket.nameGeneration != nameGeneration || ticket.nameId < 0) {
        ticket.registry = serial;
        ticket.nameId = InternName(name);
        ticket.nameGeneration = nameGeneration;
        ticket.type = nullptr;
    }
    if (!ScopeEmpty(scope) && FindVariableById(ticket.nameId, scope)) {
        return 0;
    }
    // The table of registered types is emptied only when the types change.
    if (!ticket.type || ticket.typesVersion != typesVersion || registeredTypesVersion != typesVersion) {
        ticket.type = &RegisteredTypeOf(type);
        ticket.typesVersion = typesVersion;
    }
    return RegisterResolved(ticket.nameId, *ticket.type, name, count, flags, scope);
}

int CVariableManager::RegisterResolved(int32_t id, const RegisteredType& info, const std::string& name,
                                       int64_t count, int32_t flags, int32_t scope) {
    const int64_t elementSize = info.elementSize;
    if (elementSize <= 0) {
        return 0;
    }
    int64_t n = ElementCount(count);
    // The size check divides instead of multiplying, so the product cannot overflow. For example,
    // with a limit of 1000, n = 300 and elementSize 4, 4 > 1000 / 300 = 3 and the variable is
    // refused.
    if (n == 1 ? elementSize > memoryLimit : elementSize > memoryLimit / n) {
        return 0;
    }
    const std::string& stored = info.stored;
    const int64_t slots = info.stringIds;
    if (slots > 0 &&
        (slots > kMaxStringSlots / n || static_cast<int64_t>(strings.size()) > kMaxStringSlots - slots * n)) {
        return 0;
    }
    int64_t at = Allocate(elementSize * n);
    if (at < 0) {
        return 0;
    }
    std::unique_ptr<VariableRecord> v;
    // A pooled record keeps its old fields; those not assigned below are overwritten whatever
    // their value.
    if (recordPool.empty()) {
        v = std::make_unique<VariableRecord>();
    } else {
        v = std::move(recordPool.back());
        recordPool.pop_back();
    }
    // A reused record often held the same names (a function's parameters).
    if (v->typeName != stored) {
        v->typeName = stored;
    }
    // Within a generation of ids a name id stands for one name (the pool is emptied with the ids).
    if (v->nameId != id) {
        v->name = name;
    }
    v->count = count;
    v->elementSize = elementSize;
    v->storage = at;
    v->flags = flags;
    v->scope = scope;
    v->kind = info.kind;
    v->stringSlots = slots;
    if (info.pointer) {
        // A pointer starts as -1 in the first element's 8 bytes. The store through a pointer
        // refuses negative targets.
        int64_t null = -1;
        std::memcpy(memory + at, &null, 8);
    }
    // Only strings, and structs holding strings, have storage to initialise.
    if (slots > 0) {
        InitStorage(stored, at, count, 0);
    }
    v->nameId = id;
    // Links the record into its name's chain: shadowed keeps the former newest index, and the new
    // record becomes the newest.
    v->shadowed = newestByName[static_cast<size_t>(id)];
    newestByName[static_cast<size_t>(id)] = static_cast<int32_t>(variables.size());
    variables.push_back(std::move(v));
    // Counts the variable in its scope. visibility changes with every registration and deletion.
    CountScope(scope, 1);
    ++visibility;
    return 1;
}

// Returns a reference into registeredTypes, which stays valid until the table is cleared on a
// change of types. An unknown type is kept in the table as well, with elementSize 0.
const CVariableManager::RegisteredType& CVariableManager::RegisteredTypeOf(const std::string& type) {
    if (registeredTypesVersion != typesVersion) {
        registeredTypes.clear();
        recentTypes.fill(RecentType());
        registeredTypesVersion = typesVersion;
    }
    // The same type names come again and again (a function's parameter types): the last few are looked at
    // before the table.
    RecentType& recent = recentTypes[(reinterpret_cast<uintptr_t>(&type) >> 4) % recentTypes.size()];
    if (recent.info && recent.name == type) {
        return *recent.info;
    }
    auto found = registeredTypes.find(type);
    if (found != registeredTypes.end()) {
        recent.name = type;
        recent.info = &found->second;
        return found->second;
    }
    RegisteredType info;
    // A size of 0 or less leaves the other fields at their defaults, and RegisterResolved refuses
    // such a type.
    info.elementSize = TypeSize(type);
    if (info.elementSize > 0) {
        info.stored = ResolveTypedef(type);
        info.stringIds = StringSlotsOf(info.stored);
        info.kind = KindOfStoredType(info.stored);
        info.pointer = EndsWithStar(info.stored);
    }
    return registeredTypes.emplace(type, std::move(info)).first->second;
}

// True only for a kind from KindChar through KindDouble that is not a pointer and holds no
// strings, with a size from 1 to 8 bytes.
bool CVariableManager::NumberShape(const std::string& type, int32_t& kind, int64_t& elementSize) {
    const RegisteredType& info = RegisteredTypeOf(type);
    kind = info.kind;
    elementSize = info.elementSize;
    return kind >= KindChar && kind <= KindDouble && !info.pointer && info.stringIds == 0 &&
           elementSize > 0 && elementSize <= 8;
}

int32_t CVariableManager::NameId(const std::string& name) const {
    auto found = nameIds.find(name);
    return found == nameIds.end() ? -1 : found->second;
}

int32_t CVariableManager::InternName(const std::string& name) {
    // As with types, the slot depends on the address of the string object and is only a shortcut.
    // A hit also requires the current name generation.
    RecentName& recent = recentNames[(reinterpret_cast<uintptr_t>(&name) >> 4) % recentNames.size()];
    if (recent.id >= 0 && recent.generation == nameGeneration && recent.name == name) {
        return recent.id;
    }
    auto found = nameIds.find(name);
    if (found != nameIds.end()) {
        recent.name = name;
        recent.id = found->second;
        recent.generation = nameGeneration;
        return found->second;
    }
    // A new name's id is the next index of newestByName, and its entry starts at -1 because no
    // variable holds the name yet. Ids count from 0 within a name generation.
    const auto id = static_cast<int32_t>(newestByName.size());
    nameIds.emplace(name, id);
    newestByName.push_back(-1);
    return id;
}

bool CVariableManager::DirectAccess() const {
    // Holds only for an object whose class is exactly CVariableManager; a derived class never gets
    // direct access.
    return typeid(*this) == typeid(CVariableManager);
}

void CVariableManager::InitStorage(const std::string& type, int64_t offset, int64_t count, int32_t nesting) {
    int64_t n = ElementCount(count);
    // Each string element receives a new id at the end of strings and one empty string. For
    // example, a string[3] at offset 40 with 5 strings present gets ids 5, 6 and 7 at offsets 40,
    // 48 and 56.
    if (type == "string") {
        for (int64_t k = 0; k < n; ++k) {
            int64_t id = static_cast<int64_t>(strings.size());
            std::memcpy(memory + offset + k * 8, &id, 8);
            strings.emplace_back();
        }
        return;
    }
    StructRecord* s = EndsWithStar(type) ? nullptr : FindStruct(type);
    if (!s || s->stringSlots == 0 || nesting > kMaxStructNesting) {
        return;
    }
    // Member offsets accumulate in declaration order, each member taking TypeSize times its
    // element count. Each element starts totalSize further on.
    for (int64_t k = 0; k < n; ++k) {
        int64_t memberOffset = 0;
        for (size_t m = 0; m < s->memberNames.size(); ++m) {
            const std::string& memberType = s->memberTypes[m];
            InitStorage(memberType, offset + memberOffset + k * s->totalSize, s->memberCounts[m],
                        nesting + 1);
            memberOffset += TypeSize(memberType) * ElementCount(s->memberCounts[m]);
        }
    }
}

// Undoes RegisterResolved for the newest record. This works because its strings are the last ones
// in strings and its bytes end the block. The slot count is clamped to what strings holds.
void CVariableManager::DeleteLastVariable() {
    if (variables.empty()) {
        return;
    }
    VariableRecord& v = *variables.back();
    int64_t n = ElementCount(v.count);
    int64_t slots = v.stringSlots * n;
    if (slots > static_cast<int64_t>(strings.size())) {
        slots = static_cast<int64_t>(strings.size());
    }
    if (slots > 0) {
        for (size_t k = strings.size() - static_cast<size_t>(slots); k < strings.size(); ++k) {
            stringBytes -= static_cast<int64_t>(strings[k].size());
        }
        strings.resize(strings.size() - static_cast<size_t>(slots));
    }
    used -= v.elementSize * n;
    if (used < 0) {
        used = 0;
    }
    // Restores the name's newest entry to the variable this one hid, so an outer variable of the
    // same name becomes visible again.
    if (v.nameId >= 0 && static_cast<size_t>(v.nameId) < newestByName.size()) {
        newestByName[static_cast<size_t>(v.nameId)] = v.shadowed;
    }
    CountScope(v.scope, -1);
    ++visibility;
    // A few records are kept for the next registrations (a function call registers and deletes its parameters
    // each time).
    if (recordPool.size() < kRecordPoolSize) {
        recordPool.push_back(std::move(variables.back()));
    }
    variables.pop_back();
}

VariableRecord* CVariableManager::FindVariable(const std::string& name, int32_t scope) {
    return FindVariableById(NameId(name), scope);
}

// Blanks are dropped first. "a.b[2].c" gives the names a, b and c with the indices 0, 2 and 0, and
// "x[1]" gives x with index 1. An empty path gives one empty name with index 0. Returns 0 for an
// unclosed or empty bracket, a non-digit inside one, or more than 18 digits.
int CVariableManager::SplitPath(const std::string& path, std::vector<std::string>& names,
                                std::vector<int64_t>& indices) {
    names.clear();
    indices.clear();
    std::string s;
    for (char c : path) {
        if (!IsBlank(c)) {
            s += c;
        }
    }
    std::string name;
    size_t i = 0;
    while (true) {
        if (i >= s.size()) {
            names.push_back(name);
            indices.push_back(0);
            break;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A code page 932 lead byte is copied together with its trail byte, so the trail byte is
        // never taken for a separator.
        if (CodePage932::IsLeadByte(c) && i + 1 < s.size()) {
            name += s.substr(i, 2);
            i += 2;
            continue;
        }
        if (c == '.') {
            names.push_back(name);
            indices.push_back(0);
            name.clear();
            ++i;
            continue;
        }
        if (c == '[') {
            size_t close = s.find(']', i + 1);
            if (close == std::string::npos || close == i + 1 || close - i - 1 > 18) {
                return 0;
            }
            int64_t index = 0;
            for (size_t k = i + 1; k < close; ++k) {
                if (s[k] < '0' || s[k] > '9') {
                    return 0;
                }
                index = index * 10 + (s[k] - '0');
            }
            names.push_back(name);
            indices.push_back(index);
            name.clear();
            i = close + 1;
            if (i < s.size() && s[i] == '.') {
                ++i;
            } else if (i >= s.size()) {
                break;
            }
            continue;
        }
        name += static_cast<char>(c);
        ++i;
    }
    return names.size() == indices.size() ? 1 : 0;
}

// The first name is looked up in the current scope, and each index is checked against its element
// count. The walk adds each member's offset plus index times member size. A leaf type must end the
// path, while a struct may end it and then stands whole. A pointer that is not a leaf fails the
// resolution. The flags are always those of the top-level variable.
bool CVariableManager::ResolvePath(const std::vector<std::string>& names, const std::vector<int64_t>& indices,
                                   ResolvedPath& out) {
    if (names.empty() || names.size() != indices.size()) {
        return false;
    }
    VariableRecord* v = FindVariable(names[0], -1);
    if (!v || indices[0] < 0 || indices[0] >= ElementCount(v->count)) {
        return false;
    }
    int64_t offset = v->storage + indices[0] * v->elementSize;
    std::string type = v->typeName;
    for (size_t i = 1;; ++i) {
        bool last = i == names.size();
        int64_t leaf = LeafTypeSize(type);
        if (leaf > 0) {
            if (!last) {
                return false;
            }
            out.type = type;
            out.flags = v->flags;
            out.size = leaf;
            out.offset = offset;
            return true;
        }
        StructRecord* s = EndsWithStar(type) ? nullptr : FindStruct(type);
        if (!s) {
            return false;
        }
        if (last) {
            out.type = type;
            out.flags = v->flags;
            out.size = s->totalSize;
            out.offset = offset;
            return true;
        }
        int m = MemberIndex(type, names[i]);
        if (m < 0) {
            return false;
        }
        int64_t memberCount = s->memberCounts[static_cast<size_t>(m)];
        if (indices[i] < 0 || indices[i] >= ElementCount(memberCount)) {
            return false;
        }
        const std::string& memberType = s->memberTypes[static_cast<size_t>(m)];
        int64_t memberSize = TypeSize(memberType);
        int64_t memberOffset = MemberOffset(type, names[i]);
        if (memberSize <= 0 || memberOffset < 0) {
            return false;
        }
        offset += memberOffset + indices[i] * memberSize;
        type = memberType;
    }
}

std::string CVariableManager::GetVariableType(const std::string& path) {
    std::vector<std::string> names;
    std::vector<int64_t> indices;
    if (!SplitPath(path, names, indices)) {
        return std::string();
    }
    return GetVariableTypeOfParts(names, indices);
}

std::string CVariableManager::GetVariableTypeOfParts(const std::vector<std::string>& names,
                                                     const std::vector<int64_t>& indices) {
    ResolvedPath r;
    if (!ResolvePath(names, indices, r)) {
        return std::string();
    }
    return ResolveTypedef(r.type);
}

int64_t CVariableManager::ReadVariable(const std::string& path, void* buffer, int64_t bufferSize) {
    std::vector<std::string> names;
    std::vector<int64_t> indices;
    if (!SplitPath(path, names, indices)) {
        return 0;
    }
    return ReadVariableOfParts(names, indices, buffer, bufferSize);
}

int64_t CVariableManager::ReadVariableOfParts(const std::vector<std::string>& names,
                                              const std::vector<int64_t>& indices, void* buffer,
                                              int64_t bufferSize) {
    ResolvedPath r;
    // A string is refused because its bytes are only an id, and the buffer must hold the whole
    // value.
    if (!ResolvePath(names, indices, r) || r.type == "string" || r.size > bufferSize || r.size <= 0) {
        return 0;
    }
    std::memcpy(buffer, memory + r.offset, static_cast<size_t>(r.size));
    return r.size;
}

bool CVariableManager::ReadString(const std::string& path, std::string& out) {
    std::vector<std::string> names;
    std::vector<int64_t> indices;
    ResolvedPath r;
    if (!SplitPath(path, names, indices) || !ResolvePath(names, indices, r) || r.type != "string") {
        return false;
    }
    int64_t id = 0;
    std::memcpy(&id, memory + r.offset, 8);
    return GetString(id, out);
}

int CVariableManager::SetString(const std::string& path, const std::string& text) {
    std::vector<std::string> names;
    std::vector<int64_t> indices;
    ResolvedPath r;
    if (!SplitPath(path, names, indices) || !ResolvePath(names, indices, r) || r.type != "string") {
        return 0;
    }
    // Bit 0 of the flags refuses writes unless writeOverride is set.
    if ((r.flags & 1) && !writeOverride) {
        return 0;
    }
    int64_t id = 0;
    std::memcpy(&id, memory + r.offset, 8);
    return SetStringById(id, text);
}

int64_t CVariableManager::SetNumber(const std::string& path, double x) {
    std::vector<std::string> names;
    std::vector<int64_t> indices;
    if (!SplitPath(path, names, indices)) {
        return 0;
    }
    std::string type = GetVariableTypeOfParts(names, indices);
    if (type == "string" || LeafTypeSize(type) <= 0) {
        return 0;
    }
    ResolvedPath r;
    if (!ResolvePath(names, indices, r)) {
        return 0;
    }
    uint8_t bytes[8];
    int size = NumberBytes(KindOfTypeName(type), x, bytes);
    // For example, 7.9 stored into a 4-byte int is truncated to 7. The whole resolved size is
    // zeroed before the 4 bytes are written.
    if (size == 0 || r.size < size || ((r.flags & 1) && !writeOverride)) {
        return 0;
    }
    std::memset(memory + r.offset, 0, static_cast<size_t>(r.size));
    std::memcpy(memory + r.offset, bytes, static_cast<size_t>(size));
    return size;
}

int64_t CVariableManager::StoreNumberAt(const VariableRecord& v, int64_t offset, double x) {
    uint8_t bytes[8];
    const int size = NumberBytes(v.kind, x, bytes);
    if (size == 0) {
        return 0;
    }
    // The whole element is zeroed before the value's bytes, so a narrower kind leaves no older
    // bytes behind.
    if (offset < 0 || v.elementSize < size || ((v.flags & 1) && !writeOverride)) {
        return 0;
    }
    std::memset(memory + offset, 0, static_cast<size_t>(v.elementSize));
    std::memcpy(memory + offset, bytes, static_cast<size_t>(size));
    return size;
}

int CVariableManager::StoreStringAt(const VariableRecord& v, int64_t offset, const std::string& text) {
    if (v.kind != KindString || offset < 0 || ((v.flags & 1) && !writeOverride)) {
        return 0;
    }
    int64_t id = 0;
    std::memcpy(&id, memory + offset, 8);
    return SetStringById(id, text);
}

bool CVariableManager::StringAt(int64_t offset, std::string& out) const {
    // The offset must leave 8 bytes inside the used part of the block.
    if (offset < 0 || offset > used - 8) {
        return false;
    }
    int64_t id = 0;
    std::memcpy(&id, memory + offset, 8);
    return GetString(id, out);
}

int CVariableManager::SetStringThroughPointer(const std::string& path, const std::string& text) {
    std::vector<std::string> names;
    std::vector<int64_t> indices;
    ResolvedPath r;
    if (!SplitPath(path, names, indices) || !ResolvePath(names, indices, r) ||
        ResolveTypedef(r.type) != "string*") {
        return 0;
    }
    int64_t target = 0;
    std::memcpy(&target, memory + r.offset, 8);
    // The pointer holds an offset into the block; the null value -1 and any target without 8 bytes
    // left are refused.
    if (target < 0 || target > used - 8) {
        return 0;
    }
    int64_t id = 0;
    std::memcpy(&id, memory + target, 8);
    return SetStringById(id, text);
}

int64_t CVariableManager::SetNumberThroughPointer(const std::string& path, double x) {
    std::vector<std::string> names;
    std::vector<int64_t> indices;
    if (!SplitPath(path, names, indices)) {
        return 0;
    }
    std::string type = GetVariableTypeOfParts(names, indices);
    ResolvedPath r;
    if (!EndsWithStar(type) || !ResolvePath(names, indices, r) || r.size < 8) {
        return 0;
    }
    std::string pointed = WithoutStar(type);
    if (pointed == "string" || pointed == "void" || BaseTypeSize(pointed) <= 0) {
        return 0;
    }
    uint8_t bytes[8];
    int size = NumberBytes(KindOfTypeName(pointed), x, bytes);
    if (size == 0) {
        return 0;
    }
    int64_t target = 0;
    std::memcpy(&target, memory + r.offset, 8);
    // The target must leave room for the value's width within the used part of the block.
    if (target < 0 || target > used - size) {
        return 0;
    }
    std::memcpy(memory + target, bytes, static_cast<size_t>(size));
    return size;
}

int64_t CVariableManager::AddressOf(const std::string& path) {
    std::vector<std::string> names;
    std::vector<int64_t> indices;
    ResolvedPath r;
    if (!SplitPath(path, names, indices) || !ResolvePath(names, indices, r)) {
        return -1;
    }
    // The result is the offset into the block, the same kind of value a pointer variable holds. It
    // is -1 on failure.
    return r.offset;
}

bool CVariableManager::GetString(int64_t id, std::string& out) const {
    if (id < 0 || id >= static_cast<int64_t>(strings.size())) {
        return false;
    }
    out = strings[static_cast<size_t>(id)];
    return true;
}

int CVariableManager::SetStringById(int64_t id, const std::string& text) {
    if (id < 0 || id >= static_cast<int64_t>(strings.size())) {
        return 0;
    }
    std::string& stored = strings[static_cast<size_t>(id)];
    const auto oldSize = static_cast<int64_t>(stored.size());
    const auto newSize = static_cast<int64_t>(text.size());
    // A longer text must fit in what the budget has left; the old text stays when it does not.
    if (newSize > oldSize && newSize - oldSize > MemoryLeft()) {
        return 0;
    }
    try {
        stored = text;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    stringBytes += newSize - oldSize;
    return 1;
}

int64_t CVariableManager::MemoryLeft() const {
    // For example, a limit of 1000 with 600 bytes used and 300 bytes of strings leaves 100.
    const int64_t taken = used + stringBytes;
    return taken >= memoryLimit ? 0 : memoryLimit - taken;
}

void CVariableManager::PushFrame() {
    PushFrame(scopeLevel);
}

void CVariableManager::PushFrame(int32_t base) {
    ++visibility;
    // The previous frame base is saved so that PopFrame can restore it.
    frameStack.push_back(frameBase);
    frameBase = base;
}

void CVariableManager::PopFrame() {
    // A pop without a matching push is ignored.
    if (!frameStack.empty()) {
        ++visibility;
        frameBase = frameStack.back();
        frameStack.pop_back();
    }
}

void CVariableManager::ClearVariables() {
    delete[] memory;
    memory = nullptr;
    capacity = 0;
    used = 0;
    variables.clear();
    scopeCounts.clear();
    recordPool.clear();
    nameIds.clear();
    newestByName.clear();
    // The new generation makes every ticket and cached name id from before stale. The pool is
    // emptied with the ids because a record's nameId means something only within its generation.
    ++nameGeneration;
    ++visibility;
}
