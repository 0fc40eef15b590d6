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
};
