#pragma once

#include "data/IDataSource.h"
#include "platform/ProcessAccess.h"

#include <memory>
#include <vector>

// Another process's address space as data: the mappings that can be read, one after the other (the gaps
// between them are not part of the data), with a map between data offsets and virtual addresses. Reads and
// writes go straight to the running process, which is never stopped; a page that cannot be reached ends a
// transfer short and Reason() tells why. Writes are overwrites only.
class CProcessSource : public IDataSource {
public:
    // Opens pid: reads its mappings and tries to read from it. Null on failure, with the cause and the facts
    // that tell it.
    static std::unique_ptr<CProcessSource> Open(int pid, ProcessDenial& denial, ProcessFacts& facts);

    uint64_t Size() const override { return size_; }
    uint64_t Read(uint64_t offset, unsigned char* destination, uint64_t length) const override;
    uint64_t Write(uint64_t offset, const unsigned char* source, uint64_t length) override;
    SourceCapabilities Capabilities() const override;
    std::string Reason(int language) const override;
    bool Refresh() override;
    // "pid N (name)", and that the process has ended once it has.
    std::string Title(int language) const override;
    const std::vector<SourceRegion>& Regions() const override { return regions_; }
    uint64_t AddressOf(uint64_t offset) const override;
    bool OffsetOf(uint64_t address, uint64_t& offset, uint64_t& run) const override;
    // Private anonymous memory (the heap, the stack, anonymous mappings) that the process has not touched is
    // passed over, as the kernel's page tables tell.
    bool NextNonZeroStretch(uint64_t offset, uint64_t limit, uint64_t& begin, uint64_t& end) const override;

    int Pid() const { return pid_; }
    // The process has ended: the regions stay as they were last read, and so do the bytes the last reads
    // saw; nothing more is written.
    bool Ended() const { return ended_; }

private:
    explicit CProcessSource(int pid) : pid_(pid) {}
    void SetMappings(const std::vector<MemoryMapping>& mappings);
    // The index in regions_ of the in-data region holding a data offset; -1 past the end.
    long RegionAt(uint64_t offset) const;
    uint64_t Transfer(uint64_t offset, unsigned char* buffer, uint64_t length, bool write) const;
    void NoteFailure(uint64_t address, int error) const;

    int pid_;
    std::string name_;
    std::vector<SourceRegion> regions_;
    // Indexes of the regions that are part of the data, in data order.
    std::vector<size_t> inData_;
    uint64_t size_ = 0;
    mutable bool ended_ = false;
    // The last transfer that stopped short: where and why (errno value); 0 when none did.
    mutable int lastError_ = 0;
    // The last few reads (the rows a view shows), kept so that the data stays as last read once the process
    // has ended.
    struct KeptRead {
        uint64_t offset = 0;
        std::vector<unsigned char> bytes;
    };
    mutable std::vector<KeptRead> kept_;
    bool ServeKept(uint64_t offset, unsigned char* destination, uint64_t length) const;
    void Keep(uint64_t offset, const unsigned char* bytes, uint64_t length) const;
    mutable uint64_t lastAddress_ = 0;
};
