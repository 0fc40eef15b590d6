#pragma once

#include "data/CDataStoreListener.h"
#include "data/CMarkStore.h"

#include <string>
#include <vector>

class CDataStore;

// Keeps the marks of files across sessions: it watches a data store, and when the store turns to other data
// (another file opened, a new buffer, another data source) the marks the previous file had are written to
// the mark store; when a file is opened without marks of its own, the marks kept for it are put back. Flush
// writes the current file's marks (the window closing). Only files have marks kept, libraries and shared
// memory do not. Marks are kept where they belong in the file on disk: insertions and deletions not saved
// are undone on their offsets, so that edits thrown away do not move the marks of the next session.
class CMarkKeeper : public CDataStoreListener {
public:
    CMarkKeeper(CDataStore& store, CMarkStore marks = CMarkStore());
    ~CMarkKeeper() override;
    CMarkKeeper(const CMarkKeeper&) = delete;
    CMarkKeeper& operator=(const CMarkKeeper&) = delete;

    // Writes the marks of the file in the store now; false when that failed.
    bool Flush();

    // CDataStoreListener
    void OnDataChanged(const DataChange& change) override;
    void OnModifiedChanged(bool modified) override;
    void OnMarksChanged() override;
    void OnSourceChanged() override;

private:
    // Where an offset of the data as edited lies in the file on disk.
    uint64_t DiskOffset(uint64_t offset) const;
    void TakeSnapshot();
    bool WriteSnapshot() const;
    void Restore();

    CDataStore& store;
    CMarkStore marks;
    // The last known marks and the file they belong to (empty when the data is no file).
    std::string snapshotPath;
    std::vector<CMarkStore::NamedMark> snapshot;
    bool restoring = false;
    // The insertions and deletions since the data last was what the file on disk holds, in order.
    std::vector<DataChange> unsaved;
    // The block the data was in at the last change: the same block made unmodified again is the data saved
    // (or undone to what was saved), another one is other data opened.
    const unsigned char* block = nullptr;
};
