#include "data/FindAll.h"

#include <algorithm>
#include <iterator>

FindAllResult FindAll(const CDataStore& store, uint64_t start, uint64_t end, const SearchPattern& pattern,
                      const SearchProgress* progress, uint64_t limit) {
    FindAllResult result;
    if (pattern.length == 0) {
        return result;
    }
    const SearchHit onHit = [&](uint64_t offset) {
        if (result.offsets.size() >= limit) {
            result.limitReached = true;
            return false;
        }
        result.offsets.push_back(offset);
        return true;
    };
    result.cancelled = !ScanOccurrences(store, start, end, pattern.bytes, pattern.length, onHit, progress);
    return result;
}

namespace {

// Where an offset of the data before the change lies after it; an offset inside the replaced bytes goes to
// the start of the change (or to the end of what was inserted, for the end of a range). Bytes inserted at
// either end of a range belong to it.
uint64_t Moved(uint64_t offset, const DataChange& change, bool rangeEnd) {
    if (!rangeEnd && offset == change.offset) {
        return offset;
    }
    if (offset >= change.offset + change.removed) {
        return offset - change.removed + change.inserted;
    }
    if (offset > change.offset) {
        return rangeEnd ? change.offset + change.inserted : change.offset;
    }
    return offset;
}

} // namespace

void FollowChange(const CDataStore& store, const SearchPattern& pattern, const DataChange& change,
                  FindAllScope& scope, std::vector<uint64_t>& offsets, uint64_t limit) {
    const uint64_t length = pattern.length;
    if (length == 0) {
        offsets.clear();
        return;
    }
    std::vector<uint64_t> kept;
    kept.reserve(offsets.size());
    for (uint64_t hit : offsets) {
        if (hit + length <= change.offset) {
            kept.push_back(hit);
        } else if (hit >= change.offset + change.removed) {
            kept.push_back(hit - change.removed + change.inserted);
        }
    }
    scope.start = Moved(scope.start, change, false);
    scope.end = Moved(scope.end, change, true);
    // Occurrences that share a byte with what the change put there.
    const uint64_t from =
        std::max(scope.start, change.offset >= length - 1 ? change.offset - (length - 1) : 0);
    const uint64_t to = std::min(scope.end, change.offset + change.inserted + length - 1);
    if (from < to) {
        const FindAllResult around = FindAll(store, from, to, pattern, nullptr, limit);
        std::vector<uint64_t> merged;
        merged.reserve(kept.size() + around.offsets.size());
        std::merge(kept.begin(), kept.end(), around.offsets.begin(), around.offsets.end(),
                   std::back_inserter(merged));
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        kept.swap(merged);
    }
    if (kept.size() > limit) {
        kept.resize(limit);
    }
    offsets.swap(kept);
}
