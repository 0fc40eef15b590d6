/*
 * Adapts the main window to the file-watch controller. The controller is made here with this
 * object as its host, and it registers on the window's command table; the destructor takes the
 * reload command off again. Each host call forwards to the frame's store, prompt, difference list,
 * view or status. DataInUse folds three conditions into one answer: a modal dialog, a deferred
 * view and the script-busy callback.
 */
#include "app/CFileWatchTools.h"

#include "data/CDataStore.h"
#include "data/DataMessage.h"
#include "settings/CommandIds.h"
#include "uikit/CUserPrompt.h"
#include "utilities/CFileWatchController.h"
#include "utilities/ToolText.h"
#include "view/CDataView.h"
#include "view/CLongTaskProgress.h"
#include "view/CMainFrame.h"

#include <QApplication>
#include <QFile>

namespace {
IFileWatchHost::Answer FromPrompt(CUserPrompt::Answer answer) {
    // Yes and Ok both become Yes; any other prompt answer becomes Cancel.
    switch (answer) {
    case CUserPrompt::Yes:
    case CUserPrompt::Ok:
        return IFileWatchHost::Yes;
    case CUserPrompt::No:
        return IFileWatchHost::No;
    default:
        return IFileWatchHost::Cancel;
    }
}
} // namespace

CFileWatchTools::CFileWatchTools(CMainFrame& frame, std::function<bool()> scriptsBusy)
    : frame_(frame), scriptsBusy_(std::move(scriptsBusy)),
      controller_(std::make_unique<CFileWatchController>(*this)) {
    controller_->Register(frame_.Commands());
}

CFileWatchTools::~CFileWatchTools() {
    // The reload command leaves the table here; controller_ itself is destroyed afterwards with
    // the members.
    frame_.Commands().Unregister(ID_FILE_RELOAD);
}

CDataStore& CFileWatchTools::WatchedData() {
    return frame_.Store();
}

int CFileWatchTools::Language() const {
    return frame_.Language();
}

IFileWatchHost::Answer CFileWatchTools::AskYesNo(const QString& text) {
    return FromPrompt(frame_.Prompt().AskYesNo(&frame_, text));
}

IFileWatchHost::Answer CFileWatchTools::AskYesNoCancel(const QString& text) {
    return FromPrompt(frame_.Prompt().AskYesNoCancel(&frame_, text));
}

void CFileWatchTools::ShowMessage(const QString& text) {
    frame_.Prompt().Message(&frame_, text);
}

QString CFileWatchTools::ChooseSaveName(const QString& title) {
    return frame_.Prompt().SaveFileName(&frame_, title, QString(), QString());
}

bool CFileWatchTools::WriteDataTo(const QString& path) {
    CDataStore& store = frame_.Store();
    CLongTaskProgress progress(&frame_, ToolText(T_WATCH_SAVE_TITLE, Language()));
    // The callback captures the local progress dialog by reference. It is cleared right after
    // SaveFile, before progress goes out of scope.
    store.SetSaveProgress([&progress](uint64_t done, uint64_t total) { return progress.Step(done, total); });
    // QFile::encodeName turns the path into the file system's encoding before it reaches the
    // store.
    const bool saved = store.SaveFile(QFile::encodeName(path).toStdString());
    store.SetSaveProgress(nullptr);
    if (!saved) {
        // A failed save is reported as stopped when the progress was cancelled, otherwise as a
        // write failure. The message is shown here, so callers only check the result.
        const DataMessage why = progress.Cancelled() ? DataMessage::SaveStopped : DataMessage::CannotWrite;
        ShowMessage(QString::fromStdString(DataMessageText(why, Language())));
    }
    return saved;
}

void CFileWatchTools::ClearDifferences() {
    frame_.Differences().Clear();
}

bool CFileWatchTools::AddDifference(uint64_t offset) {
    return frame_.Differences().Add(offset);
}

void CFileWatchTools::ShowDifferences() {
    frame_.DataView()->RepaintAll();
    // "Jump to next different data" follows the differences now, not when a menu opens.
    frame_.UpdateCommandStates();
}

void CFileWatchTools::DataReloaded() {
    frame_.UpdateTitle();
    frame_.RefreshStatus();
    // The address column may widen or narrow with the size; the rows shown stay.
    frame_.DataView()->Relayout();
}

bool CFileWatchTools::DataInUse() const {
    // An empty scriptsBusy_ counts as no script running.
    return QApplication::activeModalWidget() != nullptr ||
           (frame_.DataView() != nullptr && frame_.DataView()->IsDeferred()) ||
           (scriptsBusy_ && scriptsBusy_());
}

void CFileWatchTools::ReadShownRows() {
    // Without a data view there is nothing to repaint.
    if (frame_.DataView() != nullptr) {
        frame_.DataView()->RepaintAll();
    }
}
