#pragma once

#include "data/DataSearch.h"

#include <cstdint>
#include <functional>

class IDataSource;

// Stretches of a source with addresses that lie at consecutive addresses (mappings that touch make one
// stretch), in increasing order: the data offset, the address and the length of each.
struct AddressSpan {
    uint64_t offset = 0;
    uint64_t address = 0;
    uint64_t length = 0;
};
std::vector<AddressSpan> AddressSpans(const IDataSource& source);

// Called with the address of each occurrence, in increasing order; false ends the scan.
using AddressHit = std::function<bool(uint64_t address)>;

// Every occurrence of the n pattern bytes in the readable memory of source, overlapping ones included, one
// stretch after the other: an occurrence lies wholly in one stretch, and pages that cannot be read are passed
// over. progress is told the bytes scanned of all stretches. False for an unusable pattern or when progress
// stopped the scan.
bool ScanAddressSpans(const IDataSource& source, const unsigned char* pattern, size_t n,
                      const AddressHit& onHit, const SearchProgress* progress = nullptr);

// Hands the bytes at the addresses [start, start + length) to consume, in order and in pieces. False when a
// byte lies outside the readable mappings or cannot be read: failedAt then holds its address.
bool ReadAddressRange(const IDataSource& source, uint64_t start, uint64_t length,
                      const std::function<void(const unsigned char* bytes, size_t count)>& consume,
                      uint64_t& failedAt);

// The data offset of an address, or, for an address outside the data, of the first byte at a higher address
// (the source's size when there is none): where the cursor goes for an address that is not, or no longer,
// mapped.
uint64_t OffsetAtOrAfter(const IDataSource& source, uint64_t address);
