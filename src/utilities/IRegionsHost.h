#pragma once

#include <cstdint>

class CDataStore;
class QDockWidget;

// What the Regions dock needs of the window: the data with its cursor, the language, a place for its dock,
// and a jump of the cursor.
class IRegionsHost {
public:
    virtual ~IRegionsHost() = default;
    virtual const CDataStore& RegionData() const = 0;
    virtual int Language() const = 0;
    // Puts the dock beside the data, hidden.
    virtual void AddRegionsDock(QDockWidget* dock) = 0;
    // Moves the cursor to a data offset and brings it into view.
    virtual void JumpTo(uint64_t offset) = 0;
};
