/*
 * Main window that builds the menus, tool bar, status and numeric bars and the data view around
 * one editor session. Menu, tool bar and key-table commands all pass through OnCommand to the
 * handlers registered in commands. It listens to the data store and turns data, size, mark, undo
 * and source changes into pane updates and scheduled repaints, while a timer polls sources that
 * need refreshing. Attach must supply the collaborators before Create or any command, since
 * scripts is used without a null check.
 */
#include "view/CMainFrame.h"

#include "data/ValueFormat.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "uikit/CFontFace.h"
#include "uikit/CUserPrompt.h"
#include "uikit/Tr.h"
#include "view/CCmdRadioButton.h"
#include "view/CColorStsBar.h"
#include "view/CDataArea.h"
#include "view/CDataView.h"
#include "view/CDialogFocusKeeper.h"
#include "view/CEditActions.h"
#include "view/CFileCommands.h"
#include "view/CKeyTranslator.h"
#include "view/CMainToolBar.h"
#include "view/CMenuBuilder.h"
#include "view/CMyDialogBar.h"
#include "view/CSizeTypeSwitch.h"
#include "view/CStatusPanes.h"
#include "view/CSymbolController.h"
#include "view/CVersionDlg.h"
#include "view/CWindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <cstring>

CMainFrame::CMainFrame(CEditorSession& session, CUserPrompt* userPrompt)
    : session(session), prompt(userPrompt), repaints(this, [this] { ShowAddressPane(); }) {
    // Without a prompt from the caller the window makes and owns one, so prompt is never null
    // afterwards.
    if (!prompt) {
        ownedPrompt = std::make_unique<CUserPrompt>();
        prompt = ownedPrompt.get();
    }
    session.Store().AddListener(this);
    RegisterWindowCommands();
}

// The application-wide filter and the store listener are removed, so neither calls into a
// destroyed window.
CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    session.Store().RemoveListener(this);
}

void CMainFrame::Attach(CEditActions& editActions, CFileCommands& fileCommands,
                        CSymbolController& symbolRuns) {
    edit = &editActions;
    files = &fileCommands;
    scripts = &symbolRuns;
}

bool CMainFrame::Create() {
    setWindowTitle("KIVRAN");
    menus = new CMenuBuilder(menuBar(), this);
    menus->Build();
    connect(menus, &CMenuBuilder::Command, this, &CMainFrame::OnCommand);
    // Each of the seven top menus refreshes the command states just before it opens.
    for (int i = 0; i < 7; ++i) {
        connect(menus->TopMenu(i), &QMenu::aboutToShow, this, [this, i] {
            emit MenuOpening(i);
            UpdateCommandStates();
        });
    }
    toolBar = new CMainToolBar(this);
    connect(toolBar, &CMainToolBar::Command, this, &CMainFrame::OnCommand);
    addToolBar(Qt::TopToolBarArea, toolBar);
    CreateBars();
    CreateCentralArea();

    // The bar's buttons are checked first, then the same size is applied through the switch.
    sizeTypeBar->CheckSize(kSize1Byte);
    sizeTypeBar->CheckType(kTypeHex);
    sizeType->OnCommand(ID_SIZE_1BYTE);

    // dataView exists by now, so SetDisplayFont relays out the view at once, before the data
    // source is prepared.
    SetDisplayFont(Settings().displayFont);
    session.SetFloatFormat(session.FloatWidth(), Settings().floatPrecision);
    session.ApplyDataSourceSettings();
    PrepareDataSource();
    ShowCharSetPane();
    UpdateRecentMenu();

    // Any stored language other than 1 becomes 0 before the first-start dialog may change it
    // again.
    Settings().language = Settings().language == 1 ? 1 : 0;
    CTextTable::SetLanguage(Settings().language);
    // The first-start questions come only until kFirstStartDone is stored in the option flags.
    if (!(Settings().optionFlags & KivranSettings::kFirstStartDone)) {
        FirstStart();
    }
    ApplyLanguage();
    RefreshStatus();

    setAcceptDrops(true);
    new CDialogFocusKeeper(*this, [this] { return dataView; });
    // From here on every key press in the application passes through eventFilter first.
    qApp->installEventFilter(this);
    // created gates placement saving in moveEvent and resizeEvent, so moves made while the window
    // is being built are not remembered.
    created = true;
    UpdateTitle();
    if (session.Store().NeedsRefresh()) {
        scripts->OnSourceAttached();
    }
    UpdateCommandStates();
    return true;
}

