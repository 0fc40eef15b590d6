#pragma once

#include <cstdint>

// Reads and writes another process's memory without stopping it. Both return the number of bytes
// transferred from address on, in one stretch: they stop at the first byte that cannot be reached, and
// error then holds errno's value (EFAULT for an address that is not mapped or cannot be read, EPERM when the
// process may not be opened, ESRCH when it has ended). error is 0 when everything was transferred.
class ProcessMemory {
public:
    static uint64_t Read(int pid, uint64_t address, unsigned char* destination, uint64_t length, int& error);
    // Pages the process cannot write to itself (code, read-only data) are written through /proc/PID/mem,
    // as a debugger does.
    static uint64_t Write(int pid, uint64_t address, const unsigned char* source, uint64_t length,
                          int& error);
    // Whether the process exists (it may still be one that may not be opened).
    static bool Exists(int pid);

    // What the kernel's page tables tell of the pages of [start, end): the first stretch of pages the process
    // has touched (held in memory or swapped out; the shared zero page does not count), as [begin, stop).
    enum class Touched { Some, None, Unknown };
    // Unknown when the kernel cannot tell (before Linux 6.7) or the page map cannot be opened: then any page
    // may hold anything.
    static Touched FirstTouchedPages(int pid, uint64_t start, uint64_t end, uint64_t& begin, uint64_t& stop);
};
