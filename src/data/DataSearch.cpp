#include "data/DataSearch.h"

#include "data/CDataStore.h"
#include "data/IDataSource.h"
#include "data/NonZeroParts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// Where the chunks of one scan come from: a window into the file-mode block, a block read from disk into a
// buffer that lives as long as the scan, or the bytes ReadData copied into a small buffer.
class ChunkReader {
public:
    explicit ChunkReader(const CDataStore& store) : store_(store) {
        // A scan reads a file on disk as it is now, never from blocks cached before it started.
        store.RecheckDirectFile();
        const bool fileMode = store.Mode() == CDataStore::kModeFile;
        block_ = fileMode ? store.DataBlock() : nullptr;
        if (block_ != nullptr) {
            next_ = kSearchBlockSize;
        } else if (fileMode && (store.AccessFlags() & CDataStore::kAccessDirect)) {
            // Left uninitialised: only the bytes read are touched. Without the memory, small chunks do.
            buffer_.reset(new (std::nothrow) unsigned char[kSearchBlockSize]);
            if (buffer_) {
                next_ = kSearchFirstBlock;
                growing_ = true;
            }
        }
    }

    // The length of the next chunk to read: every chunk is at least kSearchChunkSize bytes.
    uint64_t NextLength() {
        const uint64_t length = next_;
        if (growing_ && next_ < kSearchBlockSize) {
            next_ = std::min(next_ * 2, kSearchBlockSize);
        }
        return length;
    }

    // Up to length (at most the last NextLength) bytes at an offset; got is how many there are.
    const unsigned char* Read(uint64_t at, uint64_t length, uint64_t& got) {
        if (block_ != nullptr) {
            const uint64_t size = store_.GetDataSize();
            got = at < size ? std::min(length, size - at) : 0;
            return got > 0 ? block_ + at : small_;
        }
        unsigned char* destination = buffer_ ? buffer_.get() : small_;
        got = store_.ReadData(at, destination, length);
        return destination;
    }

private:
    const CDataStore& store_;
    const unsigned char* block_ = nullptr;
    std::unique_ptr<unsigned char[]> buffer_;
    uint64_t next_ = kSearchChunkSize;
    bool growing_ = false;
    unsigned char small_[kSearchChunkSize];
};

// Candidates are the positions of the first pattern byte; only they are compared in full. When the first byte
// is frequent (many candidates fail), the rest of the chunk goes to memmem, whose time does not grow with the
// number of partial matches.
bool FirstMatch(const unsigned char* chunk, uint64_t size, const unsigned char* pattern, size_t n,
                uint64_t& position) {
    if (size < n) {
        return false;
    }
    const size_t kMissesBeforeMemmem = 256;
    const unsigned char* last = chunk + (size - n);
    const unsigned char* at = chunk;
    size_t misses = 0;
    while (at <= last) {
        if (misses > kMissesBeforeMemmem) {
            const void* hit = ::memmem(at, static_cast<size_t>(last - at) + n, pattern, n);
            if (hit == nullptr) {
                return false;
            }
            position = static_cast<uint64_t>(static_cast<const unsigned char*>(hit) - chunk);
            return true;
        }
        const void* hit = std::memchr(at, pattern[0], static_cast<size_t>(last - at) + 1);
        if (hit == nullptr) {
            return false;
        }
        at = static_cast<const unsigned char*>(hit);
        if (std::memcmp(at + 1, pattern + 1, n - 1) == 0) {
            position = static_cast<uint64_t>(at - chunk);
            return true;
        }
        ++misses;
        ++at;
    }
    return false;
}

bool LastMatch(const unsigned char* chunk, uint64_t size, const unsigned char* pattern, size_t n,
               uint64_t& position) {
    if (size < n) {
        return false;
    }
    size_t candidates = static_cast<size_t>(size - n) + 1;
    while (candidates > 0) {
        const void* hit = ::memrchr(chunk, pattern[0], candidates);
        if (hit == nullptr) {
            return false;
        }
        const unsigned char* at = static_cast<const unsigned char*>(hit);
        if (std::memcmp(at + 1, pattern + 1, n - 1) == 0) {
            position = static_cast<uint64_t>(at - chunk);
            return true;
        }
        candidates = static_cast<size_t>(at - chunk);
    }
    return false;
}

