#pragma once

#include "binding/CSymbolTable.h"
#include "binding/CodeSection.h"
#include "data/ISymbolRows.h"
#include "engine/CVariableManager.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CDataStore;

// The program's variable manager: the engine's registry plus the symbol table, the declarations a symbol
// file binds to the edited data with "$". Bound declarations tile the data from offset 0 in declaration
// order; their values are read from the data each time. The records live in a compact table
// (CSymbolTable) in declaration order; row and offset lookups are logarithmic, and the last lookup is
// cached so sequential rows cost O(1).
class CKvrVMan : public CVariableManager, public ISymbolRows {
public:
    static constexpr uint8_t kRowBytes = 16;

    // A decoded symbol record.
    struct Record {
        uint64_t offset = 0;
        int64_t previous = -1; // index of the record before, -1 for the first
        uint64_t count = 0;
        uint64_t rows = 0;
        uint64_t elementSize = 0;
        std::string type;
        std::string name;
    };

    CKvrVMan();
    ~CKvrVMan() override;

    // The data the symbols lie over; set once by the owner. May be null (no data: every read fails).
    void SetOwner(CDataStore* store) { owner = store; }
    CDataStore* Owner() const { return owner; }
    // In data with addresses (another process's memory) a script's offsets are 32-bit distances from one
    // address: offset 0 stands for address, and reads and writes go to address + offset.
    void SetAddressBase(uint64_t address) {
        addressBased = true;
        addressBase = address;
        writeFailure[0].clear();
        writeFailure[1].clear();
    }
    void ClearAddressBase() {
        addressBased = false;
        writeFailure[0].clear();
        writeFailure[1].clear();
    }
    bool IsAddressBased() const { return addressBased; }
    // Why the last write into data with addresses stopped short (UTF-8, language 0 Japanese, 1 English);
    // empty when it did not.
    const std::string& WriteFailure(int language) const { return writeFailure[language == 1 ? 1 : 0]; }

    // --- the replaced registry operations ---
    int RegisterVariable(const std::string& type, const std::string& name, int64_t count, int32_t flags,
                         int32_t scope) override;
    std::string GetVariableType(const std::string& path) override;
    int64_t ReadVariable(const std::string& path, void* buffer, int64_t bufferSize) override;
    // The ordinary variables may be read and written through their records: the two operations above answer
    // for them exactly as the engine's registry does and turn to the symbols only for names it does not know.
    bool DirectAccess() const override { return true; }

    // --- plain fields ---
    void SetBindNext(int32_t flag) { bindNext = flag; }
    int32_t GetBindNext() const { return bindNext; }
    void SetBigEndian(int32_t flag) { bigEndian = flag ? 1 : 0; }
    int32_t IsBigEndian() const { return bigEndian; }

    // --- ISymbolRows (the view calls only these) ---
    uint64_t GetSymbolRows() const override { return table.EndRow(); }
    uint64_t GetNextOffset() const override { return table.EndOffset(); }
    uint64_t GetNameWidth() const override { return nameWidth; }
    bool LookupRow(uint64_t row, SymbolRow& out) const override;
    int64_t RowOfOffset(uint64_t offset) const override;

    // --- life cycle ---
    // Before every symbol-file run: symbols, typedefs, structs, variables and bigEndian cleared.
    void Reset();
    // DeleteSymbol(: as Reset, but bigEndian and the ordinary variables stay.
    void ClearSymbols();
    // After every run and before every macro: the ordinary variables go, everything else stays.
    void FreeVariables();

    // --- symbol search ---
    // Flags: bit 0 case-sensitive, bit 1 partial match. direction >= 1 towards the end, < 1 towards the
    // start. True when found; offset receives the matching symbol's first byte.
    bool FindSymbol(uint64_t start, const std::string& text, int direction, int flags,
                    uint64_t& offset) const;

    // --- data helpers for the data functions (all through the owner's data operations) ---
    // Reads up to length bytes; reversed when reverse is true, bigEndian is 1 and more than one byte was
    // read. Returns the bytes read.
    uint64_t ReadBytes(uint64_t offset, unsigned char* destination, uint64_t length, bool reverse) const;
    // One undo step each (recordUndo 1, linkToPrevious 0).
    uint64_t WriteBytes(uint64_t offset, const unsigned char* source, uint64_t length);
    int InsertBytes(uint64_t offset, const unsigned char* source, uint64_t count);
    int DeleteBytes(uint64_t offset, uint64_t count);
    uint64_t DataSize() const;
    uint64_t CursorOffset() const;
    bool AddMark(uint64_t offset);

