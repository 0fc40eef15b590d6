#pragma once

#include "data/CByteStatistics.h"
#include "data/DataChange.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CDataStore;

// The class and entropy of every block of the data, computed on a thread of its own so that the window never
// waits for them. Blocks are a power of two of at least kMinBlockSize bytes, as many as make at most
// kMaxBlocks of them; the results take three bytes a block. Each start over is a new generation: the work
// of an older one is dropped as soon as its current read returns. After a change of the bytes only the
// blocks it touched are computed again (first), and the blocks an insertion or a deletion moved keep their
// old results shifted until they are computed anew.
//
// The worker reads through the store's ReadData, and only while it may: an owner whose thread changes the
// data holds the read gate (HoldReads) and opens it for short turns while it changes nothing (GrantReads), so
// that the worker never reads half-changed data; the counting runs on the worker between reads. Without
// HoldReads the worker reads whenever it likes (batch runs, benchmarks).
class COverviewScanner {
public:
    static constexpr size_t kMaxBlocks = 16384;
    static constexpr uint64_t kMinBlockSize = 512;
    // The most read at once: neighbouring blocks waiting together are read in one piece, since each read of a
    // file read from disk on demand opens and locks it anew.
    static constexpr uint64_t kReadChunk = 256 * 1024;
    // A new start computes every 16th block first, then every 8th, and so on: a strip a few hundred pixels
    // high shows the whole data after a sixteenth of the work, and the picture is refined after.
    static constexpr size_t kSketchStride = 16;

    struct Snapshot {
        uint64_t generation = 0;
        uint64_t dataSize = 0;
        uint64_t blockSize = kMinBlockSize;
        // One per block; kPending until the block is computed.
        std::vector<uint8_t> classes;
        // Bits per byte times 1000.
        std::vector<uint16_t> entropies;
        // Blocks with a result (maybe an old one waiting to be computed again).
        size_t done = 0;
        // Nothing waits to be computed.
        bool settled = false;
        size_t BlockCount() const { return classes.size(); }
    };
    static constexpr uint8_t kPending = 0xFF;

    explicit COverviewScanner(const CDataStore& store);
    ~COverviewScanner();
    COverviewScanner(const COverviewScanner&) = delete;
    COverviewScanner& operator=(const COverviewScanner&) = delete;

    // Told on the worker thread, at most every 50 ms and when a generation completes; set before any work.
    void SetProgressHandler(std::function<void()> handler) { progress_ = std::move(handler); }

    // Starts over for the data as it is now (another file, another source): a new generation.
    void Restart();
    // Computes every block again, keeping the old results on show meanwhile (a refresh of a library or
    // shared-memory source); starts over when the size changed.
    void Refresh();
    // After a change of the bytes (the store's change record).
    void Changed(const DataChange& change);

    // The owner's thread holds the read gate (it may change the data) or lets it go.
    void HoldReads();
    void ReleaseReads();
    // With the gate held: opens it for the worker until it has nothing left to do or the time is up.
    void GrantReads(std::chrono::microseconds budget);
    // Blocks wait to be computed.
    bool HasWork() const;

    Snapshot Take() const;
    uint64_t Generation() const { return generation_.load(); }
    // Waits until the current generation is complete; false on timeout.
    bool WaitComplete(std::chrono::milliseconds timeout) const;
    // How many blocks the worker computed since the scanner was made (tests see what a change recomputed).
    uint64_t BlocksComputed() const { return computed_.load(); }

    static uint64_t BlockSizeFor(uint64_t dataSize);

private:
    void Run();
    // Resets the blocks for a size; state_ held.
    void ResetLocked(uint64_t dataSize);
    // The next block to compute, marked clean; false when there is none. state_ held.
    // The next run of neighbouring blocks to compute (as many as fit one read, at least one), marked clean;
    // false when there is none. state_ held.
    bool PickLocked(size_t& index, size_t& count);
    struct Result {
        uint8_t byteClass = kPending;
        uint16_t entropy = 0;
    };
    // Computes count blocks from index of data of dataSize in blocks of blockSize; false when the generation
    // changed meanwhile.
    bool ComputeRun(uint64_t generation, size_t index, size_t count, uint64_t blockSize, uint64_t dataSize,
                    std::vector<Result>& results);
    void Notify(bool force);
    // Waits until the worker may read; false when the generation changed meanwhile.
    bool EnterRead(uint64_t generation);
    void LeaveRead();

    const CDataStore& store_;
    std::function<void()> progress_;

    mutable std::mutex state_;
    mutable std::condition_variable wake_;
    mutable std::condition_variable completed_;
    uint64_t dataSize_ = 0;
    uint64_t blockSize_ = kMinBlockSize;
    std::vector<uint8_t> classes_;
    std::vector<uint16_t> entropies_;
    // 1 while a block waits to be computed (again).
    std::vector<uint8_t> dirty_;
    size_t dirtyCount_ = 0;
    size_t done_ = 0;
    // Where the search for the next dirty block starts: the first block a change touched.
    size_t nextHint_ = 0;
    // Only blocks whose index is a multiple of it are picked; halved when none is left.
    size_t stride_ = 1;
    // Counts every start over, refresh and change: a block computed across one is computed again.
    uint64_t epoch_ = 0;
    bool busy_ = false;
    bool stop_ = false;

    std::atomic<uint64_t> generation_{0};
    std::atomic<uint64_t> computed_{0};
    // The read gate: while held and not granted the worker does not start a read; closing it waits only for
    // the read under way, so the owner is never kept waiting behind a queue of reads.
    std::mutex gate_;
    std::condition_variable gateChanged_;
    bool gateHeld_ = false;
    bool granted_ = false;
    bool reading_ = false;
    std::unique_ptr<unsigned char[]> buffer_;
    std::chrono::steady_clock::time_point lastNotice_;
    std::thread worker_;
};
