#pragma once

#include "data/CDllSource.h"
#include "data/CEmptySource.h"
#include "data/CFileSource.h"
#include "data/CPieceTable.h"
#include "data/CRecentFiles.h"
#include "data/CRecoveryStore.h"
#include "data/CUndoManager.h"
#include "data/DataChange.h"
#include "data/DataMessage.h"
#include "data/DataSourceSettings.h"
#include "data/IDataSource.h"
#include "platform/ProcessAccess.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDataStoreListener;

// Cursor and selection of one view pane. No selection when selAnchor == selEnd.
struct PaneSelection {
    uint64_t cursor = 0;
    uint64_t selAnchor = 0;
    uint64_t selEnd = 0;
    bool HasSelection() const { return selAnchor != selEnd; }
};

// The edited bytes and where they come from: always one source (IDataSource), a file held in memory or read
// from disk on demand (CFileSource), a user library, another program's shared memory block, or another
// process's memory. Every look at or change of the data goes through GetDataSize, ReadData, WriteData,
// InsertData and DeleteData, which go to the source; the changes are recorded in the undo history as far as
// the source records them, move the marks and the other pane's cursor, and are announced to the listeners.
// Failures are return values; the operations that may need a message box return the messages to show.
class CDataStore {
public:
    enum Mode : int32_t { kModeFile = 0, kModeDll = 1, kModeSharedMemory = 2, kModeProcess = 3 };
    static constexpr int32_t kAccessView = CFileSource::kAccessView;
    static constexpr int32_t kAccessDirect = CFileSource::kAccessDirect;
    static constexpr int32_t kOptionDynamicMarkOff = 1 << 5;
    static constexpr uint64_t kInitialCapacity = CFileSource::kInitialCapacity;
    static constexpr uint64_t kMinimumGrowth = CFileSource::kMinimumGrowth;

    // Starts in file mode with an empty 1024-byte block.
    CDataStore();
    ~CDataStore();
    CDataStore(const CDataStore&) = delete;
    CDataStore& operator=(const CDataStore&) = delete;

    // Any number of listeners; each is told of every change. A listener removes itself before it goes away
    // and does not add or remove listeners while it is being told of a change.
    void AddListener(CDataStoreListener* listener);
    void RemoveListener(CDataStoreListener* listener);

    // Between BeginBatch and the matching EndBatch no listener is called: the changes are collected, and
    // EndBatch tells each listener once (one change record covering them all, then the size, the modified
    // flag, the undo history and the marks, as far as they changed). Batches nest. A worker thread may change
    // the data inside a batch begun and ended by the owning thread, so that no listener runs on the worker.
    void BeginBatch();
    void EndBatch();

    // --- the six data operations ---
    uint64_t GetDataSize() const;
    uint64_t ReadData(uint64_t offset, unsigned char* destination, uint64_t length) const;
    uint64_t WriteData(uint64_t offset, const unsigned char* source, uint64_t length, int recordUndo,
                       int linkToPrevious);
    int InsertData(uint64_t offset, const unsigned char* source, uint64_t count, int recordUndo,
                   int linkToPrevious);
    int DeleteData(uint64_t offset, uint64_t count, int recordUndo, int linkToPrevious);
    void SetModified(int flag);

    // --- undo and redo ---
    // Replays one step backwards (forwards); lastOffset receives the offset of the last change applied, for
    // the caller to put the cursor there. False when there was nothing to replay.
    bool Undo(uint64_t& lastOffset);
    bool Redo(uint64_t& lastOffset);
    bool CanUndo() const { return undo_.UndoCount() >= 1; }
    bool CanRedo() const { return undo_.RedoCount() >= 1; }
    void SetUndoLimit(uint64_t bytes);
    const CUndoManager& UndoHistory() const { return undo_; }
    // The undo pane: the percentage (shown with no decimals) and whether it is drawn white on red.
    double UndoUsagePercent() const { return undo_.UsagePercent(); }
    bool UndoPaneRed() const { return undo_.Trimmed() != 0; }
    // True once after a change too large to be recorded took its whole undo step with it; reading clears it.
    bool TakeUndoStepDropped() { return undo_.TakeStepDropped(); }

