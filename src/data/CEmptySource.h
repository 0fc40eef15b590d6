#pragma once

#include "data/IDataSource.h"

// No data at all: what is read while the mode names no source of its own. It cannot be written.
class CEmptySource final : public IDataSource {
public:
    uint64_t Size() const override { return 0; }
    uint64_t Read(uint64_t, unsigned char*, uint64_t) const override { return 0; }
    uint64_t Write(uint64_t, const unsigned char*, uint64_t) override { return 0; }
    SourceCapabilities Capabilities() const override { return SourceCapabilities(); }
};
