#pragma once

#include "utilities/IInspectorHost.h"

#include <QPointer>

class CCommandTable;
class CInspectorPanel;

// View > Data Inspector: a dock beside the data showing the bytes at the cursor as every common type, in the
// view's byte order or, one click away, the other. A value typed into a row is written over the bytes at the
// cursor as one undo step (never inserted); sources that cannot be written refuse with "cannot write", and a
// value that does not parse gives the parse error and changes nothing.
class CInspectorController {
public:
    explicit CInspectorController(IInspectorHost& host);
    ~CInspectorController();

    void Register(CCommandTable& commands);
    void Toggle();
    bool IsShown() const;
    // Shows the values at the cursor again (the cursor moved, the data or the byte order changed).
    void Refresh();
    void ToggleByteOrder();
    bool LittleEndian() const;
    // Writes a typed value of a row at the cursor; false when nothing was written.
    bool WriteValue(int kind, const QString& text);
    void ApplyLanguage();

    CInspectorPanel* Panel() const;

private:
    void EnsurePanel();
    bool CanWrite() const;

    IInspectorHost& host;
    QPointer<CInspectorPanel> panel;
    bool otherOrder = false;
};
