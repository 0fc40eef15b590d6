/*
 * Keeps one realloc-managed block with a capacity and a used length. Append grows the block when
 * the bytes do not fit, then copies them at the end; Erase and Truncate only move or shorten
 * within the block, and Clear alone frees it.
 */
#include "data/CKvrMemManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

bool CKvrMemManager::Grow(uint64_t increment) {
    // Refuses sizes that overflow uint64_t or cannot be passed to realloc as a size_t.
    if (increment > UINT64_MAX - capacity_ || capacity_ + increment > SIZE_MAX) {
        return false;
    }
    uint64_t newCapacity = capacity_ + increment;
    // A failed realloc leaves the old block as it was.
    auto* grown = static_cast<unsigned char*>(std::realloc(buffer_.get(), static_cast<size_t>(newCapacity)));
    if (grown == nullptr) {
        return false;
    }
    (void)buffer_.release();
    buffer_.reset(grown);
    capacity_ = newCapacity;
    return true;
}

int CKvrMemManager::Append(const void* bytes, uint64_t count) {
    // Grows by at least growthStep_: with the default 4096, appending 10 bytes to a full block
    // adds 4096 bytes.
    if (count > capacity_ - length_ && !Grow(std::max(count, growthStep_))) {
        return 0;
    }
    if (count > 0) {
        std::memcpy(buffer_.get() + length_, bytes, count);
    }
    length_ += count;
    return 1;
}

void CKvrMemManager::Erase(uint64_t position, uint64_t count) {
    if (position >= length_) {
        return;
    }
    count = std::min(count, length_ - position);
    // The tail moves down over the removed range; the two ranges can overlap, hence memmove.
    std::memmove(buffer_.get() + position, buffer_.get() + position + count, length_ - position - count);
    length_ -= count;
}

void CKvrMemManager::Truncate(uint64_t length) {
    if (length < length_) {
        length_ = length;
    }
}

void CKvrMemManager::Swap(CKvrMemManager& other) {
    buffer_.swap(other.buffer_);
    std::swap(capacity_, other.capacity_);
    std::swap(length_, other.length_);
    std::swap(growthStep_, other.growthStep_);
}

void CKvrMemManager::Clear() {
    buffer_.reset();
    capacity_ = 0;
    length_ = 0;
}

int CKvrMemManager::SetGrowthStep(uint64_t step) {
    if (step == 0) {
        return 0;
    }
    growthStep_ = step;
    return 1;
}
