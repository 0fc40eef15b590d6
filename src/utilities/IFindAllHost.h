#pragma once

#include "utilities/ITaskProgress.h"

#include <cstdint>
#include <memory>

class CDataStore;
class QDockWidget;
class QString;
class QWidget;

// What find all needs from the window: the data, the selection, the byte order and character set values are
// typed in, a cursor move to a hit, a place for the results panel, messages and progress.
class IFindAllHost {
public:
    virtual ~IFindAllHost() = default;

    virtual const CDataStore& Data() const = 0;
    // The current pane's selection as [start, end); false when there is none.
    virtual bool Selection(uint64_t& start, uint64_t& end) const = 0;
    // 1 little-endian; 1 UTF-16 text; 0 Japanese, 1 English.
    virtual int LittleEndian() const = 0;
    virtual int CharSet() const = 0;
    virtual int Language() const = 0;
    // 1 when addresses are written in decimal, 0 in hexadecimal (the offsets of the hits follow it).
    virtual int DecimalAddress() const = 0;

    // Moves the current pane's cursor to offset and shows it.
    virtual void MoveCursorTo(uint64_t offset) = 0;
    virtual QWidget* DialogParent() = 0;
    // Docks the results panel under the data.
    virtual void DockAtBottom(QDockWidget* panel) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    virtual std::unique_ptr<ITaskProgress> StartProgress(const QString& label) = 0;
};
