/*
 * Presents another process's readable mappings as one continuous run of data offsets and moves
 * bytes between those offsets and the process. Open checks that the process exists, reads its
 * mappings and probes one byte before it builds the source. SetMappings then lays the readable
 * mappings end to end, and RegionAt, AddressOf and OffsetOf use that layout to translate in both
 * directions. Read and Write go through Transfer, which splits a request at region ends and
 * records the first failure for Reason. Once a transfer reports ESRCH or Refresh finds the process
 * gone, ended_ makes reads answer from the last few kept reads and stops writes.
 */
#include "data/CProcessSource.h"

#include "data/ProcessDenialText.h"
#include "platform/ProcessMemory.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

// Each failure path fills facts and sets a denial other than None before it returns null, so the
// caller can explain the refusal; on success facts is left untouched.
std::unique_ptr<CProcessSource> CProcessSource::Open(int pid, ProcessDenial& denial, ProcessFacts& facts) {
    denial = ProcessDenial::None;
    std::vector<MemoryMapping> mappings;
    int error = 0;
    // Zero and negative pids are rejected before any lookup, and exists is forced false whatever
    // the gathered facts say.
    if (pid <= 0 || !ProcessMemory::Exists(pid)) {
        facts = GatherProcessFacts(pid);
        facts.exists = false;
        denial = ProcessDenial::NoSuchProcess;
        return nullptr;
    }
    if (!ReadProcessMaps(pid, mappings, error)) {
        facts = GatherProcessFacts(pid);
        // A missing maps file (ENOENT) is diagnosed as if the process were gone (ESRCH).
        denial = DiagnoseProcessAccess(facts, error == ENOENT ? ESRCH : error);
        // A diagnosis that finds nothing wrong still has to yield a reason, so it falls back to
        // NoCapability.
        if (denial == ProcessDenial::None) {
            denial = ProcessDenial::NoCapability;
        }
        return nullptr;
    }
    // Reading one byte tells whether this program may read the process at all.
    error = 0;
    for (const MemoryMapping& mapping : mappings) {
        unsigned char byte = 0;
        // The probe stops at the first readable mapping that yields its byte, and error is
        // cleared. EFAULT and EIO only mean that this one page could not be reached, so the next
        // mapping is tried; any other error ends the probe as a refusal.
        if (mapping.Readable() && ProcessMemory::Read(pid, mapping.start, &byte, 1, error) == 1) {
            error = 0;
            break;
        }
        if (error != 0 && error != EFAULT && error != EIO) {
            break;
        }
    }
    // An empty mapping list counts as an ended process. When every probe failed with EFAULT or
    // EIO, or no mapping was readable at all, error is 0, EFAULT or EIO and the process is still
    // opened.
    if (mappings.empty() || (error != 0 && error != EFAULT && error != EIO)) {
        facts = GatherProcessFacts(pid);
        denial = mappings.empty() ? ProcessDenial::Ended : DiagnoseProcessAccess(facts, error);
        if (denial == ProcessDenial::None) {
            denial = ProcessDenial::NoCapability;
        }
        return nullptr;
    }
    std::unique_ptr<CProcessSource> source(new CProcessSource(pid));
    source->SetMappings(mappings);
    // The name is read from /proc/<pid>/comm; if that fails, name_ stays empty and Title shows
    // only the pid.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, source->name_);
    return source;
}

// Regions keep the order of the mappings list, and only readable, non-empty ones get data space,
// each starting where the previous one ended. Example: readable mappings of 0x1000 and 0x3000
// bytes with an unreadable one between them get dataOffset 0 and 0x1000, and size_ becomes 0x4000.
// The unreadable one still records dataOffset 0x1000 but is left out of inData_.
void CProcessSource::SetMappings(const std::vector<MemoryMapping>& mappings) {
    regions_.clear();
    inData_.clear();
    size_ = 0;
    for (const MemoryMapping& mapping : mappings) {
        SourceRegion region;
        region.mapping = mapping;
        region.inData = mapping.Readable() && mapping.end > mapping.start;
        region.dataOffset = size_;
        if (region.inData) {
            inData_.push_back(regions_.size());
            size_ += mapping.Size();
        }
        regions_.push_back(std::move(region));
    }
}

