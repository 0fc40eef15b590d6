/*
 * Keeps the symbol table that "$" declarations lay over the edited data, on top of the engine's
 * variable registry, and answers what the views and the evaluator ask of it. While bindNext is
 * set, RegisterVariable appends a record sized in display rows instead of creating a variable;
 * LookupRow and RowOfOffset turn rows into names and offsets and back by walking struct layouts,
 * and ResolveSymbolPath turns a path of names and indices into a type, size and offset. The caches
 * (bound types, row facts, resolved paths, the last looked-up record) are tied to tableVersion and
 * TypesVersion(), so each change to the table or the types must move one of them. All data access
 * goes through owner, by plain offset or, when addressBased, by address through the source's
 * mappings.
 */
#include "binding/CKvrVMan.h"

#include "data/CDataStore.h"
#include "platform/CodePage932.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

namespace {

// The longest type and name a declaration may have together: the limit symbol files have always had.
constexpr uint64_t kMaxRecordText = 65535 - 44;
// Deeper than any struct the registry accepts; only a struct graph with a cycle gets there.
constexpr int kMaxDepth = CVariableManager::kMaxStructNesting + 1;
// The answer of the table's lookups when no record fits; each caller here checks for it before
// indexing.
constexpr size_t kNone = SIZE_MAX;

// A count of 0 declares a single item rather than an array, so sizes and row counts treat it as
// one element.
uint64_t MaxOne(uint64_t n) {
    return n < 1 ? 1 : n;
}

// Both helpers report overflow as false; callers then refuse the declaration or answer 0 rows
// instead of using a wrapped value.
bool Multiply(uint64_t a, uint64_t b, uint64_t& out) {
    return !__builtin_mul_overflow(a, b, &out);
}

bool Add(uint64_t a, uint64_t b, uint64_t& out) {
    return !__builtin_add_overflow(a, b, &out);
}

// Appends "[index]" without a temporary string: row names are built for every row painted or dumped.
void AppendIndex(std::string& out, uint64_t index) {
    // Twenty digits hold any uint64_t, so the buffer is large enough; index 7 appends "[7]".
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    out += '[';
    out.append(digits, static_cast<size_t>(end - digits));
    out += ']';
}

// Decimal digits of v: 0 and 9 give 1, 10 and 99 give 2; used for the widest index an array shows,
// count - 1.
uint64_t DecimalDigits(uint64_t v) {
    uint64_t digits = 1;
    while (v >= 10) {
        v /= 10;
        ++digits;
    }
    return digits;
}

// The first occurrence of needle in text that starts and ends on character boundaries (a double-byte
// character is never split); npos when there is none.
size_t FindWholeCharacters(const std::string& text, const std::string& needle) {
    const size_t n = needle.size();
    size_t p = 0;
    while (p + n <= text.size()) {
        if (text.compare(p, n, needle) == 0) {
            // The match must also end on a character boundary: if the needle's last byte is a lead
            // byte in the text, q steps two bytes to p + n + 1 and the match is rejected. Since p
            // advances by whole characters, matches are never tried on a trail byte.
            size_t q = p;
            while (q < p + n) {
                q += CodePage932::IsLeadByte(static_cast<unsigned char>(text[q])) && q + 1 < text.size() ? 2
                                                                                                         : 1;
            }
            if (q == p + n) {
                return p;
            }
        }
        p += CodePage932::IsLeadByte(static_cast<unsigned char>(text[p])) && p + 1 < text.size() ? 2 : 1;
    }
    return std::string::npos;
}

} // namespace

CKvrVMan::CKvrVMan() {
    Reset();
}

CKvrVMan::~CKvrVMan() = default;

// ---- bound declarations ----

