/*
 * Copies byte ranges between descriptors in 8 MiB blocks at explicit offsets, so file positions
 * are never moved. Copy tries copy_file_range first and switches to a read and write through one
 * reused buffer when the kernel refuses. CopySparse walks the source's data runs with SEEK_DATA
 * and SEEK_HOLE and hands each run to Copy. Every function reports the bytes after each block to
 * advance and ends with ECANCELED when advance returns false.
 */
#include "platform/FileRangeCopy.h"

#include "platform/PositionalRead.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace FileRangeCopy {

namespace {

constexpr uint64_t kBlock = 8u << 20;

bool WriteAllAt(int fd, const unsigned char* bytes, uint64_t count, uint64_t at) {
    for (uint64_t done = 0; done < count;) {
        const ssize_t put =
            ::pwrite(fd, bytes + done, static_cast<size_t>(count - done), static_cast<off_t>(at + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write that makes no progress is reported as ENOSPC, so the loop cannot spin on it.
        if (put <= 0) {
            errno = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<uint64_t>(put);
    }
    return true;
}

// A block through memory, for files the kernel cannot copy between.
bool CopyThroughMemory(int in, uint64_t from, int out, uint64_t to, uint64_t count,
                       std::unique_ptr<unsigned char[]>& buffer) {
    // The buffer is allocated on the first fallback block and then reused for every later block.
    if (!buffer) {
        buffer.reset(new (std::nothrow) unsigned char[kBlock]);
        if (!buffer) {
            errno = ENOMEM;
            return false;
        }
    }
    // errno is cleared so that a short read which set no error can be told apart and reported as
    // EIO.
    errno = 0;
    if (ReadFullyAt(in, from, buffer.get(), count) != count) {
        errno = errno != 0 ? errno : EIO;
        return false;
    }
    return WriteAllAt(out, buffer.get(), count, to);
}

bool Stopped() {
    errno = ECANCELED;
    return false;
}

// Starts writing each block out as soon as it is copied, and keeps at most kInFlight bytes waiting for the
// disk: the disk works while the copy goes on, and the closing fsync finds little left to write. A file
// system that cannot is left to write back as it likes.
class WriteBehind {
public:
    // 64 MiB of queued but unfinished writes before the copy waits for the oldest part to reach
    // the disk.
    static constexpr uint64_t kInFlight = uint64_t{64} << 20;

    explicit WriteBehind(int out) : out_(out) {}
    void Copied(uint64_t at, uint64_t length) {
        if (!works_) {
            return;
        }
        // The waiting starts at the first offset written, not at zero, because the copy may begin
        // anywhere in the file.
        if (!started_) {
            waitedTo_ = at;
            started_ = true;
        }
        if (::sync_file_range(out_, static_cast<off_t>(at), static_cast<off_t>(length),
                              SYNC_FILE_RANGE_WRITE) != 0) {
            // After the first failure, further blocks are left to the kernel's own write-back.
            works_ = false;
            return;
        }
        const uint64_t end = at + length;
        // With 8 MiB blocks from offset 0, the block ending at 72 MiB makes the copy wait for
        // bytes 0 to 8 MiB. Each later block then moves the waiting point on by 8 MiB.
        if (end - waitedTo_ > kInFlight) {
            const uint64_t upTo = end - kInFlight;
            ::sync_file_range(out_, static_cast<off_t>(waitedTo_), static_cast<off_t>(upTo - waitedTo_),
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER);
            waitedTo_ = upTo;
        }
    }

private:
    int out_;
    bool works_ = true;
    bool started_ = false;
    uint64_t waitedTo_ = 0;
};

} // namespace

bool Copy(int in, uint64_t from, int out, uint64_t to, uint64_t count, const Advance& advance) {
    bool byKernel = true;
    std::unique_ptr<unsigned char[]> buffer;
    WriteBehind writeBehind(out);
    while (count > 0) {
        const uint64_t part = std::min(count, kBlock);
        uint64_t done = 0;
        if (byKernel) {
            loff_t inAt = static_cast<loff_t>(from);
            loff_t outAt = static_cast<loff_t>(to);
            // The offsets are passed by pointer, so the descriptors' own file positions stay
            // untouched.
            const ssize_t copied = ::copy_file_range(in, &inAt, out, &outAt, static_cast<size_t>(part), 0);
            if (copied < 0 && errno == EINTR) {
                continue;
            }
            // These errors mean the kernel cannot copy between these two files, for example across
            // file systems. The same block is then tried again through memory, and every later
            // block goes the same way.
            if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                               errno == EBADF)) {
                byKernel = false;
                continue;
            }
            // A return of 0 means the source ended before count bytes.
            if (copied <= 0) {
                errno = copied < 0 ? errno : EIO;
                return false;
            }
            // The kernel may copy less than asked. Only that much counts, and the next pass
            // continues from there.
            done = static_cast<uint64_t>(copied);
        } else {
            if (!CopyThroughMemory(in, from, out, to, part, buffer)) {
                return false;
            }
            done = part;
        }
        writeBehind.Copied(to, done);
        from += done;
        to += done;
        count -= done;
        if (advance && !advance(done)) {
            return Stopped();
        }
    }
    return true;
}

bool WriteZeros(int out, uint64_t to, uint64_t count, const Advance& advance) {
    // The buffer is zero-filled and no larger than one block. A count of 0 writes nothing.
    std::unique_ptr<unsigned char[]> zeros(new (std::nothrow) unsigned char[std::min(count, kBlock)]());
    if (!zeros && count > 0) {
        errno = ENOMEM;
        return false;
    }
    while (count > 0) {
        const uint64_t part = std::min(count, kBlock);
        if (!WriteAllAt(out, zeros.get(), part, to)) {
            return false;
        }
        to += part;
        count -= part;
        if (advance && !advance(part)) {
            return Stopped();
        }
    }
    return true;
}

bool WriteBytes(int out, uint64_t to, const unsigned char* bytes, uint64_t count, const Advance& advance) {
    while (count > 0) {
        const uint64_t part = std::min(count, kBlock);
        if (!WriteAllAt(out, bytes, part, to)) {
            return false;
        }
        bytes += part;
        to += part;
        count -= part;
        if (advance && !advance(part)) {
            return Stopped();
        }
    }
    return true;
}

bool CopySparse(int in, uint64_t from, int out, uint64_t to, uint64_t count, bool holesStay,
                const Advance& advance) {
    const uint64_t end = from + count;
    struct stat info;
    // The source must still reach the end of the range, because lseek beyond the file's end would
    // report the rest as a hole.
    if (::fstat(in, &info) != 0 || static_cast<uint64_t>(info.st_size) < end) {
        // Bytes past the end of the source are not holes: the file shrank since.
        errno = EIO;
        return false;
    }
    uint64_t at = from;
    while (at < end) {
        // The next run of data and the hole after it; a file system that cannot tell has data throughout.
        off_t data = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
        // ENXIO means no data follows at, so the whole rest of the range is a hole.
        if (data < 0 && errno == ENXIO) {
            data = static_cast<off_t>(end); // only a hole is left
        } else if (data < 0) {
            // Any other failure, for example no SEEK_DATA support, treats the range from at onward
            // as data.
            data = static_cast<off_t>(at);
        }
        const uint64_t dataStart = std::min<uint64_t>(static_cast<uint64_t>(data), end);
        // When no data starts inside the range, the run ends where it starts and only the gap is
        // handled.
        off_t hole = dataStart < end ? ::lseek(in, static_cast<off_t>(dataStart), SEEK_HOLE) : data;
        const uint64_t dataEnd =
            hole < 0 ? end
                     : std::min<uint64_t>(std::max<uint64_t>(static_cast<uint64_t>(hole), dataStart), end);
        // Skipped holes are still reported to advance, so that progress adds up to the full count.
        if (dataStart > at) {
            if (holesStay) {
                if (advance && !advance(dataStart - at)) {
                    return Stopped();
                }
            } else if (!WriteZeros(out, to + (at - from), dataStart - at, advance)) {
                return false;
            }
        }
        if (dataEnd > dataStart &&
            !Copy(in, dataStart, out, to + (dataStart - from), dataEnd - dataStart, advance)) {
            return false;
        }
        if (dataEnd <= at) {
            break; // no progress: the source changed under the copy
        }
        at = dataEnd;
    }
    // Leaving the loop early means part of the range was neither copied nor zeroed.
    if (at < end) {
        errno = EIO;
        return false;
    }
    return true;
}

} // namespace FileRangeCopy
