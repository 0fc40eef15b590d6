#pragma once

class CDataView;
class CEditorSession;

// What the view commands need from the window: the session whose display format they change, the data area
// they split, scroll and move the cursor in, and the bars that follow the change.
class IViewCommandsHost {
public:
    virtual ~IViewCommandsHost() = default;
    virtual CEditorSession& Session() = 0;
    // The data area; null until the window has been created.
    virtual CDataView* DataView() const = 0;
    // Byte order (1 little-endian); the data, the numeric bar and the menu checks follow.
    virtual void SetByteOrder(int little) = 0;
    // The menu checks follow the commands' checked states.
    virtual void UpdateFormatChecks() = 0;
    virtual void ShowAddressPane() = 0;
    virtual void ShowCharSetPane() = 0;
};
