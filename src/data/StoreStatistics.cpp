/*
 * Computes byte statistics for a range of a data store in one pass, reading it in 1 MiB pieces
 * through one heap buffer. Each run of bytes goes into the part accumulator it belongs to. When a
 * part's last byte is added, its offset, size and entropy are appended to entropies, its counts
 * are merged into whole, and the accumulator is cleared for the next part. PartStart gives every
 * boundary, so each part ends exactly where the next begins and the parts tile the range.
 */
#include "data/StoreStatistics.h"

#include "data/CDataStore.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {
constexpr uint64_t kPieceSize = uint64_t{1} << 20;

// floor(index * length / parts) without overflow.
uint64_t PartStart(uint64_t index, uint64_t length, uint64_t parts) {
    // The product is taken in 128 bits so it cannot wrap; e.g. index 3, length 10, parts 4 gives
    // floor(30/4) = 7.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(index) * length / parts);
}
} // namespace

bool RangeStatistics(const CDataStore& store, uint64_t start, uint64_t end, uint64_t parts,
                     CByteStatistics& whole, std::vector<PartEntropy>& entropies,
                     const SearchProgress* progress) {
    whole.Clear();
    entropies.clear();
    end = std::min(end, store.GetDataSize());
    if (start >= end) {
        return true;
    }
    const uint64_t length = end - start;
    // A parts value of 0 becomes 1, and parts never exceeds length, so every part holds at least
    // one byte; e.g. length 3 with parts 8 gives three one-byte parts.
    parts = std::max<uint64_t>(1, std::min({parts, length, kMaxStatisticsParts}));
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kPieceSize]);
    if (!buffer) {
        return false;
    }
    entropies.reserve(static_cast<size_t>(parts));
    CByteStatistics part;
    uint64_t index = 0;
    // partEnd, like at, counts from start, not from the store's offset 0.
    uint64_t partEnd = PartStart(1, length, parts);
    for (uint64_t at = 0; at < length;) {
        const uint64_t piece = std::min(kPieceSize, length - at);
        // A short read fails the run; whole and entropies keep what the earlier parts added.
        if (store.ReadData(start + at, buffer.get(), piece) != piece) {
            return false;
        }
        // The piece is cut where parts end.
        for (uint64_t used = 0; used < piece;) {
            const uint64_t take = std::min(piece - used, partEnd - (at + used));
            part.Add(buffer.get() + used, static_cast<size_t>(take));
            used += take;
            if (at + used == partEnd) {
                const uint64_t partStart = PartStart(index, length, parts);
                entropies.push_back({start + partStart, partEnd - partStart, part.Entropy()});
                whole.AddCounts(part.Histogram());
                part.Clear();
                ++index;
                partEnd = PartStart(index + 1, length, parts);
            }
        }
        at += piece;
        // Progress is checked once per piece with the bytes done so far and the total; a false
        // answer stops the run with the parts collected up to then.
        if (progress != nullptr && *progress && !(*progress)(at, length)) {
            return false;
        }
    }
    return true;
}
