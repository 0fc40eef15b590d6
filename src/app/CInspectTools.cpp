/*
 * Hosts the inspector, mark list and copy-as-code controllers on the main window. The constructor
 * makes them, registers their commands and ties the inspector to the frame's cursor and language
 * signals. It also restores the inspector's visibility from the settings. The destructor
 * disconnects those signals and unregisters the same commands. A CMarkKeeper over the store holds
 * the file's marks; Shutdown flushes it and records whether the inspector is shown.
 */
#include "app/CInspectTools.h"

#include "app/CWindowTaskProgress.h"
#include "data/CMarkKeeper.h"
#include "settings/CommandIds.h"
#include "uikit/CUserPrompt.h"
#include "utilities/CCopyAsCodeController.h"
#include "utilities/CInspectorController.h"
#include "utilities/CMarkListController.h"
#include "view/CDataView.h"
#include "view/CEditActions.h"
#include "view/CMainFrame.h"

#include <QDockWidget>

CInspectTools::CInspectTools(CMainFrame& frame) : frame(frame) {
    keeper = std::make_unique<CMarkKeeper>(frame.Store());
    inspector = std::make_unique<CInspectorController>(*this);
    markList = std::make_unique<CMarkListController>(*this);
    copyAsCode = std::make_unique<CCopyAsCodeController>(*this);
    inspector->Register(frame.Commands());
    markList->Register(frame.Commands());
    copyAsCode->Register(frame.Commands());
    // The lambdas capture the raw controller, so the destructor disconnects them before inspector
    // is freed.
    CInspectorController* shown = inspector.get();
    valuesShown =
        QObject::connect(&frame, &CMainFrame::CursorValuesShown, &frame, [shown] { shown->Refresh(); });
    languageApplied =
        QObject::connect(&frame, &CMainFrame::LanguageApplied, &frame, [shown] { shown->ApplyLanguage(); });
    // The dock comes back as the last session left it.
    if (frame.Settings().inspectorShown) {
        // The dock is toggled only when the stored flag is nonzero; zero leaves it as created.
        inspector->Toggle();
    }
}

CInspectTools::~CInspectTools() {
    QObject::disconnect(valuesShown);
    QObject::disconnect(languageApplied);
    for (int command : {ID_VIEW_INSPECTOR, ID_MARK_LIST, ID_COPY_AS_C, ID_COPY_AS_PYTHON, ID_COPY_AS_HEX,
                        ID_COPY_AS_BASE64}) {
        frame.Commands().Unregister(command);
    }
}

void CInspectTools::Shutdown() {
    keeper->Flush();
    // Stored as 1 or 0, which the constructor reads back at the next start.
    frame.Settings().inspectorShown = inspector->IsShown() ? 1 : 0;
}

CDataStore& CInspectTools::InspectedData() {
    return frame.Store();
}

int CInspectTools::ViewLittleEndian() const {
    return frame.LittleEndian();
}

void CInspectTools::AddDock(QDockWidget* dock) {
    // Each new dock is parented to the frame, placed at the right edge and starts hidden; showing
    // it is left to the controller.
    dock->setParent(&frame);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
}

void CInspectTools::ShowMessage(const QString& text) {
    frame.Prompt().Message(&frame, text);
}

void CInspectTools::AfterInspectorWrite() {
    // After the inspector writes bytes, the view is repainted and the address and undo panes are
    // shown again.
    frame.DataView()->RepaintAll();
    frame.ShowAddressPane();
    frame.ShowUndoPane();
}

void CInspectTools::FocusData() {
    frame.DataView()->setFocus();
}

CDataStore& CInspectTools::MarkedData() {
    return frame.Store();
}

void CInspectTools::JumpToMark(uint64_t offset) {
    frame.MoveCursorTo(offset);
}

QWidget* CInspectTools::MarkListParent() {
    return &frame;
}

CDataStore& CInspectTools::CopiedData() {
    return frame.Store();
}

uint64_t CInspectTools::CopyTextLimit() const {
    return CEditActions::CopyTextLimit();
}

std::unique_ptr<ITaskProgress> CInspectTools::StartProgress(const QString& label) {
    return std::make_unique<CWindowTaskProgress>(&frame, label);
}
