#include "data/CMarkKeeper.h"

#include "data/CDataStore.h"

CMarkKeeper::CMarkKeeper(CDataStore& store, CMarkStore marks) : store(store), marks(std::move(marks)) {
    store.AddListener(this);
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
        snapshot.push_back({offsets[i], store.MarkName(i)});
    }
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