void CMainFrame::CreateBars() {
    statusPanes = new CColorStsBar(this);
    statusPanes->setObjectName("statusBar");
    statusPanes->SetPanes(
        {"FILE", "MEMORY", "NORMAL", "OVW", "999,999,999 bytes", "0xDDDDDDDD", "100%", "Shift-JIS"});
    numericBar = new CColorStsBar(this);
    numericBar->setObjectName("numericBar");
    numericBar->SetPanes({"S :  -32767", "US : 65536", "L :  2147483647", "UL :  4294967295",
                          "F : 1.000000000000000000", "D : -1.00000000000000000"});
    panes = std::make_unique<CStatusPanes>(*statusPanes, *numericBar);
    sizeTypeBar = new CMyDialogBar(this);
    sizeTypeBar->setObjectName("sizeTypeBar");
    // The callback reads dataView only when called; it is still null here, since CreateCentralArea
    // runs after CreateBars.
    sizeType = std::make_unique<CSizeTypeSwitch>(*sizeTypeBar, session, [this] { return dataView; });
    connect(sizeTypeBar, &CMyDialogBar::Command, this, [this](int command) { sizeType->OnCommand(command); });
}

void CMainFrame::CreateCentralArea() {
    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The scroll bars follow the split bar and leave the header row and the address column their strips,
    // so the data area places them itself.
    auto* area = new CDataArea(central);
    area->setObjectName("dataArea");
    vScroll[0] = new QScrollBar(Qt::Vertical, area);
    vScroll[1] = new QScrollBar(Qt::Vertical, area);
    hScroll = new QScrollBar(Qt::Horizontal, area);
    dataView = new CDataView(session, *this, vScroll[0], vScroll[1], hScroll, area);
    repaints.SetView(dataView);
    dataView->setObjectName("dataView");
    vScroll[0]->setObjectName("vScroll0");
    vScroll[1]->setObjectName("vScroll1");
    hScroll->setObjectName("hScroll");
    vScroll[1]->hide();
    area->SetParts(dataView, vScroll[0], vScroll[1], hScroll);
    // Row 0 holds the data area and alone takes extra height; the bars below keep their own sizes.
    grid->addWidget(area, 0, 0);
    grid->addWidget(sizeTypeBar, 1, 0);
    grid->addWidget(numericBar, 2, 0);
    grid->addWidget(statusPanes, 3, 0);
    grid->setRowStretch(0, 1);
    setCentralWidget(central);
    dataView->setFocus();
}

void CMainFrame::PrepareDataSource() {
    // Only the DLL and shared-memory modes attach a source and start polling, and shared memory
    // also turns insert mode off. Any other stored mode is reset to file mode.
    switch (Settings().mode) {
    case CDataStore::kModeDll:
    case CDataStore::kModeSharedMemory:
        if (Settings().mode == CDataStore::kModeSharedMemory) {
            Settings().insertMode = 0;
        }
        ShowOutcome(Store().AttachSource(Settings().mode));
        StartRefreshTimer();
        break;
    default:
        Settings().mode = CDataStore::kModeFile;
        break;
    }
    ShowModePanes(Store().AttachedSource(), Store().AccessFlags(), Settings().insertMode);
    ShowSizePane(static_cast<int64_t>(Store().GetDataSize()));
}

void CMainFrame::StartRefreshTimer() {
    if (!refreshTimer) {
        refreshTimer = new QTimer(this);
        connect(refreshTimer, &QTimer::timeout, this, &CMainFrame::OnRefreshTimer);
    }
    // A stored interval of 0 or less polls every 100 ms.
    refreshTimer->start(Settings().elapse > 0 ? Settings().elapse : 100);
}

void CMainFrame::OnRefreshTimer() {
    // The timer stops itself once the store no longer asks for refreshes.
    if (!Store().NeedsRefresh()) {
        refreshTimer->stop();
        return;
    }
    RefreshSource();
}

void CMainFrame::RefreshSource() {
    // A process's mappings are read anew; once it has ended the title says so and the data stays as it was.
    const uint64_t size = Store().GetDataSize();
    if (!dataView->RefreshRegions()) {
        UpdateTitle();
    }
    if (Store().GetDataSize() != size) {
        ShowSizePane(static_cast<int64_t>(Store().GetDataSize()));
    }
    dataView->RefreshFromSource();
    ShowAddressPane();
}

