#include "data/CDirectFileReader.h"

#include "data/CFileLoader.h"
#include "platform/PositionalRead.h"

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

bool CDirectFileReader::IdentityOf(const Target& target, Identity& identity) {
    struct stat info;
    if ((target.fd >= 0 ? ::fstat(target.fd, &info) : ::stat(target.path.c_str(), &info)) != 0) {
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

uint64_t CDirectFileReader::ReadRange(const Target& target, uint64_t offset, unsigned char* destination,
                                      uint64_t count) {
    if (target.fd >= 0) {
        return ReadFullyAt(target.fd, offset, destination, count);
    }
    return CFileLoader::ReadRange(target.path, offset, destination, count);
}

void CDirectFileReader::DropBlocks() {
    for (Block& block : blocks_) {
        block.valid = false;
    }
}

void CDirectFileReader::KeepBlocks() {
    for (Block& block : blocks_) {
        if (!block.valid) {
            continue;
        }
        const bool known = std::any_of(kept_.begin(), kept_.end(),
                                       [&](const KeptBlock& kept) { return kept.start == block.start; });
        // A file changing again and again while it is read keeps no more than a few screens of blocks.
        if (!known && kept_.size() < kKeptLimit) {
            KeptBlock kept;
            kept.start = block.start;
            kept.bytes.assign(block.bytes.get(), block.bytes.get() + block.length);
            kept_.push_back(std::move(kept));
        }
    }
}

void CDirectFileReader::Forget() {
    std::lock_guard<std::mutex> hold(mutex_);
    DropBlocks();
    checked_ = false;
}

void CDirectFileReader::Reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    DropBlocks();
    checked_ = false;
    kept_.clear();
}

std::vector<CDirectFileReader::KeptBlock> CDirectFileReader::TakeBlocksBeforeChange() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (checked_) {
        const std::string path = path_;
        Revalidate(Target{path, fd_}, true);
    }
    std::vector<KeptBlock> kept = std::move(kept_);
    kept_.clear();
    std::sort(kept.begin(), kept.end(),
              [](const KeptBlock& a, const KeptBlock& b) { return a.start < b.start; });
    return kept;
}

void CDirectFileReader::Revalidate(const Target& target, bool force) {
    const auto now = std::chrono::steady_clock::now();
    const bool sameTarget = target.fd == fd_ && (target.fd >= 0 || target.path == path_);
    if (!force && checked_ && sameTarget && now - lastCheck_ < recheckInterval_) {
        return;
    }
    Identity current;
    // A file that cannot be looked at keeps no blocks: every read then goes to the file and fails as it does.
    const bool known = IdentityOf(target, current);
    if (!known || !sameTarget || !(current == identity_)) {
        // Blocks of a file that changed under them show what it held before: a reload compares them.
        if (known && sameTarget && checked_) {
            KeepBlocks();
        }
        DropBlocks();
    }
    path_ = target.path;
    fd_ = target.fd;
    identity_ = current;
    checked_ = known;
    lastCheck_ = now;
}

const CDirectFileReader::Block* CDirectFileReader::BlockAt(const Target& target, uint64_t offset) {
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
    const uint64_t got = ReadRange(target, start, victim->bytes.get(), kBlockSize);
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
    return ReadFrom(Target{path, -1}, offset, destination, count);
}

uint64_t CDirectFileReader::ReadHeld(int fd, uint64_t offset, unsigned char* destination, uint64_t count) {
    static const std::string kNoPath;
    if (fd < 0) {
        return 0;
    }
    return ReadFrom(Target{kNoPath, fd}, offset, destination, count);
}

uint64_t CDirectFileReader::ReadFrom(const Target& target, uint64_t offset, unsigned char* destination,
                                     uint64_t count) {
    if (destination == nullptr || count == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    Revalidate(target, false);
    // A request of a block or more (a search, a copy) gains nothing from the cache and would push the blocks
    // of the bytes on screen out: it goes to the file in one read, and so always sees the file as it is.
    if (count >= kBlockSize) {
        return ReadRange(target, offset, destination, count);
    }
    uint64_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        if (at < offset) {
            break;
        }
        const Block* block = BlockAt(target, at);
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
