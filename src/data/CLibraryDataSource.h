#pragma once

#include "data/CDllSource.h"
#include "data/DataSourceSettings.h"
#include "data/IDataSource.h"

// The user library as a data source: the configured memory size while a library is loaded, nothing
// without one. The settings are looked at on every access, so that new ones apply at once.
class CLibraryDataSource : public IDataSource {
public:
    CLibraryDataSource(const CDllSource& library, const DataSourceSettings& settings)
        : library_(library), settings_(settings) {}

    uint64_t Size() const override;
    uint64_t Read(uint64_t offset, unsigned char* destination, uint64_t length) const override;
    uint64_t Write(uint64_t offset, const unsigned char* source, uint64_t length) override;
    SourceCapabilities Capabilities() const override;

private:
    const CDllSource& library_;
    const DataSourceSettings& settings_;
};
