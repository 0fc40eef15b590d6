/*
 * Classifies the data's blocks on one worker thread. Restart, Refresh and Changed mark blocks
 * dirty under state_ and wake the worker. Run then picks a run of dirty blocks with PickLocked,
 * reads and counts it in ComputeRun with state_ released, and stores the results only if epoch_
 * shows that nothing came in between. Every read passes the gate (EnterRead, LeaveRead), which the
 * owner closes with HoldReads and opens with GrantReads. Take copies the results, and completed_
 * wakes waiters once nothing is dirty and no run is out.
 */
#include "data/COverviewScanner.h"

#include "data/CDataStore.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr auto kNoticeInterval = std::chrono::milliseconds(50);

uint16_t EntropyMilli(double entropy) {
    // The value is clamped to 0..8 bits and scaled by 1000, so it is at most 8000; 3.14159 bits
    // gives 3142.
    return static_cast<uint16_t>(std::lround(std::clamp(entropy, 0.0, 8.0) * 1000.0));
}
} // namespace

COverviewScanner::COverviewScanner(const CDataStore& store)
    : store_(store), buffer_(std::make_unique<unsigned char[]>(kReadChunk)) {
    // The thread starts in the body, after every member, the read buffer included, is set up,
    // since Run uses them at once.
    worker_ = std::thread([this] { Run(); });
}

COverviewScanner::~COverviewScanner() {
    {
        std::lock_guard<std::mutex> lock(state_);
        stop_ = true;
        // With a new generation, a run under way gives up at its next EnterRead.
        ++generation_;
    }
    wake_.notify_all();
    // The worker may be waiting at the gate.
    ReleaseReads();
    worker_.join();
}

uint64_t COverviewScanner::BlockSizeFor(uint64_t dataSize) {
    uint64_t size = kMinBlockSize;
    // The size doubles from 512 until ceil(dataSize / size) is at most kMaxBlocks: 100 MiB needs
    // 8192-byte blocks, 12800 of them. Zero bytes give 512-byte blocks and no blocks at all.
    while ((dataSize + size - 1) / size > kMaxBlocks) {
        size *= 2;
    }
    return size;
}

void COverviewScanner::ResetLocked(uint64_t dataSize) {
    dataSize_ = dataSize;
    blockSize_ = BlockSizeFor(dataSize);
    const size_t count = static_cast<size_t>((dataSize + blockSize_ - 1) / blockSize_);
    classes_.assign(count, kPending);
    entropies_.assign(count, 0);
    dirty_.assign(count, 1);
    dirtyCount_ = count;
    done_ = 0;
    nextHint_ = 0;
    stride_ = kSketchStride;
    ++epoch_;
}

void COverviewScanner::Restart() {
    const uint64_t size = store_.GetDataSize();
    {
        std::lock_guard<std::mutex> lock(state_);
        ++generation_;
        ResetLocked(size);
    }
    wake_.notify_all();
    completed_.notify_all();
}

void COverviewScanner::Refresh() {
    const uint64_t size = store_.GetDataSize();
    {
        std::lock_guard<std::mutex> lock(state_);
        if (size != dataSize_) {
            ++generation_;
            ResetLocked(size);
        } else {
            // Same size: the old results stay on show while every block is queued again. The
            // generation is kept, so a run under way finishes its reads, but the new epoch keeps
            // its results from being stored.
            std::fill(dirty_.begin(), dirty_.end(), 1);
            dirtyCount_ = dirty_.size();
            nextHint_ = 0;
            stride_ = kSketchStride;
            ++epoch_;
        }
    }
    wake_.notify_all();
}

