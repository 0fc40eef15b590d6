#pragma once

#include "data/DataChange.h"

#include <cstdint>

// How the data store tells its listeners what changed, so that a window repaints only what it must and
// refreshes its title and status panes. Every method has an empty default; override what you need.
class CDataStoreListener {
public:
    virtual ~CDataStoreListener() = default;
    // One record per change of the bytes: an overwrite, an insertion or a deletion (a batch of changes ends
    // with one record that covers them all).
    virtual void OnDataChanged(const DataChange& change) { (void)change; }
    virtual void OnSizeChanged(uint64_t newSize) { (void)newSize; }
    virtual void OnModifiedChanged(bool modified) { (void)modified; }
    virtual void OnMarksChanged() {}
    // Undo or redo counts, usage or the trimmed state changed.
    virtual void OnUndoChanged() {}
    // Mode, file path, access flags or the attached source changed; the data was replaced as a whole.
    virtual void OnSourceChanged() {}
};
