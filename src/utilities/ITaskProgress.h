#pragma once

#include <cstdint>

// Progress of a long command that the user may cancel (Esc).
class ITaskProgress {
public:
    virtual ~ITaskProgress() = default;
    // done of total; false once the user has cancelled.
    virtual bool Step(uint64_t done, uint64_t total) = 0;
    virtual bool Cancelled() const = 0;
};
