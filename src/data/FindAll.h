#pragma once

#include "data/DataSearch.h"
#include "data/SearchPattern.h"

#include <cstdint>
#include <vector>

class CDataStore;

// A list of every occurrence stops here, so that a frequent value in a large file cannot exhaust memory.
constexpr uint64_t kFindAllLimit = 1000000;

struct FindAllResult {
    // Start offsets in increasing order; occurrences may overlap.
    std::vector<uint64_t> offsets;
    // More occurrences follow the last one listed.
    bool limitReached = false;
    // The progress callback stopped the scan; the offsets found so far are kept.
    bool cancelled = false;
};

// Every occurrence of the pattern that lies wholly in [start, end) of the data, at most limit of them. An
// empty pattern finds nothing.
FindAllResult FindAll(const CDataStore& store, uint64_t start, uint64_t end, const SearchPattern& pattern,
                      const SearchProgress* progress = nullptr, uint64_t limit = kFindAllLimit);
