/*
 * Holds the editor's current data behind one source pointer, source_. Depending on mode_, it
 * points at the file source, a separate source (library, shared memory, process) or the empty
 * none_. Edits go through WriteData, InsertData and DeleteData: the source records undo entries
 * through a HistoryRecorder, then the store updates the modified flag, marks, the other pane and
 * listeners. Undo and redo take records from the undo manager and replay them through the same
 * edit methods with recording off. Notifications can be held between BeginBatch and EndBatch and
 * are then sent once each, with data changes merged.
 */
#include "data/CDataStore.h"

#include "data/CDataStoreListener.h"
#include "data/CLibraryDataSource.h"
#include "data/CProcessSource.h"
#include "data/CSharedMemoryDataSource.h"
#include "data/IUndoRecorder.h"
#include "data/ReloadCompare.h"
#include "platform/SafeFileWriter.h"

#include <algorithm>
#include <new>

namespace {

// Returns null instead of throwing when the size does not fit in size_t or the allocation fails;
// the bytes start as zero.
std::unique_ptr<unsigned char[]> ZeroedBlock(uint64_t size) {
    if (size > SIZE_MAX) {
        return nullptr;
    }
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]());
}

// Hands the records of a source's changes to the history, linked as the caller asked.
class HistoryRecorder : public IUndoRecorder {
public:
    // One recorder is made per edit call. Used tells the store whether to send an undo
    // notification afterwards.
    HistoryRecorder(CUndoManager& undo, int linkToPrevious) : undo_(undo), link_(linkToPrevious) {}
    void Record(const UndoChange& change) override {
        undo_.AddUndoRecord(change, link_);
        used_ = true;
    }
    void Lost() override {
        undo_.ResetUndo();
        used_ = true;
    }
    // Whether the history changed.
    bool Used() const { return used_; }

private:
    CUndoManager& undo_;
    int link_;
    bool used_ = false;
};

} // namespace

CDataStore::CDataStore() {
    // The store starts with an empty file source, so source_ points at a source from construction
    // on.
    UseFile(std::make_unique<CFileSource>(settings_));
}

CDataStore::~CDataStore() = default;

// The file becomes the data, in file mode.
void CDataStore::UseFile(std::unique_ptr<CFileSource> file) {
    // Dropping other_ here means file mode holds only the file. The stored progress callback is
    // passed on, so a replaced file keeps it.
    file_ = std::move(file);
    file_->SetSaveProgress(saveProgress_);
    other_.reset();
    source_ = file_.get();
}