const CKvrVMan::BoundType* CKvrVMan::BoundTypeOf(const std::string& type) {
    // A symbol file declares the same few types over and over; what a declaration needs of its type is
    // found once per type while the typedefs and structs stay as they are.
    for (const BoundType& known : boundTypes) {
        // An entry counts only for the types as they stood when it was made (typesVersion) and
        // only with a size above 0.
        if (known.typesVersion == TypesVersion() && known.size > 0 && known.declared == type) {
            return &known;
        }
    }
    // A new type takes the ring's next slot, overwriting whatever it held; RegisterVariable uses
    // the returned entry before asking again.
    BoundType& entry = boundTypes[nextBoundType];
    std::string symbolType = type;
    std::string target;
    if (TypedefTarget(symbolType, target) && !target.empty()) {
        symbolType = target;
    }
    // A typedef is resolved once to its target, which is what the table records; a type of unknown
    // or zero size fails here without taking the slot, since nextBoundType moves only on success.
    const int64_t size = TypeSize(symbolType);
    if (size <= 0) {
        return nullptr;
    }
    entry.declared = type;
    entry.stored = symbolType;
    entry.size = size;
    entry.isStruct = IsStructType(symbolType);
    // rowsPerElement and nameWidth are for one element with no name, so RegisterVariable can scale
    // them by the declaration's count and add its own name.
    entry.rowsPerElement = entry.isStruct ? RowsOf(symbolType, 0) : 0;
    entry.nameWidth = NameWidthOf(symbolType, std::string(), 0);
    entry.typesVersion = TypesVersion();
    nextBoundType = (nextBoundType + 1) % boundTypes.size();
    return &entry;
}

int CKvrVMan::RegisterVariable(const std::string& type, const std::string& name, int64_t count, int32_t flags,
                               int32_t scope) {
    // Only a declaration that follows "$" (bindNext set) becomes a symbol; any other goes to the
    // engine's registry unchanged.
    if (bindNext == 0) {
        return CVariableManager::RegisterVariable(type, name, count, flags, scope);
    }
    if (type.empty() || name.empty() || count < 0) {
        return 0;
    }
    // A string variable of that name supplies the symbol's name, so that a symbol file can build names.
    // (Its first element: the text ReadString gives for the plain name.)
    const std::string* symbolName = &name;
    std::string value;
    // If a script variable of type string has the declared name, its current text names the symbol
    // instead; variables of other types with that name are ignored.
    const VariableRecord* named = FindVariable(name, -1);
    if (named && named->typeName == "string") {
        int64_t id = 0;
        std::memcpy(&id, MemoryBase() + named->storage, sizeof id);
        if (GetString(id, value)) {
            symbolName = &value;
        }
    }
    // Names are texts without 0 bytes, as the names scripts can write.
    if (symbolName->empty() || symbolName->find('\0') != std::string::npos) {
        return 0;
    }
    const BoundType* bound = BoundTypeOf(type);
    if (bound == nullptr) {
        return 0;
    }
    const uint64_t n = static_cast<uint64_t>(count);
    const uint64_t size = static_cast<uint64_t>(bound->size);
    uint64_t rows = 0;
    // Rows of a struct array are rows per element times the elements; other types take their total
    // bytes in rows of kRowBytes, rounded up, so a remainder of even one byte adds a row.
    if (bound->isStruct) {
        if (!Multiply(MaxOne(n), bound->rowsPerElement, rows)) {
            return 0;
        }
    } else {
        uint64_t bytes = 0;
        if (!Multiply(size, MaxOne(n), bytes)) {
            return 0;
        }
        rows = bytes / kRowBytes + (bytes % kRowBytes != 0 ? 1 : 0);
    }
    // A symbol with no rows, such as a struct whose first member has none, is refused.
    if (rows == 0) {
        return 0;
    }
    if (bound->stored.size() + symbolName->size() > kMaxRecordText) {
        return 0;
    }
    // The record keeps the byte order in force now; LookupRow reports its rows by this stored
    // order whatever bigEndian becomes later.
    if (!table.Append(bound->stored, size, *symbolName, n, rows, bigEndian == 1)) {
        return 0;
    }
    // Paths resolved before this symbol existed are now stale.
    ++tableVersion;
    // Widest row name so far: type width 3 (".id"), name "rec" and count 10 give 3 + 3 + 2 +
    // DecimalDigits(9) = 9, the length of "rec[9].id".
    uint64_t width = bound->nameWidth + symbolName->size();
    if (n > 0) {
        width += 2 + DecimalDigits(n - 1);
    }
    nameWidth = std::max(nameWidth, width);
    return 1;
}

// ---- types ----

bool CKvrVMan::IsStructType(const std::string& type) const {
    // Types ending in "*" are pointers and never count as structs.
    return !type.empty() && type.back() != '*' && FindStruct(type) != nullptr;
}