void COverviewScanner::Changed(const DataChange& change) {
    const uint64_t size = store_.GetDataSize();
    {
        std::lock_guard<std::mutex> lock(state_);
        // A size that needs another block size cannot reuse any result, so the scanner starts
        // over.
        if (BlockSizeFor(size) != blockSize_) {
            ++generation_;
            ResetLocked(size);
        } else {
            const uint64_t block = blockSize_;
            const size_t first = static_cast<size_t>(change.offset / block);
            const size_t count = static_cast<size_t>((size + block - 1) / block);
            if (change.IsOverwrite() && size == dataSize_) {
                // For an overwrite, inserted is the length of the span, and at least its first
                // byte counts. With 512-byte blocks, 100 bytes at offset 1000 dirty blocks 1 and
                // 2.
                const uint64_t end = change.offset + std::max<uint64_t>(change.inserted, 1);
                const size_t last = std::min(count, static_cast<size_t>((end + block - 1) / block));
                for (size_t i = first; i < last; ++i) {
                    dirtyCount_ += dirty_[i] == 0;
                    dirty_[i] = 1;
                }
            } else {
                // The bytes after the change moved by delta: each later block shows the old result of where
                // its bytes were until it is computed again.
                const int64_t delta =
                    static_cast<int64_t>(change.inserted) - static_cast<int64_t>(change.removed);
                std::vector<uint8_t> classes(count, kPending);
                std::vector<uint16_t> entropies(count, 0);
                for (size_t k = 0; k < count; ++k) {
                    int64_t from = static_cast<int64_t>(k);
                    if (k > first) {
                        // Block k takes the old result of the bytes now at its start. With
                        // 512-byte blocks, inserting 512 bytes gives block 5 the result of old
                        // block 4; deleting 1024 bytes gives it old block 7.
                        from = (static_cast<int64_t>(k * block) - delta) / static_cast<int64_t>(block);
                    }
                    if (from >= 0 && static_cast<size_t>(from) < classes_.size()) {
                        classes[k] = classes_[static_cast<size_t>(from)];
                        entropies[k] = entropies_[static_cast<size_t>(from)];
                    }
                }
                classes_.swap(classes);
                entropies_.swap(entropies);
                dirty_.resize(count);
                std::fill(dirty_.begin() + static_cast<std::ptrdiff_t>(std::min(first, count)), dirty_.end(),
                          1);
                dirtyCount_ = static_cast<size_t>(std::count(dirty_.begin(), dirty_.end(), 1));
                // done_ is recounted, since blocks can appear or vanish with the new size.
                done_ = static_cast<size_t>(classes_.size() -
                                            std::count(classes_.begin(), classes_.end(), kPending));
            }
            dataSize_ = size;
            // What a change touched is computed first, in order.
            nextHint_ = std::min(first, count);
            // Stride 1 makes the changed blocks be picked in order from the change onward, instead
            // of being sketched.
            stride_ = 1;
            ++epoch_;
        }
    }
    wake_.notify_all();
}

void COverviewScanner::HoldReads() {
    std::unique_lock<std::mutex> gate(gate_);
    gateHeld_ = true;
    granted_ = false;
    // Waits only for the single read under way, not for later ones.
    gateChanged_.wait(gate, [this] { return !reading_; });
}

void COverviewScanner::ReleaseReads() {
    {
        std::lock_guard<std::mutex> gate(gate_);
        gateHeld_ = false;
        granted_ = false;
    }
    gateChanged_.notify_all();
}

void COverviewScanner::GrantReads(std::chrono::microseconds budget) {
    {
        std::lock_guard<std::mutex> gate(gate_);
        if (!gateHeld_) {
            return;
        }
        granted_ = true;
    }
    gateChanged_.notify_all();
    {
        std::unique_lock<std::mutex> lock(state_);
        // Waits until the worker settles or the budget runs out. Run notifies completed_ once
        // nothing is dirty.
        completed_.wait_for(lock, budget, [this] { return stop_ || (dirtyCount_ == 0 && !busy_); });
    }
    // Closes the gate again and waits for a read under way, so the owner may change the data right
    // after.
    HoldReads();
}

bool COverviewScanner::EnterRead(uint64_t generation) {
    std::unique_lock<std::mutex> gate(gate_);
    // Goes on when the gate is open or granted. A changed generation seen at a wake-up makes it
    // return false.
    gateChanged_.wait(gate, [&] { return !gateHeld_ || granted_ || generation_.load() != generation; });
    if (generation_.load() != generation) {
        return false;
    }
    reading_ = true;
    return true;
}

void COverviewScanner::LeaveRead() {
    {
        std::lock_guard<std::mutex> gate(gate_);
        reading_ = false;
    }
    gateChanged_.notify_all();
}

bool COverviewScanner::HasWork() const {
    std::lock_guard<std::mutex> lock(state_);
    return dirtyCount_ > 0 || busy_;
}

COverviewScanner::Snapshot COverviewScanner::Take() const {
    std::lock_guard<std::mutex> lock(state_);
    Snapshot s;
    s.generation = generation_.load();
    s.dataSize = dataSize_;
    s.blockSize = blockSize_;
    s.classes = classes_;
    s.entropies = entropies_;
    s.done = done_;
    // busy_ counts as well: a run taken off the dirty list but not yet stored leaves the data
    // unsettled.
    s.settled = dirtyCount_ == 0 && !busy_;
    return s;
}

bool COverviewScanner::WaitComplete(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(state_);
    return completed_.wait_for(lock, timeout, [this] { return dirtyCount_ == 0 && !busy_; });
}

