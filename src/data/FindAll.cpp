#include "data/FindAll.h"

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
