/*
 * Implements the file data source over three states: one memory block whose spare room stays
 * zeroed, a CPieceFile over a file read from disk, or neither. Each read, edit, save and recovery
 * call first looks for pieces and forwards to them, otherwise works on the block. After every
 * change the pieces make, dataSize_ is taken back from them so Size() stays in step. Edits hand
 * their bytes to the undo recorder before the block changes, so overwrites and deletions record
 * the old bytes. Growth allocates a larger zeroed block and copies the used bytes into it.
 */
#include "data/CFileSource.h"

#include "data/CFileLoader.h"
#include "data/IUndoRecorder.h"
#include "platform/SafeFileWriter.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Null when the size does not fit a size_t or the allocation fails; the value-initialising "()"
// zeroes every byte, which the zero spare-room rule relies on.
std::unique_ptr<unsigned char[]> ZeroedBlock(uint64_t size) {
    if (size > SIZE_MAX) {
        return nullptr;
    }
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]());
}

// True only when pointer lies within the block's whole capacity, spare room included; a null block
// overlaps nothing.
bool Overlaps(const unsigned char* pointer, const unsigned char* block, uint64_t blockSize) {
    return block != nullptr && pointer >= block && pointer < block + blockSize;
}

} // namespace

CFileSource::CFileSource(const DataSourceSettings& settings, std::string path, int32_t accessFlags)
    : settings_(settings), path_(std::move(path)), accessFlags_(accessFlags) {}

CFileSource::CFileSource(const DataSourceSettings& settings) : settings_(settings) {
    data_ = ZeroedBlock(kInitialCapacity);
    dataCapacity_ = data_ ? kInitialCapacity : 0;
}

std::unique_ptr<CFileSource> CFileSource::Nothing(const DataSourceSettings& settings, const std::string& path,
                                                  int32_t accessFlags) {
    return std::unique_ptr<CFileSource>(new CFileSource(settings, path, accessFlags));
}

std::unique_ptr<CFileSource> CFileSource::Load(const std::string& path, const DataSourceSettings& settings,
                                               std::vector<DataNotice>& notices) {
    CFileLoader::Result loaded = CFileLoader::Load(path, settings.maxFileSizeForMemory);
    // The view-only notice is dropped only when the loader chose DIRECT and the settings allow
    // editing such a file.
    if (loaded.success && settings.editDirect && loaded.accessFlags == kAccessDirect) {
        auto& kept = loaded.notices;
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [](const DataNotice& notice) {
                                      return notice.message == DataMessage::FileTooLargeViewMode;
                                  }),
                   kept.end());
    }
    notices = std::move(loaded.notices);
    if (!loaded.success) {
        return nullptr;
    }
    std::unique_ptr<CFileSource> file(new CFileSource(settings, path, loaded.accessFlags));
    file->data_ = std::move(loaded.block);
    file->dataSize_ = loaded.size;
    file->dataCapacity_ = loaded.capacity;
    // A loaded file that came without a block is served by pieces over the file's loaded.size
    // bytes.
    if (!file->data_) {
        file->pieces_ = std::make_unique<CPieceFile>(path, loaded.size);
    }
    return file;
}

uint64_t CFileSource::Read(uint64_t offset, unsigned char* destination, uint64_t length) const {
    if (offset >= dataSize_) {
        return 0;
    }
    // Clipped to the bytes left: size 100, offset 90, length 50 gives count 10.
    uint64_t count = std::min(length, dataSize_ - offset);
    if (pieces_) {
        return pieces_->Read(offset, destination, count);
    }
    if (data_) {
        std::memcpy(destination, data_.get() + offset, count);
        return count;
    }
    // A source made by Nothing has neither pieces nor block and reads nothing.
    return 0;
}

SourceCapabilities CFileSource::Capabilities() const {
    SourceCapabilities can;
    can.insertDelete = Editable();
    // Overwriting needs only a block, even in VIEW, while inserting and deleting need Editable.
    can.write = data_ != nullptr || DirectEditable();
    can.undoableWrites = true;
    can.saves = true;
    return can;
}

std::string CFileSource::Reason(int language) const {
    const bool english = language == 1;
    if (Editable()) {
        return std::string();
    }
    // Checked in order: no data at all, then a disk file whose editing is off; any other refusal
    // comes from the access flags.
    if (!data_ && !pieces_) {
        return english ? "No file is open" : "ファイルが開かれていません";
    }
    if (pieces_ && accessFlags_ == kAccessDirect) {
        return english ? "The file is read from disk, and editing such a file is off in the options"
                       : "ディスクから読むファイルです。その編集はオプションでオフになっています";
    }
    return english ? "The file is used by another process: it is open in view mode"
                   : "このファイルは他のプロセスが使用中のため、閲覧モードで開いています";
}

uint64_t CFileSource::Overwrite(uint64_t offset, const unsigned char* source, uint64_t length,
                                IUndoRecorder* undo) {
    if (pieces_) {
        // A disk file that may not be edited, or an offset at or past the end, writes nothing.
        return DirectEditable() && offset < dataSize_ ? pieces_->Overwrite(offset, source, length, undo) : 0;
    }
    if (!data_ || offset >= dataSize_) {
        return 0;
    }
    // Overwriting never lengthens the block; only bytes before dataSize_ are written, and memmove
    // allows source to lie inside the block.
    const uint64_t written = std::min(length, dataSize_ - offset);
    if (undo != nullptr) {
        undo->RecordBytes(UndoChange::Overwrite, offset, data_.get() + offset, written, source);
    }
    std::memmove(data_.get() + offset, source, written);
    return written;
}