// Display rows of count elements of type (count 0 is one element): total bytes over kRowBytes,
// rounded up, for a non-struct, and for a struct its members' rows summed, times the elements.
// Overflow, and struct nesting past kMaxDepth, which only a cycle reaches, give 0.
uint64_t CKvrVMan::RowsOf(const std::string& type, uint64_t count, int depth) const {
    if (depth > kMaxDepth) {
        return 0;
    }
    if (!IsStructType(type)) {
        const int64_t b = TypeSize(type);
        uint64_t bytes = 0;
        if (b <= 0 || !Multiply(static_cast<uint64_t>(b), MaxOne(count), bytes)) {
            return 0;
        }
        return bytes / kRowBytes + (bytes % kRowBytes != 0 ? 1 : 0);
    }
    const StructRecord* s = FindStruct(type);
    uint64_t perElement = 0;
    for (size_t m = 0; m < s->memberTypes.size(); ++m) {
        const uint64_t q = RowsOf(s->memberTypes[m], s->memberCounts[m], depth + 1);
        if (q == 0) {
            // A member with no rows ends the sum, so members after it add nothing; NamingStep
            // stops at the same member.
            break;
        }
        if (!Add(perElement, q, perElement)) {
            return 0;
        }
    }
    uint64_t rows = 0;
    return Multiply(MaxOne(count), perElement, rows) ? rows : 0;
}

// Length of the longest row name under name: a struct adds one for "." plus its widest member, and
// an array adds "[", "]" and the digits of its last index, so a struct whose widest member is a
// scalar "id", named "rec" with count 10, gives 1 + 2 + 3 + 2 + 1 = 9.
uint64_t CKvrVMan::NameWidthOf(const std::string& type, const std::string& name, uint64_t count,
                               int depth) const {
    uint64_t width = 0;
    if (depth <= kMaxDepth && IsStructType(type)) {
        const StructRecord* s = FindStruct(type);
        uint64_t widest = 0;
        for (size_t m = 0; m < s->memberTypes.size(); ++m) {
            widest = std::max(
                widest, NameWidthOf(s->memberTypes[m], s->memberNames[m], s->memberCounts[m], depth + 1));
        }
        width = 1 + widest;
    }
    width += name.size();
    if (count > 0) {
        width += 2 + DecimalDigits(count - 1);
    }
    return width;
}

// ---- rows ----

const CKvrVMan::RowFacts& CKvrVMan::FactsOf(const std::string& type, int depth) const {
    // The 0 byte keeps type and depth apart, so type "a" at depth 12 and type "a1" at depth 2 get
    // different keys.
    std::string key = type;
    key += '\0';
    key += std::to_string(depth);
    // Facts are held by pointer so that the references returned here, kept in recordFacts and
    // members, stay valid as the map grows.
    std::unique_ptr<RowFacts>& slot = rowFacts[key];
    if (slot) {
        return *slot;
    }
    auto facts = std::make_unique<RowFacts>();
    facts->size = TypeSize(type);
    if (depth <= kMaxDepth && IsStructType(type)) {
        const StructRecord* s = FindStruct(type);
        facts->structure = s;
        facts->perElement = RowsOf(type, 0, depth);
        for (size_t m = 0; m < s->memberTypes.size(); ++m) {
            const std::string& memberType = s->memberTypes[m];
            const uint64_t memberCount = s->memberCounts[m];
            facts->memberRows.push_back(RowsOf(memberType, memberCount, depth + 1));
            // Bytes the member takes in its struct, which NamingStep adds to the offset for each
            // member it passes.
            facts->memberSpans.push_back(MaxOne(memberCount) * static_cast<uint64_t>(TypeSize(memberType)));
        }
        // Each member's facts are looked up by NamingStep the first time a row reaches that
        // member.
        facts->members.assign(s->memberTypes.size(), nullptr);
    }
    slot = std::move(facts);
    return *slot;
}

