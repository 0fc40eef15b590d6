#pragma once

#include "data/DataChange.h"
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

// The part of the data a list of hits was found in, [start, end).
struct FindAllScope {
    uint64_t start = 0;
    uint64_t end = 0;
};

// Brings a list of hits up to date after one change of the data: hits after the change move with it, hits the
// change touched are dropped, and the bytes around the change are searched again, so that every listed offset
// holds the pattern and none inside the scope is missing (up to limit). The scope moves with the change too.
void FollowChange(const CDataStore& store, const SearchPattern& pattern, const DataChange& change,
                  FindAllScope& scope, std::vector<uint64_t>& offsets, uint64_t limit = kFindAllLimit);
