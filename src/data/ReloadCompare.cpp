/*
 * Finds which bytes of the data changed when it was read anew, and reports them as runs of
 * consecutive offsets to a callback. Both comparisons read the current bytes through the store in
 * pieces of at most kChunk, compare them byte by byte through one RunJoiner, then add the bytes
 * past the old size and flush. RunJoiner keeps one open run and extends it while each new range
 * starts where the run ends, so a run that crosses a chunk or block border is reported once. Flush
 * must come last, or the final run is never handed on.
 */
#include "data/ReloadCompare.h"

#include "data/CDataStore.h"

#include <algorithm>

namespace {

// 1 << 20 is 1 MiB.
constexpr uint64_t kChunk = 1 << 20;

// Joins differing bytes into runs, also across the chunks the comparison reads, and hands on each run once
// it ends.
class RunJoiner {
public:
    explicit RunJoiner(const ChangedBytesRun& changed) : changed_(changed) {}

    // Add(100,5) opens a run. Add(105,3) then makes it 100,8. Add(110,2) hands on 100,8 and opens
    // 110,2. The result is false only when changed_ returned false.
    bool Add(uint64_t start, uint64_t length) {
        if (length == 0) {
            return true;
        }
        if (open_ && start == start_ + length_) {
            length_ += length;
            return true;
        }
        if (!Flush()) {
            return false;
        }
        open_ = true;
        start_ = start;
        length_ = length;
        return true;
    }
    // The differing bytes of a range: old against now, both count bytes from offset.
    bool Compare(uint64_t offset, const unsigned char* old, const unsigned char* now, uint64_t count) {
        // With old "abcd" and now "aXYd" at offset 10, i stops at 1, the inner loop runs to 3, and
        // Add(11,2) is called.
        uint64_t i = 0;
        while (i < count) {
            if (old[i] == now[i]) {
                ++i;
                continue;
            }
            const uint64_t first = i;
            while (i < count && old[i] != now[i]) {
                ++i;
            }
            if (!Add(offset + first, i - first)) {
                return false;
            }
        }
        return true;
    }
    bool Flush() {
        if (!open_) {
            return true;
        }
        // open_ is cleared before the callback, so a second Flush hands nothing on again.
        open_ = false;
        return changed_(start_, length_);
    }

private:
    const ChangedBytesRun& changed_;
    bool open_ = false;
    uint64_t start_ = 0;
    uint64_t length_ = 0;
};

// Old size 100 and new size 120 give the run 100,20. A shrink reports nothing here.
bool AddGrowth(RunJoiner& runs, uint64_t oldSize, const CDataStore& store) {
    const uint64_t size = store.GetDataSize();
    return size <= oldSize || runs.Add(oldSize, size - oldSize);
}

} // namespace

bool CompareReloadedWithHeld(const unsigned char* old, uint64_t oldSize, const CDataStore& store,
                             const ChangedBytesRun& changed) {
    RunJoiner runs(changed);
    const uint64_t common = std::min(oldSize, store.GetDataSize());
    // The buffer holds at most one chunk. With common 0 it is empty and the loop does not run.
    std::vector<unsigned char> now(static_cast<size_t>(std::min(common, kChunk)));
    for (uint64_t offset = 0; offset < common;) {
        const uint64_t want = std::min(kChunk, common - offset);
        const uint64_t got = store.ReadData(offset, now.data(), want);
        if (!runs.Compare(offset, old + offset, now.data(), got)) {
            return false;
        }
        // An unreadable tail touches any run that ends at offset + got, so the two are joined into
        // one run.
        if (got < want) {
            // What cannot be read any more counts as changed.
            if (!runs.Add(offset + got, common - offset - got)) {
                return false;
            }
            break;
        }
        offset += got;
    }
    return AddGrowth(runs, oldSize, store) && runs.Flush();
}

bool CompareReloadedWithBlocks(const std::vector<CDirectFileReader::KeptBlock>& blocks, uint64_t oldSize,
                               const CDataStore& store, const ChangedBytesRun& changed) {
    RunJoiner runs(changed);
    const uint64_t size = store.GetDataSize();
    std::vector<unsigned char> now;
    for (const CDirectFileReader::KeptBlock& block : blocks) {
        // A block that starts at or past either size has no common bytes to compare.
        if (block.start >= size || block.start >= oldSize) {
            continue;
        }
        // The length is clipped to the block and to both sizes, so neither read runs past its
        // data.
        const uint64_t length =
            std::min<uint64_t>({block.bytes.size(), size - block.start, oldSize - block.start});
        now.resize(static_cast<size_t>(length));
        const uint64_t got = store.ReadData(block.start, now.data(), length);
        if (!runs.Compare(block.start, block.bytes.data(), now.data(), got)) {
            return false;
        }
    }
    return AddGrowth(runs, oldSize, store) && runs.Flush();
}
