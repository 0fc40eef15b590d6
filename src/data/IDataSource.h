#pragma once

#include "data/DataChange.h"
#include "platform/ProcessMaps.h"

#include <cstdint>
#include <string>
#include <vector>

// What a data source can do.
struct SourceCapabilities {
    bool insertDelete = false;
    bool write = false;
    // The bytes change behind the editor's back: the owner re-reads them on a timer.
    bool refresh = false;
    // The data is made of regions with addresses of their own (see Regions()).
    bool regions = false;
    // Each write is recorded as an undo step (the old bytes can be read back and written again).
    bool undoableWrites = false;
    // The changes stay the editor's until they are saved: each one marks the data modified.
    bool saves = false;
};

// One region of a source with addresses: a mapping, and where its bytes lie in the data (only mappings that
// can be read are part of the data; the others are listed for the user to see).
struct SourceRegion {
    MemoryMapping mapping;
    bool inData = false;
    uint64_t dataOffset = 0;
};

class IUndoRecorder;
struct UndoChange;

// Where the bytes of the data come from (a file, a user library, shared memory, a process): reads and writes
// by data offset, a size, what the source can do and, when it cannot, why. Reads and writes return the
// number of bytes transferred from the offset on, in one stretch; they stop at the first byte that cannot be
// reached.
class IDataSource {
public:
    virtual ~IDataSource() = default;

    virtual uint64_t Size() const = 0;
    virtual uint64_t Read(uint64_t offset, unsigned char* destination, uint64_t length) const = 0;
    virtual uint64_t Write(uint64_t offset, const unsigned char* source, uint64_t length) = 0;
    virtual SourceCapabilities Capabilities() const = 0;
    // Write with its undo record handed to undo (none when null). A source whose writes are undoable keeps
    // the bytes it held before: they are read first, and only what could be read is overwritten, so that the
    // record restores exactly what was written.
    virtual uint64_t Overwrite(uint64_t offset, const unsigned char* source, uint64_t length,
                               IUndoRecorder* undo);
    // Inserts count bytes at offset (offset at most Size()) and deletes count bytes from offset, with their
    // undo records handed to undo (none when null); false, with nothing changed, when the source cannot
    // (Capabilities().insertDelete) or has no room.
    virtual bool Insert(uint64_t /*offset*/, const unsigned char* /*source*/, uint64_t /*count*/,
                        IUndoRecorder* /*undo*/) {
        return false;
    }
    virtual bool Delete(uint64_t /*offset*/, uint64_t /*count*/, IUndoRecorder* /*undo*/) { return false; }
    // Applies an undo record the source wrote in a form of its own backwards (redo false) or forwards; change
    // receives what changed. False when the record is not the source's or nothing changed.
    virtual bool Replay(const UndoChange& /*record*/, bool /*redo*/, DataChange& /*change*/) { return false; }
    // Why the last read or write stopped short, or why the source cannot change its bytes (write, or insert
    // and delete); UTF-8 in language 0 (Japanese) or 1 (English); empty when nothing failed.
    virtual std::string Reason(int /*language*/) const { return std::string(); }
    // What the window's title says of the source (UTF-8, language 0 Japanese, 1 English); empty for none.
    virtual std::string Title(int /*language*/) const { return std::string(); }
    // Looks at the source anew (a process's mappings); false when the source has gone.
    virtual bool Refresh() { return true; }
    // The regions, in increasing address order; empty for a source without addresses.
    virtual const std::vector<SourceRegion>& Regions() const {
        static const std::vector<SourceRegion> none;
        return none;
    }
    // The first stretch [begin, end) of [offset, limit) that may hold bytes other than zero; false when all
    // of [offset, limit) reads as zeros. Memory a process never touched reads as zeros without being read, so
    // a search for anything else passes over it. A source that cannot tell answers the whole range.
    virtual bool NextNonZeroStretch(uint64_t offset, uint64_t limit, uint64_t& begin, uint64_t& end) const {
        begin = offset;
        end = limit;
        return offset < limit;
    }
    // The address a data offset stands for: the offset itself for a source without regions.
    virtual uint64_t AddressOf(uint64_t offset) const { return offset; }
    // The data offset of an address, and how many bytes from there on lie at consecutive addresses and
    // offsets both; false for an address outside the data.
    virtual bool OffsetOf(uint64_t address, uint64_t& offset, uint64_t& run) const {
        const uint64_t size = Size();
        if (address >= size) {
            return false;
        }
        offset = address;
        run = size - address;
        return true;
    }
};