// A source with addresses (a process) may hold pages that cannot be read inside its mappings. Its scans read
// it in large chunks, each as the stretches that could be read: the pages that cannot are passed over, and
// the scan goes on after them. No occurrence spans a byte that cannot be read.
class PieceReader {
public:
    static constexpr uint64_t kChunk = uint64_t{1} << 20;
    static constexpr uint64_t kPage = 4096;
    using Pieces = std::vector<std::pair<uint64_t, uint64_t>>;

    explicit PieceReader(const CDataStore& store) : store_(store), buffer_(kChunk) {}

    // Reads [at, at + length), length at most kChunk and inside the data; pieces receives the stretches that
    // could be read, as [begin, end) relative to at, in increasing order.
    const unsigned char* Read(uint64_t at, uint64_t length, Pieces& pieces) {
        pieces.clear();
        const IDataSource* source = store_.Source();
        uint64_t position = 0;
        while (position < length) {
            const uint64_t got = store_.ReadData(at + position, buffer_.data() + position, length - position);
            if (got > 0) {
                pieces.emplace_back(position, position + got);
            }
            position += got;
            if (position < length) {
                // Pages lie at the same place in the data and in the address space: mappings are
                // page-aligned.
                const uint64_t address = source != nullptr ? source->AddressOf(at + position) : at + position;
                position = std::min(length, position + (kPage - address % kPage));
            }
        }
        return buffer_.data();
    }

private:
    const CDataStore& store_;
    std::vector<unsigned char> buffer_;
};

bool HasAddresses(const CDataStore& store) {
    return store.Source() != nullptr && store.Source()->Capabilities().regions;
}

bool GoOn(const SearchProgress* progress, uint64_t scanned, uint64_t total) {
    return progress == nullptr || !*progress || (*progress)(scanned, total);
}

bool UsablePattern(const unsigned char* pattern, size_t n) {
    return pattern != nullptr && n > 0 && n <= kSearchChunkSize;
}

// True when the bytes at offset are the replacement; an empty replacement is always there.
bool ReplacementAt(const CDataStore& store, uint64_t offset, const SearchPattern& replacement) {
    if (replacement.length == 0) {
        return true;
    }
    unsigned char bytes[SearchPattern::kCapacity];
    return store.ReadData(offset, bytes, replacement.length) == replacement.length &&
           std::memcmp(bytes, replacement.bytes, replacement.length) == 0;
}

// ScanOccurrences over a source with addresses: chunks of readable pieces.
bool ScanPieces(PieceReader& reader, uint64_t start, uint64_t end, const unsigned char* pattern, size_t n,
                const SearchHit& onHit, const SearchProgress* progress) {
    PieceReader::Pieces pieces;
    uint64_t at = start;
    while (at < end && end - at >= n) {
        const uint64_t wanted = std::min(PieceReader::kChunk, end - at);
        const unsigned char* chunk = reader.Read(at, wanted, pieces);
        for (const auto& piece : pieces) {
            uint64_t from = piece.first;
            uint64_t position = 0;
            while (from < piece.second &&
                   FirstMatch(chunk + from, piece.second - from, pattern, n, position)) {
                if (!onHit(at + from + position)) {
                    return true;
                }
                from += position + 1;
            }
        }
        if (wanted >= end - at) {
            return true;
        }
        // Occurrences starting in the last n - 1 bytes lie across the chunk's end; the next chunk starts
        // there.
        at += wanted - (n - 1);
        if (!GoOn(progress, at - start, end - start)) {
            return false;
        }
    }
    return true;
}

// ScanPieces over the parts of [start, end) that can hold an occurrence: memory the process never touched
// reads as zeros and is not read.
bool ScanNonZeroParts(const CDataStore& store, uint64_t start, uint64_t end, const unsigned char* pattern,
                      size_t n, const SearchHit& onHit, const SearchProgress* progress) {
    // One buffer for all the parts: a process may have many thousands of them.
    PieceReader reader(store);
    bool ended = false;
    bool stopped = false;
    const SearchHit hit = [&](uint64_t offset) {
        ended = !onHit(offset);
        return !ended;
    };
    ForEachPartToScan(*store.Source(), start, end, pattern, n, [&](uint64_t from, uint64_t to) {
        const SearchProgress partProgress = [&](uint64_t scanned, uint64_t) {
            return GoOn(progress, from - start + scanned, end - start);
        };
        stopped = !ScanPieces(reader, from, to, pattern, n, hit, &partProgress);
        return !stopped && !ended;
    });
    return !stopped;
}

