#pragma once

#include "data/DataSearch.h"

#include <cstdint>
#include <functional>
#include <string>

class CDataStore;

// Called with each run of differing bytes, in increasing order: its first offset and its length. Returning
// false ends the comparison (which then counts as finished, not cancelled).
using DifferenceRun = std::function<bool(uint64_t start, uint64_t length)>;

struct FileCompareResult {
    // The other file could be opened and read to the end of the common part.
    bool readable = false;
    // The progress callback stopped the comparison.
    bool cancelled = false;
    uint64_t dataSize = 0;
    uint64_t otherSize = 0;
    // Differing bytes within the common part (the smaller of the two sizes).
    uint64_t differingBytes = 0;
    bool SameSize() const { return dataSize == otherSize; }
    bool Equal() const { return readable && !cancelled && differingBytes == 0 && SameSize(); }
};

// Compares the data with the file at path byte by byte from offset 0 over the smaller of the two sizes. Both
// are read in pieces, the file from disk as the comparison goes, so files of any size are compared without
// being held whole.
FileCompareResult CompareWithFile(const CDataStore& store, const std::string& path,
                                  const DifferenceRun& onRun, const SearchProgress* progress = nullptr);