// Fills out for the row-th row under name (count elements of facts' type) and adds the row's
// distance from the symbol start to offset; false for a row past the last, a member without rows,
// or depth past kMaxDepth.
bool CKvrVMan::NamingStep(const RowFacts& facts, std::string_view name, uint64_t count, uint64_t row,
                          uint64_t& offset, SymbolRow& out, int depth) const {
    if (depth > kMaxDepth) {
        return false;
    }
    if (facts.structure == nullptr) {
        uint64_t bytes = 0;
        if (facts.size <= 0 || !Multiply(static_cast<uint64_t>(facts.size), MaxOne(count), bytes) ||
            row >= bytes / kRowBytes + (bytes % kRowBytes != 0 ? 1 : 0)) {
            return false;
        }
        const uint64_t b = static_cast<uint64_t>(facts.size);
        // per elements share one row, at least one; with per 4, row 2 of a 10-element array starts
        // at element 8, is named name[8], holds min(10 - 8, 4) = 2 elements and lies 8 * b bytes
        // in.
        const uint64_t per = std::max<uint64_t>(1, kRowBytes / b);
        out.name.append(name.data(), name.size());
        if (count > 0) {
            const uint64_t first = row * per;
            AppendIndex(out.name, first);
            out.elements = std::min(count - first, per);
            offset += first * b;
        } else {
            out.elements = 1;
        }
        out.elementSize = b;
        return true;
    }
    const StructRecord* s = facts.structure;
    const uint64_t perElement = facts.perElement;
    if (perElement == 0 || row / perElement >= MaxOne(count)) {
        return false;
    }
    // With 3 rows per element, row 7 is row 1 inside element 2, which starts 2 * totalSize bytes
    // in.
    const uint64_t element = row / perElement;
    const uint64_t within = row % perElement;
    offset += element * static_cast<uint64_t>(s->totalSize);
    uint64_t sum = 0;
    for (size_t m = 0; m < facts.memberRows.size(); ++m) {
        const uint64_t q = facts.memberRows[m];
        if (q == 0) {
            return false;
        }
        if (within < sum + q) {
            out.name.append(name.data(), name.size());
            if (count > 0) {
                AppendIndex(out.name, element);
            }
            out.name += '.';
            const RowFacts*& member = facts.members[m];
            if (member == nullptr) {
                member = &FactsOf(s->memberTypes[m], depth + 1);
            }
            return NamingStep(*member, s->memberNames[m], s->memberCounts[m], within - sum, offset, out,
                              depth + 1);
        }
        // Passing a member moves the offset by its bytes and the row sum by its rows.
        offset += facts.memberSpans[m];
        sum += q;
    }
    return false;
}

size_t CKvrVMan::RecordOfRow(uint64_t row) const {
    const size_t n = table.Size();
    auto holds = [&](size_t i) {
        return i < n && table.FirstRow(i) <= row && row - table.FirstRow(i) < table.Rows(i);
    };
    // Painting asks for consecutive rows: the cached record or the one after it answers almost always.
    if (holds(lookupIndex)) {
        return lookupIndex;
    }
    if (holds(lookupIndex + 1)) {
        return lookupIndex + 1;
    }
    return table.RecordOfRow(row);
}

bool CKvrVMan::LookupRow(uint64_t row, SymbolRow& out) const {
    const size_t index = RecordOfRow(row);
    if (index == kNone) {
        return false;
    }
    // Cached facts hold struct pointers and row counts of the types they were built from, so any
    // type change drops them all.
    if (rowFactsVersion != TypesVersion()) {
        rowFacts.clear();
        recordFacts.clear();
        rowFactsVersion = TypesVersion();
    }
    if (recordFacts.size() < table.TypeCount()) {
        recordFacts.resize(table.TypeCount(), nullptr);
    }
    // Records share facts by their type id, so a table of many symbols of few types builds few
    // facts.
    const RowFacts*& facts = recordFacts[table.TypeId(index)];
    if (facts == nullptr) {
        facts = &FactsOf(table.Type(index), 0);
    }
    uint64_t offset = 0;
    out.name.clear();
    if (!NamingStep(*facts, table.Name(index), table.Count(index), row - table.FirstRow(index), offset, out,
                    0)) {
        out.name.clear();
        return false;
    }
    // Only a row that was found moves the cache RecordOfRow tries first.
    lookupIndex = index;
    out.offset = table.Offset(index) + offset;
    out.littleEndian = table.BigEndian(index) ? 0 : 1;
    return true;
}

