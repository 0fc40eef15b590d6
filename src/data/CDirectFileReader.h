#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Reads a file that is too large to be held in memory (DIRECT) through a few cached blocks, so that reading
// it a byte at a time costs a copy instead of an open, a lock and a system call; a request of a block or more
// (a search, a copy) bypasses the blocks and reads the file at once. Each block is read as any
// read of such a file is: the file is opened, read under a shared lock (without one when another process
// holds it exclusively) and closed again, so no descriptor or lock stays behind between reads. The cached
// blocks are dropped when the file is no longer the one they came from: its device, inode, size, modification
// or change time differ. That comparison is made at the first read after the recheck interval has passed
// since the last one (and after Forget), so a file replaced or rewritten by another program shows within that
// interval.
class CDirectFileReader {
public:
    static constexpr uint64_t kBlockSize = 64 * 1024;
    static constexpr int kBlockCount = 4;
    static constexpr std::chrono::milliseconds kDefaultRecheck{100};

    explicit CDirectFileReader(std::chrono::milliseconds recheckInterval = kDefaultRecheck);
    CDirectFileReader(const CDirectFileReader&) = delete;
    CDirectFileReader& operator=(const CDirectFileReader&) = delete;

    // Reads up to count bytes at offset of the file at path; the bytes delivered (short at the end of the
    // file, 0 when it cannot be read).
    uint64_t Read(const std::string& path, uint64_t offset, unsigned char* destination, uint64_t count);
    // Drops every cached block; the next read compares the file anew.
    void Forget();

private:
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        int64_t changedSeconds = 0;
        int64_t changedNanoseconds = 0;
        bool operator==(const Identity& other) const;
    };
    struct Block {
        uint64_t start = 0;
        uint64_t length = 0;
        uint64_t lastUse = 0;
        bool valid = false;
        std::unique_ptr<unsigned char[]> bytes;
    };

    void Revalidate(const std::string& path);
    void DropBlocks();
    // The cached block holding offset, read from the file when missing; nullptr when it cannot be read.
    const Block* BlockAt(const std::string& path, uint64_t offset);
    static bool IdentityOf(const std::string& path, Identity& identity);

    std::mutex mutex_;
    std::chrono::milliseconds recheckInterval_;
    std::chrono::steady_clock::time_point lastCheck_;
    bool checked_ = false;
    std::string path_;
    Identity identity_;
    Block blocks_[kBlockCount];
    uint64_t useCounter_ = 0;
};
