#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// The resident set's high-water mark of this process, for tests that bound the memory an operation takes.
namespace PeakMemory {

// AddressSanitizer keeps freed blocks in a quarantine of its own, so resident figures say nothing about the
// program's own use there: the bounds are checked in the normal build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeaningful = false;
#else
constexpr bool kMeaningful = true;
#endif

// The high-water mark in bytes.
inline uint64_t PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// Resets the high-water mark to the present size.
inline bool ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace PeakMemory