SourceCapabilities CProcessSource::Capabilities() const {
    SourceCapabilities can;
    // Writing is refused once the process has ended; the other abilities do not depend on its
    // state.
    can.write = !ended_;
    can.refresh = true;
    can.regions = true;
    can.undoableWrites = true;
    return can;
}

long CProcessSource::RegionAt(uint64_t offset) const {
    if (offset >= size_) {
        return -1;
    }
    // The last in-data region that starts at or before offset.
    auto it = std::upper_bound(inData_.begin(), inData_.end(), offset, [this](uint64_t value, size_t index) {
        return value < regions_[index].dataOffset;
    });
    // it is never inData_.begin() here: offset < size_ means at least one region is in the data,
    // and the first one starts at data offset 0, which is not greater than offset.
    return static_cast<long>(*(it - 1));
}

uint64_t CProcessSource::AddressOf(uint64_t offset) const {
    const long index = RegionAt(offset);
    if (index < 0) {
        // Past the data: the address after the last readable mapping, so that addresses keep growing.
        return inData_.empty() ? offset : regions_[inData_.back()].mapping.end + (offset - size_);
    }
    const SourceRegion& region = regions_[static_cast<size_t>(index)];
    // Within a region, offsets and addresses move together: a region at dataOffset 0x1000 mapped
    // from 0x7f0000 turns offset 0x1010 into 0x7f0010.
    return region.mapping.start + (offset - region.dataOffset);
}

// run counts the bytes from address to the end of its mapping, and it grows through each following
// in-data mapping that starts exactly where the previous one ends, so that many bytes can be read
// without meeting a gap. Addresses in gaps or in unreadable mappings give false.
bool CProcessSource::OffsetOf(uint64_t address, uint64_t& offset, uint64_t& run) const {
    for (size_t k = 0; k < inData_.size(); ++k) {
        const SourceRegion& region = regions_[inData_[k]];
        if (address < region.mapping.start || address >= region.mapping.end) {
            continue;
        }
        offset = region.dataOffset + (address - region.mapping.start);
        run = region.mapping.end - address;
        // Mappings that touch are consecutive in the data as well.
        for (size_t next = k + 1; next < inData_.size(); ++next) {
            const MemoryMapping& before = regions_[inData_[next - 1]].mapping;
            const MemoryMapping& after = regions_[inData_[next]].mapping;
            if (after.start != before.end) {
                break;
            }
            run += after.Size();
        }
        return true;
    }
    return false;
}

namespace {

// Pages of these mappings that the process never touched read as zeros: private, and backed by no file.
bool ZeroUntilTouched(const MemoryMapping& mapping) {
    // permissions[3] is the fourth permission letter, 'p' for a private mapping in the /proc maps
    // format; a shorter string counts as not private.
    if (mapping.permissions.size() < 4 || mapping.permissions[3] != 'p') {
        return false;
    }
    const std::string& path = mapping.path;
    // Only nameless mappings, the heap, the stack and named anonymous mappings qualify; any other
    // named mapping is treated as possibly non-zero throughout.
    return path.empty() || path == "[heap]" || path == "[stack]" || path.compare(0, 6, "[anon:") == 0;
}

} // namespace

