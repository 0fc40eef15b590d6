/*
 * Answers the find-all, checksum and file-compare hosts by forwarding each call to the main window
 * it holds by reference. Data, selection, settings, dialogs and messages all come from that
 * window, and the difference list lives in its Differences object. ShowDifferences is meant to
 * follow the Clear and Add calls, so the view and command states show the whole new list.
 */
#include "app/CToolsHost.h"

#include "app/CWindowTaskProgress.h"
#include "uikit/CUserPrompt.h"
#include "view/CDataView.h"
#include "view/CMainFrame.h"

#include <QDockWidget>
#include <algorithm>

CToolsHost::CToolsHost(CMainFrame& frame) : frame_(frame) {}

const CDataStore& CToolsHost::Data() const {
    return frame_.Store();
}

int CToolsHost::Language() const {
    return frame_.Language();
}

int CToolsHost::DecimalAddress() const {
    return frame_.DecimalAddress();
}

QWidget* CToolsHost::DialogParent() {
    return &frame_;
}

void CToolsHost::ShowMessage(const QString& text) {
    frame_.Prompt().Message(&frame_, text);
}

std::unique_ptr<ITaskProgress> CToolsHost::StartProgress(const QString& label) {
    // The caller owns the returned progress dialog, which lasts as long as the caller keeps it,
    // parented to the window.
    return std::make_unique<CWindowTaskProgress>(&frame_, label);
}

bool CToolsHost::Selection(uint64_t& start, uint64_t& end) const {
    // Forwards the store's answer, filling start and end through the references.
    return frame_.Store().CurrentSelection(start, end);
}

int CToolsHost::LittleEndian() const {
    return frame_.LittleEndian();
}

int CToolsHost::CharSet() const {
    return frame_.CharSet();
}

void CToolsHost::MoveCursorTo(uint64_t offset) {
    frame_.MoveCursorTo(offset);
}

void CToolsHost::DockAtBottom(QDockWidget* panel) {
    frame_.addDockWidget(Qt::BottomDockWidgetArea, panel);
}

QString CToolsHost::ChooseFile(const QString& title) {
    return frame_.Prompt().OpenFileName(&frame_, title, QString(), QString());
}

void CToolsHost::ClearDifferences() {
    frame_.Differences().Clear();
}

bool CToolsHost::AddDifference(uint64_t offset) {
    // Passes on the Differences object's answer for this offset unchanged.
    return frame_.Differences().Add(offset);
}

void CToolsHost::ShowDifferences() {
    frame_.DataView()->RepaintAll();
    // "Jump to next different data" follows the differences now, not when a menu opens.
    frame_.UpdateCommandStates();
}
