#pragma once

struct KivranSettings;
class QWidget;

// The main window's rectangle in the settings: applied (clamped to the screen) before the window is shown,
// and remembered while the window is in its normal state, so that a maximized window comes back to the
// rectangle it had before.
class CWindowPlacement {
public:
    static void Apply(QWidget& window, const KivranSettings& settings);
    static void Remember(const QWidget& window, KivranSettings& settings);
};
