/*
 * Keeps a growing list of declared records in compact columns. Append first reserves room in every
 * column and only then pushes, so a record is added whole or not at all. Each record's count, row
 * span and name are read back from the next record's start values, or from the end values for the
 * last record. Types are interned into a small table, and byte order is stored only as the records
 * where it flips. Newest builds its name hash on first use and extends it on each later call.
 */
#include "binding/CSymbolTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>

namespace {

// Record numbers are kept in 32 bits in the name index (plus one for the empty slot).
constexpr size_t kMaxRecords = UINT32_MAX - 1;

size_t HashOf(std::string_view name) {
    return std::hash<std::string_view>()(name);
}

} // namespace

// ---- columns ----

template <class T> bool CSymbolTable::Column<T>::Reserve(size_t n) {
    static_assert(std::is_trivially_copyable<T>::value, "a column holds plain values");
    if (n <= capacity_) {
        return true;
    }
    // Doubling keeps appends linear; realloc moves a large block by remapping its pages, not by copying.
    size_t wanted = std::max<size_t>({n, capacity_ * 2, 64 / sizeof(T) + 1});
    // wanted is at least n, at least twice the capacity, and at least the smallest count above 64
    // bytes (17 uint32 values or 65 chars). If the doubled byte count would overflow size_t, only
    // n is requested, and false is returned when even that overflows.
    if (wanted > SIZE_MAX / sizeof(T)) {
        wanted = n;
        if (wanted > SIZE_MAX / sizeof(T)) {
            return false;
        }
    }
    // realloc leaves the old block in place when it fails, so a false return keeps data_, size_
    // and capacity_ as they were.
    void* grown = std::realloc(data_, wanted * sizeof(T));
    if (grown == nullptr) {
        return false;
    }
    data_ = static_cast<T*>(grown);
    capacity_ = wanted;
    return true;
}

template <class T> bool CSymbolTable::Column<T>::Append(const T* values, size_t n) {
    // The overflow of size_ + n is checked before Reserve, so a huge n cannot wrap round to a
    // small reservation.
    if (n > SIZE_MAX - size_ || !Reserve(size_ + n)) {
        return false;
    }
    if (n > 0) {
        std::memcpy(data_ + size_, values, n * sizeof(T));
    }
    size_ += n;
    return true;
}

template <class T> bool CSymbolTable::Column<T>::ResetZeroed(size_t size) {
    // The old block is freed first, so a failed calloc leaves an empty column rather than stale
    // contents.
    Release();
    if (size == 0) {
        return true;
    }
    data_ = static_cast<T*>(std::calloc(size, sizeof(T)));
    if (data_ == nullptr) {
        return false;
    }
    size_ = size;
    capacity_ = size;
    return true;
}

template <class T> void CSymbolTable::Column<T>::Release() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

// ---- ascending columns ----