// The inverse of NamingStep: the row, counted from the symbol's first, that holds the byte
// relative bytes into count elements of type.
uint64_t CKvrVMan::RowWithin(const std::string& type, uint64_t count, uint64_t relative, int depth) const {
    if (depth > kMaxDepth) {
        return 0;
    }
    if (!IsStructType(type)) {
        const int64_t size = TypeSize(type);
        if (size <= 0) {
            return 0;
        }
        const uint64_t b = static_cast<uint64_t>(size);
        return relative / (b * std::max<uint64_t>(1, kRowBytes / b));
    }
    const StructRecord* s = FindStruct(type);
    const uint64_t total = static_cast<uint64_t>(s->totalSize);
    if (total == 0) {
        return 0;
    }
    // The element is clamped to the last one; with totalSize 12, relative 30 is element 2, 6 bytes
    // inside it.
    const uint64_t element = std::min(relative / total, MaxOne(count) - 1);
    uint64_t row = RowsOf(type, 0, depth) * element;
    const uint64_t inside = relative - element * total;
    uint64_t position = 0;
    for (size_t m = 0; m < s->memberTypes.size(); ++m) {
        const std::string& memberType = s->memberTypes[m];
        const uint64_t memberCount = s->memberCounts[m];
        const uint64_t span =
            MaxOne(memberCount) * static_cast<uint64_t>(std::max<int64_t>(0, TypeSize(memberType)));
        if (inside < position + span) {
            return row + RowWithin(memberType, memberCount, inside - position, depth + 1);
        }
        position += span;
        row += RowsOf(memberType, memberCount, depth + 1);
    }
    // An offset in padding after the last member gets the row that follows the members.
    return row;
}

int64_t CKvrVMan::RowOfOffset(uint64_t offset) const {
    const size_t index = RecordOfOffset(offset);
    if (index == kNone) {
        return -1;
    }
    const uint64_t within = RowWithin(table.Type(index), table.Count(index), offset - table.Offset(index));
    // Clamped to the record's last row, so an offset the walk places past the record still lands
    // on one of its rows.
    return static_cast<int64_t>(table.FirstRow(index) + std::min(within, table.Rows(index) - 1));
}

// ---- records ----

CKvrVMan::Record CKvrVMan::SymbolAt(size_t index) const {
    // An index out of range gives a default Record; previous is index - 1, so -1 for the first
    // record.
    Record r;
    if (index >= table.Size()) {
        return r;
    }
    r.offset = table.Offset(index);
    r.previous = static_cast<int64_t>(index) - 1;
    r.count = table.Count(index);
    r.rows = table.Rows(index);
    r.elementSize = table.ElementSize(index);
    r.type = table.Type(index);
    r.name = std::string(table.Name(index));
    return r;
}

// ---- paths ----

bool CKvrVMan::ResolveSymbolPath(const std::string& path, std::string& type, uint64_t& size,
                                 uint64_t& offset) const {
    // A path resolves the same way until the table or the types change: each is resolved once, and its data
    // is still read on every access.
    if (resolvedTableVersion != tableVersion || resolvedTypesVersion != TypesVersion() ||
        resolvedPaths.size() >= kMaxResolvedPaths) {
        resolvedPaths.clear();
        resolvedTableVersion = tableVersion;
        resolvedTypesVersion = TypesVersion();
    }
    const auto known = resolvedPaths.find(path);
    if (known != resolvedPaths.end()) {
        type = known->second.type;
        size = known->second.size;
        offset = known->second.offset;
        return true;
    }
    if (!ResolveSymbolPathOnce(path, type, size, offset)) {
        return false;
    }
    try {
        resolvedPaths.emplace(path, ResolvedSymbol{type, size, offset});
    } catch (const std::bad_alloc&) {
        resolvedPaths.clear();
    }
    return true;
}

