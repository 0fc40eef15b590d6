#include "data/RegionScan.h"

#include "data/IDataSource.h"
#include "data/NonZeroParts.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kChunk = uint64_t{1} << 20;
constexpr uint64_t kPage = 4096;

// The first occurrence of the n pattern bytes in [from, end), or null. A first byte other than zero is rare
// in most memory: memchr finds its candidates fastest. Memory is full of zeros, so a pattern starting with
// one goes to memmem.
const unsigned char* FindIn(const unsigned char* from, const unsigned char* end, const unsigned char* pattern,
                            size_t n) {
    if (pattern[0] == 0) {
        return static_cast<const unsigned char*>(::memmem(from, static_cast<size_t>(end - from), pattern, n));
    }
    while (static_cast<size_t>(end - from) >= n) {
        const auto* at = static_cast<const unsigned char*>(
            std::memchr(from, pattern[0], static_cast<size_t>(end - from) - n + 1));
        if (at == nullptr) {
            return nullptr;
        }
        if (std::memcmp(at + 1, pattern + 1, n - 1) == 0) {
            return at;
        }
        from = at + 1;
    }
    return nullptr;
}

} // namespace

std::vector<AddressSpan> AddressSpans(const IDataSource& source) {
    std::vector<AddressSpan> spans;
    for (const SourceRegion& region : source.Regions()) {
        if (!region.inData || region.mapping.Size() == 0) {
            continue;
        }
        if (!spans.empty() && spans.back().address + spans.back().length == region.mapping.start &&
            spans.back().offset + spans.back().length == region.dataOffset) {
            spans.back().length += region.mapping.Size();
            continue;
        }
        spans.push_back({region.dataOffset, region.mapping.start, region.mapping.Size()});
    }
    return spans;
}

namespace {

// Every occurrence lying wholly in the data offsets [from, to) of span, read in chunks; pages that cannot be
// read are passed over. reached is told the data offset reached after each chunk and may stop the scan.
// False when onHit or reached ended it.
bool ScanSpanPart(const IDataSource& source, const AddressSpan& span, uint64_t from, uint64_t to,
                  const unsigned char* pattern, size_t n, const AddressHit& onHit,
                  const std::function<bool(uint64_t)>& reached, std::vector<unsigned char>& buffer) {
    uint64_t at = from;
    while (at < to && to - at >= n) {
        const uint64_t wanted = std::min(kChunk, to - at);
        const uint64_t got = source.Read(at, buffer.data(), wanted);
        const unsigned char* chunk = buffer.data();
        const uint64_t address = span.address + (at - span.offset);
        for (uint64_t position = 0; got >= n && position <= got - n;) {
            const unsigned char* hit = FindIn(chunk + position, chunk + got, pattern, n);
            if (hit == nullptr) {
                break;
            }
            const auto found = static_cast<uint64_t>(hit - chunk);
            if (!onHit(address + found)) {
                return false;
            }
            position = found + 1;
        }
        if (got < wanted) {
            // The page holding the byte that could not be read is passed over.
            const uint64_t bad = address + got;
            at += got + (kPage - bad % kPage);
        } else if (at + got >= to) {
            at = to;
        } else {
            // The next chunk starts n - 1 bytes back, to find occurrences across the chunks' border.
            at += got - (n - 1);
        }
        if (!reached(std::min(at, to))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ScanAddressSpans(const IDataSource& source, const unsigned char* pattern, size_t n,
                      const AddressHit& onHit, const SearchProgress* progress) {
    if (pattern == nullptr || n == 0 || n > kChunk / 2) {
        return false;
    }
    const std::vector<AddressSpan> spans = AddressSpans(source);
    uint64_t total = 0;
    for (const AddressSpan& span : spans) {
        total += span.length;
    }
    std::vector<unsigned char> buffer(kChunk);
    uint64_t scanned = 0;
    bool stopped = false;
    for (const AddressSpan& span : spans) {
        const auto reached = [&](uint64_t offset) {
            stopped =
                progress != nullptr && *progress && !(*progress)(scanned + (offset - span.offset), total);
            return !stopped;
        };
        const bool finished = ForEachPartToScan(
            source, span.offset, span.offset + span.length, pattern, n, [&](uint64_t from, uint64_t to) {
                return ScanSpanPart(source, span, from, to, pattern, n, onHit, reached, buffer);
            });
        if (!finished) {
            return !stopped;
        }
        scanned += span.length;
    }
    return true;
}

bool ReadAddressRange(const IDataSource& source, uint64_t start, uint64_t length,
                      const std::function<void(const unsigned char* bytes, size_t count)>& consume,
                      uint64_t& failedAt) {
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min(kChunk, std::max<uint64_t>(length, 1))));
    uint64_t done = 0;
    while (done < length) {
        const uint64_t address = start + done;
        uint64_t offset = 0;
        uint64_t run = 0;
        if (address < start || !source.OffsetOf(address, offset, run)) {
            failedAt = address;
            return false;
        }
        const uint64_t wanted = std::min({kChunk, run, length - done});
        const uint64_t got = source.Read(offset, buffer.data(), wanted);
        consume(buffer.data(), static_cast<size_t>(got));
        done += got;
        if (got < wanted) {
            failedAt = start + done;
            return false;
        }
    }
    return true;
}

uint64_t OffsetAtOrAfter(const IDataSource& source, uint64_t address) {
    uint64_t offset = 0;
    uint64_t run = 0;
    if (source.OffsetOf(address, offset, run)) {
        return offset;
    }
    for (const SourceRegion& region : source.Regions()) {
        if (region.inData && region.mapping.start > address) {
            return region.dataOffset;
        }
    }
    return source.Size();
}