bool COverviewScanner::PickLocked(size_t& index, size_t& count) {
    const size_t total = dirty_.size();
    for (;;) {
        // Neighbours are read together only once every block is wanted.
        const size_t most =
            stride_ > 1 ? 1 : static_cast<size_t>(std::max<uint64_t>(1, kReadChunk / blockSize_));
        for (size_t pass = 0; pass < 2; ++pass) {
            const size_t from = pass == 0 ? std::min(nextHint_, total) : 0;
            const size_t to = pass == 0 ? total : std::min(nextHint_, total);
            // The first pass runs from the hint to the end, the second from 0 up to the hint. The
            // start is rounded up to a multiple of the stride, so hint 5 with stride 4 starts at
            // 8.
            for (size_t i = (from + stride_ - 1) / stride_ * stride_; i < to; i += stride_) {
                if (dirty_[i] == 0) {
                    continue;
                }
                count = 0;
                while (i + count < total && count < most && dirty_[i + count] != 0) {
                    dirty_[i + count] = 0;
                    ++count;
                }
                dirtyCount_ -= count;
                nextHint_ = i + count;
                index = i;
                return true;
            }
        }
        // At stride 1 the two passes look at every block, so none is dirty and the count is put
        // right.
        if (stride_ == 1) {
            dirtyCount_ = 0;
            return false;
        }
        // Blocks done at a coarser stride are now clean and skipped, so each halving fills in only
        // the blocks between them.
        stride_ /= 2;
        nextHint_ = 0;
    }
}

bool COverviewScanner::ComputeRun(uint64_t generation, size_t index, size_t count, uint64_t blockSize,
                                  uint64_t dataSize, std::vector<Result>& results) {
    results.assign(count, Result());
    const uint64_t start = index * blockSize;
    // The data's last block may be short: with 512-byte blocks and 2000 bytes, index 2 and count 2
    // cover bytes 1024 to 2000, and the second block holds 464 bytes.
    const uint64_t end = std::min(dataSize, (index + count) * blockSize);
    CByteStatistics stats;
    size_t block = 0;
    uint64_t blockEnd = std::min(end, start + blockSize);
    const auto finishBlock = [&] {
        // A block with no bytes read keeps kPending; Run skips it, so its old result stays.
        if (stats.Total() != 0) {
            results[block].byteClass = static_cast<uint8_t>(stats.Classify());
            results[block].entropy = EntropyMilli(stats.Entropy());
        }
        stats.Clear();
        ++block;
        blockEnd = std::min(end, blockEnd + blockSize);
    };
    for (uint64_t at = start; at < end;) {
        uint64_t got = 0;
        if (!EnterRead(generation)) {
            return false;
        }
        // state_ is not held here, so the owner's calls are not kept waiting while the store
        // reads.
        got = store_.ReadData(at, buffer_.get(), std::min(kReadChunk, end - at));
        LeaveRead();
        if (got == 0) {
            break;
        }
        // The piece read is cut where blocks end.
        for (uint64_t used = 0; used < got;) {
            const uint64_t take = std::min(got - used, blockEnd - (at + used));
            stats.Add(buffer_.get() + used, static_cast<size_t>(take));
            used += take;
            if (at + used == blockEnd) {
                finishBlock();
            }
        }
        at += got;
    }
    if (block < count) {
        finishBlock();
    }
    return true;
}

void COverviewScanner::Notify(bool force) {
    const auto now = std::chrono::steady_clock::now();
    // Unless forced, there is at most one notice every 50 ms.
    if (progress_ && (force || now - lastNotice_ >= kNoticeInterval)) {
        lastNotice_ = now;
        progress_();
    }
}

void COverviewScanner::Run() {
    std::vector<Result> results;
    std::unique_lock<std::mutex> lock(state_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || dirtyCount_ > 0; });
        if (stop_) {
            return;
        }
        size_t index = 0;
        size_t count = 0;
        if (!PickLocked(index, count)) {
            continue;
        }
        const uint64_t generation = generation_.load();
        const uint64_t epoch = epoch_;
        const uint64_t blockSize = blockSize_;
        const uint64_t dataSize = dataSize_;
        // busy_ stops HasWork, Take and the completion waits from seeing the data settled while
        // the run is outside the lock.
        busy_ = true;
        lock.unlock();
        const bool computed = ComputeRun(generation, index, count, blockSize, dataSize, results);
        lock.lock();
        busy_ = false;
        // The results are stored only if no restart, refresh or change came during the run. A
        // block that got no result keeps its old one.
        if (computed && epoch == epoch_) {
            for (size_t k = 0; k < count && index + k < classes_.size(); ++k) {
                if (results[k].byteClass == kPending) {
                    continue;
                }
                done_ += classes_[index + k] == kPending;
                classes_[index + k] = results[k].byteClass;
                entropies_[index + k] = results[k].entropy;
                ++computed_;
            }
        } else if (generation == generation_.load()) {
            // The data changed while the blocks were read: what was read may be half old.
            for (size_t k = index; k < index + count && k < dirty_.size(); ++k) {
                // Only this run is queued again. After a new generation nothing is queued here,
                // since ResetLocked already queued every block.
                dirtyCount_ += dirty_[k] == 0;
                dirty_[k] = 1;
            }
        }
        const bool settled = dirtyCount_ == 0;
        if (settled) {
            completed_.notify_all();
        }
        lock.unlock();
        // The handler runs with state_ released, so it may call Take or HasWork without locking
        // the mutex twice.
        Notify(settled);
        lock.lock();
    }
}
