/*
 * Runs symbol files and macros for the main window and sends symbol searches from the current
 * pane's cursor. Every run goes through RunScript, which refuses a second run while busy is set.
 * It then sets the script's offset 0 from the cursor's mapping and runs the script inside a
 * CWindowScriptHost run scope, so a progress bar shows and Esc reaches Abort. Afterwards it shows
 * the report and refreshes the SYMBOL button, the symbols and the size pane. OnFileOpened keeps a
 * symbol file found by content in detectedFile and detectedFor, so that ReloadTarget can find it
 * again later. The search dialog and the two repeat commands share history; a repeat reuses its
 * first entry.
 */
#include "view/CSymbolController.h"

#include "binding/CKvrVMan.h"
#include "binding/CSymbolFileLocator.h"
#include "binding/SymbolFileChoice.h"
#include "data/CDataStore.h"
#include "platform/CodePage932.h"
#include "platform/ExecutablePath.h"
#include "session/CEditorSession.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "uikit/CUserPrompt.h"
#include "uikit/Tr.h"
#include "view/CDataView.h"
#include "view/CSymSrcDlg.h"
#include "view/CWindowScriptHost.h"
#include "view/ISymbolHost.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

const char* const kMacroFilter = " (*.mac)";
// Two filter entries separated by ";;": symbol files in either case of extension, then any file.
const char* const kSymbolFilter = " (*.sym *.SYM);; (*)";
const char* const kMacroHelpFile = "MacroHelp.html";
const char* const kUserGuideFile = "UserGuide.html";

// Converts a Qt path with toStdString (UTF-8) for the locator and the script runner, which take
// std::string.
std::string Local(const QString& path) {
    return path.toStdString();
}

// Clears the flag when the run is over, whichever way it ends.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : flag(flag) { flag = true; }
    ~BusyScope() { flag = false; }
    // Not copyable, so only one scope resets the flag.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag;
};

} // namespace

// The script host is owned here and gets the same window, so its dialogs, bar and filters belong
// to this window.
CSymbolController::CSymbolController(ISymbolHost& window)
    : window(window), host(std::make_unique<CWindowScriptHost>(window)) {}

CSymbolController::~CSymbolController() = default;

// Forwards Esc to the host, which does nothing when no interpreter is running.
void CSymbolController::Abort() {
    host->AbortRun();
}

// Reload and the two repeat searches are also given a predicate, CanReloadSymbol or
// CanRepeatSymbolSearch, which the table calls for their state.
void CSymbolController::RegisterCommands(CCommandTable& table) {
    table.Register(ID_HELP, [this] { OnHelp(); });
    table.Register(ID_MACRO_HELP, [this] { OnMacroHelp(); });
    table.Register(ID_LOAD_SYMBOL, [this] { OnLoadSymbol(); });
    table.RegisterSelfChecked(
        ID_RELOAD_SYMBOL, [this] { OnReloadSymbol(); }, [this] { return CanReloadSymbol(); });
    table.Register(ID_EXECUTE_MACRO, [this] { OnExecuteMacro(); });
    table.Register(ID_SYMBOL_SEARCH, [this] { OnSymbolSearch(); });
    table.RegisterSelfChecked(
        ID_SYMBOL_SEARCH_FORWARD, [this] { OnSymbolForwardSearch(); },
        [this] { return CanRepeatSymbolSearch(); });
    table.RegisterSelfChecked(
        ID_SYMBOL_SEARCH_BACKWARD, [this] { OnSymbolBackwardSearch(); },
        [this] { return CanRepeatSymbolSearch(); });
}

void CSymbolController::SetScriptBase() {
    // In a process's memory a script's offset 0 is the start of the mapping that holds the cursor.
    CKvrVMan& symbols = window.Session().Symbols();
    const CDataStore& store = window.Session().Store();
    const IDataSource* source = store.Source();
    // A plain file, or a source without regions, clears the base, so a script's offsets stay
    // offsets into the data.
    if (source == nullptr || !source->Capabilities().regions) {
        symbols.ClearAddressBase();
        return;
    }
    // The cursor is a data offset; the source turns it into an address in the process.
    const uint64_t cursor = source->AddressOf(store.Pane(store.CurrentPane()).cursor);
    uint64_t base = cursor;
    // The last region whose mapping contains the cursor wins. If none contains it, the cursor's
    // own address becomes the base. Example: mapping 0x1000 to 0x2000 and cursor address 0x1234
    // give base 0x1000.
    for (const SourceRegion& region : source->Regions()) {
        if (cursor >= region.mapping.start && cursor < region.mapping.end) {
            base = region.mapping.start;
        }
    }
    symbols.SetAddressBase(base);
}

