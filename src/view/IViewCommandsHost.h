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
    // The menu checks follow the commands' checked states.
    virtual void UpdateFormatChecks() = 0;
    virtual void ShowAddressPane() = 0;
    virtual void ShowNumericBar() = 0;
    virtual void ShowCharSetPane() = 0;
};
