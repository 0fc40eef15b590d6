/*
 * Moves bytes between this program and another process with process_vm_readv and
 * process_vm_writev, at most 1 GiB per call, without stopping the target. Write first uses the
 * plain transfer, which obeys the target's page permissions. When that stops with EFAULT, Write
 * writes the rest through /proc/PID/mem. FirstTouchedPages asks the page map's scan request for
 * the first run of present or swapped pages, so callers can skip memory that was never touched.
 * Exists probes the pid with signal 0.
 */
#include "platform/ProcessMemory.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// One system call moves at most this much, so that a huge request cannot overflow ssize_t.
constexpr uint64_t kMaxTransfer = uint64_t{1} << 30;

uint64_t VmTransfer(int pid, uint64_t address, unsigned char* buffer, uint64_t length, bool write,
                    int& error) {
    uint64_t done = 0;
    error = 0;
    while (done < length) {
        // Example: a request of 3 GiB moves in three parts of 1 GiB, and one of 100 bytes in a
        // single part.
        const uint64_t part = length - done < kMaxTransfer ? length - done : kMaxTransfer;
        iovec local{buffer + done, static_cast<size_t>(part)};
        iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address + done)),
                     static_cast<size_t>(part)};
        // One local and one remote iovec of the same size per call, with flags 0.
        const ssize_t moved = write ? ::process_vm_writev(pid, &local, 1, &remote, 1, 0)
                                    : ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (moved < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return done;
        }
        // A transfer of zero bytes without an error would repeat forever, so it is reported as an
        // unreachable address.
        if (moved == 0) {
            error = EFAULT;
            return done;
        }
        done += static_cast<uint64_t>(moved);
        if (static_cast<uint64_t>(moved) < part) {
            // A partial transfer ends where the next page cannot be reached; asking again tells why.
            continue;
        }
    }
    return done;
}

// Writes through /proc/PID/mem, which also reaches pages mapped without write permission.
uint64_t MemFileWrite(int pid, uint64_t address, const unsigned char* source, uint64_t length, int& error) {
    const std::string path = "/proc/" + std::to_string(pid) + "/mem";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        // ENOENT means the /proc entry is gone, so it is reported as ESRCH, the code for an ended
        // process.
        error = errno == ENOENT ? ESRCH : errno;
        return 0;
    }
    uint64_t done = 0;
    error = 0;
    while (done < length) {
        const uint64_t part = length - done < kMaxTransfer ? length - done : kMaxTransfer;
        // The file offset is the address in the target, so each pwrite64 lands at address + done.
        const ssize_t written =
            ::pwrite64(fd, source + done, static_cast<size_t>(part), static_cast<off64_t>(address + done));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // EIO from the memory file is turned into EFAULT, the code this interface uses for an
            // address that cannot be reached.
            error = errno == EIO ? EFAULT : errno;
            break;
        }
        if (written == 0) {
            error = EFAULT;
            break;
        }
        done += static_cast<uint64_t>(written);
    }
    ::close(fd);
    return done;
}

// The page map's scan request (Linux 6.7 and later), declared here for older kernel headers.
namespace pagemap {
struct Region {
    uint64_t start;
    uint64_t end;
    uint64_t categories;
};
struct ScanArgument {
    uint64_t size;
    uint64_t flags;
    uint64_t start;
    uint64_t end;
    uint64_t walkEnd;
    uint64_t vec;
    uint64_t vecLength;
    uint64_t maxPages;
    uint64_t categoryInverted;
    uint64_t categoryMask;
    uint64_t categoryAnyOfMask;
    uint64_t returnMask;
};
constexpr uint64_t kPresent = 1 << 3;
constexpr uint64_t kSwapped = 1 << 4;
constexpr uint64_t kZeroPage = 1 << 5;
constexpr unsigned long kScan = _IOWR('f', 16, ScanArgument);
} // namespace pagemap

} // namespace

ProcessMemory::Touched ProcessMemory::FirstTouchedPages(int pid, uint64_t start, uint64_t end,
                                                        uint64_t& begin, uint64_t& stop) {
    // An empty or reversed range returns None without asking the kernel.
    if (start >= end) {
        return Touched::None;
    }
    const std::string path = "/proc/" + std::to_string(pid) + "/pagemap";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Touched::Unknown;
    }
    pagemap::Region region{};
    pagemap::ScanArgument argument{};
    // The size tells the kernel which layout of the structure is being passed.
    argument.size = sizeof argument;
    argument.start = start;
    argument.end = end;
    argument.vec = reinterpret_cast<uintptr_t>(&region);
    // vec has room for one region, so at most the first run of matching pages comes back; the
    // ioctl returns the number of regions it filled.
    argument.vecLength = 1;
    // Present or swapped out, and not the shared zero page.
    argument.categoryInverted = pagemap::kZeroPage;
    // The zero-page bit is inverted before this mask is applied, so the mask demands that the bit
    // is clear.
    argument.categoryMask = pagemap::kZeroPage;
    argument.categoryAnyOfMask = pagemap::kPresent | pagemap::kSwapped;
    argument.returnMask = pagemap::kPresent | pagemap::kSwapped;
    int found = -1;
    do {
        found = ::ioctl(fd, pagemap::kScan, &argument);
    } while (found < 0 && errno == EINTR);
    ::close(fd);
    // A kernel without the scan request fails here, which gives Unknown rather than None, so
    // callers still read those pages.
    if (found < 0) {
        return Touched::Unknown;
    }
    if (found == 0) {
        return Touched::None;
    }
    begin = region.start;
    stop = region.end;
    return Touched::Some;
}

uint64_t ProcessMemory::Read(int pid, uint64_t address, unsigned char* destination, uint64_t length,
                             int& error) {
    return VmTransfer(pid, address, destination, length, false, error);
}

uint64_t ProcessMemory::Write(int pid, uint64_t address, const unsigned char* source, uint64_t length,
                              int& error) {
    uint64_t done = 0;
    error = 0;
    while (done < length) {
        // VmTransfer returns the bytes it moved before stopping and sets error. The const_cast
        // only fits its shared signature, since writing only reads the local buffer.
        done += VmTransfer(pid, address + done, const_cast<unsigned char*>(source + done), length - done,
                           true, error);
        // Any error other than EFAULT is returned unchanged, and nothing is retried through the
        // memory file.
        if (done >= length || error != EFAULT) {
            break;
        }
        // The page is not writable by the process itself (or not mapped): the memory file decides.
        const uint64_t forced = MemFileWrite(pid, address + done, source + done, length - done, error);
        done += forced;
        // MemFileWrite either writes all of the rest with error 0 or stops with error set, so the
        // loop ends after one fallback either way.
        if (forced == 0 || error != 0) {
            break;
        }
    }
    return done;
}

bool ProcessMemory::Exists(int pid) {
    // Signal 0 only checks whether a signal could be sent. EPERM means the process exists but may
    // not be signalled, so it still counts as existing.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}