// FindBackward over [begin, end) of a source with addresses: the last occurrence that lies wholly inside.
// Progress counts back from total; stopped tells whether it stopped the search.
bool FindBackwardInPieces(PieceReader& reader, uint64_t begin, uint64_t end, const unsigned char* pattern,
                          size_t n, uint64_t& offset, const SearchProgress* progress, uint64_t total,
                          bool& stopped) {
    PieceReader::Pieces pieces;
    uint64_t chunkEnd = end;
    while (chunkEnd > begin && chunkEnd - begin >= n) {
        const uint64_t chunkStart =
            std::max(begin, chunkEnd > PieceReader::kChunk ? chunkEnd - PieceReader::kChunk : 0);
        const unsigned char* chunk = reader.Read(chunkStart, chunkEnd - chunkStart, pieces);
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
            uint64_t position = 0;
            if (LastMatch(chunk + piece->first, piece->second - piece->first, pattern, n, position)) {
                offset = chunkStart + piece->first + position;
                return true;
            }
        }
        if (chunkStart == begin) {
            return false;
        }
        chunkEnd = chunkStart + n - 1;
        if (!GoOn(progress, total - chunkEnd, total)) {
            stopped = true;
            return false;
        }
    }
    return false;
}

// The same over the parts of [0, end) that can hold an occurrence, the last part first: memory the process
// never touched reads as zeros and is not read.
bool FindBackwardInNonZeroParts(const CDataStore& store, uint64_t end, const unsigned char* pattern, size_t n,
                                uint64_t& offset, const SearchProgress* progress) {
    std::vector<std::pair<uint64_t, uint64_t>> parts;
    ForEachPartToScan(*store.Source(), 0, end, pattern, n, [&parts](uint64_t from, uint64_t to) {
        parts.emplace_back(from, to);
        return true;
    });
    PieceReader reader(store);
    bool stopped = false;
    for (auto part = parts.rbegin(); part != parts.rend() && !stopped; ++part) {
        if (FindBackwardInPieces(reader, part->first, part->second, pattern, n, offset, progress, end,
                                 stopped)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool FindInChunk(const unsigned char* chunk, uint64_t size, const unsigned char* pattern, size_t n,
                 uint64_t& position) {
    return UsablePattern(pattern, n) && FirstMatch(chunk, size, pattern, n, position);
}

bool FindForward(const CDataStore& store, uint64_t start, const unsigned char* pattern, size_t n,
                 uint64_t& offset, const SearchProgress* progress) {
    if (!UsablePattern(pattern, n)) {
        return false;
    }
    if (HasAddresses(store)) {
        bool found = false;
        const SearchHit first = [&](uint64_t at) {
            offset = at;
            found = true;
            return false;
        };
        return ScanOccurrences(store, start, store.GetDataSize(), pattern, n, first, progress) && found;
    }
    ChunkReader reader(store);
    const uint64_t size = store.GetDataSize();
    uint64_t at = start;
    while (at < size) {
        const uint64_t length = reader.NextLength();
        uint64_t got = 0;
        const unsigned char* chunk = reader.Read(at, length, got);
        uint64_t position = 0;
        if (FirstMatch(chunk, got, pattern, n, position)) {
            offset = at + position;
            return true;
        }
        if (got < length || got >= size - at) {
            return false;
        }
        at += got - n + 1;
        if (!GoOn(progress, at - start, size - start)) {
            return false;
        }
    }
    return false;
}

bool ScanOccurrences(const CDataStore& store, uint64_t start, uint64_t end, const unsigned char* pattern,
                     size_t n, const SearchHit& onHit, const SearchProgress* progress) {
    if (!UsablePattern(pattern, n)) {
        return false;
    }
    end = std::min(end, store.GetDataSize());
    if (HasAddresses(store)) {
        return ScanNonZeroParts(store, start, end, pattern, n, onHit, progress);
    }
    ChunkReader reader(store);
    uint64_t at = start;
    while (at < end && end - at >= n) {
        const uint64_t length = reader.NextLength();
        const uint64_t wanted = std::min(length, end - at);
        uint64_t got = 0;
        const unsigned char* chunk = reader.Read(at, wanted, got);
        // Occurrences starting after got - n lie across the chunk's end; the next chunk starts there.
        uint64_t from = 0;
        uint64_t position = 0;
        while (from < got && FirstMatch(chunk + from, got - from, pattern, n, position)) {
            if (!onHit(at + from + position)) {
                return true;
            }
            from += position + 1;
        }
        if (got < wanted || got >= end - at) {
            return true;
        }
        at += got - n + 1;
        if (!GoOn(progress, at - start, end - start)) {
            return false;
        }
    }
    return true;
}

bool FindBackward(const CDataStore& store, uint64_t start, const unsigned char* pattern, size_t n,
                  uint64_t& offset, const SearchProgress* progress) {
    if (!UsablePattern(pattern, n)) {
        return false;
    }
    const uint64_t size = store.GetDataSize();
    if (size < n) {
        return false;
    }
    // No occurrence starts after size - n; clamping also keeps start + n from overflowing.
    const uint64_t end = std::min(start, size - n) + n;
    if (HasAddresses(store)) {
        return FindBackwardInNonZeroParts(store, end, pattern, n, offset, progress);
    }
    ChunkReader reader(store);
    uint64_t chunkEnd = end;
    for (;;) {
        const uint64_t length = reader.NextLength();
        const uint64_t chunkStart = chunkEnd > length ? chunkEnd - length : 0;
        uint64_t got = 0;
        const unsigned char* chunk = reader.Read(chunkStart, chunkEnd - chunkStart, got);
        uint64_t position = 0;
        if (LastMatch(chunk, got, pattern, n, position)) {
            offset = chunkStart + position;
            return true;
        }
        if (chunkStart == 0) {
            return false;
        }
        // The next chunk ends n - 1 bytes after this one's start, so the chunks overlap by n - 1 bytes.
        chunkEnd = chunkStart + n - 1;
        if (!GoOn(progress, end - chunkEnd, end)) {
            return false;
        }
    }
}

bool FindFromCursor(const CDataStore& store, uint64_t cursor, const SearchPattern& pattern, int direction,
                    uint64_t& offset, const SearchProgress* progress) {
    if (direction > 0) {
        return cursor < store.GetDataSize() &&
               FindForward(store, cursor + 1, pattern.bytes, pattern.length, offset, progress);
    }
    return cursor > 0 && FindBackward(store, cursor - 1, pattern.bytes, pattern.length, offset, progress);
}

ReplaceOutcome ReplaceOccurrence(CDataStore& store, uint64_t offset, const SearchPattern& pattern,
                                 const SearchPattern& replacement, int link) {
    const size_t n = pattern.length;
    const size_t m = replacement.length;
    ReplaceOutcome outcome;
    outcome.found = true;
    outcome.offset = offset;
    outcome.lengthInData = n;
    // The first record actually made carries the caller's link; an empty overwrite records nothing, and the
    // delete that follows must not join the step before it.
    int nextLink = link;
    size_t overwrite = std::min(m, n);
    if (overwrite > 0 && store.WriteData(offset, replacement.bytes, overwrite, 1, link) > 0) {
        nextLink = 1;
    }
    if (m < n) {
        if (store.DeleteData(offset + m, n - m, 1, nextLink) == 1) {
            outcome.lengthInData = m;
        }
    } else if (m > n) {
        if (store.InsertData(offset + n, replacement.bytes + n, m - n, 1, nextLink) == 1) {
            outcome.lengthInData = m;
        }
    }
    return outcome;
}

ReplaceOutcome ReplaceAt(CDataStore& store, uint64_t start, const SearchPattern& pattern,
                         const SearchPattern& replacement, int direction, int link) {
    uint64_t offset = 0;
    bool found = direction > 0 ? FindForward(store, start, pattern.bytes, pattern.length, offset)
                               : FindBackward(store, start, pattern.bytes, pattern.length, offset);
    if (!found) {
        return ReplaceOutcome();
    }
    return ReplaceOccurrence(store, offset, pattern, replacement, link);
}

ReplaceOutcome ReplaceNext(CDataStore& store, uint64_t cursor, const SearchPattern& pattern,
                           const SearchPattern& replacement, int direction) {
    uint64_t start = cursor;
    if (ReplacementAt(store, cursor, replacement)) {
        if (direction > 0) {
            start = cursor + replacement.length;
        } else if (replacement.length < cursor) {
            start = cursor - replacement.length;
        }
    }
    return ReplaceAt(store, start, pattern, replacement, direction, 0);
}
