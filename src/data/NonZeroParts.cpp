/*
 * Splits a range to scan into parts around the stretches that may hold bytes other than zero.
 */
#include "data/NonZeroParts.h"

#include "data/IDataSource.h"

#include <algorithm>

namespace {

bool AllZeros(const unsigned char* pattern, size_t n) {
    return std::all_of(pattern, pattern + n, [](unsigned char byte) { return byte == 0; });
}

} // namespace

bool ForEachPartToScan(const IDataSource& source, uint64_t start, uint64_t end, const unsigned char* pattern,
                       size_t n, const PartScan& scan) {
    if (start >= end || end - start < n) {
        return true;
    }
    // A pattern of only zeros can occur inside zero stretches, so the whole range is one part.
    if (AllZeros(pattern, n)) {
        return scan(start, end);
    }
    // Occurrences that start before at were in an earlier part, or lie wholly in zeros.
    uint64_t at = start;
    uint64_t begin = 0;
    uint64_t stop = 0;
    while (at < end && source.NextNonZeroStretch(at, end, begin, stop) && stop > begin) {
        // With n = 4 and a stretch [100, 200), the part is [97, 203); the next part starts at or
        // after 200, so an occurrence that reaches past 203 is found only there.
        const uint64_t from = std::max(at, begin >= n - 1 ? begin - (n - 1) : 0);
        const uint64_t to = std::min(end, stop + (n - 1));
        if (to - from >= n && !scan(from, to)) {
            return false;
        }
        at = stop;
    }
    return true;
}
