/*
 * Watches which window holds the application's focus. When the focus leaves a window other than
 * this one, that window is now hidden, no window takes the focus and this window is still shown,
 * it reactivates this window on the next event-loop turn.
 */
#include "view/CDialogFocusKeeper.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

CDialogFocusKeeper::CDialogFocusKeeper(QWidget& window, std::function<QWidget*()> focusTarget)
    : QObject(&window), window_(window), focusTarget_(std::move(focusTarget)) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &CDialogFocusKeeper::OnFocusWindowChanged);
}

void CDialogFocusKeeper::OnFocusWindowChanged(QWindow* now) {
    QWindow* before = lastFocusWindow_.data();
    lastFocusWindow_ = now;
    if (now != nullptr || before == nullptr || before == window_.windowHandle() || before->isVisible() ||
        !window_.isVisible()) {
        return;
    }
    // Deferred, so the close finishes first; then nothing is done if focus already came back, a
    // modal dialog is open or the window was hidden meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (QGuiApplication::focusWindow() != window_.windowHandle() &&
            QApplication::activeModalWidget() == nullptr && window_.isVisible()) {
            window_.activateWindow();
            if (QWidget* target = focusTarget_()) {
                target->setFocus();
            }
        }
    });
}
