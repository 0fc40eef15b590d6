#pragma once

#include <cstdint>

class QFont;
class QString;

// What the data area needs from its window besides the session: the display font and its metrics, the
// address pane to bring up to date after the cursor moved, and where the editing keys and commands go.
class IDataViewHost {
public:
    virtual ~IDataViewHost() = default;
    virtual const QFont& DisplayFont() const = 0;
    virtual int CharHeight() const = 0;
    virtual int HexCharWidth() const = 0;
    virtual int MaxCharWidth() const = 0;
    virtual void ShowAddressPane() = 0;
    virtual void OnTypedText(const QString& text) = 0;
    virtual void OnDeleteKey() = 0;
    virtual void OnBackspaceKey() = 0;
    // Esc: a running script stops.
    virtual void OnEscapeKey() = 0;
    virtual void ToggleInsertMode() = 0;
    virtual void OpenWriteDialogAt(uint64_t offset) = 0;
    // Runs a command as its menu item would (Enter runs Write).
    virtual void OnCommand(int command) = 0;
};
