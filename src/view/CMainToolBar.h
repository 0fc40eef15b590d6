#pragma once

#include <QToolBar>

// The tool bar of the main window: file, clipboard, undo, jump, symbol search, search and mark buttons, each
// running its command and showing its menu label as the tip.
class CMainToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CMainToolBar(QWidget* parent);

    // The tips in the current language.
    void Relabel();
    // Enables or disables the button of a command (none: nothing happens).
    void EnableCommand(int command, bool on);

signals:
    void Command(int command);
};
