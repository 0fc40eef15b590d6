#pragma once

#include "data/CByteStatistics.h"
#include "data/DataSearch.h"

#include <cstdint>
#include <vector>

class CDataStore;

// The entropy of one part of a range.
struct PartEntropy {
    uint64_t offset = 0;
    uint64_t size = 0;
    double entropy = 0.0;
};

// The most parts a range is cut into.
constexpr uint64_t kMaxStatisticsParts = uint64_t{1} << 20;

// The statistics of the bytes [start, end) of the data (clipped to its size), read once in pieces: the whole
// range into `whole`, and its entropy in `parts` parts, part i covering from start + floor(i*L/parts) up to
// start + floor((i+1)*L/parts) for a range of L bytes (L parts of one byte when L < parts; none when L is 0).
// False when progress stopped the run or the source could not give the bytes.
bool RangeStatistics(const CDataStore& store, uint64_t start, uint64_t end, uint64_t parts,
                     CByteStatistics& whole, std::vector<PartEntropy>& entropies,
                     const SearchProgress* progress = nullptr);
