#pragma once

#include <cstdint>

class CDataView;
class CEditorSession;
class CUserPrompt;
class QWidget;

// What the symbol and macro commands and their script runs need from the window: the session whose symbol
// table and data a run uses, the user prompt, the window that parents dialogs (and whose closing a run
// refuses), the data area that shows the run's progress bar, and the view operations that follow a run or a
// symbol search.
class ISymbolHost {
public:
    virtual ~ISymbolHost() = default;
    virtual CEditorSession& Session() = 0;
    virtual CUserPrompt& Prompt() = 0;
    virtual QWidget* DialogWindow() = 0;
    // The data area; null until the window has been created.
    virtual CDataView* DataView() const = 0;
    // Height of a character of the display font, for the progress bar before the data area has rows.
    virtual int CharHeight() const = 0;
    virtual void JumpTop() = 0;
    virtual void JumpEnd() = 0;
    virtual void MoveCursorTo(uint64_t offset) = 0;
    virtual void ShowDialogCursorMark(bool shown) = 0;
    // Both panes back to their first row.
    virtual void ScrollPanesToTop() = 0;
    // After a run: the byte order the script left (1 little-endian) is shown.
    virtual void SetByteOrder(int little) = 0;
    // After the symbols changed: the SYMBOL button and the rows follow.
    virtual void UpdateSymbolButton() = 0;
    virtual void SymbolsChanged() = 0;
    // A run may have changed the data size.
    virtual void ShowSizePane(int64_t size) = 0;
};
