/*
 * Moves the main window's rectangle between the window and the settings. Apply clamps the stored
 * edges to the primary screen's size and falls back to a default size. Remember stores the edges
 * only in the normal state.
 */
#include "view/CWindowPlacement.h"

#include "settings/KivranSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CWindowPlacement::Apply(QWidget& window, const KivranSettings& settings) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024 by 768 area is assumed.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // Limits to 0 through hi. Example: left -50 becomes 0, and right 3000 on a 1920-wide screen
    // becomes 1920.
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    const int left = clamp(settings.windowLeft, area.width());
    const int right = clamp(settings.windowRight, area.width());
    const int top = clamp(settings.windowTop, area.height());
    const int bottom = clamp(settings.windowBottom, area.height());
    // An empty or inverted rectangle, such as all-zero settings, gives 900 by 600 with the
    // position left to the platform.
    if (top < bottom && left < right) {
        window.setGeometry(left, top, right - left, bottom - top);
    } else {
        window.resize(900, 600);
    }
}

void CWindowPlacement::Remember(const QWidget& window, KivranSettings& settings) {
    if (window.isMaximized() || window.isMinimized() || window.isFullScreen()) {
        return;
    }
    const QRect r = window.geometry();
    settings.windowLeft = r.left();
    settings.windowTop = r.top();
    // Right and bottom are stored as left plus width and top plus height, so Apply's right - left
    // gives the width back exactly.
    settings.windowRight = r.left() + r.width();
    settings.windowBottom = r.top() + r.height();
}
