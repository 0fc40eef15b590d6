/*
 * Builds a fixed, icon-only tool bar from kToolButtons and turns each button press into a Command
 * signal that carries the button's command id. Each action stores its id in its data. Relabel and
 * EnableCommand find buttons by scanning the bar's actions and reading that id back, so no
 * separate map is kept.
 */
#include "view/CMainToolBar.h"

#include "settings/CKeyGroups.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "view/CToolIcons.h"

#include <QAction>

namespace {

// Tool bar buttons, left to right; 0 is a separator.
const int kToolButtons[] = {ID_FILE_OPEN,
                            ID_FILE_SAVE,
                            0,
                            ID_CUT,
                            ID_COPY,
                            ID_PASTE,
                            0,
                            ID_UNDO,
                            ID_REDO,
                            0,
                            ID_JUMP_TOP,
                            ID_JUMP_END,
                            ID_JUMP_TO,
                            0,
                            ID_SYMBOL_SEARCH,
                            ID_SYMBOL_SEARCH_FORWARD,
                            ID_SYMBOL_SEARCH_BACKWARD,
                            0,
                            ID_SEARCH,
                            ID_SEARCH_FORWARD,
                            ID_SEARCH_BACKWARD,
                            0,
                            ID_MARK_TOGGLE,
                            ID_MARK_NEXT,
                            ID_MARK_PREV};

} // namespace

CMainToolBar::CMainToolBar(QWidget* parent) : QToolBar(parent) {
    setObjectName("toolBar");
    setMovable(false);
    setIconSize(QSize(16, 15));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int command : kToolButtons) {
        // A zero entry adds a separator instead of a button.
        if (command == 0) {
            addSeparator();
            continue;
        }
        // The text is left empty here; Relabel supplies the tips later, in whichever language is
        // current then.
        QAction* action = addAction(CToolIcons::Icon(command), QString());
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { emit Command(command); });
    }
}

void CMainToolBar::Relabel() {
    for (QAction* action : actions()) {
        // Buttons whose command has no label (a negative result) keep whatever tip they already
        // had.
        const int label = CKeyGroups::LabelOf(action->data().toInt());
        if (label >= 0) {
            // The tip is the menu label exactly as stored, with its "&".
            action->setToolTip(QString::fromStdString(CTextTable::Text(static_cast<TextId>(label))));
            // The status bar shows the same text as the tip, "&" included.
            action->setStatusTip(action->toolTip());
        }
    }
}

void CMainToolBar::EnableCommand(int command, bool on) {
    for (QAction* action : actions()) {
        // The loop does not stop at the first match, so every button carrying this id is changed.
        if (action->data().toInt() == command) {
            action->setEnabled(on);
        }
    }
}
