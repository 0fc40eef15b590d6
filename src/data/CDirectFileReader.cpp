#include "data/CDirectFileReader.h"

#include "data/CFileLoader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/stat.h>

bool CDirectFileReader::Identity::operator==(const Identity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds &&
           changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
}

CDirectFileReader::CDirectFileReader(std::chrono::milliseconds recheckInterval)
    : recheckInterval_(recheckInterval) {}

bool CDirectFileReader::IdentityOf(const std::string& path, Identity& identity) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    identity.size = static_cast<uint64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    identity.changedSeconds = static_cast<int64_t>(info.st_ctim.tv_sec);
    identity.changedNanoseconds = static_cast<int64_t>(info.st_ctim.tv_nsec);
    return true;
}

void CDirectFileReader::DropBlocks() {
    for (Block& block : blocks_) {
        block.valid = false;
    }
}

void CDirectFileReader::Forget() {
    std::lock_guard<std::mutex> hold(mutex_);
    DropBlocks();
    checked_ = false;
}

void CDirectFileReader::Revalidate(const std::string& path) {
    const auto now = std::chrono::steady_clock::now();
    if (checked_ && path == path_ && now - lastCheck_ < recheckInterval_) {
        return;
    }
    Identity current;
    // A file that cannot be looked at keeps no blocks: every read then goes to the file and fails as it does.
    const bool known = IdentityOf(path, current);
    if (!known || path != path_ || !(current == identity_)) {
        DropBlocks();
    }
    path_ = path;
    identity_ = current;
    checked_ = known;
    lastCheck_ = now;
}

const CDirectFileReader::Block* CDirectFileReader::BlockAt(const std::string& path, uint64_t offset) {
    const uint64_t start = offset - offset % kBlockSize;
    Block* victim = &blocks_[0];
    for (Block& block : blocks_) {
        if (block.valid && block.start == start) {
            block.lastUse = ++useCounter_;
            return &block;
        }
        if (!block.valid || (victim->valid && block.lastUse < victim->lastUse)) {
            victim = &block;
        }
    }
    if (!victim->bytes) {
        victim->bytes.reset(new (std::nothrow) unsigned char[kBlockSize]);
        if (!victim->bytes) {
            return nullptr;
        }
    }
    victim->valid = false;
    const uint64_t got = CFileLoader::ReadRange(path, start, victim->bytes.get(), kBlockSize);
    if (got == 0) {
        return nullptr;
    }
    victim->start = start;
    victim->length = got;
    victim->lastUse = ++useCounter_;
    // Without a known identity nothing tells when the block goes stale, so it serves this read only.
    victim->valid = checked_;
    return victim;
}

uint64_t CDirectFileReader::Read(const std::string& path, uint64_t offset, unsigned char* destination,
                                 uint64_t count) {
    if (destination == nullptr || count == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    Revalidate(path);
    // A request of a block or more (a search, a copy) gains nothing from the cache and would push the blocks
    // of the bytes on screen out: it goes to the file in one read, and so always sees the file as it is.
    if (count >= kBlockSize) {
        return CFileLoader::ReadRange(path, offset, destination, count);
    }
    uint64_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        if (at < offset) {
            break;
        }
        const Block* block = BlockAt(path, at);
        if (block == nullptr || at - block->start >= block->length) {
            break;
        }
        const uint64_t within = at - block->start;
        const uint64_t part = std::min(count - done, block->length - within);
        std::memcpy(destination + done, block->bytes.get() + within, part);
        done += part;
        if (block->length < kBlockSize) {
            break; // the end of the file
        }
    }
    return done;
}
