/*
 * Serves a script run on behalf of the main window. Begin puts a progress bar on the data area and
 * watches that area for resizes. End removes the bar and the watch and forgets the interpreter.
 * Progress and LetEventsThrough process pending events once with a filter on the whole
 * application. During that pass, FilterDuringDispatch drops user input, turns Esc into AbortRun
 * and refuses to close the main window. dispatching_ stops reentry: a Progress or LetEventsThrough
 * call made during that processing returns at once.
 */
#include "view/CWindowScriptHost.h"

#include "engine/CFlowManager.h"
#include "platform/CodePage932.h"
#include "session/CEditorSession.h"
#include "settings/CTextTable.h"
#include "uikit/CUserPrompt.h"
#include "view/CDataView.h"
#include "view/ISymbolHost.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QProgressBar>
#include <QWindow>
#include <optional>

namespace {

// Script text is in code page 932; Qt needs UTF-16.
QString FromSystem(const std::string& text) {
    return QString::fromStdU16String(CodePage932::ToUtf16(text));
}

// The wait cursor of a run gives way to the normal one while the script asks the user something.
class NormalCursor {
public:
    NormalCursor() {
        // Acts only when an override cursor is set, and removes one level of it.
        if (const QCursor* cursor = QApplication::overrideCursor()) {
            saved_ = *cursor;
            QApplication::restoreOverrideCursor();
        }
    }
    ~NormalCursor() {
        if (saved_) {
            QApplication::setOverrideCursor(*saved_);
        }
    }
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

private:
    std::optional<QCursor> saved_;
};

bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

CWindowScriptHost::CWindowScriptHost(ISymbolHost& window) : window_(window) {}

// Removes the bar and its filter when the host is destroyed during a run.
CWindowScriptHost::~CWindowScriptHost() {
    End();
}

void CWindowScriptHost::Begin() {
    // A second Begin keeps the existing bar. With no data area there is no bar, and Progress then
    // does nothing.
    if (bar_ != nullptr) {
        return;
    }
    CDataView* area = window_.DataView();
    if (area == nullptr) {
        return;
    }
    // A child of the data area, so Qt deletes it with the area. bar_ is a QPointer, so it then
    // reads null.
    bar_ = new QProgressBar(area);
    bar_->setObjectName("scriptProgress");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFocusPolicy(Qt::NoFocus);
    PlaceBar();
    bar_->show();
    bar_->raise();
    // The bar keeps the width of the data area when the window is resized during the run.
    area->installEventFilter(this);
}

void CWindowScriptHost::End() {
    // The interpreter is forgotten first, so AbortRun returns false after End.
    running_ = nullptr;
    if (bar_ != nullptr) {
        if (QWidget* area = bar_->parentWidget()) {
            area->removeEventFilter(this);
        }
        // The QPointer reads null after the delete, so a later Begin creates a new bar.
        delete bar_;
    }
}

void CWindowScriptHost::PlaceBar() {
    if (bar_ == nullptr) {
        return;
    }
    const QWidget* area = bar_->parentWidget();
    // One row of the data area high. With no view or a zero row height, CharHeight plus 2 is used;
    // for example 14 gives 16.
    const int rowHeight = window_.DataView() != nullptr ? window_.DataView()->Geometry().RowHeight() : 0;
    bar_->setGeometry(0, 0, area->width(), rowHeight > 0 ? rowHeight : window_.CharHeight() + 2);
}

bool CWindowScriptHost::AbortRun() {
    if (running_ == nullptr) {
        return false;
    }
    running_->Abort();
    return true;
}

int CWindowScriptHost::MessageBox(const std::string& text, const std::string& caption, uint32_t style) {
    // The normal cursor is shown while the dialog is open, and the wait cursor comes back when it
    // closes.
    NormalCursor cursor;
    return window_.Prompt().MessageBox(window_.DialogWindow(), FromSystem(text), FromSystem(caption), style);
}

bool CWindowScriptHost::InputData(const std::string& prompt, const std::string& title, int valueType,
                                  std::string& text) {
    NormalCursor cursor;
    return window_.Prompt().InputData(window_.DialogWindow(), FromSystem(prompt), FromSystem(title),
                                      valueType, CTextTable::Language(), text);
}

bool CWindowScriptHost::CopyText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    clipboard->setText(FromSystem(text), QClipboard::Clipboard);
    return true;
}

std::string CWindowScriptHost::PasteText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return std::string();
    }
    // Characters without a code page 932 form arrive as "?".
    return CodePage932::FromUtf16(clipboard->text(QClipboard::Clipboard).toStdU16String());
}

void CWindowScriptHost::Progress(int percent) {
    if (bar_ == nullptr || dispatching_) {
        return;
    }
    // Clamped to the bar's range: -5 gives 0 and 130 gives 100. repaint draws at once, before any
    // event is processed.
    bar_->setValue(percent < 0 ? 0 : (percent > 100 ? 100 : percent));
    bar_->repaint();
    LetEventsThrough();
}

void CWindowScriptHost::LetEventsThrough() {
    if (bar_ == nullptr || dispatching_) {
        return;
    }
    // Let the pending events through once: painting goes on and Esc can stop the run.
    dispatching_ = true;
    // The filter sees every object's events, but only during this one processEvents call.
    qApp->installEventFilter(this);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    dispatching_ = false;
}

void CWindowScriptHost::SetRunning(CFlowManager* flow) {
    running_ = flow;
}

bool CWindowScriptHost::eventFilter(QObject* watched, QEvent* event) {
    // The filter serves both roles: the application-wide filter during dispatch and the data
    // area's resize watch.
    if (dispatching_ && FilterDuringDispatch(watched, event)) {
        return true;
    }
    if (bar_ != nullptr && watched == bar_->parentWidget() && event->type() == QEvent::Resize) {
        PlaceBar();
    }
    return QObject::eventFilter(watched, event);
}

bool CWindowScriptHost::FilterDuringDispatch(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The main window is matched both as a widget and as its native window, and its close is
    // refused.
    if (type == QEvent::Close &&
        (watched == window_.DialogWindow() || watched == window_.DialogWindow()->windowHandle())) {
        event->ignore();
        return true;
    }
    // Events of other objects, such as timers, pass unchanged.
    if (!watched->isWidgetType() && !watched->isWindowType()) {
        return false;
    }
    // Paint, resize and other non-input events pass, so the window keeps drawing.
    if (!IsUserInput(type)) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Taken here, so that no shortcut fires and the key press itself reaches this filter.
        event->accept();
        return true;
    }
    // Esc aborts the run, and the key is still taken so it does not reach the data area.
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        AbortRun();
    }
    return true;
}
