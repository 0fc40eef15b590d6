/*
 * Presents another program's shared memory block as a writable, refreshable data source. Each Read
 * and Write builds a new CSharedMemorySource from the current settings, so changed names or sizes
 * take effect at the next access.
 */
#include "data/CSharedMemoryDataSource.h"

#include "data/CSharedMemorySource.h"

uint64_t CSharedMemoryDataSource::Read(uint64_t offset, unsigned char* destination, uint64_t length) const {
    return CSharedMemorySource(settings_.mmfName, settings_.mutexName, settings_.mmfMemorySize)
        .Read(offset, destination, length);
}

uint64_t CSharedMemoryDataSource::Write(uint64_t offset, const unsigned char* source, uint64_t length) {
    return CSharedMemorySource(settings_.mmfName, settings_.mutexName, settings_.mmfMemorySize)
        .Write(offset, source, length);
}

SourceCapabilities CSharedMemoryDataSource::Capabilities() const {
    SourceCapabilities can;
    can.write = true;
    can.refresh = true;
    return can;
}
