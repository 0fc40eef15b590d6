#pragma once

#include "data/CDirectFileReader.h"

#include <cstdint>
#include <functional>
#include <vector>

class CDataStore;

// Called with each run of changed bytes, in increasing order: its first offset and its length. Returning
// false ends the comparison.
using ChangedBytesRun = std::function<bool(uint64_t start, uint64_t length)>;

// The bytes a file held before it was read anew (old, oldSize bytes held in memory) against the data now:
// every byte of the common part, then the bytes past the old size as one run. False when changed stopped it.
bool CompareReloadedWithHeld(const unsigned char* old, uint64_t oldSize, const CDataStore& store,
                             const ChangedBytesRun& changed);
// The same for a file read from disk, of which only some blocks were seen before (by increasing start): each
// block against the same range now, then the bytes past the old size. Nothing else is read.
bool CompareReloadedWithBlocks(const std::vector<CDirectFileReader::KeptBlock>& blocks, uint64_t oldSize,
                               const CDataStore& store, const ChangedBytesRun& changed);