// Finds the first stretch from offset up to limit that may hold non-zero bytes, working region by
// region; begin and end are data offsets.
bool CProcessSource::NextNonZeroStretch(uint64_t offset, uint64_t limit, uint64_t& begin,
                                        uint64_t& end) const {
    limit = std::min(limit, size_);
    const long first = RegionAt(offset);
    // Also false when offset is past the data, since RegionAt then gives -1.
    if (offset >= limit || first < 0) {
        return false;
    }
    if (ended_) {
        // The page tables of an ended process can no longer be asked, so the base class's search
        // is used instead.
        return IDataSource::NextNonZeroStretch(offset, limit, begin, end);
    }
    // find turns the region index back into a position in inData_, so the loop can go on to the
    // later regions.
    auto k = std::find(inData_.begin(), inData_.end(), static_cast<size_t>(first));
    for (; k != inData_.end(); ++k) {
        const SourceRegion& region = regions_[*k];
        const uint64_t from = std::max(offset, region.dataOffset);
        if (from >= limit) {
            return false;
        }
        const uint64_t to = std::min(limit, region.dataOffset + region.mapping.Size());
        if (!ZeroUntilTouched(region.mapping)) {
            begin = from;
            end = to;
            return true;
        }
        // base converts between this region's data offsets and addresses: address = offset + base.
        // Example: a region at dataOffset 0x2000 mapped from 0x7f0000 has base 0x7ee000.
        const uint64_t base = region.mapping.start - region.dataOffset;
        uint64_t touchedBegin = 0;
        uint64_t touchedEnd = 0;
        switch (ProcessMemory::FirstTouchedPages(pid_, base + from, base + to, touchedBegin, touchedEnd)) {
        // When the pages cannot be checked, the whole span is reported, so no data is passed over.
        case ProcessMemory::Touched::Unknown:
            begin = from;
            end = to;
            return true;
        case ProcessMemory::Touched::Some:
            // The touched range is turned back into data offsets and clipped to the requested
            // span.
            begin = std::max(from, touchedBegin - base);
            end = std::min(to, touchedEnd - base);
            return true;
        // No page in this span was touched, so it reads as zeros and the search goes on with the
        // next region.
        case ProcessMemory::Touched::None:
            break;
        }
    }
    return false;
}

// Records where and why a transfer stopped. ESRCH means the process is gone, and it switches the
// source to its ended state, which Refresh does not undo.
void CProcessSource::NoteFailure(uint64_t address, int error) const {
    lastAddress_ = address;
    lastError_ = error;
    if (error == ESRCH) {
        ended_ = true;
    }
}

uint64_t CProcessSource::Transfer(uint64_t offset, unsigned char* buffer, uint64_t length, bool write) const {
    if (buffer == nullptr || length == 0) {
        return 0;
    }
    // No address is recorded because nothing was tried.
    if (ended_) {
        lastError_ = ESRCH;
        return 0;
    }
    uint64_t done = 0;
    while (done < length) {
        // Each pass moves bytes only up to the end of the region holding the current offset, and
        // the next pass finds the following region. A request that runs past the data stops at
        // size_ with a short count.
        const long index = RegionAt(offset + done);
        if (index < 0) {
            break;
        }
        const SourceRegion& region = regions_[static_cast<size_t>(index)];
        const uint64_t address = region.mapping.start + (offset + done - region.dataOffset);
        const uint64_t part = std::min(length - done, region.mapping.end - address);
        int error = 0;
        const uint64_t moved = write ? ProcessMemory::Write(pid_, address, buffer + done, part, error)
                                     : ProcessMemory::Read(pid_, address, buffer + done, part, error);
        done += moved;
        // A short move ends the whole transfer at the first byte that failed and returns what was
        // moved before it.
        if (moved < part) {
            NoteFailure(address + moved, error);
            return done;
        }
    }
    // Reaching the end of the request, or the end of the data, clears the last error.
    lastError_ = 0;
    return done;
}

namespace {

// At most eight reads are kept, each at most 256 KiB (256 << 10 bytes); a longer read is not kept
// at all.
constexpr size_t kKeptReads = 8;
constexpr uint64_t kKeptReadSize = uint64_t{256} << 10;

} // namespace

