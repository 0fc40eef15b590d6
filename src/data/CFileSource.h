#pragma once

#include "data/CPieceFile.h"
#include "data/CRecoveryStore.h"
#include "data/CUndoManager.h"
#include "data/DataMessage.h"
#include "data/DataSourceSettings.h"
#include "data/IDataSource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A file as a data source: held in memory in one block (with spare room at its end that always reads as
// zeros), or read from disk (DIRECT) and held as pieces over the file and the bytes added to it (see
// CPieceFile), or nothing at all (after another source had the data). A file held in memory may be changed
// unless another program uses it (VIEW); a file read from disk while the settings allow editing one.
// Writes to a file held in memory are not refused in VIEW: the caller asks CanEdit first.
class CFileSource final : public IDataSource {
public:
    static constexpr int32_t kAccessView = 1;
    static constexpr int32_t kAccessDirect = 2;
    static constexpr uint64_t kInitialCapacity = 1024;
    static constexpr uint64_t kMinimumGrowth = 1024;
    using SaveProgress = CPieceFile::SaveProgress;

    // A new, empty file held in memory in a zeroed block of kInitialCapacity bytes (none when there is no
    // memory for it). The settings are looked at on every edit, so that new ones apply at once.
    explicit CFileSource(const DataSourceSettings& settings);
    // No data: neither a block nor a file; path is remembered for a later save.
    static std::unique_ptr<CFileSource> Nothing(const DataSourceSettings& settings, const std::string& path,
                                                int32_t accessFlags);
    // Reads the file at path for editing (see CFileLoader); null, with the notices, when it cannot be read.
    // A file read from disk that may be edited is edited like any other, so the notice that it is view only
    // is left out.
    static std::unique_ptr<CFileSource> Load(const std::string& path, const DataSourceSettings& settings,
                                             std::vector<DataNotice>& notices);

    uint64_t Size() const override { return dataSize_; }
    uint64_t Read(uint64_t offset, unsigned char* destination, uint64_t length) const override;
    uint64_t Write(uint64_t offset, const unsigned char* source, uint64_t length) override {
        return Overwrite(offset, source, length, nullptr);
    }
    SourceCapabilities Capabilities() const override;
    std::string Reason(int language) const override;
    uint64_t Overwrite(uint64_t offset, const unsigned char* source, uint64_t length,
                       IUndoRecorder* undo) override;
    bool Insert(uint64_t offset, const unsigned char* source, uint64_t count, IUndoRecorder* undo) override;
    bool Delete(uint64_t offset, uint64_t count, IUndoRecorder* undo) override;
    bool Replay(const UndoChange& record, bool redo, DataChange& change) override;

    const std::string& Path() const { return pieces_ ? pieces_->Path() : path_; }
    int32_t AccessFlags() const { return accessFlags_; }
    // Whether the bytes may be changed, inserted and deleted.
    bool Editable() const { return (data_ && accessFlags_ == 0) || DirectEditable(); }
    // The block of a file held in memory, for fast scans; null for a file read from disk.
    const unsigned char* Block() const { return data_.get(); }
    uint64_t Capacity() const { return dataCapacity_; }
    // Hands the block over (to tell changed bytes by), leaving no data.
    std::unique_ptr<unsigned char[]> TakeBlock();
    // The pieces of a file read from disk; null for one held in memory.
    const CPieceFile* PieceFile() const { return pieces_.get(); }
    CPieceFile* PieceFile() { return pieces_.get(); }

    void SetSaveProgress(SaveProgress progress);
    // Saves the data to path (its own path, or a new one which becomes Path() on success). A file read from
    // disk may rewrite records of undo to keep the bytes a save in place overwrites.
    DataOutcome Save(const std::string& path, CUndoManager& undo);
    // Writes the data to path, changing nothing (a file read from disk not to its own path).
    bool SaveCopy(const std::string& path) const;
    // The recovery copy of the data at Path(): the bytes of a file held in memory, the edits of one read
    // from disk.
    bool WriteRecoveryCopy(const CRecoveryStore& recovery) const;
    // For a file read from disk that may be edited: the recovery copy's edits become the data; see
    // CPieceFile::RestoreRecoveryEdits.
    bool RestoreRecoveryEdits(const CRecoveryStore& recovery, bool& changed);

private:
    CFileSource(const DataSourceSettings& settings, std::string path, int32_t accessFlags);
    bool DirectEditable() const {
        return pieces_ != nullptr && accessFlags_ == kAccessDirect && settings_.editDirect;
    }
    bool GrowFor(uint64_t count);

    const DataSourceSettings& settings_;
    std::string path_;
    int32_t accessFlags_ = 0;
    std::unique_ptr<unsigned char[]> data_;
    uint64_t dataSize_ = 0;
    uint64_t dataCapacity_ = 0;
    std::unique_ptr<CPieceFile> pieces_;
};