bool CKvrVMan::ResolveSymbolPathOnce(const std::string& path, std::string& type, uint64_t& size,
                                     uint64_t& offset) const {
    std::vector<std::string> names;
    std::vector<int64_t> indices;
    if (!SplitPath(path, names, indices) || names.empty()) {
        return false;
    }
    // The newest record with the first name wins, so a redeclared symbol shadows the older one.
    const size_t newest = table.Newest(names[0]);
    if (newest == kNone) {
        return false;
    }
    const uint64_t first = static_cast<uint64_t>(indices[0]);
    if (indices[0] < 0 || first >= MaxOne(table.Count(newest))) {
        return false;
    }
    // Offsets that scripts see are 32-bit.
    uint64_t at = static_cast<uint32_t>(table.Offset(newest) + first * table.ElementSize(newest));
    std::string current = table.Type(newest);
    for (size_t k = 1; k < names.size(); ++k) {
        if (!IsStructType(current)) {
            return false;
        }
        const int m = MemberIndex(current, names[k]);
        if (m < 0) {
            return false;
        }
        const StructRecord* s = FindStruct(current);
        const std::string memberType = s->memberTypes[static_cast<size_t>(m)];
        const uint64_t index = static_cast<uint64_t>(indices[k]);
        const int64_t memberOffset = MemberOffset(current, names[k]);
        const int64_t memberSize = TypeSize(memberType);
        if (indices[k] < 0 || index >= MaxOne(s->memberCounts[static_cast<size_t>(m)]) || memberOffset < 0 ||
            memberSize <= 0) {
            return false;
        }
        // Each step truncates to 32 bits again, so the offset wraps rather than passing 4 GiB.
        at = static_cast<uint32_t>(at + static_cast<uint64_t>(memberOffset) +
                                   index * static_cast<uint64_t>(memberSize));
        current = memberType;
    }
    const int64_t currentSize = TypeSize(current);
    if (currentSize <= 0) {
        return false;
    }
    type = current;
    size = static_cast<uint64_t>(currentSize);
    offset = at;
    return true;
}

std::string CKvrVMan::GetVariableType(const std::string& path) {
    // Engine variables come first; only a path they do not know is looked up among the symbols.
    std::string inherited = CVariableManager::GetVariableType(path);
    if (!inherited.empty()) {
        return inherited;
    }
    std::string type;
    uint64_t size = 0;
    uint64_t offset = 0;
    return ResolveSymbolPath(path, type, size, offset) ? type : std::string();
}

int64_t CKvrVMan::ReadVariable(const std::string& path, void* buffer, int64_t bufferSize) {
    const int64_t inherited = CVariableManager::ReadVariable(path, buffer, bufferSize);
    if (inherited != 0) {
        return inherited;
    }
    std::string type;
    uint64_t size = 0;
    uint64_t offset = 0;
    if (!buffer || bufferSize <= 0 || !ResolveSymbolPath(path, type, size, offset)) {
        return 0;
    }
    // Only the addressed element is read: the bytes after it belong to other symbols, and reversing them
    // in with a big-endian value would shift the value's bytes.
    const uint64_t length = std::min(static_cast<uint64_t>(bufferSize), size);
    return static_cast<int64_t>(ReadBytes(offset, static_cast<unsigned char*>(buffer), length, true));
}

// ---- life cycle ----

void CKvrVMan::ClearTable() {
    // tableVersion moves so resolved paths are dropped, and the type ring, record facts and row
    // cache that describe the old records go with them.
    table.Clear();
    ++tableVersion;
    boundTypes = {};
    recordFacts.clear();
    nameWidth = 0;
    lookupIndex = 0;
}

void CKvrVMan::Reset() {
    ClearTable();
    bigEndian = 0;
    codeSections.clear();
    ResetTypes();
    ClearVariables();
    ClearStructs();
}

void CKvrVMan::ClearSymbols() {
    // Unlike Reset, this keeps the byte order, the code sections and the macro's variables.
    ClearTable();
    ResetTypes();
    // The macro's own variables stay, and with them the structs their storage was laid out by.
    ClearStructsNotInUse();
}

void CKvrVMan::FreeVariables() {
    ClearVariables();
}

const CodeSection* CKvrVMan::CodeSectionAt(uint64_t offset) const {
    // Newest first: where sections overlap, the one added last answers.
    for (auto it = codeSections.rbegin(); it != codeSections.rend(); ++it) {
        if (it->Contains(offset)) {
            return &*it;
        }
    }
    return nullptr;
}

// ---- symbol search ----

bool CKvrVMan::FindSymbol(uint64_t start, const std::string& text, int direction, int flags,
                          uint64_t& offset) const {
    if (text.empty() || !IsValid()) {
        return false;
    }
    // Flag bit 0 asks for exact case, otherwise both sides are upper-cased; bit 1 accepts the text
    // anywhere in the name, otherwise the name must start with it.
    const bool caseSensitive = (flags & 1) != 0;
    const bool partial = (flags & 2) != 0;
    const std::string wanted = caseSensitive ? text : CodePage932::ToUpper(text);
    const size_t current = RecordOfOffset(start);
    if (current == kNone) {
        return false;
    }
    std::string name;
    auto matches = [&](size_t index) {
        name.assign(table.Name(index));
        if (!caseSensitive) {
            name = CodePage932::ToUpper(name);
        }
        const size_t at = FindWholeCharacters(name, wanted);
        if (at == std::string::npos || (!partial && at != 0)) {
            return false;
        }
        offset = table.Offset(index);
        return true;
    };
    // The search starts next to the record holding start and never matches that record itself;
    // forward goes to higher indices, any direction below 1 to lower ones.
    if (direction >= 1) {
        for (size_t i = current + 1; i < table.Size(); ++i) {
            if (matches(i)) {
                return true;
            }
        }
        return false;
    }
    for (size_t i = current; i-- > 0;) {
        if (matches(i)) {
            return true;
        }
    }
    return false;
}

