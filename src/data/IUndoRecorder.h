#pragma once

#include "data/CUndoManager.h"

// Takes the undo records of the changes a data source makes, for the history of the data it serves.
class IUndoRecorder {
public:
    virtual ~IUndoRecorder() = default;

    // The record of one change; the bytes it points at are valid during the call only.
    virtual void Record(const UndoChange& change) = 0;
    // A change was made whose record could not be (no memory for it): the history before it would restore
    // wrong bytes.
    virtual void Lost() = 0;

    // The record of count bytes inserted or deleted at offset, or overwritten there (first the old bytes,
    // second the new).
    void RecordBytes(UndoChange::Kind kind, uint64_t offset, const unsigned char* first, uint64_t count,
                     const unsigned char* second = nullptr) {
        Record(UndoChange{kind, offset, first, second, count, 0});
    }
};
