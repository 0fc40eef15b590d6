#pragma once

#include "data/DataSourceSettings.h"
#include "data/IDataSource.h"

// Another program's shared memory block as a data source (see CSharedMemorySource): the block and mutex
// names and the memory size are taken from the settings at every access.
class CSharedMemoryDataSource : public IDataSource {
public:
    explicit CSharedMemoryDataSource(const DataSourceSettings& settings) : settings_(settings) {}

    uint64_t Size() const override { return settings_.mmfMemorySize; }
    uint64_t Read(uint64_t offset, unsigned char* destination, uint64_t length) const override;
    uint64_t Write(uint64_t offset, const unsigned char* source, uint64_t length) override;
    SourceCapabilities Capabilities() const override;

private:
    const DataSourceSettings& settings_;
};