void CMainFrame::FirstStart() {
    int chosen = prompt->ChooseLanguage(this, Settings().language);
    // Any answer other than 1 is stored as 0.
    Settings().language = chosen == 1 ? 1 : 0;
    CTextTable::SetLanguage(Settings().language);
    prompt->Message(this, Tr(T_MSG_FIRST_START));
    Settings().optionFlags |= KivranSettings::kFirstStartDone;
    Store().SetOptionFlags(Settings().optionFlags);
}

void CMainFrame::ApplyLanguage() {
    const CKeyTable keys(Settings().keyTable);
    menus->Relabel(CTextTable::Language(), keys);
    sizeTypeBar->ApplyLanguage(CTextTable::Language());
    toolBar->Relabel();
    ShowCharSetPane();
    emit LanguageApplied();
}

void CMainFrame::BuildAccelerators() {
    accelerators.reset();
    // An empty key table leaves accelerators null, and eventFilter then passes every key on.
    if (!Settings().keyTable.empty()) {
        accelerators = std::make_unique<CKeyTable>(Settings().keyTable);
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // Keys going to any widget of this window (the data area or a bar) are checked against the key table
    // first; keys of dialogs and open menus are left alone.
    auto* target = qobject_cast<QWidget*>(watched);
    // The press must go to a widget of this enabled window with no popup or modal dialog open. It
    // must also not be a key that StaysInWidget leaves to a list or text field.
    if (event->type() == QEvent::KeyPress && accelerators && isEnabled() && target &&
        target->window() == this && !QApplication::activePopupWidget() &&
        !QApplication::activeModalWidget() &&
        !CKeyTranslator::StaysInWidget(target, *static_cast<QKeyEvent*>(event))) {
        const uint16_t command = CKeyTranslator::CommandFor(*accelerators, *static_cast<QKeyEvent*>(event));
        // Only a bound key is consumed; unbound keys reach their widget as usual.
        if (command != 0) {
            OnCommand(command);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ApplyStoredPlacement() {
    CWindowPlacement::Apply(*this, Settings());
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (created) {
        CWindowPlacement::Remember(*this, Settings());
    }
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (created) {
        CWindowPlacement::Remember(*this, Settings());
    }
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Activation changes switch the title between the full path and the bare file name.
    if (event->type() == QEvent::ActivationChange) {
        UpdateTitle();
    }
}

// Example: for a modified file dir/a.bin the active title is "KIVRAN - dir/a.bin *" and the
// inactive one "KIVRAN - a.bin *". A process shows its source's title instead of a path.
QString CMainFrame::TitleText(bool active) const {
    QString title = "KIVRAN";
    const QString path = QString::fromStdString(session.Store().FilePath());
    const IDataSource* source = session.Store().Source();
    if (session.Store().Mode() == CDataStore::kModeProcess && source != nullptr) {
        title += " - " + QString::fromStdString(source->Title(CTextTable::Language()));
    } else if (!path.isEmpty()) {
        title += " - " + (active ? path : QFileInfo(path).fileName());
    }
    if (session.Store().IsModified()) {
        title += " *";
    }
    return title;
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(TitleText(isActiveWindow()));
}

// Records whether the window was maximized, stops polling, tells listeners through Closing and
// drops the key table.
void CMainFrame::PrepareDestroy() {
    session.Settings().windowStyle = isMaximized() ? KivranSettings::kMaximizedStyle : 0;
    if (refreshTimer) {
        refreshTimer->stop();
    }
    emit Closing();
    accelerators.reset();
}

void CMainFrame::CollectSettings() {
    session.CollectSettings();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // A running script still uses the data and the window.
    if (scripts->IsBusy() || !AskSaveChanges()) {
        // Ignoring the event keeps the window open.
        event->ignore();
        return;
    }
    PrepareDestroy();
    event->accept();
}

void CMainFrame::StopRefreshTimer() {
    if (refreshTimer) {
        refreshTimer->stop();
    }
}

void CMainFrame::UpdateRecentMenu() {
    menus->SetRecentFiles(Store().RecentFiles().Entries());
}

void CMainFrame::ShowVersion() {
    CVersionDlg dialog(this);
    dialog.exec();
}

void CMainFrame::ToggleBar(QWidget* bar, int command) {
    // Flips the bar's visibility and keeps the menu's check mark in step with it.
    bar->setVisible(bar->isHidden());
    if (QAction* action = menus->Action(command)) {
        action->setChecked(!bar->isHidden());
    }
    dataView->RepaintAll();
}

void CMainFrame::OnCommand(int command) {
    // While a script runs no command may start another run, close the window or touch the data.
    if (scripts->IsBusy()) {
        return;
    }
    commands.Execute(command);
}

void CMainFrame::RegisterWindowCommands() {
    commands.Register(ID_APP_EXIT, [this] { close(); });
    commands.Register(ID_APP_ABOUT, [this] { ShowVersion(); });
    commands.Register(ID_VIEW_TOOLBAR, [this] { ToggleBar(toolBar, ID_VIEW_TOOLBAR); });
    commands.Register(ID_VIEW_NUMERICBAR, [this] { ToggleBar(numericBar, ID_VIEW_NUMERICBAR); });
    commands.Register(ID_VIEW_STATUSBAR, [this] { ToggleBar(statusPanes, ID_VIEW_STATUSBAR); });
}

void CMainFrame::UpdateFormatChecks() {
    // Only commands that commands reports as checkable get a check mark, read afresh at each call.
    for (int command : commands.Commands()) {
        if (!commands.IsCheckable(command)) {
            continue;
        }
        if (QAction* a = menus->Action(command)) {
            a->setCheckable(true);
            a->setChecked(commands.IsChecked(command));
        }
    }
}

void CMainFrame::SetByteOrder(int little) {
    session.SetLittleEndian(little);
    UpdateFormatChecks();
    dataView->RepaintAll();
    ShowNumericBar();
}

void CMainFrame::ScrollPanesToTop() {
    // Both panes are scrolled, whether or not the view is split.
    for (int pane = 0; pane < 2; ++pane) {
        dataView->ScrollToRow(pane, 0);
    }
    dataView->Relayout();
}

void CMainFrame::MoveCursorTo(uint64_t offset) {
    dataView->MoveCursorTo(Store().CurrentPane(), offset);
}

void CMainFrame::ShowDialogCursorMark(bool shown) {
    // kNoDialogMark removes the mark; otherwise it sits at the current pane's cursor.
    session.SetDialogCursorMark(shown ? Store().Pane(Store().CurrentPane()).cursor
                                      : CEditorSession::kNoDialogMark);
    dataView->RepaintAll();
}

void CMainFrame::JumpTop() {
    // Empty data has no byte to move to.
    if (Store().GetDataSize() != 0) {
        MoveCursorTo(0);
    }
}

void CMainFrame::JumpEnd() {
    // Empty data is skipped, since size - 1 would wrap to the largest value.
    if (Store().GetDataSize() != 0) {
        MoveCursorTo(Store().GetDataSize() - 1);
    }
}

void CMainFrame::RefreshAfterReplace() {
    dataView->Relayout();
    ShowAddressPane();
    ShowSizePane(static_cast<int64_t>(Store().GetDataSize()));
    ShowUndoPane();
}

// Unlike HoldView, ending a deferral here also refreshes the size and undo panes after the
// relayout.
void CMainFrame::DeferRepaints(bool deferred) {
    dataView->SetDeferred(deferred);
    if (!deferred) {
        RefreshAfterReplace();
    }
}

bool CMainFrame::IsOffsetShown(uint64_t offset) const {
    // Pane 1 counts only while the view is split.
    return dataView->IsVisible(0, offset) || (dataView->IsSplit() && dataView->IsVisible(1, offset));
}

bool CMainFrame::IsViewHeld() const {
    return dataView->IsDeferred();
}

void CMainFrame::HoldView(bool held) {
    dataView->SetDeferred(held);
    if (!held) {
        dataView->Relayout();
        ShowAddressPane();
    }
}

void CMainFrame::UpdateCommandStates() {
    // The menu actions and the tool bar get the same enabled state for each registered command.
    for (int command : commands.Commands()) {
        const bool on = commands.IsEnabled(command);
        if (QAction* a = menus->Action(command)) {
            a->setEnabled(on);
        }
        toolBar->EnableCommand(command, on);
    }
    UpdateFormatChecks();
}

void CMainFrame::ToggleInsertMode() {
    // Data that cannot grow or shrink keeps its current mode.
    if (!Store().CanInsertOrDelete()) {
        return;
    }
    // insertMode flips between 0 and 1.
    Settings().insertMode = 1 - Settings().insertMode;
    ShowModePanes(Store().Mode(), Store().AccessFlags(), Settings().insertMode);
}

void CMainFrame::UpdateSymbolButton() {
    if (sizeType) {
        sizeType->FollowSymbols();
    }
}

void CMainFrame::SymbolsChanged() {
    if (dataView) {
        dataView->Relayout();
        ShowAddressPane();
    }
}

void CMainFrame::SetDisplayFont(const LogFont& description) {
    displayFont.Set(description);
    if (dataView) {
        dataView->setFont(displayFont.Font());
        dataView->Relayout();
    }
}

void CMainFrame::ShowModePanes(int source, int accessFlags, int insert) {
    panes->ShowMode(source, accessFlags, insert);
}

void CMainFrame::ShowSizePane(int64_t size) {
    panes->ShowSize(size);
}

void CMainFrame::ShowAddressPane() {
    // A process's data shows the cursor's virtual address.
    const uint64_t cursor = Store().Pane(Store().CurrentPane()).cursor;
    // Before the view exists, the plain offset is shown.
    const IDataSource* addresses = dataView != nullptr ? dataView->AddressSource() : nullptr;
    panes->ShowAddress(addresses != nullptr ? addresses->AddressOf(cursor) : cursor,
                       session.DecimalAddress());
    ShowNumericBar();
    ScheduleCommandStates();
}

void CMainFrame::ShowNumericBar() {
    // Reads up to 8 bytes from the cursor; near the end count is smaller and the rest of the
    // buffer stays zero.
    unsigned char bytes[8] = {0};
    const uint64_t count = Store().ReadData(Store().Pane(Store().CurrentPane()).cursor, bytes, 8);
    panes->ShowNumeric(bytes, count, session.LittleEndian(), session.FloatWidth(), session.FloatPrecision());
    emit CursorValuesShown();
}

void CMainFrame::ShowUndoPane() {
    panes->ShowUndo(Store().UndoUsagePercent(), Store().UndoPaneRed());
}

void CMainFrame::ShowCharSetPane() {
    panes->ShowCharSet(Settings().charSet, CTextTable::Language());
}

void CMainFrame::RefreshStatus() {
    ShowModePanes(Store().AttachedSource(), Store().AccessFlags(), Settings().insertMode);
    ShowSizePane(static_cast<int64_t>(Store().GetDataSize()));
    ShowAddressPane();
    ShowUndoPane();
    ShowCharSetPane();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            files << url.toLocalFile();
        }
    }
    event->acceptProposedAction();
    DropFiles(files);
}

void CMainFrame::DropFiles(const QStringList& paths) {
    if (scripts->IsBusy()) {
        return;
    }
    files->DropFiles(paths);
}

void CMainFrame::ScheduleCommandStates() {
    // The tool bar shows the same enabling as the menus; it is brought up to date once the current command or
    // key has been handled.
    if (commandStatesScheduled || !menus) {
        return;
    }
    // The flag merges any number of requests made in one pass of the event loop into a single
    // update.
    commandStatesScheduled = true;
    QTimer::singleShot(0, this, [this] {
        commandStatesScheduled = false;
        UpdateCommandStates();
    });
}

void CMainFrame::OnDataChanged(const DataChange& change) {
    // An overwrite changes only its own bytes; an insertion or deletion moves everything after it.
    const uint64_t end = change.IsOverwrite() ? change.offset + change.inserted : UINT64_MAX;
    // Example: an overwrite at 100 with inserted 4 repaints 100 to 104, while an insertion at 100
    // repaints from 100 to the end.
    repaints.ScheduleChange(change.offset, end);
}

void CMainFrame::OnSizeChanged(uint64_t newSize) {
    ShowSizePane(static_cast<int64_t>(newSize));
    repaints.ScheduleSizeChange();
}

void CMainFrame::OnModifiedChanged(bool) {
    UpdateTitle();
    ScheduleCommandStates();
}

void CMainFrame::OnMarksChanged() {
    repaints.ScheduleAll();
}

void CMainFrame::OnUndoChanged() {
    ShowUndoPane();
    ScheduleCommandStates();
    if (Store().TakeUndoStepDropped()) {
        // Told after the command that made the change, not in the middle of it.
        QTimer::singleShot(0, this, [this] { prompt->Message(this, Tr(T_MSG_UNDO_STEP_DROPPED)); });
    }
}

void CMainFrame::OnSourceChanged() {
    // statusPanes is null until CreateBars, so a source change before Create does nothing here.
    if (!statusPanes) {
        return;
    }
    // A new source drops the recorded differences, the view's change marks and its split, and
    // starts both panes at row 0.
    session.Differences().Clear();
    UpdateTitle();
    RefreshStatus();
    if (dataView) {
        dataView->ForgetChanges();
        dataView->Unsplit();
        for (int pane = 0; pane < 2; ++pane) {
            dataView->ScrollToRow(pane, 0);
        }
        dataView->Relayout();
    }
}
