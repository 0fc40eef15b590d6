/*
 * Provides the default Overwrite, which keeps the bytes about to be overwritten for the undo
 * record before writing.
 */
#include "data/IDataSource.h"

#include "data/IUndoRecorder.h"

uint64_t IDataSource::Overwrite(uint64_t offset, const unsigned char* source, uint64_t length,
                                IUndoRecorder* undo) {
    const SourceCapabilities can = Capabilities();
    if (!can.write) {
        return 0;
    }
    std::vector<unsigned char> before;
    const bool undoable = undo != nullptr && can.undoableWrites;
    if (undoable) {
        before.resize(length);
        // Only the bytes that could be read back are written, so the record covers exactly the
        // written stretch; nothing readable means nothing written.
        length = Read(offset, before.data(), length);
        if (length == 0) {
            return 0;
        }
    }
    const uint64_t written = Write(offset, source, length);
    if (undoable && written > 0) {
        undo->RecordBytes(UndoChange::Overwrite, offset, before.data(), written, source);
    }
    return written;
}
