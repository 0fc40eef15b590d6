#pragma once

#include <cstdint>

class CDataView;
class CEditorSession;
class CUserPrompt;
class QWidget;

// What the file commands need from the window: the session whose data they replace and save, the user
// prompt, the parent of their dialogs, and the window parts that follow other data: the data area, the
// title, the recent-files menu, the status panes, the SYMBOL button and the refresh timer of a data source.
class IFileHost {
public:
    virtual ~IFileHost() = default;
    virtual CEditorSession& Session() = 0;
    virtual CUserPrompt& Prompt() = 0;
    virtual QWidget* DialogWindow() = 0;
    // The data area; null until the window has been created.
    virtual CDataView* DataView() const = 0;
    virtual void UpdateTitle() = 0;
    virtual void UpdateRecentMenu() = 0;
    virtual void RefreshStatus() = 0;
    virtual void ShowSizePane(int64_t size) = 0;
    virtual void UpdateSymbolButton() = 0;
    virtual void StopRefreshTimer() = 0;
};
