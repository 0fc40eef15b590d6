#include "data/StoreDigest.h"

#include "data/CDataStore.h"
#include "data/IDataSource.h"
#include "platform/CDigest.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace {

// Pieces read into this many buffers may be ahead of the slowest digest.
constexpr uint64_t kRingPieces = 8;

// The pieces of one range and the digests that read them. The calling thread produces the pieces (reads them
// into a ring of buffers, or points into data held in memory); each worker takes the digest furthest behind
// whose next piece is ready and no other worker holds, so both cores stay busy until the slowest digest ends.
class PieceRing {
public:
    PieceRing(const CDataStore& store, uint64_t start, uint64_t end, const std::vector<CDigest*>& digests,
              uint64_t* skipped)
        : store_(store), start_(start), end_(end), digests_(digests), skipped_(skipped),
          next_(digests.size(), 0), busy_(digests.size(), false) {
        if (skipped_ != nullptr) {
            *skipped_ = 0;
        }
        source_ = skipped_ != nullptr && store.Source() != nullptr && store.Source()->Capabilities().regions
                      ? store.Source()
                      : nullptr;
        pieces_ = (end_ - start_ + kDigestPieceSize - 1) / kDigestPieceSize;
        if (store.Mode() == CDataStore::kModeFile && store.HasDataBlock()) {
            block_ = store.DataBlock();
            ready_ = pieces_;
        }
    }

    bool Run(const SearchProgress* progress) {
        if (block_ == nullptr) {
            ring_.reset(new (std::nothrow) unsigned char[kRingPieces * kDigestPieceSize]);
            if (!ring_) {
                return false;
            }
        }
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const size_t workers = std::min<size_t>(cores, digests_.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < workers; ++i) {
            threads.emplace_back([this]() { Work(); });
        }
        const bool complete = Produce(progress);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = stop_ || !complete;
        }
        changed_.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
        return complete;
    }

private:
    uint64_t PieceLength(uint64_t piece) const {
        return std::min(kDigestPieceSize, end_ - start_ - piece * kDigestPieceSize);
    }

    unsigned char* RingSlot(uint64_t piece) const {
        return ring_.get() + (piece % kRingPieces) * kDigestPieceSize;
    }

    // The bytes of a piece the digests take: fewer than its length when pages of it could not be read.
    uint64_t TakenLength(uint64_t piece) const {
        return source_ != nullptr ? taken_[piece % kRingPieces] : PieceLength(piece);
    }

    // Reads a piece of a source with addresses into its slot, the readable stretches one after the other; the
    // pages that cannot be read are passed over and counted.
    uint64_t ReadReadable(uint64_t piece) {
        constexpr uint64_t kPage = 4096;
        const uint64_t from = start_ + piece * kDigestPieceSize;
        const uint64_t length = PieceLength(piece);
        unsigned char* slot = RingSlot(piece);
        uint64_t position = 0;
        uint64_t taken = 0;
        while (position < length) {
            const uint64_t got = store_.ReadData(from + position, slot + taken, length - position);
            taken += got;
            position += got;
            if (position < length) {
                // Pages lie at the same place in the data and in the address space: mappings are
                // page-aligned.
                const uint64_t address = source_->AddressOf(from + position);
                const uint64_t pass = std::min(length - position, kPage - address % kPage);
                *skipped_ += pass;
                position += pass;
            }
        }
        return taken;
    }

    const unsigned char* PieceBytes(uint64_t piece) const {
        return block_ != nullptr ? block_ + start_ + piece * kDigestPieceSize : RingSlot(piece);
    }

    uint64_t Slowest() const { return *std::min_element(next_.begin(), next_.end()); }

    // Reads the pieces and tells the progress until every digest has taken every piece; false when the
    // progress stopped the run or a piece could not be read.
    bool Produce(const SearchProgress* progress) {
        std::unique_lock<std::mutex> lock(mutex_);
        uint64_t told = 0;
        for (;;) {
            // Each piece that every digest has taken is told, in order.
            for (; told < Slowest(); ++told) {
                if (progress == nullptr || !*progress) {
                    continue;
                }
                const uint64_t done = std::min((told + 1) * kDigestPieceSize, end_ - start_);
                lock.unlock();
                const bool goOn = (*progress)(done, end_ - start_);
                lock.lock();
                if (!goOn) {
                    return false;
                }
            }
            if (told == pieces_) {
                return true;
            }
            if (ready_ < pieces_ && ready_ - Slowest() < kRingPieces) {
                const uint64_t piece = ready_;
                lock.unlock();
                const uint64_t length = PieceLength(piece);
                bool read = true;
                if (source_ != nullptr) {
                    taken_[piece % kRingPieces] = ReadReadable(piece);
                } else {
                    read =
                        store_.ReadData(start_ + piece * kDigestPieceSize, RingSlot(piece), length) == length;
                }
                lock.lock();
                if (!read) {
                    return false;
                }
                ++ready_;
                changed_.notify_all();
            } else {
                changed_.wait(lock);
            }
        }
    }

    // The digest that is furthest behind among those whose next piece is ready and free; -1 for none.
    long NextTask() const {
        long best = -1;
        for (size_t d = 0; d < digests_.size(); ++d) {
            if (!busy_[d] && next_[d] < ready_ && (best < 0 || next_[d] < next_[static_cast<size_t>(best)])) {
                best = static_cast<long>(d);
            }
        }
        return best;
    }

    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            long task = -1;
            changed_.wait(lock, [&]() {
                task = NextTask();
                return stop_ || task >= 0 || Slowest() == pieces_;
            });
            if (stop_ || task < 0) {
                return;
            }
            const size_t d = static_cast<size_t>(task);
            const uint64_t piece = next_[d];
            busy_[d] = true;
            lock.unlock();
            digests_[d]->Add(PieceBytes(piece), static_cast<size_t>(TakenLength(piece)));
            lock.lock();
            busy_[d] = false;
            ++next_[d];
            changed_.notify_all();
        }
    }

    const CDataStore& store_;
    const uint64_t start_;
    const uint64_t end_;
    const std::vector<CDigest*>& digests_;
    // Where the bytes of unreadable pages are counted; null: a page that cannot be read ends the run.
    uint64_t* skipped_;
    // A source with addresses whose unreadable pages are passed over, and the bytes each ring slot holds.
    const IDataSource* source_ = nullptr;
    uint64_t taken_[kRingPieces] = {};
    const unsigned char* block_ = nullptr;
    std::unique_ptr<unsigned char[]> ring_;
    uint64_t pieces_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_: the pieces produced, each digest's next piece and whether a worker holds it.
    uint64_t ready_ = 0;
    std::vector<uint64_t> next_;
    std::vector<bool> busy_;
    bool stop_ = false;
};

} // namespace

bool DigestRange(const CDataStore& store, uint64_t start, uint64_t length, CDigest& digest,
                 const SearchProgress* progress) {
    return DigestRange(store, start, length, std::vector<CDigest*>{&digest}, progress);
}

bool DigestRange(const CDataStore& store, uint64_t start, uint64_t length,
                 const std::vector<CDigest*>& digests, const SearchProgress* progress, uint64_t* skipped) {
    if (skipped != nullptr) {
        *skipped = 0;
    }
    const uint64_t size = store.GetDataSize();
    if (start >= size || digests.empty()) {
        return true;
    }
    const uint64_t end = start + std::min(length, size - start);
    return PieceRing(store, start, end, digests, skipped).Run(progress);
}
