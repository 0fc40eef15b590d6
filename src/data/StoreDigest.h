#pragma once

#include "data/DataSearch.h"

#include <cstdint>
#include <vector>

class CDataStore;
class CDigest;

// Bytes go to a digest in pieces of this size, so that a file read from disk on demand (DIRECT) is never
// held whole and the progress is told between pieces.
constexpr uint64_t kDigestPieceSize = uint64_t{4} << 20;

// Adds the bytes [start, start + length) of the data (clipped to its size) to digest. False when progress
// stopped the run or the source could not give the bytes; the digest is then incomplete.
bool DigestRange(const CDataStore& store, uint64_t start, uint64_t length, CDigest& digest,
                 const SearchProgress* progress = nullptr);
// The same for several digests in one pass over the data.
bool DigestRange(const CDataStore& store, uint64_t start, uint64_t length,
                 const std::vector<CDigest*>& digests, const SearchProgress* progress = nullptr);