    // --- file commands (the caller asks "Save changes ?" before NewBuffer and OpenFile) ---
    void NewBuffer();
    DataOutcome OpenFile(const std::string& path);
    // Writes the whole data of the current source to path; no state changes.
    bool SaveFile(const std::string& path) const;
    // Save: file mode with a path only; clears the modified flag on success, else "cannot write".
    DataOutcome Save();
    // Save As after the dialog: on success a file-mode path becomes the file path and the flag is cleared.
    DataOutcome SaveAs(const std::string& path);
    // The recovery copy of unsaved file-mode data (for a file read from disk: its edits); false when there
    // is nothing to keep or it cannot be written.
    bool WriteRecoveryCopy(const CRecoveryStore& recovery) const;
    // For a file just opened from disk: its recovery copy's edits become the data, as unsaved changes;
    // false, with nothing changed, when there are none that fit the file.
    bool RestoreRecoveryEdits(const CRecoveryStore& recovery);
    bool CanSave() const { return mode_ == kModeFile && !filePath_.empty() && modified_ != 0; }

    // --- data sources ---
    // Applies a mode chosen in the options (also when unchanged). The caller starts or stops the refresh
    // timer: it runs while NeedsRefresh() is true.
    DataOutcome AttachSource(int32_t mode);
    // Reloads the configured library (DLL mode).
    DataOutcome LoadDll();
    bool NeedsRefresh() const { return Source() != nullptr && Source()->Capabilities().refresh; }
    // Opens another process's memory as the data (overwrite only, each write one undo step). False with the
    // cause and its facts when it cannot be opened; the data is then unchanged.
    bool AttachProcess(int pid, ProcessDenial& denial, ProcessFacts& facts);
    // The source of the data other than a file (library, shared memory, process); null in file mode.
    const IDataSource* Source() const { return mode_ == kModeFile ? nullptr : other_.get(); }
    IDataSource* Source() { return mode_ == kModeFile ? nullptr : other_.get(); }
    const CDllSource& Library() const { return dll_; }

    // --- state ---
    int32_t Mode() const { return mode_; }
    // The source the mode panes show: the mode, or -1 while DLL mode has no library (nothing is attached).
    int32_t AttachedSource() const { return mode_ == kModeDll && !dll_.IsLoaded() ? -1 : mode_; }
    int32_t AccessFlags() const { return accessFlags_; }
    bool IsModified() const { return modified_ != 0; }
    const std::string& FilePath() const { return filePath_; }
    // The next read of a DIRECT file looks at the file anew instead of at blocks cached before: called where
    // an operation (a search, a script run) starts, so that it sees what another program has written until
    // then.
    void RecheckDirectFile() const {
        if (const CPieceFile* pieces = file_ ? file_->PieceFile() : nullptr) {
            pieces->Recheck();
        }
    }
    bool HasDataBlock() const { return DataBlock() != nullptr; }
    // A file read from disk (DIRECT) is held as pieces over the file and the bytes added to it.
    bool HasPieces() const { return Pieces() != nullptr; }
    const CPieceTable* Pieces() const {
        const CPieceFile* pieces = file_ ? file_->PieceFile() : nullptr;
        return pieces != nullptr ? &pieces->Pieces() : nullptr;
    }
    // Whether file-mode bytes may be changed: a file held in memory and not in use elsewhere, or a DIRECT
    // file while the settings allow editing one.
    bool CanEdit() const { return mode_ == kModeFile && file_->Editable(); }
    uint64_t DataCapacity() const { return file_ ? file_->Capacity() : 0; }
    // Direct read access to the file-mode block for fast scans; null when absent.
    const unsigned char* DataBlock() const { return file_ ? file_->Block() : nullptr; }
    bool CanInsertOrDelete() const { return source_->Capabilities().insertDelete; }
    // Asked between the blocks of a long save with the bytes written so far; false stops the save (Esc), and
    // the file stays as it was.
    using SaveProgress = CFileSource::SaveProgress;
    void SetSaveProgress(SaveProgress progress);

    const DataSourceSettings& Settings() const { return settings_; }
    // New settings apply to the next access; the DLL is reloaded only by AttachSource or LoadDll.
    void SetSettings(const DataSourceSettings& settings) { settings_ = settings; }
    int32_t OptionFlags() const { return optionFlags_; }
    void SetOptionFlags(int32_t flags) { optionFlags_ = flags; }

    PaneSelection& Pane(int index) { return panes_[index == 1 ? 1 : 0]; }
    const PaneSelection& Pane(int index) const { return panes_[index == 1 ? 1 : 0]; }
    // The current pane's selection from its lower end up to its upper end, cut at the data size; false
    // without a selection.
    bool CurrentSelection(uint64_t& start, uint64_t& end) const;
    int CurrentPane() const { return currentPane_; }
    void SetCurrentPane(int pane) { currentPane_ = pane == 1 ? 1 : 0; }
    bool IsSplit() const { return split_; }
    void SetSplit(bool split) { split_ = split; }

