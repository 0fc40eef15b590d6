#include "platform/ProcessMemory.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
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
        const uint64_t part = length - done < kMaxTransfer ? length - done : kMaxTransfer;
        iovec local{buffer + done, static_cast<size_t>(part)};
        iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address + done)),
                     static_cast<size_t>(part)};
        const ssize_t moved = write ? ::process_vm_writev(pid, &local, 1, &remote, 1, 0)
                                    : ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
        if (moved < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return done;
        }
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
        error = errno == ENOENT ? ESRCH : errno;
        return 0;
    }
    uint64_t done = 0;
    error = 0;
    while (done < length) {
        const uint64_t part = length - done < kMaxTransfer ? length - done : kMaxTransfer;
        const ssize_t written =
            ::pwrite64(fd, source + done, static_cast<size_t>(part), static_cast<off64_t>(address + done));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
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

} // namespace

uint64_t ProcessMemory::Read(int pid, uint64_t address, unsigned char* destination, uint64_t length,
                             int& error) {
    return VmTransfer(pid, address, destination, length, false, error);
}

uint64_t ProcessMemory::Write(int pid, uint64_t address, const unsigned char* source, uint64_t length,
                              int& error) {
    uint64_t done = 0;
    error = 0;
    while (done < length) {
        done += VmTransfer(pid, address + done, const_cast<unsigned char*>(source + done), length - done,
                           true, error);
        if (done >= length || error != EFAULT) {
            break;
        }
        // The page is not writable by the process itself (or not mapped): the memory file decides.
        const uint64_t forced = MemFileWrite(pid, address + done, source + done, length - done, error);
        done += forced;
        if (forced == 0 || error != 0) {
            break;
        }
    }
    return done;
}

bool ProcessMemory::Exists(int pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}
