/*
 * A growable array of fixed-size records kept in one zero-filled byte buffer. Add copies a record
 * in and, when the buffer is full, reallocates it growBy slots larger. GetAt, SetAt and RemoveAt
 * address records by index, and CopyFrom replaces the contents with another array's. Methods
 * report success as 1 and failure as 0. The element size must be set, in the constructor or once
 * through SetElementSize, before Add stores anything; RemoveAll resets it to 0 when it frees a
 * buffer.
 */
#include "engine/CAlmightyArray.h"

#include <cstring>
#include <new>

// A non-positive size is kept as 0, and Add refuses every record until SetElementSize gives a
// size.
CAlmightyArray::CAlmightyArray(int32_t elementSize) : elementSize(elementSize > 0 ? elementSize : 0) {}

CAlmightyArray::~CAlmightyArray() {
    delete[] data;
}

int CAlmightyArray::SetElementSize(int32_t size) {
    // The size can be set only while it is still 0, so records already stored never change size.
    if (elementSize != 0 || size <= 0) {
        return 0;
    }
    elementSize = size;
    return 1;
}

void CAlmightyArray::SetGrowBy(int32_t n) {
    if (n > 0) {
        growBy = n;
    }
}

int CAlmightyArray::Add(const void* element) {
    if (elementSize < 1) {
        return 0;
    }
    if (count >= capacity) {
        // The sum is taken in 64 bits so that a capacity above INT32_MAX is refused instead of
        // wrapping the int32 field.
        int64_t newCapacity = static_cast<int64_t>(capacity) + growBy;
        if (newCapacity > INT32_MAX) {
            return 0;
        }
        size_t bytes = static_cast<size_t>(newCapacity) * static_cast<size_t>(elementSize);
        uint8_t* grown = new (std::nothrow) uint8_t[bytes];
        if (!grown) {
            return 0;
        }
        // Slots past the copied records start as zero bytes.
        std::memset(grown, 0, bytes);
        if (data) {
            std::memcpy(grown, data, static_cast<size_t>(capacity) * static_cast<size_t>(elementSize));
        }
        delete[] data;
        data = grown;
        capacity = static_cast<int32_t>(newCapacity);
    }
    std::memcpy(data + static_cast<size_t>(count) * elementSize, element, static_cast<size_t>(elementSize));
    ++count;
    return 1;
}

int CAlmightyArray::GetAt(int32_t index, void* out) const {
    // On a bad index out is zero-filled when the element size is known, so the caller never reads
    // stale bytes; out must still have room for one record.
    if (index < 0 || index >= count || !data) {
        if (elementSize > 0) {
            std::memset(out, 0, static_cast<size_t>(elementSize));
        }
        return 0;
    }
    std::memcpy(out, data + static_cast<size_t>(index) * elementSize, static_cast<size_t>(elementSize));
    return 1;
}

int CAlmightyArray::SetAt(int32_t index, const void* element) {
    if (index < 0 || index >= capacity || !data) {
        return 0;
    }
    std::memcpy(data + static_cast<size_t>(index) * elementSize, element, static_cast<size_t>(elementSize));
    return 1;
}

int CAlmightyArray::RemoveAt(int32_t index) {
    if (index < 0 || index >= count) {
        return 0;
    }
    // The records after index move down one slot; e.g. count 5 and index 1 move 3 records. The
    // freed last slot is then zeroed, which keeps every slot past count zero.
    size_t later = static_cast<size_t>(count - index - 1) * elementSize;
    std::memmove(data + static_cast<size_t>(index) * elementSize,
                 data + static_cast<size_t>(index + 1) * elementSize, later);
    --count;
    std::memset(data + static_cast<size_t>(count) * elementSize, 0, static_cast<size_t>(elementSize));
    return 1;
}

void CAlmightyArray::RemoveAll() {
    // With no buffer this does nothing and elementSize is kept; once a buffer is freed,
    // elementSize is cleared as well.
    if (!data || capacity == 0 || elementSize == 0) {
        return;
    }
    delete[] data;
    data = nullptr;
    capacity = 0;
    count = 0;
    elementSize = 0;
}

int CAlmightyArray::CopyFrom(const CAlmightyArray& other) {
    if (&other == this) {
        return 0;
    }
    RemoveAll();
    // An array whose buffer RemoveAll just freed has size 0 here and takes the other array's size;
    // an array that had no buffer keeps its own.
    if (elementSize == 0) {
        elementSize = other.elementSize;
    }
    if (other.growBy > 0) {
        growBy = other.growBy;
    }
    if (other.count == 0 || elementSize == 0) {
        return 1;
    }
    if (elementSize != other.elementSize) {
        // Records of another size cannot be copied one for one; copying count x our size would read past the
        // end of the other buffer.
        return 0;
    }
    size_t bytes = static_cast<size_t>(other.count) * static_cast<size_t>(elementSize);
    uint8_t* copy = new (std::nothrow) uint8_t[bytes];
    if (!copy) {
        return 0;
    }
    std::memcpy(copy, other.data, bytes);
    data = copy;
    // Capacity is exactly the copied count, so the next Add reallocates.
    capacity = other.count;
    count = other.count;
    return 1;
}
