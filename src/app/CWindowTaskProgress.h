#pragma once

#include "utilities/ITaskProgress.h"
#include "view/CLongTaskProgress.h"

#include <QString>

class QWidget;

// The window's progress dialog (Cancel, Esc) behind the daily tools' progress interface.
class CWindowTaskProgress : public ITaskProgress {
public:
    CWindowTaskProgress(QWidget* parent, const QString& label) : progress(parent, label) {}
    bool Step(uint64_t done, uint64_t total) override { return progress.Step(done, total); }
    bool Cancelled() const override { return progress.Cancelled(); }

private:
    CLongTaskProgress progress;
};