bool CSymbolController::RunScript(const QString& path, CScriptRun::Kind kind) {
    // False here makes callers skip their follow-up, such as scrolling the panes to the top.
    if (busy) {
        return false;
    }
    // The scope lasts to the end of the method, so busy stays set through the report and the
    // refreshes, and it is cleared on every way out.
    BusyScope scope(busy);
    // The wait cursor stays up for the whole run. The host swaps it for the normal cursor while
    // the script shows a dialog.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The base is set before the run, so the script sees the mapping that held the cursor when it
    // started.
    SetScriptBase();
    ScriptRunResult result;
    {
        // The progress bar exists only inside this block, so it is gone before the report dialog
        // opens.
        CWindowScriptHost::RunScope run(*host);
        result =
            CScriptRun::Run(window.Session().Symbols(), *host, Local(path), kind, CTextTable::Language());
    }
    QApplication::restoreOverrideCursor();
    // The byte order is adopted only when the result says it was read.
    if (result.readable) {
        window.SetByteOrder(result.littleEndian);
    }
    // An aborted run shows nothing. The write failure cause is added on a new line only when the
    // run reported an error and the cause is not empty. The message is converted from code page
    // 932 to UTF-8.
    if (!result.message.empty() && !result.aborted) {
        // A write into a process that did not land says why after the report.
        const std::string& cause = window.Session().Symbols().WriteFailure(CTextTable::Language());
        window.Prompt().Message(
            window.DialogWindow(),
            QString::fromStdString(CodePage932::ToUtf8(result.message) +
                                   (result.error != 0 && !cause.empty() ? "\n" + cause : "")));
    }
    // Every accepted run refreshes these, even a failed or aborted one, since the script may have
    // changed symbols or data before it stopped.
    window.UpdateSymbolButton();
    window.SymbolsChanged();
    window.ShowSizePane(static_cast<int64_t>(window.Session().Store().GetDataSize()));
    return true;
}

// Computed on each call, so a changed MacroDir setting applies to the next dialog or lookup.
QString CSymbolController::SymbolDirectory() const {
    return QString::fromStdString(CSymbolFileLocator::SymbolDirectory(window.Session().Settings().macroDir,
                                                                      ExecutablePath::Directory()));
}

// DLL and shared-memory modes use the configured file. Other modes need an opened file: first the
// symbol file for its extension, then the detected file.
QString CSymbolController::ReloadTarget() const {
    const CDataStore& store = window.Session().Store();
    std::string path;
    switch (store.Mode()) {
    case CDataStore::kModeDll:
        path = window.Session().Settings().dllSymbolFile;
        break;
    case CDataStore::kModeSharedMemory:
        path = window.Session().Settings().mmfSymbolFile;
        break;
    default:
        if (store.FilePath().empty()) {
            return QString();
        }
        path = CSymbolFileLocator::SymbolFileFor(store.FilePath(), Local(SymbolDirectory()));
        // The detected file is reused only for the same data file it was found for, never for a
        // file opened later.
        if (path.empty() && store.FilePath() == detectedFor) {
            path = detectedFile;
        }
        break;
    }
    // A configured or found file that no longer exists gives an empty result, which disables
    // Reload.
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile() ? QString::fromStdString(path)
                                                                             : QString();
}

void CSymbolController::OnFileOpened(const QString& path) {
    const std::string dir = Local(SymbolDirectory());
    const SymbolFileChoice choice = ChooseSymbolFile(Local(path), window.Session().Store(), dir,
                                                     window.Session().Settings().detectFormat);
    std::string symbolFile = choice.path;
    // Cleared on every open, so a detection made for an earlier file never carries over.
    detectedFile.clear();
    detectedFor.clear();
    if (choice.detected) {
        detectedFile = symbolFile;
        // The store's own path is kept rather than the argument, because ReloadTarget compares
        // against store.FilePath().
        detectedFor = window.Session().Store().FilePath();
    }
    // With neither a chosen file nor an extension, no run happens and the current symbols stay.
    if (symbolFile.empty()) {
        const std::string extension = CSymbolFileLocator::ExtensionOf(Local(path));
        if (extension.empty()) {
            return;
        }
        // A missing file still runs (and fails silently), so the previous file's symbols are not kept.
        symbolFile = dir + "/" + extension + ".SYM";
    }
    RunScript(QString::fromStdString(symbolFile), CScriptRun::kSymbolFile);
}

