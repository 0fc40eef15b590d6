#pragma once

#include "data/CDataStoreListener.h"
#include "session/CEditorSession.h"
#include "settings/CKeyTable.h"
#include "settings/CTextTable.h"
#include "uikit/CCommandTable.h"
#include "uikit/ICompareWindow.h"
#include "uikit/IOptionHost.h"
#include "uikit/IPrintHost.h"
#include "view/CDataView.h"
#include "view/CDisplayFont.h"
#include "view/CEditActions.h"
#include "view/CFileCommands.h"
#include "view/CRepaintScheduler.h"
#include "view/CSymbolController.h"
#include "view/IDataViewHost.h"
#include "view/IEditHost.h"
#include "view/IFileHost.h"
#include "view/ISearchHost.h"
#include "view/ISymbolHost.h"
#include "view/IViewCommandsHost.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <functional>
#include <memory>

class QScrollBar;
class QTimer;
class CMainToolBar;
class CColorStsBar;
class CMenuBuilder;
class CMyDialogBar;
class CUserPrompt;
class CStatusPanes;
class CSizeTypeSwitch;

// The main window over one editor session: the menus, tool bar, size and type bar, status panes and the data
// area, the display font, the key table and the window's own commands (exit, about, bars). Commands go
// through its command table, where their owners registered them; the controllers that own them are made and
// attached by the application and reach the window through their own host interfaces.
class CMainFrame : public QMainWindow,
                   public CDataStoreListener,
                   public IDataViewHost,
                   public IEditHost,
                   public IFileHost,
                   public IViewCommandsHost,
                   public ISymbolHost,
                   public ISearchHost,
                   public IPrintHost,
                   public ICompareWindow,
                   public IOptionHost {
    Q_OBJECT
public:
    // The session must outlive the window; prompt null: message boxes.
    explicit CMainFrame(CEditorSession& session, CUserPrompt* prompt = nullptr);
    ~CMainFrame() override;

    // The controllers whose keys, questions and runs the window itself uses; attached before Create.
    void Attach(CEditActions& edit, CFileCommands& files, CSymbolController& scripts);

    CEditorSession& Session() override { return session; }
    KivranSettings& Settings() override { return session.Settings(); }
    const KivranSettings& Settings() const { return session.Settings(); }
    CDataStore& Store() override { return session.Store(); }
    CUserPrompt& Prompt() override { return *prompt; }

    // The window-creation steps: bars, scroll bars, font, data source, first-start dialog, language.
    bool Create();
    // Applies the stored window rectangle (clamped to the screen) before the window is shown.
    void ApplyStoredPlacement();
    // Rebuilds the accelerators from the key table.
    void BuildAccelerators() override;
    // Relabels menus and the size and type bar in the current language.
    void ApplyLanguage() override;
    // Records the maximized state, stops the timer and tells Closing; called when the window is being
    // destroyed.
    void PrepareDestroy();
    // Copies the live state back into the settings before they are written.
    void CollectSettings();

    void OnCommand(int command) override;
    // Every command's handler and enabled-test, registered by the command's owner; menus, tool bar and keys
    // run commands through it.
    CCommandTable& Commands() { return commands; }
    // Opens a file as the File menu does (after asking to save a modified buffer when askSave is true).
    bool OpenFile(const QString& path, bool askSave = true) { return files->OpenFile(path, askSave); }
    // Dropped files: the first is opened here, each other one in a new copy of the program.
    void DropFiles(const QStringList& paths);
    // "Save changes ?" when the data is modified; false when the user abandons the command.
    bool AskSaveChanges() { return files->AskSaveChanges(); }
    void ShowOutcome(const DataOutcome& outcome) override { files->ShowOutcome(outcome); }
    void StopRefreshTimer() override;
    void StartRefreshTimer() override;
    // One tick of the refresh timer: a process's mappings and the visible bytes are read again, and the bytes
    // that changed since the last tick are highlighted.
    void RefreshSource();
    void UpdateRecentMenu() override;

    QString TitleText(bool active) const;
    void UpdateTitle() override;

    // Display font and its metrics.
    void SetDisplayFont(const LogFont& description) override;
    const QFont& DisplayFont() const override { return displayFont.Font(); }
    int CharHeight() const override { return displayFont.CharHeight(); }
    int HexCharWidth() const override { return displayFont.HexCharWidth(); }
    int MaxCharWidth() const override { return displayFont.MaxCharWidth(); }

    // Real-number cells: width and precision.
    void SetFloatFormat(int width, int precision) override { session.SetFloatFormat(width, precision); }
    int FloatWidth() const override { return session.FloatWidth(); }
    int FloatPrecision() const override { return session.FloatPrecision(); }

    // Display format and transient editing state, kept in the session.
    const CRowLayout& Layout() const override { return session.Layout(); }
    int LittleEndian() const override { return session.LittleEndian(); }
    int DecimalAddress() const override { return session.DecimalAddress(); }
    // The different data a comparison recorded in this window.
    CDifferenceList& Differences() override { return session.Differences(); }
    const CDifferenceList& Differences() const { return session.Differences(); }
    // The symbol table laid over the data.
    CKvrVMan& Symbols() { return session.Symbols(); }
    const CKvrVMan& Symbols() const { return session.Symbols(); }
    // After the symbols changed: with symbol rows the SYMBOL button is shown and selected (the view switches
    // to SYMBOL); without, the view goes back to 1BYTE if it showed SYMBOL and the button is hidden.
    void UpdateSymbolButton() override;
    // The symbol rows changed: the row count, the name column and the scroll ranges follow.
    void SymbolsChanged() override;
    // Byte order (1 little-endian), from the Endian commands or the byte order a script left: the data,
    // the numeric bar and the menu checks follow.
    void SetByteOrder(int little) override;
    // Both panes back to their first row (after Reload Symbol and Execute Macro).
    void ScrollPanesToTop() override;
    void UpdateCommandStates() override;

    // ISearchHost
    QWidget* DialogWindow() override { return this; }
    int CharSet() const override { return session.Settings().charSet; }
    int SizeIndex() const override { return session.Layout().SizeIndex(); }
    int TypeIndex() const override { return session.Layout().TypeIndex(); }
    int Language() const override { return CTextTable::Language(); }
    void MoveCursorTo(uint64_t offset) override;
    void ShowDialogCursorMark(bool shown) override;
    void JumpTop() override;
    void JumpEnd() override;
    void RefreshAfterReplace() override;
    void DeferRepaints(bool deferred) override;
    bool FindAll(int inputType, const std::string& text) override {
        return findAllHandler && findAllHandler(inputType, text);
    }
    // Who answers the search dialog's Find All (the find-all tool, installed by the application).
    void SetFindAllHandler(std::function<bool(int inputType, const std::string& text)> handler) {
        findAllHandler = std::move(handler);
    }

    // ICompareWindow
    bool IsOffsetShown(uint64_t offset) const override;
    bool IsViewHeld() const override;
    void HoldView(bool held) override;
    void RepaintView() override { dataView->RepaintAll(); }

    // IOptionHost
    void RelayoutView() override { dataView->Relayout(); }
    void ShowHelp() override { scripts->OnHelp(); }
    void RunSourceSymbolFile() override { scripts->OnSourceAttached(); }

    // Keys the data view hands over.
    void OnTypedText(const QString& text) override { edit->TypeText(text); }
    void OnDeleteKey() override { edit->DeleteKey(); }
    void OnBackspaceKey() override { edit->Backspace(); }
    void OnEscapeKey() override { scripts->Abort(); }
    void ToggleInsertMode() override;
    void OpenWriteDialogAt(uint64_t offset) override { edit->OpenWriteDialogAt(offset); }

    // Status panes.
    void ShowModePanes(int source, int accessFlags, int insert);
    void ShowSizePane(int64_t size) override;
    void ShowAddressPane() override;
    void ShowUndoPane() override;
    void ShowCharSetPane() override;
    void ShowNumericBar();
    void RefreshStatus() override;
    // The menu checks follow the commands' checked states.
    void UpdateFormatChecks() override;

    // The link to other running copies: copy and paste between them, and comparison.
    CInstanceChannel& Channel() override { return session.Channel(); }

    CMenuBuilder* Menus() const { return menus; }
    CMainToolBar* ToolBar() const { return toolBar; }
    CColorStsBar* StatusBarPanes() const { return statusPanes; }
    CColorStsBar* NumericBar() const { return numericBar; }
    CMyDialogBar* SizeTypeBar() const { return sizeTypeBar; }
    CDataView* DataView() const override { return dataView; }
    QScrollBar* VScroll(int pane) const { return vScroll[pane == 1 ? 1 : 0]; }
    QScrollBar* HScroll() const { return hScroll; }
    const CKeyTable* Accelerators() const { return accelerators.get(); }

    // CDataStoreListener
    void OnDataChanged(const DataChange& change) override;
    void OnSizeChanged(uint64_t newSize) override;
    void OnModifiedChanged(bool modified) override;
    void OnMarksChanged() override;
    void OnUndoChanged() override;
    void OnSourceChanged() override;

signals:
    // A top-level menu (0 File ... 6 Help) is about to open; its items' states are brought up to date after.
    void MenuOpening(int index);
    // The window is going away: windows of its own (the print preview) close.
    void Closing();
    // The numeric bar showed the values at the cursor again: the cursor moved, the data or the byte order
    // changed, or the refresh timer of a library or shared-memory source ran.
    void CursorValuesShown();
    // The menus and bars were relabelled in the current language.
    void LanguageApplied();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateBars();
    void CreateCentralArea();
    void PrepareDataSource();
    void FirstStart();
    void ToggleBar(QWidget* bar, int command);
    void ShowVersion();
    void OnRefreshTimer();
    // The window's own commands: exit, about and the bars.
    void RegisterWindowCommands();
    void ScheduleCommandStates();

    CEditorSession& session;
    CCommandTable commands;
    std::unique_ptr<CUserPrompt> ownedPrompt;
    CUserPrompt* prompt;
    std::unique_ptr<CKeyTable> accelerators;
    CEditActions* edit = nullptr;
    CFileCommands* files = nullptr;
    CSymbolController* scripts = nullptr;

    CRepaintScheduler repaints;
    bool commandStatesScheduled = false;
    std::function<bool(int, const std::string&)> findAllHandler;
    CDisplayFont displayFont;

    // Widgets
    CMenuBuilder* menus = nullptr;
    CMainToolBar* toolBar = nullptr;
    CColorStsBar* statusPanes = nullptr;
    CColorStsBar* numericBar = nullptr;
    std::unique_ptr<CStatusPanes> panes;
    CMyDialogBar* sizeTypeBar = nullptr;
    std::unique_ptr<CSizeTypeSwitch> sizeType;
    CDataView* dataView = nullptr;
    QScrollBar* vScroll[2] = {nullptr, nullptr};
    QScrollBar* hScroll = nullptr;
    QTimer* refreshTimer = nullptr;
    bool created = false;
};
