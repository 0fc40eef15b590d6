#include "data/StoreDigest.h"

#include "data/CDataStore.h"
#include "platform/CDigest.h"

#include <algorithm>
#include <memory>
#include <new>

bool DigestRange(const CDataStore& store, uint64_t start, uint64_t length, CDigest& digest,
                 const SearchProgress* progress) {
    return DigestRange(store, start, length, std::vector<CDigest*>{&digest}, progress);
}

bool DigestRange(const CDataStore& store, uint64_t start, uint64_t length,
                 const std::vector<CDigest*>& digests, const SearchProgress* progress) {
    const uint64_t size = store.GetDataSize();
    if (start >= size) {
        return true;
    }
    const uint64_t end = start + std::min(length, size - start);
    const unsigned char* block =
        store.Mode() == CDataStore::kModeFile && store.HasDataBlock() ? store.DataBlock() : nullptr;
    std::unique_ptr<unsigned char[]> buffer;
    if (block == nullptr) {
        buffer.reset(new (std::nothrow) unsigned char[kDigestPieceSize]);
        if (!buffer) {
            return false;
        }
    }
    for (uint64_t at = start; at < end;) {
        const uint64_t piece = std::min(kDigestPieceSize, end - at);
        const unsigned char* bytes = block != nullptr ? block + at : buffer.get();
        if (block == nullptr && store.ReadData(at, buffer.get(), piece) != piece) {
            return false;
        }
        for (CDigest* digest : digests) {
            digest->Add(bytes, static_cast<size_t>(piece));
        }
        at += piece;
        if (progress != nullptr && *progress && !(*progress)(at - start, end - start)) {
            return false;
        }
    }
    return true;
}
