#pragma once

#include "data/CDirectFileReader.h"
#include "data/CPieceTable.h"
#include "data/CRecoveryStore.h"
#include "data/CUndoManager.h"
#include "data/DataChange.h"
#include "data/DataMessage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IUndoRecorder;

// A file read from disk (DIRECT), held as pieces over the file and the bytes added to it (see CPieceTable):
// its reads, its edits with their undo records in pieces, its saves (in place, or streamed to a new file),
// the recovery copy of its edits, and the file it was opened from, held open. Edits are checked by the
// caller (offsets inside the data, the file editable).
class CPieceFile {
public:
    using SaveProgress = std::function<bool(uint64_t done, uint64_t total)>;

    // Pieces over the file at path, of size bytes; the file is held open from now on.
    CPieceFile(const std::string& path, uint64_t size);
    ~CPieceFile();
    CPieceFile(const CPieceFile&) = delete;
    CPieceFile& operator=(const CPieceFile&) = delete;

    const std::string& Path() const { return path_; }
    uint64_t Size() const { return pieces_->Size(); }
    const CPieceTable& Pieces() const { return *pieces_; }
    // Reads count bytes at offset, all inside the data. Unedited, the file is read as it was before it could
    // be edited: straight from the disk.
    uint64_t Read(uint64_t offset, unsigned char* destination, uint64_t count) const {
        return pieces_->IsWholeOrigin(currentOrigin_) ? reader_.Read(path_, offset, destination, count)
                                                      : pieces_->Read(offset, destination, count);
    }
    // The edits; offsets and counts inside the data (for Insert, offset at most Size()).
    uint64_t Overwrite(uint64_t offset, const unsigned char* source, uint64_t length, IUndoRecorder* undo);
    bool Insert(uint64_t offset, const unsigned char* source, uint64_t count,
                const std::vector<Piece>* pieces, IUndoRecorder* undo);
    bool Delete(uint64_t offset, uint64_t count, IUndoRecorder* undo);
    // Applies a record of an edit in pieces (UndoChange::OverwritePieces or DeletePieces) backwards or
    // forwards; false when nothing changed.
    bool Replay(const UndoChange& record, bool redo, DataChange& change);

    void SetSaveProgress(SaveProgress progress) { saveProgress_ = std::move(progress); }
    // Saves the pieces to path (the file's own path for Save). Afterwards the pieces are one piece over the
    // saved file, whose path is Path(); the file it replaced stays open while earlier pieces in the undo
    // history may read it. The records of undo that name bytes a save in place overwrites are rewritten to
    // hold them.
    DataOutcome Save(const std::string& path, CUndoManager& undo);
    // Writes the data to a file other than the one the pieces read; false for the file's own path.
    bool SaveCopy(const std::string& path) const;

    // The recovery copy of the edits over the file (the pieces, and the bytes that are not the file's where
    // they stand), not a copy of it.
    bool WriteRecoveryCopy(const CRecoveryStore& recovery) const;
    // Lays the recovery copy's edits over the file; false (nothing changed, changed false) when there are
    // none or the file is not the one they were made over; false with changed true when there was no memory
    // for them and the data is the file as it is on disk.
    bool RestoreRecoveryEdits(const CRecoveryStore& recovery, bool& changed);

    // The next read looks at the file anew instead of at blocks cached before.
    void Recheck() const { reader_.Forget(); }
    std::vector<CDirectFileReader::KeptBlock> TakeBlocksBeforeChange() {
        return reader_.TakeBlocksBeforeChange();
    }
    // Whether the path still names the file held open.
    bool PathNamesHeldFile() const;
    // Whether the pieces read bytes of the held file.
    bool ReadsHeldFile() const;
    // Whether the held file's size and modification time are those it had when opened or saved.
    bool HeldFileUnchanged() const;

private:
    uint64_t ReadOrigin(uint32_t origin, uint64_t offset, unsigned char* destination, uint64_t count) const;
    bool RestoreOverwritten(uint64_t offset, const unsigned char* encoded, uint64_t length,
                            DataChange& change);
    bool OnlyOverwritesSinceSave() const;
    bool KeepBytesAboutToBeOverwritten(CUndoManager& undo);
    bool WriteChangedInPlace();
    bool WritePiecesTo(int fd, bool fresh, const std::vector<int>& files) const;
    int CopyAside(int fd) const;
    bool StreamPieces(const std::string& path, bool own, int& keep) const;
    DataNotice WriteFailure() const;
    void HoldCurrentFile();
    void RememberHeldFile();
    int HeldFd() const;

    std::string path_;
    // Reads the file through cached blocks; const reads may fill them, which changes nothing visible.
    mutable CDirectFileReader reader_;
    // The pieces, the original they came from now and, by origin number, descriptors of the files: the
    // current one held open from the opening (or the last save) on, so that edits keep reading the bytes they
    // were made over even when another program replaces the file by a rename, and those that earlier saves
    // replaced, kept open while the pieces or the undo history may still read them. Unedited, the current
    // file is read through reader_ by path, as it is now.
    std::unique_ptr<CPieceTable> pieces_;
    uint32_t currentOrigin_ = 0;
    std::vector<int> originFds_;
    uint64_t originSize_ = 0;
    // What the latest overwrite replaced and its encoding for the undo history, kept to be reused.
    CPieceTable::Replaced replaced_;
    std::vector<unsigned char> encoded_;
    // An insert or delete happened since the file was opened or saved: a save must write the whole file.
    bool structuralSinceSave_ = false;
    SaveProgress saveProgress_;
    // The held file's size and modification time when it was opened or saved.
    uint64_t heldSize_ = 0;
    int64_t heldModifiedSeconds_ = 0;
    int64_t heldModifiedNanoseconds_ = 0;
};
