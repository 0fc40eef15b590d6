#pragma once

#include "utilities/ITaskProgress.h"

#include <cstdint>
#include <memory>

class CDataStore;
class QString;
class QWidget;

// What the checksums need from the window: the data, the selection, the language, the address radix, a
// dialog parent and progress.
class IChecksumHost {
public:
    virtual ~IChecksumHost() = default;

    virtual const CDataStore& Data() const = 0;
    // The current pane's selection as [start, end); false when there is none.
    virtual bool Selection(uint64_t& start, uint64_t& end) const = 0;
    virtual int Language() const = 0;
    // 1 when addresses are written in decimal, 0 in hexadecimal.
    virtual int DecimalAddress() const = 0;
    virtual QWidget* DialogParent() = 0;
    virtual void ShowMessage(const QString& text) = 0;
    virtual std::unique_ptr<ITaskProgress> StartProgress(const QString& label) = 0;
};
