#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The bound declarations of a symbol file in declaration order, kept compact because a capture or an archive
// may declare millions of them. A record holds its first byte, its first row, where its name ends in one
// text of all names and its type (an index into a small table of the distinct types). Its element count and
// its rows follow from the next record's first byte and first row, because the records tile the data and
// the rows without gaps. The columns grow in place (realloc), so a large table is never held twice, and
// the ascending 64-bit columns keep 32 bits a record. The byte order a record was declared under is noted
// only where it changes, as a file switches order between sections at most a few times.
class CSymbolTable {
public:
    static constexpr size_t kNone = SIZE_MAX;

    CSymbolTable() = default;
    ~CSymbolTable();
    CSymbolTable(const CSymbolTable&) = delete;
    CSymbolTable& operator=(const CSymbolTable&) = delete;

    // Appends a record at EndOffset() and EndRow(): count elements of elementSize bytes (count 0: one element
    // shown without an index) that take rows rows, in a byte order. False, and the table unchanged, when
    // memory cannot be had or the sums would overflow.
    bool Append(std::string_view type, uint64_t elementSize, std::string_view name, uint64_t count,
                uint64_t rows, bool bigEndian = false);
    // Empties the table and gives its memory back.
    void Clear();

    size_t Size() const { return offsets_.Size(); }
    bool Empty() const { return Size() == 0; }
    uint64_t EndOffset() const { return endOffset_; }
    uint64_t EndRow() const { return endRow_; }

    uint64_t Offset(size_t i) const { return offsets_[i]; }
    uint64_t FirstRow(size_t i) const { return firstRows_[i]; }
    uint64_t Rows(size_t i) const { return (i + 1 < Size() ? firstRows_[i + 1] : endRow_) - firstRows_[i]; }
    uint64_t Count(size_t i) const;
    uint64_t ElementSize(size_t i) const { return typeTable_[types_[i] & kTypeMask].elementSize; }
    const std::string& Type(size_t i) const { return typeTable_[types_[i] & kTypeMask].name; }
    // The type's number among the table's distinct types, below TypeCount().
    size_t TypeId(size_t i) const { return types_[i] & kTypeMask; }
    size_t TypeCount() const { return typeTable_.size(); }
    // The byte order the record was declared under.
    bool BigEndian(size_t i) const;
    std::string_view Name(size_t i) const {
        const uint64_t begin = i == 0 ? 0 : nameEnds_[i - 1];
        return std::string_view(names_.Data() + begin, static_cast<size_t>(nameEnds_[i] - begin));
    }

    // The record holding a row, or the record covering a data offset; kNone when there is none.
    size_t RecordOfRow(uint64_t row) const;
    size_t RecordOfOffset(uint64_t offset) const;
    // The newest record of a name, or kNone. The index of names is built on the first call and extended by
    // the later ones, so a table nobody looks names up in never holds it.
    size_t Newest(std::string_view name) const;

    // Bytes the table holds in memory (columns, names, type table and name index at their capacity).
    uint64_t MemoryBytes() const;

private:
    static constexpr uint32_t kArrayFlag = 0x80000000u;
    static constexpr uint32_t kTypeMask = 0x7FFFFFFFu;

    // A growable array of plain values in one block from malloc: growing reallocates in place when it can.
    template <class T> class Column {
    public:
        Column() = default;
        ~Column() { Release(); }
        Column(const Column&) = delete;
        Column& operator=(const Column&) = delete;
        size_t Size() const { return size_; }
        size_t Capacity() const { return capacity_; }
        const T* Data() const { return data_; }
        T* Data() { return data_; }
        const T& operator[](size_t i) const { return data_[i]; }
        T& operator[](size_t i) { return data_[i]; }
        // Room for at least n values; false when memory cannot be had (contents unchanged).
        bool Reserve(size_t n);
        bool Append(const T* values, size_t n);
        bool Push(const T& value) { return Append(&value, 1); }
        void Truncate(size_t n) {
            if (n < size_) {
                size_ = n;
            }
        }
        // Sets size values of zero in room for exactly that many.
        bool ResetZeroed(size_t size);
        void Release();

    private:
        T* data_ = nullptr;
        size_t size_ = 0;
        size_t capacity_ = 0;
    };

    // Ascending 64-bit values kept as their low 32 bits, with the high part noted where it changes: the
    // offsets, rows and name ends of a table pass a multiple of 4 GB rarely, if ever.
    class Ascending {
    public:
        size_t Size() const { return low_.Size(); }
        uint64_t operator[](size_t i) const {
            uint64_t high = 0;
            if (!highs_.empty() && i >= highs_.front().first) {
                auto after = std::upper_bound(
                    highs_.begin(), highs_.end(), i,
                    [](size_t at, const std::pair<size_t, uint32_t>& change) { return at < change.first; });
                high = std::prev(after)->second;
            }
            return high << 32 | low_[i];
        }
        // The index of the first value above value among the first n, as std::upper_bound.
        size_t UpperBound(size_t n, uint64_t value) const;
        // Room for n values and one more change of the high part; false when memory cannot be had.
        bool Reserve(size_t n);
        // Appends a value not below the last one; room must have been reserved.
        void Push(uint64_t value);
        void Release();
        uint64_t MemoryBytes() const { return low_.Capacity() * sizeof(uint32_t) + highs_.capacity() * 16; }

    private:
        Column<uint32_t> low_;
        std::vector<std::pair<size_t, uint32_t>> highs_; // (first index, high part) where it changes
    };

    struct TypeEntry {
        std::string name;
        uint64_t elementSize = 0;
    };

    // The index of a type in the type table, added when new; kNone when memory cannot be had.
    size_t InternType(std::string_view type, uint64_t elementSize);
    void IndexName(size_t record) const;

    Ascending offsets_;
    Ascending firstRows_;
    Ascending nameEnds_;
    Column<uint32_t> types_;
    Column<char> names_;
    std::vector<size_t> orderChanges_; // records from which the byte order flips, ascending; little at first
    uint64_t endOffset_ = 0;
    uint64_t endRow_ = 0;

    std::vector<TypeEntry> typeTable_;
    std::unordered_map<std::string, uint32_t> typeIds_;
    uint32_t lastType_ = 0;

    // Open addressing over record numbers plus one (0: empty slot); holds the records below indexed_.
    mutable Column<uint32_t> nameIndex_;
    mutable size_t indexed_ = 0;
};