void CDataStore::SetSaveProgress(SaveProgress progress) {
    saveProgress_ = std::move(progress);
    if (file_) {
        file_->SetSaveProgress(saveProgress_);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The recovery copy

// The recovery copy of unsaved data: the bytes of data held in memory; for a file read from disk its edits
// over the file, not a copy of it.
bool CDataStore::WriteRecoveryCopy(const CRecoveryStore& recovery) const {
    if (mode_ != kModeFile || modified_ == 0 || filePath_.empty()) {
        return false;
    }
    return file_->WriteRecoveryCopy(recovery);
}

// Lays the recovery copy's edits over the file just opened from disk, as unsaved changes that Undo does
// not take back; false (nothing changed) when there are none or the file is not the one they were made
// over.
bool CDataStore::RestoreRecoveryEdits(const CRecoveryStore& recovery) {
    if (!file_) {
        return false;
    }
    const uint64_t oldSize = GetDataSize();
    bool changed = false;
    const bool ok = file_->RestoreRecoveryEdits(recovery, changed);
    // When ok reports the edits incomplete, the data is left marked unmodified. Listeners are
    // still told of the whole range from the old size to the new.
    if (!changed) {
        return false;
    }
    SetModified(ok ? 1 : 0);
    NotifyChange(DataChange{0, oldSize, GetDataSize()});
    NotifySize();
    return ok;
}

// ---------------------------------------------------------------------------------------------------------
// The six data operations

uint64_t CDataStore::GetDataSize() const {
    return source_->Size();
}

uint64_t CDataStore::ReadData(uint64_t offset, unsigned char* destination, uint64_t length) const {
    // A null destination or zero length reads nothing and never reaches the source.
    if (destination == nullptr || length == 0) {
        return 0;
    }
    return source_->Read(offset, destination, length);
}

uint64_t CDataStore::WriteData(uint64_t offset, const unsigned char* source, uint64_t length, int recordUndo,
                               int linkToPrevious) {
    if (source == nullptr || length == 0) {
        return 0;
    }
    HistoryRecorder recorder(undo_, linkToPrevious);
    // Passing the recorder is what turns on history. A null pointer changes the data without
    // history, which undo and redo replay rely on.
    const uint64_t written = source_->Overwrite(offset, source, length, recordUndo ? &recorder : nullptr);
    if (written == 0) {
        return 0;
    }
    // Writes to sources that cannot save leave the modified flag untouched.
    if (source_->Capabilities().saves) {
        SetModified(1);
    }
    if (recorder.Used()) {
        NotifyUndo();
    }
    // An overwrite keeps the size, so removed and inserted are both the written count.
    NotifyChange(DataChange{offset, written, written});
    return written;
}

int CDataStore::InsertData(uint64_t offset, const unsigned char* source, uint64_t count, int recordUndo,
                           int linkToPrevious) {
    HistoryRecorder recorder(undo_, linkToPrevious);
    // On failure the store changes nothing more and returns 0.
    if (!source_->Insert(offset, source, count, recordUndo ? &recorder : nullptr)) {
        return 0;
    }
    AfterResize(true, offset, count, recordUndo);
    return 1;
}

int CDataStore::DeleteData(uint64_t offset, uint64_t count, int recordUndo, int linkToPrevious) {
    HistoryRecorder recorder(undo_, linkToPrevious);
    if (!source_->Delete(offset, count, recordUndo ? &recorder : nullptr)) {
        return 0;
    }
    AfterResize(false, offset, count, recordUndo);
    return 1;
}

void CDataStore::AfterResize(bool insertion, uint64_t offset, uint64_t count, int recordUndo) {
    SetModified(1);
    // Marks follow the edit unless kOptionDynamicMarkOff is set. The other pane is shifted only
    // while the view is split.
    if (!(optionFlags_ & kOptionDynamicMarkOff)) {
        ShiftMarks(insertion, offset, count);
    }
    if (split_) {
        ShiftOtherPane(insertion, offset, count);
    }
    if (recordUndo) {
        NotifyUndo();
    }
    // An insertion reports 0 removed and count inserted at offset; a deletion reports the reverse.
    NotifyChange(insertion ? DataChange{offset, 0, count} : DataChange{offset, count, 0});
    NotifySize();
}

bool CDataStore::CurrentSelection(uint64_t& start, uint64_t& end) const {
    const PaneSelection& pane = Pane(CurrentPane());
    if (!pane.HasSelection()) {
        return false;
    }
    start = std::min(pane.selAnchor, pane.selEnd);
    // Start and end come in ascending order whichever way the selection was made, and end is
    // clamped to the data size.
    end = std::min(std::max(pane.selAnchor, pane.selEnd), GetDataSize());
    return true;
}

void CDataStore::SetModified(int flag) {
    int32_t value = flag ? 1 : 0;
    // Listeners hear only real changes of the flag.
    if (value == modified_) {
        return;
    }
    modified_ = value;
    NotifyModified();
}

void CDataStore::ShiftOtherPane(bool insertion, uint64_t position, uint64_t count) {
    PaneSelection& other = panes_[1 - currentPane_];
    auto shift = [&](uint64_t& value) {
        // Values before position never move. A value exactly at position moves on insertion, so it
        // ends up after the new bytes.
        if (value < position) {
            return;
        }
        if (insertion) {
            value += count;
        } else {
            // Deleting 4 bytes at 10 moves a value of 12 (inside the range) to 10 and 20 to 16.
            value = value <= position + count ? position : value - count;
        }
    };
    bool selected = other.HasSelection();
    shift(other.cursor);
    if (selected) {
        shift(other.selAnchor);
        shift(other.selEnd);
    } else {
        // Without a selection both ends stay on the cursor.
        other.selAnchor = other.cursor;
        other.selEnd = other.cursor;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Undo and redo

void CDataStore::SetUndoLimit(uint64_t bytes) {
    undo_.SetUndoLimit(bytes);
    NotifyUndo();
}

// Undo applies the inverse of each kind: an insert is deleted, a delete is re-inserted from first,
// and an overwrite is rewritten with first, the bytes before the change. recordUndo 0 keeps the
// replay out of the history.
void CDataStore::ApplyUndoRecord(const UndoChange& change) {
    switch (change.kind) {
    case UndoChange::Insert:
        DeleteData(change.offset, change.count, 0, 0);
        break;
    case UndoChange::Delete:
        InsertData(change.offset, change.first, change.count, 0, 0);
        break;
    case UndoChange::Overwrite:
        WriteData(change.offset, change.first, change.count, 0, 0);
        break;
    case UndoChange::OverwritePieces:
    case UndoChange::DeletePieces:
        ReplaySourceRecord(change, false);
        break;
    }
}

// Redo repeats the change; an overwrite writes second, the bytes after the change.
void CDataStore::ApplyRedoRecord(const UndoChange& change) {
    switch (change.kind) {
    case UndoChange::Insert:
        InsertData(change.offset, change.first, change.count, 0, 0);
        break;
    case UndoChange::Delete:
        DeleteData(change.offset, change.count, 0, 0);
        break;
    case UndoChange::Overwrite:
        WriteData(change.offset, change.second, change.count, 0, 0);
        break;
    case UndoChange::OverwritePieces:
    case UndoChange::DeletePieces:
        ReplaySourceRecord(change, true);
        break;
    }
}

// A record in the source's own form: the source applies it, and the store does what follows a change.
void CDataStore::ReplaySourceRecord(const UndoChange& change, bool redo) {
    DataChange done;
    if (!source_->Replay(change, redo, done)) {
        return;
    }
    if (change.kind == UndoChange::DeletePieces) {
        // For DeletePieces, undo re-inserts and redo deletes, so the size change goes through
        // AfterResize. The count comes from done: removed on redo, inserted on undo.
        AfterResize(!redo, done.offset, redo ? done.removed : done.inserted, 0);
        return;
    }
    // Piece overwrites keep the size, so only the flag and the change notice are needed.
    SetModified(1);
    NotifyChange(done);
}

bool CDataStore::Undo(uint64_t& lastOffset) {
    return Replay(false, lastOffset);
}

bool CDataStore::Redo(uint64_t& lastOffset) {
    return Replay(true, lastOffset);
}

// Replays one step: records linked to each other are applied together.
bool CDataStore::Replay(bool redo, uint64_t& lastOffset) {
    bool applied = false;
    UndoChange change;
    int linked = 0;
    // Each Take call hands out one record. The loop carries on while linked is set, so a group of
    // linked records is replayed as one step.
    while (redo ? undo_.TakeRedoRecord(change, linked, 1) : undo_.TakeUndoRecord(change, linked, 1)) {
        if (redo) {
            ApplyRedoRecord(change);
        } else {
            ApplyUndoRecord(change);
        }
        // lastOffset ends as the offset of the last record applied.
        lastOffset = change.offset;
        applied = true;
        if (!linked) {
            break;
        }
    }
    if (applied) {
        NotifyUndo();
    }
    return applied;
}

// ---------------------------------------------------------------------------------------------------------
// File commands

void CDataStore::ResetView() {
    panes_[0] = PaneSelection();
    panes_[1] = PaneSelection();
    currentPane_ = 0;
    split_ = false;
}

void CDataStore::NewBuffer() {
    UseFile(std::make_unique<CFileSource>(settings_));
    // Any loaded library is unloaded. A new buffer always runs in file mode with no path, marks,
    // history or selection.
    dll_.Unload();
    mode_ = kModeFile;
    accessFlags_ = 0;
    SetModified(0);
    marks_.clear();
    markNames_.clear();
    ResetView();
    undo_.ResetUndo();
    filePath_.clear();
    NotifySource();
}

DataOutcome CDataStore::OpenFile(const std::string& path) {
    DataOutcome outcome;
    std::unique_ptr<CFileSource> file = CFileSource::Load(path, settings_, outcome.notices);
    // A path that fails to load is taken off the recent files. The current data stays, and the
    // notices say why it failed.
    if (!file) {
        recentFiles_.Remove(path);
        return outcome;
    }
    // The old data is replaced only after a successful load.
    filePath_ = path;
    accessFlags_ = file->AccessFlags();
    UseFile(std::move(file));
    mode_ = kModeFile;
    SetModified(0);
    marks_.clear();
    markNames_.clear();
    ResetView();
    undo_.ResetUndo();
    recentFiles_.Add(path);
    outcome.success = true;
    NotifySource();
    return outcome;
}

bool CDataStore::SaveFile(const std::string& path) const {
    if (mode_ == kModeFile) {
        // File mode lets the file source write a copy. Other modes read the whole data into memory
        // and write it in one go.
        return file_->SaveCopy(path);
    }
    uint64_t size = GetDataSize();
    // At least one byte is allocated, so empty data still has a non-null buffer to pass on.
    std::unique_ptr<unsigned char[]> bytes = ZeroedBlock(size == 0 ? 1 : size);
    if (!bytes) {
        return false;
    }
    ReadData(0, bytes.get(), size);
    // Bytes the source does not give stay zero from ZeroedBlock.
    return SafeFileWriter::Write(path, bytes.get(), size);
}

// Saves the file to path; on success the path the file source took is the file path.
DataOutcome CDataStore::SaveFileSource(const std::string& path) {
    DataOutcome outcome = file_->Save(path, undo_);
    if (!outcome.success) {
        return outcome;
    }
    // This is compared with the path after saving, so listeners hear of a source change only when
    // the file path really changed.
    const bool renamed = filePath_ != file_->Path();
    filePath_ = file_->Path();
    SetModified(0);
    if (renamed) {
        NotifySource();
    }
    return outcome;
}

DataOutcome CDataStore::Save() {
    if (mode_ != kModeFile || filePath_.empty()) {
        // Outside file mode or without a path nothing is saved, and the default outcome reports
        // failure.
        return DataOutcome();
    }
    return SaveFileSource(filePath_);
}

DataOutcome CDataStore::SaveAs(const std::string& path) {
    if (mode_ == kModeFile) {
        return SaveFileSource(path);
    }
    DataOutcome outcome;
    if (!SaveFile(path)) {
        outcome.notices.push_back({DataMessage::CannotWrite, std::string()});
        return outcome;
    }
    // Saving another source's data to a file clears the modified flag but keeps that source.
    SetModified(0);
    outcome.success = true;
    return outcome;
}

// ---------------------------------------------------------------------------------------------------------
// Data sources

DataOutcome CDataStore::LoadDll() {
    return dll_.Load(settings_.dllFileName, settings_.readFuncName, settings_.writeFuncName);
}

DataOutcome CDataStore::AttachSource(int32_t mode) {
    DataOutcome outcome;
    if (mode == kModeDll) {
        outcome = LoadDll();
        // The library source is attached even when loading failed. success then reports false, and
        // the outcome keeps the load's notices.
        SwitchSource(mode, std::make_unique<CLibraryDataSource>(dll_, settings_));
    } else {
        dll_.Unload();
        if (mode == kModeSharedMemory) {
            SwitchSource(mode, std::make_unique<CSharedMemoryDataSource>(settings_));
        } else {
            // Any other mode gets no source of its own. In file mode SwitchSource keeps or
            // recreates the file; otherwise source_ falls back to none_.
            SwitchSource(mode, nullptr);
        }
    }
    outcome.success = mode != kModeDll || dll_.IsLoaded();
    NotifySource();
    return outcome;
}

bool CDataStore::AttachProcess(int pid, ProcessDenial& denial, ProcessFacts& facts) {
    // On failure nothing here changes, and denial and facts go back to the caller as Open left
    // them.
    std::unique_ptr<CProcessSource> process = CProcessSource::Open(pid, denial, facts);
    if (!process) {
        return false;
    }
    dll_.Unload();
    SwitchSource(kModeProcess, std::move(process));
    // The history of other data does not apply to the process.
    undo_.ResetUndo();
    SetModified(0);
    NotifyUndo();
    NotifySource();
    return true;
}

// Marks belong to the data they were set on; cursors are kept inside the new data. A source of its own lets
// the file go; file mode keeps the file, or, after another source had the data, has no file data.
void CDataStore::SwitchSource(int32_t mode, std::unique_ptr<IDataSource> source) {
    const int32_t previous = mode_;
    mode_ = mode;
    other_ = std::move(source);
    // A source of its own replaces the file, which is destroyed here.
    if (other_) {
        file_.reset();
    }
    if (mode == kModeFile && !file_) {
        file_ = CFileSource::Nothing(settings_, filePath_, accessFlags_);
        file_->SetSaveProgress(saveProgress_);
    }
    source_ = mode == kModeFile ? file_.get() : other_ ? other_.get() : &none_;
    // Marks are cleared only when the mode really changes.
    if (mode != previous && !marks_.empty()) {
        marks_.clear();
        markNames_.clear();
        NotifyMarks();
    }
    // Cursors are clamped because the new source may be shorter than the old one.
    ClampCursors();
}

void CDataStore::ClampCursors() {
    uint64_t size = GetDataSize();
    for (PaneSelection& pane : panes_) {
        pane.cursor = std::min(pane.cursor, size);
        pane.selAnchor = std::min(pane.selAnchor, size);
        pane.selEnd = std::min(pane.selEnd, size);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Marks

bool CDataStore::AddMark(uint64_t offset) {
    // marks_ stays sorted and free of duplicates, and markNames_ stays parallel to it index for
    // index. Every change to one is mirrored in the other.
    auto at = std::lower_bound(marks_.begin(), marks_.end(), offset);
    if (at != marks_.end() && *at == offset) {
        return false;
    }
    // The name index is taken from at before marks_ is changed, because inserting into marks_
    // invalidates at.
    markNames_.insert(markNames_.begin() + (at - marks_.begin()), std::string());
    marks_.insert(at, offset);
    NotifyMarks();
    return true;
}

bool CDataStore::RemoveMark(uint64_t offset) {
    auto at = std::lower_bound(marks_.begin(), marks_.end(), offset);
    if (at == marks_.end() || *at != offset) {
        return false;
    }
    markNames_.erase(markNames_.begin() + (at - marks_.begin()));
    marks_.erase(at);
    NotifyMarks();
    return true;
}

void CDataStore::ClearMarks() {
    if (!marks_.empty()) {
        marks_.clear();
        markNames_.clear();
        NotifyMarks();
    }
}

void CDataStore::ShiftMarks(bool insertion, uint64_t position, uint64_t count) {
    if (count == 0) {
        return;
    }
    // Marks before position stay where they are; the rest are moved and compacted in place.
    auto first = std::lower_bound(marks_.begin(), marks_.end(), position);
    if (first == marks_.end()) {
        return;
    }
    // Each kept mark takes its name along to its new index.
    size_t kept = static_cast<size_t>(first - marks_.begin());
    const uint64_t end = position + count;
    for (size_t i = kept; i < marks_.size(); ++i) {
        uint64_t moved = 0;
        if (insertion) {
            // A mark pushed past the largest offset cannot be held any more and is dropped.
            if (marks_[i] > UINT64_MAX - count) {
                continue;
            }
            moved = marks_[i] + count;
        } else {
            // Deletion drops marks inside [position, position + count): deleting 4 at 10 drops 10
            // to 13 and moves 14 to 10.
            if (marks_[i] < end) {
                continue;
            }
            moved = marks_[i] - count;
        }
        marks_[kept] = moved;
        if (kept != i) {
            markNames_[kept] = std::move(markNames_[i]);
        }
        ++kept;
    }
    marks_.resize(kept);
    markNames_.resize(kept);
    NotifyMarks();
}

const std::string& CDataStore::MarkName(size_t index) const {
    // Indexes out of range get a static empty string, so the returned reference stays valid.
    static const std::string kNone;
    return index < markNames_.size() ? markNames_[index] : kNone;
}

// offsets gives each current mark its new place by index, or kDropMark to drop it. Entries beyond
// either list's length are ignored.
void CDataStore::MoveMarks(const std::vector<uint64_t>& offsets) {
    std::vector<std::pair<uint64_t, size_t>> moved;
    for (size_t i = 0; i < marks_.size() && i < offsets.size(); ++i) {
        if (offsets[i] != kDropMark) {
            moved.emplace_back(offsets[i], i);
        }
    }
    // A stable sort keeps index order among equal offsets. When two marks land on one offset, the
    // earlier one by index keeps its name.
    std::stable_sort(moved.begin(), moved.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint64_t> marks;
    std::vector<std::string> names;
    for (const auto& [offset, index] : moved) {
        if (marks.empty() || marks.back() != offset) {
            marks.push_back(offset);
            names.push_back(std::move(markNames_[index]));
        }
    }
    if (marks != marks_) {
        marks_ = std::move(marks);
        markNames_ = std::move(names);
        NotifyMarks();
    }
}

bool CDataStore::SetMarkName(uint64_t offset, const std::string& name) {
    auto at = std::lower_bound(marks_.begin(), marks_.end(), offset);
    if (at == marks_.end() || *at != offset) {
        return false;
    }
    markNames_[static_cast<size_t>(at - marks_.begin())] = name;
    NotifyMarks();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Notifications

void CDataStore::AddListener(CDataStoreListener* listener) {
    // Null and already registered listeners are ignored, so each listener is called once per
    // notice.
    if (listener != nullptr &&
        std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void CDataStore::RemoveListener(CDataStoreListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void CDataStore::BeginBatch() {
    ++batchDepth_;
}

void CDataStore::EndBatch() {
    // Only the outermost EndBatch sends the held notices. An EndBatch with no batch open does
    // nothing.
    if (batchDepth_ == 0 || --batchDepth_ > 0) {
        return;
    }
    // The notes are copied and reset before sending, so a listener that edits or opens a batch
    // starts from a clean state.
    const PendingNotes notes = pending_;
    pending_ = PendingNotes();
    if (notes.source) {
        NotifySource();
    }
    if (notes.change) {
        NotifyChange(notes.merged);
    }
    if (notes.size) {
        NotifySize();
    }
    if (notes.modified) {
        NotifyModified();
    }
    if (notes.undo) {
        NotifyUndo();
    }
    if (notes.marks) {
        NotifyMarks();
    }
}

void CDataStore::NotifyChange(const DataChange& change) {
    if (batchDepth_ > 0) {
        // Changes during a batch are merged into one range by DataChange::Merged.
        pending_.merged = pending_.change ? DataChange::Merged(pending_.merged, change) : change;
        pending_.change = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnDataChanged(change);
    }
}

void CDataStore::NotifySize() {
    if (batchDepth_ > 0) {
        pending_.size = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnSizeChanged(GetDataSize());
    }
}

void CDataStore::NotifyModified() {
    if (batchDepth_ > 0) {
        pending_.modified = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnModifiedChanged(modified_ != 0);
    }
}

void CDataStore::NotifyUndo() {
    if (batchDepth_ > 0) {
        pending_.undo = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnUndoChanged();
    }
}

void CDataStore::NotifyMarks() {
    if (batchDepth_ > 0) {
        pending_.marks = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnMarksChanged();
    }
}

void CDataStore::NotifySource() {
    if (batchDepth_ > 0) {
        pending_.source = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnSourceChanged();
        // A source change also sends size, marks and undo notices to each listener, so one call
        // refreshes everything.
        listener->OnSizeChanged(GetDataSize());
        listener->OnMarksChanged();
        listener->OnUndoChanged();
    }
}

// ---------------------------------------------------------------------------------------------------------
// The file changed by another program

bool CDataStore::PathNamesHeldFile() const {
    const CPieceFile* pieces = file_ ? file_->PieceFile() : nullptr;
    return pieces != nullptr && pieces->PathNamesHeldFile();
}

bool CDataStore::EditsReadHeldFile() const {
    // file_ is looked at only in file mode; every other mode answers false.
    const CPieceFile* pieces = mode_ == kModeFile ? file_->PieceFile() : nullptr;
    return pieces != nullptr && IsModified() && pieces->ReadsHeldFile();
}

bool CDataStore::EditedDataExact() const {
    // True when the edits do not depend on the held file, or when that file is unchanged.
    return !EditsReadHeldFile() || file_->PieceFile()->HeldFileUnchanged();
}

DataOutcome CDataStore::ReloadFile(const ChangedRun& changed) {
    DataOutcome outcome;
    if (mode_ != kModeFile || filePath_.empty()) {
        return outcome;
    }
    std::unique_ptr<CFileSource> file = CFileSource::Load(filePath_, settings_, outcome.notices);
    if (!file) {
        return outcome;
    }
    // What was shown until now, to tell the changed bytes by: the whole block of a file held in memory, the
    // blocks seen of a file read from disk.
    const uint64_t oldSize = GetDataSize();
    // The old bytes are taken before UseFile replaces and destroys the old source.
    const std::unique_ptr<unsigned char[]> oldBlock = file_->TakeBlock();
    std::vector<CDirectFileReader::KeptBlock> oldBlocks;
    if (!oldBlock && file_->PieceFile() != nullptr) {
        oldBlocks = file_->PieceFile()->TakeBlocksBeforeChange();
    }
    accessFlags_ = file->AccessFlags();
    UseFile(std::move(file));
    // Reloading drops the history and any marks past the new end.
    undo_.ResetUndo();
    ClampCursors();
    const uint64_t size = GetDataSize();
    const auto past = std::lower_bound(marks_.begin(), marks_.end(), size);
    const bool marksCut = past != marks_.end();
    // Names are cut to the same count before the marks are erased, while past is still valid.
    markNames_.resize(static_cast<size_t>(past - marks_.begin()));
    marks_.erase(past, marks_.end());
    SetModified(0);
    NotifyChange(DataChange{0, oldSize, size});
    NotifySize();
    NotifyUndo();
    if (marksCut) {
        NotifyMarks();
    }
    if (changed) {
        if (oldBlock) {
            // The comparison runs last, after the new data is in place and listeners have been
            // told of the whole-range change.
            CompareReloadedWithHeld(oldBlock.get(), oldSize, *this, changed);
        } else {
            CompareReloadedWithBlocks(oldBlocks, oldSize, *this, changed);
        }
    }
    outcome.success = true;
    return outcome;
}
