#pragma once

#include "data/DataSearch.h"

#include <cstdint>
#include <vector>

class CDataStore;
class CDigest;

// Bytes go to a digest in pieces of this size, so that a file read from disk on demand (DIRECT) is never
// held whole, a piece stays in a core's cache while its digests read it, and the progress is told between
// pieces.
constexpr uint64_t kDigestPieceSize = uint64_t{1} << 20;

// Adds the bytes [start, start + length) of the data (clipped to its size) to digest. False when progress
// stopped the run or the source could not give the bytes; the digest is then incomplete.
bool DigestRange(const CDataStore& store, uint64_t start, uint64_t length, CDigest& digest,
                 const SearchProgress* progress = nullptr);
// The same for several digests: the data is read once, by the calling thread, which also tells the progress,
// while worker threads (one per core, at most one per digest) feed each piece to every digest.
// With skipped, the pages of a source with addresses (a process) that cannot be read are passed over instead
// of ending the run: the digests take the bytes that could be read, and skipped receives how many could not.
bool DigestRange(const CDataStore& store, uint64_t start, uint64_t length,
                 const std::vector<CDigest*>& digests, const SearchProgress* progress = nullptr,
                 uint64_t* skipped = nullptr);
