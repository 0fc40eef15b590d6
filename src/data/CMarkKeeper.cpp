#include "data/CMarkKeeper.h"

#include "data/CDataStore.h"

#include <algorithm>

CMarkKeeper::CMarkKeeper(CDataStore& store, CMarkStore marks) : store(store), marks(std::move(marks)) {
    store.AddListener(this);
    block = store.DataBlock();
    TakeSnapshot();
    if (!snapshotPath.empty() && snapshot.empty()) {
        Restore();
    }
}

CMarkKeeper::~CMarkKeeper() {
    store.RemoveListener(this);
}

void CMarkKeeper::TakeSnapshot() {
    snapshot.clear();
    snapshotPath.clear();
    if (store.Mode() != CDataStore::kModeFile || store.FilePath().empty()) {
        return;
    }
    snapshotPath = store.FilePath();
    const std::vector<uint64_t>& offsets = store.Marks();
    for (size_t i = 0; i < offsets.size(); ++i) {
        CMarkStore::NamedMark mark = {};
        mark.offset = static_cast<decltype(mark.offset)>(DiskOffset(offsets[i]));
        mark.name = store.MarkName(i);
        snapshot.push_back(mark);
    }
}

uint64_t CMarkKeeper::DiskOffset(uint64_t offset) const {
    for (auto change = unsaved.rbegin(); change != unsaved.rend(); ++change) {
        if (offset >= change->offset + change->inserted) {
            offset = offset - change->inserted + change->removed;
        } else if (offset >= change->offset) {
            // A byte the change brought: the mark stays on the first byte the change replaced or, for bytes
            // inserted, on the byte they were inserted before.
            offset = change->offset +
                     std::min(offset - change->offset, change->removed == 0 ? 0 : change->removed - 1);
        }
    }
    return offset;
}

void CMarkKeeper::OnDataChanged(const DataChange& change) {
    block = store.DataBlock();
    if (!change.IsOverwrite()) {
        unsaved.push_back(change);
        // The marks the change moved are kept where they were on disk.
        if (!restoring && store.FilePath() == snapshotPath) {
            TakeSnapshot();
        }
    }
}

void CMarkKeeper::OnModifiedChanged(bool modified) {
    if (modified || store.DataBlock() != block || store.FilePath() != snapshotPath) {
        return;
    }
    // Saved, or undone to what was saved: the file on disk holds the data as it is.
    unsaved.clear();
    TakeSnapshot();
}

bool CMarkKeeper::WriteSnapshot() const {
    return snapshotPath.empty() || marks.Write(snapshotPath, snapshot);
}

bool CMarkKeeper::Flush() {
    TakeSnapshot();
    return WriteSnapshot();
}

void CMarkKeeper::OnMarksChanged() {
    // The store tells of cleared marks only after it has turned to the new data; the snapshot of the old
    // file is written first, when the source change is told.
    if (!restoring && store.FilePath() == snapshotPath) {
        TakeSnapshot();
    }
}

void CMarkKeeper::OnSourceChanged() {
    const bool sameFile = store.Mode() == CDataStore::kModeFile && store.FilePath() == snapshotPath;
    if (!sameFile || store.Marks().empty()) {
        // Opened again (or elsewhere): what the old data had is kept before anything else happens.
        WriteSnapshot();
    }
    // Other data, or the same file opened anew, saved under another name: as the file on disk holds it.
    unsaved.clear();
    block = store.DataBlock();
    TakeSnapshot();
    if (!snapshotPath.empty() && snapshot.empty()) {
        Restore();
    }
}

void CMarkKeeper::Restore() {
    const std::vector<CMarkStore::NamedMark> kept = marks.Load(snapshotPath, store.GetDataSize());
    restoring = true;
    for (const CMarkStore::NamedMark& mark : kept) {
        store.AddMark(mark.offset);
        store.SetMarkName(mark.offset, mark.name);
    }
    restoring = false;
    TakeSnapshot();
}