// Example: size 1000, capacity 1024, count 100 gives increment max(1024, 76) = 1024 and capacity
// 2048.
bool CFileSource::GrowFor(uint64_t count) {
    if (dataSize_ + count <= dataCapacity_) {
        return true;
    }
    uint64_t increment = std::max(kMinimumGrowth, dataSize_ + count - dataCapacity_);
    // Fails rather than let the new capacity wrap past UINT64_MAX.
    if (increment > UINT64_MAX - dataCapacity_) {
        return false;
    }
    std::unique_ptr<unsigned char[]> grown = ZeroedBlock(dataCapacity_ + increment);
    if (!grown) {
        return false;
    }
    std::memcpy(grown.get(), data_.get(), dataSize_);
    data_ = std::move(grown);
    dataCapacity_ += increment;
    return true;
}

bool CFileSource::Insert(uint64_t offset, const unsigned char* source, uint64_t count, IUndoRecorder* undo) {
    if (!Editable() || offset > dataSize_ || (source == nullptr && count > 0) ||
        count > UINT64_MAX - dataSize_) {
        return false;
    }
    if (pieces_) {
        if (!pieces_->Insert(offset, source, count, nullptr, undo)) {
            return false;
        }
        dataSize_ = pieces_->Size();
        return true;
    }
    // Bytes taken from the block itself would move or be freed under the copy.
    std::vector<unsigned char> ownCopy;
    if (count > 0 && Overlaps(source, data_.get(), dataCapacity_)) {
        ownCopy.assign(source, source + count);
        source = ownCopy.data();
    }
    if (!GrowFor(count)) {
        return false;
    }
    // Recorded only after growth succeeded, so a failed insertion leaves no undo record.
    if (undo != nullptr) {
        undo->RecordBytes(UndoChange::Insert, offset, source, count);
    }
    unsigned char* at = data_.get() + offset;
    // Opens a gap of count bytes by moving the tail into spare room GrowFor made sure of.
    std::memmove(at + count, at, dataSize_ - offset);
    if (count > 0) {
        std::memcpy(at, source, count);
    }
    dataSize_ += count;
    return true;
}

bool CFileSource::Delete(uint64_t offset, uint64_t count, IUndoRecorder* undo) {
    // count is checked against the bytes left after offset rather than offset + count, which could
    // wrap.
    if (!Editable() || offset > dataSize_ || count > dataSize_ - offset) {
        return false;
    }
    if (pieces_) {
        if (!pieces_->Delete(offset, count, undo)) {
            return false;
        }
        dataSize_ = pieces_->Size();
        return true;
    }
    if (undo != nullptr) {
        // Recorded before the move, while the deleted bytes are still in place.
        undo->RecordBytes(UndoChange::Delete, offset, data_.get() + offset, count);
    }
    unsigned char* at = data_.get() + offset;
    std::memmove(at, at + count, dataSize_ - offset - count);
    dataSize_ -= count;
    // Bytes beyond the size stay zero, as the block's spare room always is.
    std::memset(data_.get() + dataSize_, 0, count);
    return true;
}

bool CFileSource::Replay(const UndoChange& record, bool redo, DataChange& change) {
    // DirectEditable requires pieces_, so the short-circuit reaches pieces_ only when it is set.
    if (!DirectEditable() || !pieces_->Replay(record, redo, change)) {
        return false;
    }
    dataSize_ = pieces_->Size();
    return true;
}

std::unique_ptr<unsigned char[]> CFileSource::TakeBlock() {
    // Capacity drops to zero along with the block, leaving the source with no block to read from.
    dataCapacity_ = 0;
    return std::move(data_);
}

void CFileSource::SetSaveProgress(SaveProgress progress) {
    if (pieces_) {
        pieces_->SetSaveProgress(std::move(progress));
    }
}

DataOutcome CFileSource::Save(const std::string& path, CUndoManager& undo) {
    if (pieces_) {
        return pieces_->Save(path, undo);
    }
    DataOutcome outcome;
    // On failure the CannotWrite notice is returned and Path() keeps its old value.
    if (!SaveCopy(path)) {
        outcome.notices.push_back({DataMessage::CannotWrite, std::string()});
        return outcome;
    }
    path_ = path;
    outcome.success = true;
    return outcome;
}

bool CFileSource::SaveCopy(const std::string& path) const {
    if (pieces_) {
        return pieces_->SaveCopy(path);
    }
    // Without a block nothing is written and the copy fails.
    return data_ && SafeFileWriter::Write(path, data_.get(), dataSize_);
}

bool CFileSource::WriteRecoveryCopy(const CRecoveryStore& recovery) const {
    if (pieces_) {
        return pieces_->WriteRecoveryCopy(recovery);
    }
    // The recovery store pulls the bytes through this reader; a zero-length request returns 0
    // without reading.
    return recovery.Write(path_, dataSize_, [this](uint64_t offset, unsigned char* buffer, uint64_t length) {
        return length == 0 ? 0 : Read(offset, buffer, length);
    });
}

bool CFileSource::RestoreRecoveryEdits(const CRecoveryStore& recovery, bool& changed) {
    changed = false;
    if (!DirectEditable()) {
        return false;
    }
    // dataSize_ is taken from the pieces whatever the result, so it matches what they hold.
    const bool ok = pieces_->RestoreRecoveryEdits(recovery, changed);
    dataSize_ = pieces_->Size();
    return ok;
}
