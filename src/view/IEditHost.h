#pragma once

#include <cstdint>

class CDataView;
class CEditorSession;
class CUserPrompt;
class QWidget;

// What the editing, navigation and mark commands need from the window: the session they edit, the user
// prompt, the parent of their dialogs, the data area to scroll and repaint, the window's jumps and the status
// panes they bring up to date.
class IEditHost {
public:
    virtual ~IEditHost() = default;
    virtual CEditorSession& Session() = 0;
    virtual CUserPrompt& Prompt() = 0;
    virtual QWidget* DialogWindow() = 0;
    // The data area; null until the window has been created.
    virtual CDataView* DataView() const = 0;
    virtual void JumpTop() = 0;
    virtual void JumpEnd() = 0;
    virtual void ShowAddressPane() = 0;
    virtual void ShowSizePane(int64_t size) = 0;
    virtual void ShowUndoPane() = 0;
    // Menus and tool bar follow the enabling and checks of the commands.
    virtual void UpdateCommandStates() = 0;
};
