/*
 * Carries out the main window's file commands against the session's data store and then brings the
 * window up to date. Opening, New and dropping a file first settle unsaved changes through
 * AskSaveChanges. Opening then shows the store's notices, refreshes the window and offers a
 * recovery copy before handing the path to the file-opened handler. Saves run with a progress
 * callback installed on the store only for the length of the save. A file-level flag set by
 * SetEnding stops a recovery question that returns during shutdown from acting on its answer.
 */
#include "view/CFileCommands.h"

#include "data/CRecoveryStore.h"
#include "data/DataMessage.h"
#include "platform/ExecutablePath.h"
#include "session/CEditorSession.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "uikit/CUserPrompt.h"
#include "uikit/Tr.h"
#include "view/CDataView.h"
#include "view/CLongTaskProgress.h"
#include "view/IFileHost.h"

#include <QApplication>
#include <QProcess>
#include <algorithm>
#include <vector>

namespace {
// The Save As dialog keeps its own title in both languages.
const char* const kSaveAsTitle = "ファイル名の指定";
// Every file, with or without a dot in its name.
const char* const kAllFiles = " (*)";
// Set through SetEnding and read only by OfferRecoveryCopy, after its question returns.
bool g_ending = false;
} // namespace

void CFileCommands::SetEnding(bool ending) {
    g_ending = ending;
}

CFileCommands::CFileCommands(IFileHost& host) : host(host) {}

void CFileCommands::RegisterCommands(CCommandTable& table) {
    table.Register(ID_FILE_NEW, [this] { New(); });
    table.Register(ID_FILE_OPEN, [this] { Open(); });
    // Save is enabled only while the store reports CanSave. The recent-file commands use
    // consecutive ids from ID_FILE_MRU_FIRST, and each captures its own index by value.
    table.RegisterSelfChecked(
        ID_FILE_SAVE, [this] { Save(); }, [this] { return host.Session().Store().CanSave(); });
    table.Register(ID_FILE_SAVE_AS, [this] { SaveAs(); });
    for (int index = 0; index < kRecentFileCommands; ++index) {
        table.Register(ID_FILE_MRU_FIRST + index, [this, index] { OpenRecent(index); });
    }
}

// Unmodified data is given up without a question. Yes returns whatever SaveAs returns, so
// cancelling the Save As dialog also abandons. Cancel, or any other answer, gives false.
bool CFileCommands::AskSaveChanges() {
    if (!host.Session().Store().IsModified()) {
        return true;
    }
    switch (host.Prompt().AskYesNoCancel(host.DialogWindow(), Tr(T_MSG_SAVE_CHANGES))) {
    case CUserPrompt::Yes:
        return SaveAs();
    case CUserPrompt::No:
        return true;
    default:
        return false;
    }
}

void CFileCommands::ShowOutcome(const DataOutcome& outcome) {
    // One message box per notice, in the language of the text table.
    for (const DataNotice& notice : outcome.notices) {
        host.Prompt().Message(host.DialogWindow(),
                              QString::fromStdString(DataNoticeText(notice, CTextTable::Language())));
    }
}

void CFileCommands::AfterSourceChange() {
    host.StopRefreshTimer();
    // The session settings take the store's mode, so they follow whatever the new source was
    // opened as.
    host.Session().Settings().mode = host.Session().Store().Mode();
    host.UpdateRecentMenu();
    host.UpdateTitle();
    host.RefreshStatus();
    host.DataView()->RepaintAll();
}

