#include "data/CLibraryDataSource.h"

uint64_t CLibraryDataSource::Size() const {
    // Without a library there are no bytes to show: no size over a blank view.
    return library_.IsLoaded() ? settings_.dllMemorySize : 0;
}

uint64_t CLibraryDataSource::Read(uint64_t offset, unsigned char* destination, uint64_t length) const {
    return library_.Read(offset, destination, length, settings_.dllMemorySize);
}

uint64_t CLibraryDataSource::Write(uint64_t offset, const unsigned char* source, uint64_t length) {
    return library_.Write(offset, source, length, settings_.dllMemorySize);
}

SourceCapabilities CLibraryDataSource::Capabilities() const {
    SourceCapabilities can;
    can.write = true;
    can.refresh = true;
    return can;
}