size_t CSymbolTable::Ascending::UpperBound(size_t n, uint64_t value) const {
    // A binary search through operator[], where every probe rebuilds the full 64-bit value from
    // its high part. It returns n when all the first n values are at most value.
    size_t low = 0;
    size_t high = n;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if ((*this)[mid] <= value) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

bool CSymbolTable::Ascending::Reserve(size_t n) {
    if (!low_.Reserve(n)) {
        return false;
    }
    // highs_ grows only when it is full, first to 4 entries and then by doubling, so the
    // emplace_back in Push cannot throw after Reserve.
    if (highs_.size() == highs_.capacity()) {
        try {
            highs_.reserve(std::max<size_t>(4, highs_.size() * 2));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

void CSymbolTable::Ascending::Push(uint64_t value) {
    // For example, 0x100000005 splits into high 1 and low 5. The high part before any change
    // counts as 0, so the first change is noted as (index, 1).
    const auto high = static_cast<uint32_t>(value >> 32);
    if (high != (highs_.empty() ? 0u : highs_.back().second)) {
        highs_.emplace_back(low_.Size(), high);
    }
    const auto low = static_cast<uint32_t>(value);
    low_.Push(low);
}

void CSymbolTable::Ascending::Release() {
    low_.Release();
    highs_.clear();
    highs_.shrink_to_fit();
}

// ---- records ----

CSymbolTable::~CSymbolTable() = default;

// There are three lookups, cheapest first: the last type found, then a linear scan while the table
// holds at most 8 types, then the hash map keyed by the name, a NUL and the decimal size.
size_t CSymbolTable::InternType(std::string_view type, uint64_t elementSize) {
    // Symbol files declare a few types over and over: the last one answers almost always.
    if (lastType_ < typeTable_.size() && typeTable_[lastType_].elementSize == elementSize &&
        typeTable_[lastType_].name == type) {
        return lastType_;
    }
    // A few types alternate (a header, then its data): a short table is searched as it is.
    constexpr size_t kScanned = 8;
    if (typeTable_.size() <= kScanned) {
        for (size_t i = 0; i < typeTable_.size(); ++i) {
            if (typeTable_[i].elementSize == elementSize && typeTable_[i].name == type) {
                lastType_ = static_cast<uint32_t>(i);
                return i;
            }
        }
    }
    try {
        // The same name may name types of different sizes over one run (a struct redefined between
        // declarations), so the size is part of the key.
        std::string key(type);
        key += '\0';
        key += std::to_string(elementSize);
        auto found = typeIds_.find(key);
        if (found == typeIds_.end()) {
            // Ids must stay below kTypeMask so that the top bit of a types_ entry stays free for
            // kArrayFlag.
            if (typeTable_.size() >= kTypeMask) {
                return kNone;
            }
            typeTable_.push_back(TypeEntry{std::string(type), elementSize});
            found = typeIds_.emplace(std::move(key), static_cast<uint32_t>(typeTable_.size() - 1)).first;
        }
        lastType_ = found->second;
        return found->second;
    } catch (const std::bad_alloc&) {
        return kNone;
    }
}

bool CSymbolTable::Append(std::string_view type, uint64_t elementSize, std::string_view name, uint64_t count,
                          uint64_t rows, bool bigEndian) {
    const size_t n = Size();
    uint64_t span = 0;
    uint64_t newEnd = 0;
    uint64_t newRows = 0;
    // A zero element size is refused because Count divides by it. A count of 0 still takes one
    // element: with size 8 the span is 8 bytes.
    if (n >= kMaxRecords || elementSize == 0 ||
        __builtin_mul_overflow(count < 1 ? 1 : count, elementSize, &span) ||
        __builtin_add_overflow(endOffset_, span, &newEnd) ||
        __builtin_add_overflow(endRow_, rows, &newRows)) {
        return false;
    }
    const size_t typeId = InternType(type, elementSize);
    if (typeId == kNone) {
        return false;
    }
    // An odd number of flips means the current order is big-endian. With orderChanges_ = {3}, a
    // little-endian record adds a flip and a big-endian one does not.
    const bool orderChanges = bigEndian != (orderChanges_.size() % 2 == 1);
    if (orderChanges) {
        try {
            orderChanges_.reserve(orderChanges_.size() + 1);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    // Room first in every column, so that the appends below cannot fail half-way.
    if (!offsets_.Reserve(n + 1) || !firstRows_.Reserve(n + 1) || !nameEnds_.Reserve(n + 1) ||
        !types_.Reserve(n + 1) || !names_.Append(name.data(), name.size())) {
        // names_.Append comes last because it is the only step that adds content. A failure before
        // it has only enlarged capacities.
        return false;
    }
    offsets_.Push(endOffset_);
    firstRows_.Push(endRow_);
    nameEnds_.Push(names_.Size());
    // The flag records that a count was given. Count uses it to tell a single element declared
    // with count 0 apart from an array.
    types_.Push(static_cast<uint32_t>(typeId) | (count > 0 ? kArrayFlag : 0u));
    if (orderChanges) {
        orderChanges_.push_back(n);
    }
    endOffset_ = newEnd;
    endRow_ = newRows;
    return true;
}

void CSymbolTable::Clear() {
    offsets_.Release();
    firstRows_.Release();
    nameEnds_.Release();
    types_.Release();
    names_.Release();
    orderChanges_.clear();
    orderChanges_.shrink_to_fit();
    nameIndex_.Release();
    indexed_ = 0;
    endOffset_ = 0;
    endRow_ = 0;
    typeTable_.clear();
    typeTable_.shrink_to_fit();
    typeIds_.clear();
    lastType_ = 0;
}

bool CSymbolTable::BigEndian(size_t i) const {
    // Every change flips the order, so the number of changes at or before the record tells it.
    const auto after = std::upper_bound(orderChanges_.begin(), orderChanges_.end(), i);
    // With flips at {3, 7}, record 5 has one flip at or before it and so is big-endian. Record 8
    // has two and is little-endian.
    return (after - orderChanges_.begin()) % 2 == 1;
}

uint64_t CSymbolTable::Count(size_t i) const {
    if ((types_[i] & kArrayFlag) == 0) {
        return 0;
    }
    const uint64_t end = i + 1 < Size() ? offsets_[i + 1] : endOffset_;
    // For example, a record at offset 100 followed by one at 140, with element size 4, has a count
    // of 10.
    return (end - offsets_[i]) / ElementSize(i);
}

size_t CSymbolTable::RecordOfRow(uint64_t row) const {
    const size_t after = firstRows_.UpperBound(Size(), row);
    if (after == 0) {
        return kNone;
    }
    const size_t i = after - 1;
    // A record with no rows never matches. A row at or past EndRow() falls past the last record's
    // span and gives kNone.
    return row - firstRows_[i] < Rows(i) ? i : kNone;
}

size_t CSymbolTable::RecordOfOffset(uint64_t offset) const {
    const size_t after = offsets_.UpperBound(Size(), offset);
    if (after == 0) {
        return kNone;
    }
    const size_t i = after - 1;
    const uint64_t stop = i + 1 < Size() ? offsets_[i + 1] : endOffset_;
    // An offset at or beyond EndOffset(), or inside a record's span only in the sense that it lies
    // past that span, gives kNone.
    return offset < stop ? i : kNone;
}

// ---- names ----

void CSymbolTable::IndexName(size_t record) const {
    const std::string_view name = Name(record);
    const size_t mask = nameIndex_.Size() - 1;
    // The slot count is a power of two, so the mask wraps the linear probe. A later record with
    // the same name replaces the earlier record number in its slot.
    for (size_t slot = HashOf(name) & mask;; slot = (slot + 1) & mask) {
        uint32_t& held = nameIndex_[slot];
        if (held == 0 || Name(held - 1) == name) {
            // Records are indexed in declaration order: a later one of the same name takes the slot over.
            held = static_cast<uint32_t>(record + 1);
            return;
        }
    }
}

size_t CSymbolTable::Newest(std::string_view name) const {
    const size_t n = Size();
    if (n == 0) {
        return kNone;
    }
    if (indexed_ < n) {
        // At most half full, so that probes stay short; a grown index is built anew.
        if (nameIndex_.Size() < 2 * n) {
            // For 40 records the slot count is the first power of two from 64 that is at least 80,
            // which is 128.
            size_t slots = 64;
            while (slots < 2 * n) {
                slots *= 2;
            }
            if (!nameIndex_.ResetZeroed(slots)) {
                indexed_ = 0;
                // Without memory for the index the names are searched from the newest record back.
                for (size_t i = n; i-- > 0;) {
                    if (Name(i) == name) {
                        return i;
                    }
                }
                return kNone;
            }
            // The new block holds only zeros, so every record is indexed again from the first one.
            indexed_ = 0;
        }
        for (; indexed_ < n; ++indexed_) {
            IndexName(indexed_);
        }
    }
    const size_t mask = nameIndex_.Size() - 1;
    // The probe always ends, because the index is at most half full and therefore has an empty
    // slot.
    for (size_t slot = HashOf(name) & mask;; slot = (slot + 1) & mask) {
        const uint32_t held = nameIndex_[slot];
        if (held == 0) {
            return kNone;
        }
        if (Name(held - 1) == name) {
            return held - 1;
        }
    }
}

uint64_t CSymbolTable::MemoryBytes() const {
    uint64_t bytes = offsets_.MemoryBytes() + firstRows_.MemoryBytes() + nameEnds_.MemoryBytes() +
                     types_.Capacity() * sizeof(uint32_t) + names_.Capacity() +
                     orderChanges_.capacity() * sizeof(size_t) + nameIndex_.Capacity() * sizeof(uint32_t);
    for (const TypeEntry& t : typeTable_) {
        bytes += sizeof(TypeEntry) + t.name.capacity();
    }
    return bytes;
}
