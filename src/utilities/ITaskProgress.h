#pragma once

#include <cstdint>

// The progress of a long run on the window's thread, as the host shows it (a dialog with Cancel that Esc
// presses, appearing after a short delay).
class ITaskProgress {
public:
    virtual ~ITaskProgress() = default;
    // done of total; false once the user has cancelled.
    virtual bool Step(uint64_t done, uint64_t total) = 0;
    virtual bool Cancelled() const = 0;
};
