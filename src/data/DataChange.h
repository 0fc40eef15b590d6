#pragma once

#include <cstdint>

// One change of the data as a replacement: at offset, `removed` bytes were replaced by `inserted` bytes.
// An overwrite removes and inserts the same count; an insertion removes nothing; a deletion inserts nothing.
// Bytes before offset are unchanged, and so are the bytes after the replaced range (shifted by
// inserted - removed).
struct DataChange {
    uint64_t offset = 0;
    uint64_t removed = 0;
    uint64_t inserted = 0;

    bool IsOverwrite() const { return removed == inserted; }
    bool operator==(const DataChange& other) const {
        return offset == other.offset && removed == other.removed && inserted == other.inserted;
    }
    bool operator!=(const DataChange& other) const { return !(*this == other); }

    // One change with the effect of `first` followed by `later` (whose offset counts in the data as `first`
    // left it): the smallest range that covers both.
    static DataChange Merged(const DataChange& first, const DataChange& later) {
        const uint64_t start = first.offset < later.offset ? first.offset : later.offset;
        const uint64_t firstEnd = first.offset + first.inserted;
        const uint64_t laterEnd = later.offset + later.removed;
        const uint64_t span = (firstEnd > laterEnd ? firstEnd : laterEnd) - start;
        return DataChange{start, span - first.inserted + first.removed,
                          span - later.removed + later.inserted};
    }
};
