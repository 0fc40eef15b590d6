#pragma once

#include <QString>

class CDataStore;
class QDockWidget;

// What the data inspector needs of the window: the data and its cursor, the view's byte order, a place for
// its dock, messages, and a repaint after it wrote.
class IInspectorHost {
public:
    virtual ~IInspectorHost() = default;
    virtual CDataStore& InspectedData() = 0;
    // 1 when the view shows numbers little-endian.
    virtual int ViewLittleEndian() const = 0;
    // Puts the dock beside the data, hidden.
    virtual void AddDock(QDockWidget* dock) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    // The bytes at the cursor were rewritten: the view and the bars show them.
    virtual void AfterInspectorWrite() = 0;
    // A typed value was taken (or refused): the keys go to the data again.
    virtual void FocusData() = 0;
};
