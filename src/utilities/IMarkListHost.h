#pragma once

#include <cstdint>

class CDataStore;
class QWidget;

// What the mark list needs of the window: the data with its marks, a jump, and a parent for the dialog.
class IMarkListHost {
public:
    virtual ~IMarkListHost() = default;
    virtual CDataStore& MarkedData() = 0;
    // Moves the cursor of the current pane there and scrolls it into view.
    virtual void JumpToMark(uint64_t offset) = 0;
    virtual QWidget* MarkListParent() = 0;
};
