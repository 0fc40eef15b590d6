/*
 * Records comparison offsets twice: in the order found, and in a second vector kept sorted by
 * inserting each offset in place.
 */
#include "session/CDifferenceList.h"

#include <algorithm>

void CDifferenceList::Clear() {
    offsets_.clear();
    sorted_.clear();
}

bool CDifferenceList::Add(uint64_t offset) {
    if (offset > 0xFFFFFFFFull) {
        return false;
    }
    const uint32_t value = static_cast<uint32_t>(offset);
    offsets_.push_back(value);
    // upper_bound places a duplicate after its equal values, and the vector stays ascending after
    // each insertion.
    sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), value), value);
    return true;
}

bool CDifferenceList::NextAfter(uint64_t cursor, uint64_t& offset) const {
    // Scans in the order found, so the result is the first later offset found, not the nearest:
    // with offsets 10, 5, 20 and cursor 4 the answer is 10.
    for (uint32_t value : offsets_) {
        if (value > cursor) {
            offset = value;
            return true;
        }
    }
    return false;
}
