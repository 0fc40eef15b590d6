/*
 * Gives the Open Process, Run Program and Regions dock controllers their host interface over the
 * main window, and hands them the file commands' prompt for unsaved changes. The constructor
 * creates both controllers, registers their commands in the window's command table and connects
 * two window signals to the Regions controller. The destructor undoes these steps before the
 * controllers are freed. Dialogs, messages, the store and cursor moves all go to the same window,
 * and AfterProcessOpened resets the window's view once a process's memory becomes the data.
 */
#include "app/CProcessTools.h"

#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "uikit/CUserPrompt.h"
#include "utilities/CProcessController.h"
#include "utilities/CRegionsController.h"
#include "view/CDataView.h"
#include "view/CFileCommands.h"
#include "view/CMainFrame.h"

#include <QDockWidget>

namespace {

// A menu label as a dialog title: without its access key.
QString PlainText(TextId id) {
    // Example: a label "Run Program(&R)..." loses its four-character "(&R)" and then its "...",
    // giving "Run Program".
    QString text = QString::fromStdString(CTextTable::Text(id));
    const int mark = text.indexOf(QLatin1String("(&"));
    if (mark >= 0) {
        text.remove(mark, 4);
    }
    return text.remove('&').remove(QLatin1String("..."));
}

} // namespace

// The controllers must exist before their commands are registered, and the regions controller must
// exist before the lambdas capture its raw pointer.
CProcessTools::CProcessTools(CMainFrame& frame, CFileCommands& files) : frame(frame), files(files) {
    controller = std::make_unique<CProcessController>(*this);
    controller->Register(frame.Commands());
    regions = std::make_unique<CRegionsController>(*this);
    regions->Register(frame.Commands());
    // The refresh ticks show the cursor's values again, so the dock follows both the cursor and the mappings.
    CRegionsController* shown = regions.get();
    cursorShown =
        QObject::connect(&frame, &CMainFrame::CursorValuesShown, &frame, [shown] { shown->Refresh(); });
    languageApplied =
        QObject::connect(&frame, &CMainFrame::LanguageApplied, &frame, [shown] { shown->ApplyLanguage(); });
}

// The lambdas hold a raw pointer to the regions controller, and their context object is the
// window, which outlives this object. They must therefore be disconnected here, before the members
// are destroyed.
CProcessTools::~CProcessTools() {
    QObject::disconnect(cursorShown);
    QObject::disconnect(languageApplied);
    for (int command : {ID_OPEN_PROCESS, ID_RUN_PROGRAM, ID_VIEW_REGIONS}) {
        frame.Commands().Unregister(command);
    }
}

CDataStore& CProcessTools::ProcessData() {
    return frame.Store();
}

int CProcessTools::Language() const {
    return CTextTable::Language();
}

const CDataStore& CProcessTools::RegionData() const {
    return frame.Store();
}

void CProcessTools::AddRegionsDock(QDockWidget* dock) {
    dock->setParent(&frame);
    frame.addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->hide();
}

void CProcessTools::JumpTo(uint64_t offset) {
    CDataStore& data = frame.Store();
    // Offsets at or past the end of the data are ignored without any message.
    if (offset >= data.GetDataSize()) {
        return;
    }
    PaneSelection& pane = data.Pane(data.CurrentPane());
    // An anchor equal to the end makes an empty selection at the offset in the current pane.
    pane.selAnchor = pane.selEnd = offset;
    frame.MoveCursorTo(offset);
    frame.DataView()->RepaintAll();
    frame.ShowAddressPane();
}

QWidget* CProcessTools::DialogParent() {
    return &frame;
}

void CProcessTools::ShowMessage(const QString& text) {
    frame.Prompt().Message(&frame, text);
}

QString CProcessTools::ChooseProgram() {
    return frame.Prompt().OpenFileName(&frame, PlainText(T_RUN_PROGRAM), QString(), QString());
}

bool CProcessTools::MayReplaceData() {
    return files.AskSaveChanges();
}

void CProcessTools::AfterProcessOpened() {
    // The timer is stopped while the panes, title, status and cursor are reset to the new source,
    // and restarted once they are. Command states are updated last, so they reflect the new data.
    frame.StopRefreshTimer();
    frame.ShowModePanes(frame.Store().AttachedSource(), frame.Store().AccessFlags(), 0);
    frame.UpdateTitle();
    frame.RefreshStatus();
    frame.MoveCursorTo(0);
    frame.DataView()->RepaintAll();
    frame.StartRefreshTimer();
    frame.UpdateCommandStates();
}