void CSymbolController::OnSourceAttached() {
    const CDataStore& store = window.Session().Store();
    // File mode gives an empty path, so nothing runs.
    const std::string& path = store.Mode() == CDataStore::kModeDll ? window.Session().Settings().dllSymbolFile
                              : store.Mode() == CDataStore::kModeSharedMemory
                                  ? window.Session().Settings().mmfSymbolFile
                                  : std::string();
    if (!path.empty()) {
        RunScript(QString::fromStdString(path), CScriptRun::kSymbolFile);
    }
}

void CSymbolController::OnLoadSymbol() {
    // Checked before the dialog, so no file dialog opens during a run.
    if (busy) {
        return;
    }
    const QString path = window.Prompt().OpenFileName(window.DialogWindow(), Tr(T_MSG_SELECT_SYMBOL_FILE),
                                                      SymbolDirectory(), kSymbolFilter);
    // An empty result means the dialog was cancelled. A path that is not a regular file is
    // ignored.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return;
    }
    RunScript(path, CScriptRun::kSymbolFile);
}

void CSymbolController::OnReloadSymbol() {
    const QString path = ReloadTarget();
    if (busy || path.isEmpty()) {
        return;
    }
    // The panes scroll only when the run was accepted.
    if (RunScript(path, CScriptRun::kSymbolFile)) {
        window.ScrollPanesToTop();
    }
}

bool CSymbolController::CanReloadSymbol() const {
    return !busy && !ReloadTarget().isEmpty();
}

// Same flow as Load Symbol, but the filter offers only .mac files and the run kind is kMacro.
void CSymbolController::OnExecuteMacro() {
    if (busy) {
        return;
    }
    const QString path = window.Prompt().OpenFileName(window.DialogWindow(), Tr(T_MSG_SELECT_MACRO_FILE),
                                                      SymbolDirectory(), kMacroFilter);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return;
    }
    if (RunScript(path, CScriptRun::kMacro)) {
        window.ScrollPanesToTop();
    }
}

void CSymbolController::OpenHelpPage(const char* fileName) {
    // Beside the program in a build tree or a portable copy, in the data directory of an installed copy.
    const QString page =
        QString::fromStdString(CSymbolFileLocator::ProgramFile(fileName, ExecutablePath::Directory()));
    // Nothing is reported when no viewer opens it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

void CSymbolController::OnMacroHelp() {
    OpenHelpPage(kMacroHelpFile);
}

void CSymbolController::OnHelp() {
    OpenHelpPage(kUserGuideFile);
}

// The same conversion the dialog uses, so repeats search with the options it left behind.
int CSymbolController::SearchFlags() const {
    return CSymSrcDlg::SearchFlagsOfOptions(window.Session().Settings().optionFlags);
}

int CSymbolController::Language() const {
    return CTextTable::Language();
}

void CSymbolController::JumpTop() {
    window.JumpTop();
}

void CSymbolController::JumpEnd() {
    window.JumpEnd();
}

void CSymbolController::ShowDialogCursorMark(bool shown) {
    window.ShowDialogCursorMark(shown);
}

// The search starts at the current pane's cursor. The symbol table writes the found offset into
// offset.
bool CSymbolController::FindSymbol(int direction, const std::string& text, int flags) {
    CDataStore& store = window.Session().Store();
    uint64_t offset = 0;
    if (!window.Session().Symbols().FindSymbol(store.Pane(store.CurrentPane()).cursor, text, direction, flags,
                                               offset)) {
        return false;
    }
    if (offset >= store.GetDataSize()) {
        // A symbol past the end of the data has no cell to put the cursor on.
        return false;
    }
    window.MoveCursorTo(offset);
    return true;
}

void CSymbolController::OnSymbolSearch() {
    if (busy) {
        return;
    }
    // The dialog runs modally with this controller as its search host, so its searches come back
    // through FindSymbol.
    CSymSrcDlg dialog(*this, history, window.Session().Settings().optionFlags, window.DialogWindow());
    dialog.exec();
    // The options are written back to the settings and the store however the dialog was closed.
    window.Session().Settings().optionFlags = dialog.OptionFlags(window.Session().Settings().optionFlags);
    window.Session().Store().SetOptionFlags(window.Session().Settings().optionFlags);
}

bool CSymbolController::CanRepeatSymbolSearch() const {
    // Needs at least one history entry and non-empty data.
    return !history.IsEmpty() && window.Session().Store().GetDataSize() != 0;
}

bool CSymbolController::OnSymbolForwardSearch() {
    return RepeatSearch(1);
}

bool CSymbolController::OnSymbolBackwardSearch() {
    return RepeatSearch(-1);
}

bool CSymbolController::RepeatSearch(int direction) {
    if (busy || !CanRepeatSymbolSearch()) {
        return false;
    }
    // Direction 1 searches forward and -1 backward, always for the first history entry.
    return FindSymbol(direction, history.First(), SearchFlags());
}
