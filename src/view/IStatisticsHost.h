#pragma once

#include <cstdint>

class CDataStore;
class QString;
class QWidget;

// What the statistics need from the window: the data and the selection, a parent for the dialog, find all of
// one byte value, a cursor move and messages.
class IStatisticsHost {
public:
    virtual ~IStatisticsHost() = default;

    virtual const CDataStore& StatisticsData() const = 0;
    // The current pane's selection as [start, end); false when there is none.
    virtual bool StatisticsSelection(uint64_t& start, uint64_t& end) const = 0;
    virtual QWidget* StatisticsParent() = 0;
    // Lists every offset of a byte value with find all (in the selection, or the whole data without one).
    virtual void FindAllOfByte(unsigned char value) = 0;
    // Moves the current pane's cursor to offset and shows it.
    virtual void JumpToOffset(uint64_t offset) = 0;
    virtual void ShowStatisticsMessage(const QString& text) = 0;
};