// ---- data helpers ----

uint64_t CKvrVMan::ReadBytes(uint64_t offset, unsigned char* destination, uint64_t length,
                             bool reverse) const {
    if (!owner || !destination || length == 0) {
        return 0;
    }
    const uint64_t got = addressBased ? TransferAtAddress(offset, destination, length, false)
                                      : owner->ReadData(offset, destination, length);
    // Only the got bytes actually read are reversed, so a value cut short at the end of the data
    // is reversed as far as it reaches.
    if (reverse && bigEndian == 1 && got > 1) {
        std::reverse(destination, destination + got);
    }
    return got;
}

uint64_t CKvrVMan::WriteBytes(uint64_t offset, const unsigned char* source, uint64_t length) {
    if (addressBased && owner && source) {
        const uint64_t written = TransferAtAddress(offset, const_cast<unsigned char*>(source), length, true);
        // Each write sets or clears the reason in both languages: empty after a full write, else
        // the source's reason or, without one, a fixed text in which language 1 is English.
        for (int language = 0; language < 2; ++language) {
            writeFailure[language].clear();
            if (written < length) {
                const IDataSource* data = owner->Source();
                writeFailure[language] = data ? data->Reason(language) : std::string();
                if (writeFailure[language].empty()) {
                    writeFailure[language] = language == 1 ? "The address is outside the mappings"
                                                           : "アドレスがマッピングの外です";
                }
            }
        }
        return written;
    }
    return owner && source ? owner->WriteData(offset, source, length, 1, 0) : 0;
}

uint64_t CKvrVMan::TransferAtAddress(uint64_t offset, unsigned char* buffer, uint64_t length,
                                     bool write) const {
    const IDataSource* source = owner->Source();
    if (source == nullptr || offset > UINT64_MAX - addressBase) {
        return 0;
    }
    uint64_t dataOffset = 0;
    uint64_t run = 0;
    // OffsetOf gives the data offset of the address and, in run, how many consecutive addresses
    // stay mapped from there.
    if (!source->OffsetOf(addressBase + offset, dataOffset, run)) {
        return 0;
    }
    // Bytes past the end of the mappings at consecutive addresses are not there to be reached.
    const uint64_t count = std::min(length, run);
    if (write) {
        // One undo step for the whole write, as in data without addresses.
        return owner->WriteData(dataOffset, buffer, count, 1, 0);
    }
    return owner->ReadData(dataOffset, buffer, count);
}

int CKvrVMan::InsertBytes(uint64_t offset, const unsigned char* source, uint64_t count) {
    return owner && source ? owner->InsertData(offset, source, count, 1, 0) : 0;
}

int CKvrVMan::DeleteBytes(uint64_t offset, uint64_t count) {
    return owner ? owner->DeleteData(offset, count, 1, 0) : 0;
}

uint64_t CKvrVMan::DataSize() const {
    if (addressBased && owner && owner->Source() && !owner->Source()->Regions().empty()) {
        // Up to the end of the last mapping, as far as 32-bit offsets reach.
        const uint64_t end = owner->Source()->Regions().back().mapping.end;
        // With addressBase 0x1000 and the last mapping ending at 0x5000 the size is 0x4000; a base
        // at or past that end gives 0.
        return end > addressBase ? std::min<uint64_t>(end - addressBase, uint64_t{1} << 32) : 0;
    }
    return owner ? owner->GetDataSize() : 0;
}

uint64_t CKvrVMan::CursorOffset() const {
    return owner ? owner->Pane(owner->CurrentPane()).cursor : 0;
}

bool CKvrVMan::AddMark(uint64_t offset) {
    return owner ? owner->AddMark(offset) : false;
}