    // --- code sections (CodeSection(), read by the disassembly) ---
    // Cleared by Reset, before every symbol-file run.
    void AddCodeSection(const CodeSection& section) { codeSections.push_back(section); }
    const std::vector<CodeSection>& CodeSections() const { return codeSections; }
    // The last declared section holding the data offset, or null.
    const CodeSection* CodeSectionAt(uint64_t offset) const;

    // --- inspection (batch dumps, tests) ---
    size_t SymbolCount() const { return table.Size(); }
    Record SymbolAt(size_t index) const;
    // True while the table holds at least one record.
    bool IsValid() const { return !table.Empty(); }
    // Bytes the symbol table holds in memory.
    uint64_t SymbolTableBytes() const { return table.MemoryBytes(); }

private:
    // Resolves a symbol path; false when it does not resolve. Paths once resolved are kept while the table
    // and the types stay as they were.
    bool ResolveSymbolPath(const std::string& path, std::string& type, uint64_t& size,
                           uint64_t& offset) const;
    bool ResolveSymbolPathOnce(const std::string& path, std::string& type, uint64_t& size,
                               uint64_t& offset) const;
    // The recursive helpers stop (and report 0 rows, no width or failure) past a nesting depth that no
    // registered struct reaches, so even a struct graph with a cycle cannot exhaust the stack.
    bool IsStructType(const std::string& type) const;
    uint64_t RowsOf(const std::string& type, uint64_t count, int depth = 0) const;
    uint64_t NameWidthOf(const std::string& type, const std::string& name, uint64_t count,
                         int depth = 0) const;
    // What naming a row needs of a type at a nesting depth, found once while the types stay as they are:
    // rows are named for every row painted or dumped.
    struct RowFacts {
        int64_t size = -1;
        const StructRecord* structure = nullptr; // when the type is a struct
        uint64_t perElement = 0;                 // rows of one element of a struct
        std::vector<uint64_t> memberRows;
        std::vector<uint64_t> memberSpans;
        mutable std::vector<const RowFacts*> members; // found when first needed
    };
    const RowFacts& FactsOf(const std::string& type, int depth) const;
    // Appends the row's name to out.name and sets its elements and element size.
    bool NamingStep(const RowFacts& facts, std::string_view name, uint64_t count, uint64_t row,
                    uint64_t& offset, SymbolRow& out, int depth) const;
    // Row of a byte inside one element array of the type, relative to its first byte.
    uint64_t RowWithin(const std::string& type, uint64_t count, uint64_t relative, int depth = 0) const;
    // The record covering a data offset, or SIZE_MAX.
    size_t RecordOfOffset(uint64_t offset) const { return table.RecordOfOffset(offset); }
    // The record holding a symbol row, or SIZE_MAX; tries the cached record and its successor first.
    size_t RecordOfRow(uint64_t row) const;
    void ClearTable();

    // What a declaration needs of its type, for the types declared last.
    struct BoundType {
        std::string declared;
        std::string stored; // the typedef-resolved name
        int64_t size = 0;
        bool isStruct = false;
        uint64_t rowsPerElement = 0; // of a struct
        uint64_t nameWidth = 0;      // of the member names below a struct
        uint32_t typesVersion = 0;
    };
    const BoundType* BoundTypeOf(const std::string& type);
    std::array<BoundType, 4> boundTypes;
    size_t nextBoundType = 0;

    // Reads or writes at address base + offset, mapping by mapping; the bytes transferred in one stretch.
    uint64_t TransferAtAddress(uint64_t offset, unsigned char* buffer, uint64_t length, bool write) const;

    CDataStore* owner = nullptr;
    bool addressBased = false;
    std::string writeFailure[2];
    uint64_t addressBase = 0;
    uint64_t nameWidth = 0;
    int32_t bindNext = 0;
    int32_t bigEndian = 0;
    std::vector<CodeSection> codeSections;
    CSymbolTable table;
    // Resolved symbol paths, valid for one table version and one types version; bounded in number.
    struct ResolvedSymbol {
        std::string type;
        uint64_t size = 0;
        uint64_t offset = 0;
    };
    static constexpr size_t kMaxResolvedPaths = 1 << 16;
    uint64_t tableVersion = 0;
    mutable std::unordered_map<std::string, ResolvedSymbol> resolvedPaths;
    mutable uint64_t resolvedTableVersion = ~uint64_t{0};
    mutable uint32_t resolvedTypesVersion = 0;
    // The last row lookup: record index.
    mutable size_t lookupIndex = 0;
    // Row facts by type and depth, and those of each table type at depth 0; valid for one types version.
    mutable std::unordered_map<std::string, std::unique_ptr<RowFacts>> rowFacts;
    mutable std::vector<const RowFacts*> recordFacts;
    mutable uint32_t rowFactsVersion = ~0u;
};