    // --- marks: ascending offsets without duplicates ---
    const std::vector<uint64_t>& Marks() const { return marks_; }
    // The name of the mark at an index of Marks() (empty for a mark without one, or an index past the end).
    // Names travel with their marks when bytes are inserted or deleted.
    const std::string& MarkName(size_t index) const;
    // False when the offset is not marked.
    bool SetMarkName(uint64_t offset, const std::string& name);
    // False when the offset is already marked. A new mark has no name.
    bool AddMark(uint64_t offset);
    bool RemoveMark(uint64_t offset);
    void ClearMarks();
    void ShiftMarks(bool insertion, uint64_t position, uint64_t count);
    // Moves every mark to the offset given for it, in the order of Marks(); kDropMark drops it. Names go with
    // their marks; of marks that meet at one offset, the first stays.
    static constexpr uint64_t kDropMark = UINT64_MAX;
    void MoveMarks(const std::vector<uint64_t>& offsets);

    CRecentFiles& RecentFiles() { return recentFiles_; }
    const CRecentFiles& RecentFiles() const { return recentFiles_; }

private:
    void UseFile(std::unique_ptr<CFileSource> file);
    DataOutcome SaveFileSource(const std::string& path);
    void AfterResize(bool insertion, uint64_t offset, uint64_t count, int recordUndo);
    void SwitchSource(int32_t mode, std::unique_ptr<IDataSource> source);
    void ShiftOtherPane(bool insertion, uint64_t position, uint64_t count);
    void ResetView();
    void NotifyChange(const DataChange& change);
    void NotifyModified();
    void NotifySize();
    void NotifyUndo();
    void NotifyMarks();
    void NotifySource();
    bool Replay(bool redo, uint64_t& lastOffset);
    void ApplyUndoRecord(const UndoChange& change);
    void ApplyRedoRecord(const UndoChange& change);
    void ReplaySourceRecord(const UndoChange& change, bool redo);
    void ClampCursors();

    std::vector<CDataStoreListener*> listeners_;
    // What a running batch has collected.
    struct PendingNotes {
        bool change = false;
        DataChange merged;
        bool size = false;
        bool modified = false;
        bool undo = false;
        bool marks = false;
        bool source = false;
    };
    int batchDepth_ = 0;
    PendingNotes pending_;
    int32_t mode_ = kModeFile;
    std::string filePath_;
    int32_t modified_ = 0;
    int32_t accessFlags_ = 0;
    int32_t optionFlags_ = 0;
    DataSourceSettings settings_;
    CDllSource dll_;
    // The file (always there in file mode; let go when another source takes the data), the source of the
    // other modes, and the one the data operations go to: the file in file mode, else the other source, or
    // none_ for a mode without one.
    std::unique_ptr<CFileSource> file_;
    std::unique_ptr<IDataSource> other_;
    CEmptySource none_;
    IDataSource* source_ = &none_;
    PaneSelection panes_[2];
    int currentPane_ = 0;
    bool split_ = false;
    std::vector<uint64_t> marks_;
    // One name per mark, at the same index.
    std::vector<std::string> markNames_;
    CUndoManager undo_;
    CRecentFiles recentFiles_;
    SaveProgress saveProgress_;

public:
    // --- the file changed by another program ---
    // Called with each run of changed bytes, in increasing order; returning false stops the comparison.
    using ChangedRun = std::function<bool(uint64_t start, uint64_t length)>;
    // Whether the file path still names the DIRECT file held open (false without one).
    bool PathNamesHeldFile() const;
    // Whether unsaved edits read bytes of the held DIRECT file; edits of a file held in memory never do.
    bool EditsReadHeldFile() const;
    // Whether the edited data still reads as it was edited: held in memory, not reading the held file, or
    // the held file's size and modification time are still those it had when opened or saved (a file
    // replaced by a rename keeps its old bytes under the held descriptor; one changed in place does not).
    bool EditedDataExact() const;
    // Reads the file at the file path anew, in place of the data (which the caller let go: the edits and the
    // undo history are dropped), keeping the cursors, selections and marks (cut at the new size) and the
    // split; the listeners are told of a change of all bytes, not of a new source, so views keep their rows.
    // The bytes known to have changed go to changed: for a file held in memory every byte against the new
    // contents; for a DIRECT file the blocks the reader had cached before the change; bytes past the old
    // size. When the file cannot be read the data stays as it was and the outcome says why.
    DataOutcome ReloadFile(const ChangedRun& changed);
};
