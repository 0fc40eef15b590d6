#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One line of /proc/PID/maps: the addresses [start, end), the permissions ("rw-p"), the offset in the mapped
// file and the path (empty for an anonymous mapping; "[heap]", "[stack]" and the like for the kernel's own).
struct MemoryMapping {
    uint64_t start = 0;
    uint64_t end = 0;
    std::string permissions;
    uint64_t fileOffset = 0;
    std::string path;

    uint64_t Size() const { return end - start; }
    bool Readable() const { return !permissions.empty() && permissions[0] == 'r'; }
    bool Writable() const { return permissions.size() > 1 && permissions[1] == 'w'; }
};

// The mappings of a maps text, in the order of the text (increasing addresses). Lines that do not parse are
// passed over.
std::vector<MemoryMapping> ParseProcessMaps(const std::string& text);

// Reads /proc/PID/maps; false with errno's value in error when it cannot be read.
bool ReadProcessMaps(int pid, std::vector<MemoryMapping>& mappings, int& error);
