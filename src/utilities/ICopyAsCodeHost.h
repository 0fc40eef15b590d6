#pragma once

#include "utilities/ITaskProgress.h"

#include <QString>
#include <cstdint>
#include <memory>

class CDataStore;

// What copy as code needs of the window: the data with its selection, the longest text Copy builds, progress
// and messages.
class ICopyAsCodeHost {
public:
    virtual ~ICopyAsCodeHost() = default;
    virtual CDataStore& CopiedData() = 0;
    virtual uint64_t CopyTextLimit() const = 0;
    virtual std::unique_ptr<ITaskProgress> StartProgress(const QString& label) = 0;
    virtual void ShowMessage(const QString& text) = 0;
};
