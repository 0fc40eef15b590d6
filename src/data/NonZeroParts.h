#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

class IDataSource;

// Called with a part [from, to) of the data to scan; false ends the walk.
using PartScan = std::function<bool(uint64_t from, uint64_t to)>;

// Hands scan the parts of [start, end) that must be read to find every occurrence of the n pattern bytes that
// lies wholly in [start, end). A pattern of zeros needs all of it. Any other pattern needs only the stretches
// that may hold bytes other than zero, each widened by n - 1 bytes at both ends because an occurrence may
// reach into the zeros around it; every such occurrence then lies wholly in exactly one part. The parts come
// in increasing order. False when scan returned false.
bool ForEachPartToScan(const IDataSource& source, uint64_t start, uint64_t end, const unsigned char* pattern,
                       size_t n, const PartScan& scan);