bool CFileCommands::OpenFile(const QString& path, bool askSave) {
    if (askSave && !AskSaveChanges()) {
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DataOutcome outcome = host.Session().Store().OpenFile(path.toStdString());
    QApplication::restoreOverrideCursor();
    // Notices and the window refresh come even when opening fails, since the store may have
    // changed what it shows.
    ShowOutcome(outcome);
    AfterSourceChange();
    if (outcome.success) {
        // Before the symbols are laid over the data: they are to see the bytes the user chose.
        OfferRecoveryCopy();
        if (fileOpened) {
            fileOpened(path);
        }
    }
    return outcome.success;
}

void CFileCommands::OfferRecoveryCopy() {
    CDataStore& store = host.Session().Store();
    const CRecoveryStore recovery;
    // Data shown read-only cannot take the copy's bytes: the copy waits for an open that can.
    if (store.Mode() != CDataStore::kModeFile || !store.CanInsertOrDelete() ||
        !recovery.Has(store.FilePath())) {
        return;
    }
    // The path is copied before the question so that the same path is used for loading and for
    // removal.
    const std::string path = store.FilePath();
    const CUserPrompt::Answer answer = host.Prompt().AskYesNo(host.DialogWindow(), Tr(T_MSG_RECOVERY_OFFER));
    // During a signal-driven end the answer is not the user's, so nothing is loaded and the copy
    // stays on disk.
    if (g_ending) {
        return;
    }
    if (answer == CUserPrompt::Yes && recovery.HasEdits(path)) {
        // The edits of a file read from disk, laid over it again.
        if (store.RestoreRecoveryEdits(recovery)) {
            AfterRecovery();
        } else {
            host.Prompt().Message(host.DialogWindow(), Tr(T_MSG_CANNOT_READ_FILE));
        }
    } else if (answer == CUserPrompt::Yes) {
        std::vector<unsigned char> bytes;
        if (recovery.Load(path, bytes)) {
            ReplaceData(bytes);
        } else {
            host.Prompt().Message(host.DialogWindow(), Tr(T_MSG_CANNOT_READ_FILE));
        }
    }
    // Answered either way: the copy is not offered again.
    recovery.Remove(path);
}

void CFileCommands::ReplaceData(const std::vector<unsigned char>& bytes) {
    // The recovered bytes become modified data over the file, so that Save writes them; the file's own bytes
    // are not kept for Undo.
    CDataStore& store = host.Session().Store();
    const uint64_t size = store.GetDataSize();
    const auto count = static_cast<uint64_t>(bytes.size());
    // The shared prefix is overwritten, then the tail is inserted or the excess deleted. With a
    // 100-byte file and a 120-byte copy, 100 bytes are written and 20 inserted at offset 100. With
    // an 80-byte copy, 80 bytes are written and 20 deleted from offset 80.
    const uint64_t common = std::min(size, count);
    bool ok = common == 0 || store.WriteData(0, bytes.data(), common, 0, 0) == common;
    if (ok && count > size) {
        ok = store.InsertData(size, bytes.data() + size, count - size, 0, 0) != 0;
    } else if (ok && count < size) {
        ok = store.DeleteData(count, size - count, 0, 0) != 0;
    }
    if (!ok) {
        host.Prompt().Message(host.DialogWindow(), Tr(T_MSG_CANNOT_WRITE));
    }
    store.SetModified(1);
    AfterRecovery();
}

void CFileCommands::AfterRecovery() {
    CDataStore& store = host.Session().Store();
    for (int pane = 0; pane < 2; ++pane) {
        PaneSelection& selection = store.Pane(pane);
        // The size may have shrunk, so each pane's cursor is clamped (150 becomes 120 in 120
        // bytes) and its selection collapsed onto it.
        selection.cursor = std::min(selection.cursor, store.GetDataSize());
        selection.selAnchor = selection.selEnd = selection.cursor;
    }
    AfterSourceChange();
    host.DataView()->Relayout();
    host.ShowSizePane(static_cast<int64_t>(store.GetDataSize()));
}

void CFileCommands::New() {
    if (!AskSaveChanges()) {
        return;
    }
    host.Session().Store().NewBuffer();
    // An empty buffer has no symbols laid over it.
    host.Session().Symbols().Reset();
    host.UpdateSymbolButton();
    AfterSourceChange();
}

void CFileCommands::Open() {
    const QString path =
        host.Prompt().OpenFileName(host.DialogWindow(), Tr(T_MSG_SELECT_FILE), QString(), kAllFiles);
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) {
        OpenFile(path, true);
    }
}

void CFileCommands::OpenRecent(int index) {
    const std::vector<std::string> entries = host.Session().Store().RecentFiles().Entries();
    // The list may hold fewer entries than there are commands, so indexes past its end are
    // ignored.
    if (index >= 0 && index < static_cast<int>(entries.size())) {
        OpenFile(QString::fromStdString(entries[index]), true);
    }
}

bool CFileCommands::Save() {
    // Returns false with no message when the store cannot save.
    if (!host.Session().Store().CanSave()) {
        return false;
    }
    const DataOutcome outcome = SaveWithProgress([](CDataStore& store) { return store.Save(); });
    ShowOutcome(outcome);
    return outcome.success;
}

bool CFileCommands::SaveAs() {
    const QString path =
        host.Prompt().SaveFileName(host.DialogWindow(), QString::fromUtf8(kSaveAsTitle),
                                   QString::fromStdString(host.Session().Store().FilePath()), kAllFiles);
    if (path.isEmpty()) {
        return false;
    }
    const std::string target = path.toStdString();
    const DataOutcome outcome =
        SaveWithProgress([&target](CDataStore& store) { return store.SaveAs(target); });
    ShowOutcome(outcome);
    host.UpdateTitle();
    return outcome.success;
}

// A file read from disk may take long to write: the progress shows after a moment, and Esc stops the save
// with the file untouched.
DataOutcome CFileCommands::SaveWithProgress(const std::function<DataOutcome(CDataStore&)>& save) {
    CDataStore& store = host.Session().Store();
    CLongTaskProgress progress(host.DialogWindow(), Tr(T_SAVE).remove('&'));
    // The callback refers to the local progress dialog, so it is cleared again before that dialog
    // goes out of scope.
    store.SetSaveProgress([&progress](uint64_t done, uint64_t total) { return progress.Step(done, total); });
    const DataOutcome outcome = save(store);
    store.SetSaveProgress(nullptr);
    return outcome;
}

void CFileCommands::DropFiles(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    const QString program = QString::fromStdString(ExecutablePath::Path());
    const QString directory = QString::fromStdString(ExecutablePath::Directory());
    // Every path after the first is opened by a new detached instance of this program, started in
    // the program's directory with that path as its only argument. The first path opens here.
    for (int i = 1; i < paths.size(); ++i) {
        // A copy that cannot be started is skipped.
        QProcess::startDetached(program, {paths[i]}, directory);
    }
    OpenFile(paths.first(), true);
}
