#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Reads a file that is too large to be held in memory (DIRECT) through a few cached blocks, so that reading
// it a byte at a time costs a copy instead of an open, a lock and a system call; a request of a block or more
// (a search, a copy) bypasses the blocks and reads the file at once. Each block is read as any
// read of such a file is: the file is opened, read under a shared lock (without one when another process
// holds it exclusively) and closed again, so no descriptor or lock stays behind between reads. The cached
// blocks are dropped when the file is no longer the one they came from: its device, inode, size, modification
// or change time differ. That comparison is made at the first read after the recheck interval has passed
// since the last one (and after Forget), so a file replaced or rewritten by another program shows within that
// interval. A file may also be given by a descriptor the caller holds open (ReadHeld): it is read through the
// same blocks, and the blocks are dropped when the held file's size or times change.
class CDirectFileReader {
public:
    static constexpr uint64_t kBlockSize = 64 * 1024;
    static constexpr int kBlockCount = 4;
    static constexpr std::chrono::milliseconds kDefaultRecheck{100};
    // At most this many blocks are kept from before a change until they are taken.
    static constexpr size_t kKeptLimit = 4 * kBlockCount;

    explicit CDirectFileReader(std::chrono::milliseconds recheckInterval = kDefaultRecheck);
    CDirectFileReader(const CDirectFileReader&) = delete;
    CDirectFileReader& operator=(const CDirectFileReader&) = delete;

    // Reads up to count bytes at offset of the file at path; the bytes delivered (short at the end of the
    // file, 0 when it cannot be read).
    uint64_t Read(const std::string& path, uint64_t offset, unsigned char* destination, uint64_t count);
    // The same for the file open as fd (the caller keeps it open while it reads through it).
    uint64_t ReadHeld(int fd, uint64_t offset, unsigned char* destination, uint64_t count);
    // Drops every cached block; the next read compares the file anew.
    void Forget();

    // A block as it was cached before the file changed.
    struct KeptBlock {
        uint64_t start = 0;
        std::vector<unsigned char> bytes;
    };
    // The blocks that were cached when a change of the file (its identity, size or times) was found, by
    // increasing start; the file last read is compared at once, so blocks still cached of a file changed
    // since go with them. Each block is handed out once. Blocks dropped by Forget are not kept.
    std::vector<KeptBlock> TakeBlocksBeforeChange();
    // Forget, and the blocks kept from before a change are dropped too (another file is opened).
    void Reset();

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

    // The file to read: by path, or the descriptor fd when fd >= 0.
    struct Target {
        const std::string& path;
        int fd;
    };

    uint64_t ReadFrom(const Target& target, uint64_t offset, unsigned char* destination, uint64_t count);
    void Revalidate(const Target& target, bool force);
    void DropBlocks();
    // The valid blocks go to kept_ (those of a start kept already stay as they were first seen).
    void KeepBlocks();
    // The cached block holding offset, read from the file when missing; nullptr when it cannot be read.
    const Block* BlockAt(const Target& target, uint64_t offset);
    static bool IdentityOf(const Target& target, Identity& identity);
    static uint64_t ReadRange(const Target& target, uint64_t offset, unsigned char* destination,
                              uint64_t count);

    std::mutex mutex_;
    std::chrono::milliseconds recheckInterval_;
    std::chrono::steady_clock::time_point lastCheck_;
    bool checked_ = false;
    std::string path_;
    int fd_ = -1;
    Identity identity_;
    std::vector<KeptBlock> kept_;
    Block blocks_[kBlockCount];
    uint64_t useCounter_ = 0;
};
