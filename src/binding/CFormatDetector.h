#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDataStore;

// Which symbol file fits data whose file name says nothing: the formats' signatures, read from the first
// bytes of the data and from a few bytes at fixed offsets (a tar header at 257, an ISO 9660 volume
// descriptor at 0x8001, the PE header where the DOS header points). One table row per signature; the first
// row that matches and whose symbol file is available wins, so the strong signatures at offset 0 come first
// and weak ones (two bytes, a frame sync, a boot sector mark) last. Only a bounded prefix and a few small
// reads are made, whatever the size of the data.
class CFormatDetector {
public:
    // Reads at most count bytes at offset into buffer; returns how many were read (fewer at the end).
    using Reader = std::function<uint64_t(uint64_t offset, unsigned char* buffer, uint64_t count)>;
    // True when the symbol file of that name (such as "ZIP.SYM") can be run.
    using Availability = std::function<bool(const std::string& symbolFile)>;

    // The symbol file name of the first format that the data of the given size carries and that is
    // available; empty when none.
    static std::string Detect(const Reader& read, uint64_t size, const Availability& available);
    // The same over every row of the table.
    static std::string Detect(const Reader& read, uint64_t size);
    // The path, in the symbol directory dir, of the symbol file of the store's data (found whatever the case
    // of its name); empty when no format is recognised or its symbol file is not in dir.
    static std::string SymbolFileIn(const CDataStore& store, const std::string& dir);
    // Every symbol file name the table can give, each once, in table order.
    static std::vector<std::string> SymbolFileNames();
};
