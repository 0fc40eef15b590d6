#include "data/CForwardFinder.h"

#include "data/CDataStore.h"

#include <algorithm>
#include <new>

CForwardFinder::CForwardFinder(const CDataStore& store, const unsigned char* pattern, size_t n)
    : store_(store), pattern_(pattern), n_(n) {
    const bool fromDisk = store.Mode() == CDataStore::kModeFile && !store.HasDataBlock() &&
                          (store.AccessFlags() & CDataStore::kAccessDirect) != 0;
    if (fromDisk) {
        // The searches read the file as it is now, never from blocks cached before they started.
        store.RecheckDirectFile();
        block_.reset(new (std::nothrow) unsigned char[kSearchBlockSize]);
    }
}

bool CForwardFinder::ReadBlock(uint64_t start, uint64_t& requested) {
    requested = nextRead_;
    nextRead_ = std::min(nextRead_ * 2, kSearchBlockSize);
    blockFrom_ = 0;
    blockStart_ = start;
    blockLength_ = store_.ReadData(start, block_.get(), requested);
    return blockLength_ > 0;
}

void CForwardFinder::Replaced(uint64_t offset, uint64_t oldLength, uint64_t newLength) {
    const uint64_t oldEnd = offset + oldLength;
    if (blockLength_ == 0 || oldEnd < blockStart_ || oldEnd > blockStart_ + blockLength_ ||
        offset < blockStart_) {
        Forget();
        return;
    }
    // What was read after the replaced bytes is still what the data holds after the replacement.
    const uint64_t skipped = oldEnd - blockStart_;
    blockFrom_ += skipped;
    blockLength_ -= skipped;
    blockStart_ = offset + newLength;
}

bool CForwardFinder::Next(uint64_t start, uint64_t& offset, const SearchProgress* progress) {
    if (!block_) {
        return FindForward(store_, start, pattern_, n_, offset, progress);
    }
    if (n_ == 0 || n_ > kSearchChunkSize || pattern_ == nullptr) {
        return false;
    }
    const uint64_t size = store_.GetDataSize();
    const uint64_t first = start;
    while (start < size) {
        uint64_t requested = 0;
        const bool inBlock = start >= blockStart_ && start - blockStart_ < blockLength_;
        if (!inBlock && !ReadBlock(start, requested)) {
            return false;
        }
        const uint64_t from = start - blockStart_;
        uint64_t position = 0;
        if (FindInChunk(block_.get() + blockFrom_ + from, blockLength_ - from, pattern_, n_, position)) {
            offset = start + position;
            return true;
        }
        const uint64_t blockEnd = blockStart_ + blockLength_;
        // The data ends there, or a read fell short where it cannot be read further.
        if (blockEnd >= size || blockLength_ < requested) {
            return false;
        }
        // The next block starts n - 1 bytes back, to find an occurrence across the border. What is left of a
        // block after replacements may be shorter than that: then it is read anew from the same start.
        start = blockEnd - std::min<uint64_t>(n_ - 1, blockEnd - start);
        Forget();
        if (progress != nullptr && *progress && !(*progress)(start - first, size - first)) {
            return false;
        }
    }
    return false;
}
