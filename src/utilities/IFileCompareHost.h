#pragma once

#include "utilities/ITaskProgress.h"

#include <cstdint>
#include <memory>

class CDataStore;
class QString;
class QWidget;

// What the comparison with a file needs from the window: the data, a file chooser and messages (through the
// window's prompt, so that tests answer them), the window's list of different data, and progress.
class IFileCompareHost {
public:
    virtual ~IFileCompareHost() = default;

    virtual const CDataStore& Data() const = 0;
    virtual int Language() const = 0;
    virtual QWidget* DialogParent() = 0;
    // The file to compare with; empty when the user cancelled.
    virtual QString ChooseFile(const QString& title) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    virtual std::unique_ptr<ITaskProgress> StartProgress(const QString& label) = 0;

    // The different data the view paints: emptied, then filled offset by offset (false when an offset does
    // not fit the list), then shown.
    virtual void ClearDifferences() = 0;
    virtual bool AddDifference(uint64_t offset) = 0;
    virtual void ShowDifferences() = 0;
};
