#pragma once

#include <cstdint>
#include <string>

// A stretch of machine code a symbol file names with CodeSection(: where it lies in the data, the address it
// is loaded at and the architecture its instructions are for (a name of CDisassembler).
struct CodeSection {
    std::string architecture;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t address = 0;

    bool Contains(uint64_t at) const { return at >= offset && at - offset < size; }
    // The address of a data offset inside the section.
    uint64_t AddressOf(uint64_t at) const { return address + (at - offset); }
};
