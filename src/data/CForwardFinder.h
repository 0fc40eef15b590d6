#pragma once

#include "data/DataSearch.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CDataStore;

// Forward searches one after another from growing starts, as a replace-all makes them. Data held in memory
// is searched in place, as FindForward does; a file read from disk keeps the block it read between the
// searches, so that a million occurrences close together cost one pass over the file instead of a fresh
// read for each. The owner tells it of each replacement it makes (Replaced) and calls Forget() after any
// other change.
class CForwardFinder {
public:
    // pattern must stay valid while the finder is used.
    CForwardFinder(const CDataStore& store, const unsigned char* pattern, size_t n);

    // The first occurrence that starts at or after start; false when there is none or progress stopped.
    bool Next(uint64_t start, uint64_t& offset, const SearchProgress* progress = nullptr);
    // The oldLength bytes at offset became newLength bytes, and the bytes after them moved with them; the
    // next start lies at or after the new end.
    void Replaced(uint64_t offset, uint64_t oldLength, uint64_t newLength);
    void Forget() { blockLength_ = 0; }

private:
    // Reads the block that starts at start, of the length requested; false when nothing could be read.
    bool ReadBlock(uint64_t start, uint64_t& requested);

    const CDataStore& store_;
    const unsigned char* pattern_;
    size_t n_;
    // Null when the data is searched through FindForward.
    std::unique_ptr<unsigned char[]> block_;
    // The bytes at blockStart_ of the data lie at blockFrom_ of block_.
    uint64_t blockFrom_ = 0;
    uint64_t blockStart_ = 0;
    uint64_t blockLength_ = 0;
    // The length of the next read: it grows so that a near occurrence is found after a short read.
    uint64_t nextRead_ = kSearchFirstBlock;
};
