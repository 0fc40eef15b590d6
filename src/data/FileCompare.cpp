/*
 * Compares the data of a store with a file on disk, byte by byte over the shorter of the two
 * lengths, and reports each run of differing bytes as it ends. CompareWithFile reads the file
 * through ReadOnlyFile in pieces of at most kComparePieceSize bytes. It reads the data the same
 * way, unless the store holds its file in one memory block. Each pair of pieces goes to a single
 * RunTracker. The tracker keeps an open run across piece boundaries, so a run split by a boundary
 * is reported once; Finish must follow the last piece to report a run that reaches the end.
 */
#include "data/FileCompare.h"

#include "data/CDataStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kComparePieceSize = uint64_t{4} << 20;
// Equal stretches are passed over this many bytes at a time before single bytes are looked at.
constexpr uint64_t kEqualStride = 256;

// An open file descriptor closed with the object.
class ReadOnlyFile {
public:
    // O_CLOEXEC keeps the descriptor out of child processes; a failed open leaves fd_ negative,
    // which Size and the destructor check.
    explicit ReadOnlyFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // The size of a regular file; false for anything else.
    bool Size(uint64_t& size) const {
        struct stat info;
        // A directory, device or pipe fails S_ISREG, so CompareWithFile returns with readable
        // still false for it.
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            return false;
        }
        size = static_cast<uint64_t>(info.st_size);
        return true;
    }
    // Exactly length bytes at offset; false on a read error or a file that shrank meanwhile.
    bool ReadAt(uint64_t offset, unsigned char* destination, uint64_t length) const {
        while (length > 0) {
            // pread may return fewer bytes than asked, so the loop continues from where it
            // stopped; a return of 0 means the end of the file came early.
            const ssize_t got = ::pread(fd_, destination, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return false;
            }
            destination += got;
            offset += static_cast<uint64_t>(got);
            length -= static_cast<uint64_t>(got);
        }
        return true;
    }

private:
    int fd_;
};

// Follows the runs of differing bytes across pieces and hands each finished run to the caller.
class RunTracker {
public:
    explicit RunTracker(const DifferenceRun& onRun) : onRun_(onRun) {}

    // Compares one piece that starts at offset; false once the caller ended the comparison.
    bool Compare(uint64_t offset, const unsigned char* a, const unsigned char* b, uint64_t length) {
        uint64_t i = 0;
        while (i < length) {
            // Whole strides are compared with memcmp first, and only a stride that differs is
            // walked byte by byte: a 1000-byte piece with one differing byte at 700 costs two
            // equal strides, one byte loop over [512, 768) and a last stride of 232 bytes.
            const uint64_t stride = std::min(kEqualStride, length - i);
            if (std::memcmp(a + i, b + i, stride) == 0) {
                // An equal stride closes, at its first byte, any run left open by the previous
                // stride or piece.
                if (!EndRun(offset + i)) {
                    return false;
                }
                i += stride;
                continue;
            }
            for (const uint64_t strideEnd = i + stride; i < strideEnd; ++i) {
                if (a[i] != b[i]) {
                    ++differing_;
                    if (!inRun_) {
                        inRun_ = true;
                        runStart_ = offset + i;
                    }
                } else if (!EndRun(offset + i)) {
                    return false;
                }
            }
        }
        return true;
    }
    // Ends a run open at end (the end of the common part).
    bool Finish(uint64_t end) { return EndRun(end); }
    uint64_t Differing() const { return differing_; }

private:
    bool EndRun(uint64_t end) {
        if (!inRun_) {
            return true;
        }
        inRun_ = false;
        // An empty callback still ends the run, so runs and the count of differing bytes stay
        // correct without one.
        return !onRun_ || onRun_(runStart_, end - runStart_);
    }

    // Held by reference, so the callback given to the constructor must outlive the tracker.
    const DifferenceRun& onRun_;
    bool inRun_ = false;
    uint64_t runStart_ = 0;
    uint64_t differing_ = 0;
};

} // namespace

FileCompareResult CompareWithFile(const CDataStore& store, const std::string& path,
                                  const DifferenceRun& onRun, const SearchProgress* progress) {
    FileCompareResult result;
    result.dataSize = store.GetDataSize();
    ReadOnlyFile other(path);
    if (!other.Size(result.otherSize)) {
        return result;
    }
    const uint64_t common = std::min(result.dataSize, result.otherSize);
    // Data held in one memory block in file mode is compared in place; any other source is copied
    // piece by piece through ReadData.
    const unsigned char* block =
        store.Mode() == CDataStore::kModeFile && store.HasDataBlock() ? store.DataBlock() : nullptr;
    // The max with 1 keeps the allocation non-empty when either size is 0; the loop then does not
    // run.
    const uint64_t bufferSize = std::min(kComparePieceSize, std::max<uint64_t>(common, 1));
    std::unique_ptr<unsigned char[]> otherBytes(new (std::nothrow) unsigned char[bufferSize]);
    std::unique_ptr<unsigned char[]> dataBytes;
    if (block == nullptr) {
        dataBytes.reset(new (std::nothrow) unsigned char[bufferSize]);
    }
    if (!otherBytes || (block == nullptr && !dataBytes)) {
        return result;
    }
    RunTracker runs(onRun);
    for (uint64_t at = 0; at < common;) {
        const uint64_t piece = std::min(bufferSize, common - at);
        if (!other.ReadAt(at, otherBytes.get(), piece)) {
            return result;
        }
        const unsigned char* data = block != nullptr ? block + at : dataBytes.get();
        if (block == nullptr && store.ReadData(at, dataBytes.get(), piece) != piece) {
            return result;
        }
        // onRun ended the comparison: the result counts as readable and not cancelled, with the
        // bytes counted up to there.
        if (!runs.Compare(at, data, otherBytes.get(), piece)) {
            result.readable = true;
            result.differingBytes = runs.Differing();
            return result;
        }
        at += piece;
        if (progress != nullptr && *progress && !(*progress)(at, common)) {
            result.readable = true;
            result.cancelled = true;
            result.differingBytes = runs.Differing();
            return result;
        }
    }
    // Reports a run that reaches the end of the common part; its return value is not needed
    // because nothing follows.
    runs.Finish(common);
    result.readable = true;
    result.differingBytes = runs.Differing();
    return result;
}