uint64_t CProcessSource::Read(uint64_t offset, unsigned char* destination, uint64_t length) const {
    // After the end, a request is served only when a single kept read covers it completely, and
    // then the full length is returned; otherwise the result is 0.
    if (ended_ && destination != nullptr) {
        return ServeKept(offset, destination, length) ? length : 0;
    }
    const uint64_t got = Transfer(offset, destination, length, false);
    // If this very transfer found the process gone, its short count is dropped and the answer
    // comes from the kept reads instead.
    if (ended_ && destination != nullptr) {
        return ServeKept(offset, destination, length) ? length : 0;
    }
    // Only the bytes actually read are kept, under the offset they came from.
    Keep(offset, destination, got);
    return got;
}

bool CProcessSource::ServeKept(uint64_t offset, unsigned char* destination, uint64_t length) const {
    // The newest read is checked first, so the latest copy of overlapping data wins. The checks
    // use differences so that offset + length cannot overflow. Example: a kept read at offset 100
    // with 50 bytes serves offset 120 for 30 bytes, copying from its byte 20.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (offset >= it->offset && offset - it->offset <= it->bytes.size() &&
            length <= it->bytes.size() - (offset - it->offset)) {
            std::copy_n(it->bytes.begin() + static_cast<std::ptrdiff_t>(offset - it->offset), length,
                        destination);
            return true;
        }
    }
    return false;
}

void CProcessSource::Keep(uint64_t offset, const unsigned char* bytes, uint64_t length) const {
    if (length == 0 || length > kKeptReadSize) {
        return;
    }
    // The oldest read is dropped once eight are kept.
    if (kept_.size() >= kKeptReads) {
        kept_.erase(kept_.begin());
    }
    kept_.push_back({offset, std::vector<unsigned char>(bytes, bytes + length)});
}

uint64_t CProcessSource::Write(uint64_t offset, const unsigned char* source, uint64_t length) {
    // The buffer is only read from when writing.
    return Transfer(offset, const_cast<unsigned char*>(source), length, true);
}

// The ended state outranks any recorded error. Permission errors get a fresh diagnosis of the
// process, falling back to NoCapability as Open does, and other errors are described with the
// address where the transfer stopped.
std::string CProcessSource::Reason(int language) const {
    if (ended_) {
        return ProcessDenialText(ProcessDenial::Ended, ProcessFacts(), pid_, language);
    }
    if (lastError_ == 0) {
        return std::string();
    }
    if (lastError_ == EPERM || lastError_ == EACCES) {
        const ProcessFacts facts = GatherProcessFacts(pid_);
        ProcessDenial denial = DiagnoseProcessAccess(facts, lastError_);
        return ProcessDenialText(denial == ProcessDenial::None ? ProcessDenial::NoCapability : denial, facts,
                                 pid_, language);
    }
    return ProcessAddressText(lastAddress_, lastError_, language);
}

bool CProcessSource::Refresh() {
    if (ended_) {
        return false;
    }
    std::vector<MemoryMapping> mappings;
    int error = 0;
    const bool read = ReadProcessMaps(pid_, mappings, error);
    if (!read || mappings.empty()) {
        // The mappings stay as they were last read. A zombie's mappings are empty.
        ended_ = !ProcessMemory::Exists(pid_) || read;
        // If the maps could not be read while the process still exists, the source stays alive and
        // remembers that error. An empty list that was read successfully, or a vanished process,
        // marks the source ended with ESRCH.
        lastError_ = ended_ ? ESRCH : error;
        return false;
    }
    // New mappings recompute every data offset, so an offset taken before a refresh may point at
    // other memory afterwards.
    SetMappings(mappings);
    return true;
}

std::string CProcessSource::Title(int language) const {
    std::string title = "pid " + std::to_string(pid_);
    if (!name_.empty()) {
        title += " (" + name_ + ")";
    }
    if (ended_) {
        title += " - " + ProcessDenialText(ProcessDenial::Ended, ProcessFacts(), pid_, language);
    }
    return title;
}
