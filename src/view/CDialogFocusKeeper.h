#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>

class QWidget;

// When one of the program's dialogs closes and no window took the focus (no window manager hands it back),
// the main window takes it again and gives it to its focus widget, so that the keys typed next reach the
// data.
class CDialogFocusKeeper : public QObject {
    Q_OBJECT
public:
    // focusTarget: the widget that takes the keys (may be null before the window is created).
    CDialogFocusKeeper(QWidget& window, std::function<QWidget*()> focusTarget);

private:
    void OnFocusWindowChanged(QWindow* now);

    QWidget& window_;
    std::function<QWidget*()> focusTarget_;
    QPointer<QWindow> lastFocusWindow_;
};
