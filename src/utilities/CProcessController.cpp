/*
 * Runs the Open Process and Run Program commands. Each first asks the host whether the data may be
 * replaced, then gets a PID from the list dialog, from a test chooser or by starting a child, and
 * OpenPid attaches the host's data store to that process. Every failure is reported through the
 * host's ShowMessage. Children started here are kept in children_ and killed in the destructor.
 */
#include "utilities/CProcessController.h"

#include "data/CDataStore.h"
#include "data/ProcessDenialText.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "utilities/COpenProcessDlg.h"
#include "utilities/IProcessHost.h"
#include "utilities/ToolText.h"

#include <QApplication>
#include <QProcess>

CProcessController::CProcessController(IProcessHost& host) : host_(host) {}

CProcessController::~CProcessController() {
    // Each child is killed and given up to a second to exit before its QProcess is destroyed.
    for (std::unique_ptr<QProcess>& child : children_) {
        child->kill();
        child->waitForFinished(1000);
    }
}

void CProcessController::Register(CCommandTable& commands) {
    commands.Register(ID_OPEN_PROCESS, [this] { OnOpenProcess(); });
    commands.Register(ID_RUN_PROGRAM, [this] { OnRunProgram(); });
}

void CProcessController::OnRunProgram() {
    if (!host_.MayReplaceData()) {
        return;
    }
    const QString program = host_.ChooseProgram();
    if (!program.isEmpty()) {
        RunProgram(program);
    }
}

bool CProcessController::RunProgram(const QString& program) {
    auto child = std::make_unique<QProcess>();
    child->setProgram(program);
    // The child's output and errors go to the editor's own standard streams.
    child->setProcessChannelMode(QProcess::ForwardedChannels);
    child->start();
    // If the child has not started within five seconds, the message names the program and Qt's
    // error text, and the QProcess is freed when child goes out of scope.
    if (!child->waitForStarted(5000)) {
        host_.ShowMessage(ToolText(T_RUN_PROGRAM_FAILED, host_.Language()) + program + " (" +
                          child->errorString() + ")");
        return false;
    }
    const int pid = static_cast<int>(child->processId());
    // The child is kept whether or not the attach below succeeds.
    children_.push_back(std::move(child));
    return OpenPid(pid);
}

int CProcessController::Choose() {
    if (chooser_) {
        return chooser_();
    }
    COpenProcessDlg dialog(ListProcesses(), host_.Language(), host_.DialogParent());
    return dialog.exec() == QDialog::Accepted ? dialog.SelectedPid() : 0;
}

void CProcessController::OnOpenProcess() {
    if (!host_.MayReplaceData()) {
        return;
    }
    const int pid = Choose();
    // 0 means the choice was cancelled.
    if (pid > 0) {
        OpenPid(pid);
    }
}

bool CProcessController::OpenPid(int pid) {
    ProcessDenial denial = ProcessDenial::None;
    ProcessFacts facts;
    // The wait cursor covers only the attach and is restored before any message is shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = host_.ProcessData().AttachProcess(pid, denial, facts);
    QApplication::restoreOverrideCursor();
    if (!opened) {
        host_.ShowMessage(QString::fromStdString(ProcessDenialText(denial, facts, pid, host_.Language())));
        return false;
    }
    host_.AfterProcessOpened();
    return true;
}
