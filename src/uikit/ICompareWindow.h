#pragma once

#include <cstdint>

class CDataStore;
class CDifferenceList;
class CInstanceChannel;
class CUserPrompt;
class QWidget;

// What the compare commands need from the main window: its data, the different data it records, the link to
// other running copies, the user prompt, the window itself (dialogs, placement side by side) and a few view
// operations: move the cursor, hold and release the picture while a comparison runs, repaint.
class ICompareWindow {
public:
    virtual ~ICompareWindow() = default;

    virtual CDataStore& Store() = 0;
    virtual CDifferenceList& Differences() = 0;
    virtual CInstanceChannel& Channel() = 0;
    virtual CUserPrompt& Prompt() = 0;
    virtual QWidget* DialogWindow() = 0;

    virtual void MoveCursorTo(uint64_t offset) = 0;
    // True when the offset is shown in one of the panes.
    virtual bool IsOffsetShown(uint64_t offset) const = 0;
    // While held the view keeps its last picture; released, it is laid out and drawn again with the address
    // pane brought up to date. Held by someone else (a replace on another thread) is held too.
    virtual bool IsViewHeld() const = 0;
    virtual void HoldView(bool held) = 0;
    virtual void RepaintView() = 0;
};
