#include "view/CMainFrame.h"

#include "data/ValueFormat.h"
#include "settings/CKeyGroups.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "uikit/CFontFace.h"
#include "uikit/CUserPrompt.h"
#include "uikit/Tr.h"
#include "view/CCmdRadioButton.h"
#include "view/CColorStsBar.h"
#include "view/CCursorMover.h"
#include "view/CDataArea.h"
#include "view/CDataView.h"
#include "view/CEditActions.h"
#include "view/CFileCommands.h"
#include "view/CKeyTranslator.h"
#include "view/CMenuBuilder.h"
#include "view/CMyDialogBar.h"
#include "view/CStatusPanes.h"
#include "view/CSymbolController.h"
#include "view/CToolIcons.h"
#include "view/CVersionDlg.h"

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

namespace {

// Tool bar buttons, left to right; 0 is a separator.
const int kToolButtons[] = {ID_FILE_OPEN,
                            ID_FILE_SAVE,
                            0,
                            ID_CUT,
                            ID_COPY,
                            ID_PASTE,
                            0,
                            ID_UNDO,
                            ID_REDO,
                            0,
                            ID_JUMP_TOP,
                            ID_JUMP_END,
                            ID_JUMP_TO,
                            0,
                            ID_SYMBOL_SEARCH,
                            ID_SYMBOL_SEARCH_FORWARD,
                            ID_SYMBOL_SEARCH_BACKWARD,
                            0,
                            ID_SEARCH,
                            ID_SEARCH_FORWARD,
                            ID_SEARCH_BACKWARD,
                            0,
                            ID_MARK_TOGGLE,
                            ID_MARK_NEXT,
                            ID_MARK_PREV};

} // namespace

CMainFrame::CMainFrame(CEditorSession& session, CUserPrompt* userPrompt)
    : session(session), prompt(userPrompt), repaints(this, [this] { ShowAddressPane(); }) {
    if (!prompt) {
        ownedPrompt = std::make_unique<CUserPrompt>();
        prompt = ownedPrompt.get();
    }
    session.Store().AddListener(this);
    RegisterWindowCommands();
}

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
    for (int i = 0; i < 7; ++i) {
        connect(menus->TopMenu(i), &QMenu::aboutToShow, this, [this, i] {
            emit MenuOpening(i);
            UpdateCommandStates();
        });
    }
    CreateToolBar();
    CreateBars();
    CreateCentralArea();

    sizeTypeBar->CheckSize(kSize1Byte);
    sizeTypeBar->CheckType(kTypeHex);
    OnSizeTypeCommand(ID_SIZE_1BYTE);

    SetDisplayFont(Settings().displayFont);
    session.SetFloatFormat(session.FloatWidth(), Settings().floatPrecision);
    session.ApplyDataSourceSettings();
    PrepareDataSource();
    ShowCharSetPane();
    UpdateRecentMenu();

    Settings().language = Settings().language == 1 ? 1 : 0;
    CTextTable::SetLanguage(Settings().language);
    if (!(Settings().optionFlags & KivranSettings::kFirstStartDone)) {
        FirstStart();
    }
    ApplyLanguage();
    RefreshStatus();

    setAcceptDrops(true);
    FollowDialogFocus();
    qApp->installEventFilter(this);
    created = true;
    UpdateTitle();
    if (session.Store().NeedsRefresh()) {
        scripts->OnSourceAttached();
    }
    UpdateCommandStates();
    return true;
}

void CMainFrame::CreateToolBar() {
    toolBar = new QToolBar(this);
    toolBar->setObjectName("toolBar");
    toolBar->setMovable(false);
    toolBar->setIconSize(QSize(16, 15));
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int command : kToolButtons) {
        if (command == 0) {
            toolBar->addSeparator();
            continue;
        }
        QAction* action = toolBar->addAction(CToolIcons::Icon(command), QString());
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
    addToolBar(Qt::TopToolBarArea, toolBar);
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
    connect(sizeTypeBar, &CMyDialogBar::Command, this, &CMainFrame::OnSizeTypeCommand);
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
    grid->addWidget(area, 0, 0);
    grid->addWidget(sizeTypeBar, 1, 0);
    grid->addWidget(numericBar, 2, 0);
    grid->addWidget(statusPanes, 3, 0);
    grid->setRowStretch(0, 1);
    setCentralWidget(central);
    dataView->setFocus();
}

void CMainFrame::PrepareDataSource() {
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
    refreshTimer->start(Settings().elapse > 0 ? Settings().elapse : 100);
}

void CMainFrame::OnRefreshTimer() {
    if (!Store().NeedsRefresh()) {
        refreshTimer->stop();
        return;
    }
    dataView->RepaintAll();
    ShowAddressPane();
}

void CMainFrame::FirstStart() {
    int chosen = prompt->ChooseLanguage(this, Settings().language);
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
    for (QAction* action : toolBar->actions()) {
        int label = CKeyGroups::LabelOf(action->data().toInt());
        if (label >= 0) {
            // The tip is the menu label exactly as stored, with its "&".
            action->setToolTip(QString::fromStdString(CTextTable::Text(static_cast<TextId>(label))));
            action->setStatusTip(action->toolTip());
        }
    }
    ShowCharSetPane();
    emit LanguageApplied();
}

void CMainFrame::BuildAccelerators() {
    accelerators.reset();
    if (!Settings().keyTable.empty()) {
        accelerators = std::make_unique<CKeyTable>(Settings().keyTable);
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // Keys going to any widget of this window (the data area or a bar) are checked against the key table
    // first; keys of dialogs and open menus are left alone.
    auto* target = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress && accelerators && isEnabled() && target &&
        target->window() == this && !QApplication::activePopupWidget() &&
        !QApplication::activeModalWidget()) {
        const uint16_t command = CKeyTranslator::CommandFor(*accelerators, *static_cast<QKeyEvent*>(event));
        if (command != 0) {
            OnCommand(command);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ApplyStoredPlacement() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    int left = clamp(Settings().windowLeft, area.width());
    int right = clamp(Settings().windowRight, area.width());
    int top = clamp(Settings().windowTop, area.height());
    int bottom = clamp(Settings().windowBottom, area.height());
    if (top < bottom && left < right) {
        setGeometry(left, top, right - left, bottom - top);
    } else {
        resize(900, 600);
    }
}

void CMainFrame::RememberNormalRect() {
    if (!created || isMaximized() || isMinimized() || isFullScreen()) {
        return;
    }
    const QRect r = geometry();
    Settings().windowLeft = r.left();
    Settings().windowTop = r.top();
    Settings().windowRight = r.left() + r.width();
    Settings().windowBottom = r.top() + r.height();
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    RememberNormalRect();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    RememberNormalRect();
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        UpdateTitle();
    }
}

QString CMainFrame::TitleText(bool active) const {
    QString title = "KIVRAN";
    const QString path = QString::fromStdString(session.Store().FilePath());
    if (!path.isEmpty()) {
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
        event->ignore();
        return;
    }
    PrepareDestroy();
    event->accept();
}

bool CMainFrame::AskSaveChanges() {
    return files->AskSaveChanges();
}

bool CMainFrame::OpenFile(const QString& path, bool askSave) {
    return files->OpenFile(path, askSave);
}

void CMainFrame::StopRefreshTimer() {
    if (refreshTimer) {
        refreshTimer->stop();
    }
}

void CMainFrame::UpdateRecentMenu() {
    menus->SetRecentFiles(Store().RecentFiles().Entries());
}

void CMainFrame::ShowOutcome(const DataOutcome& outcome) {
    files->ShowOutcome(outcome);
}

void CMainFrame::ShowVersion() {
    CVersionDlg dialog(this);
    dialog.exec();
}

void CMainFrame::ToggleBar(QWidget* bar, int command) {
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
    const auto isSplit = [this] { return dataView && dataView->IsSplit(); };
    commands.Register(
        ID_VIEW_2_WINDOW,
        [this] {
            dataView->ToggleSplit();
            UpdateFormatChecks();
        },
        nullptr, isSplit);
    commands.RegisterSelfChecked(
        ID_VIEW_CHANGE_WINDOW, [this] { dataView->ChangeWindow(); }, isSplit);
    for (int little : {0, 1}) {
        commands.Register(
            little ? ID_LITTLE_ENDIAN : ID_BIG_ENDIAN, [this, little] { SetLittleEndian(little); }, nullptr,
            [this, little] { return session.LittleEndian() == little; });
    }
    for (int decimal : {0, 1}) {
        commands.Register(
            decimal ? ID_ADDRESS_DEC : ID_ADDRESS_HEX, [this, decimal] { SetDecimalAddress(decimal); },
            nullptr, [this, decimal] { return session.DecimalAddress() == decimal; });
    }
    for (int charSet : {0, 1}) {
        commands.Register(
            charSet == 0 ? ID_CHARSET_SJIS : ID_CHARSET_UNICODE, [this, charSet] { SetCharSet(charSet); },
            nullptr, [this, charSet] { return session.Settings().charSet == charSet; });
    }
    RegisterCursorCommands();
}

void CMainFrame::RegisterCursorCommands() {
    const struct {
        int command;
        CCursorMover::Key move;
    } moves[] = {{ID_CURSOR_LEFT, CCursorMover::Left},      {ID_CURSOR_RIGHT, CCursorMover::Right},
                 {ID_CURSOR_UP, CCursorMover::Up},          {ID_CURSOR_DOWN, CCursorMover::Down},
                 {ID_CURSOR_LINE_HOME, CCursorMover::Home}, {ID_CURSOR_LINE_END, CCursorMover::End}};
    for (const auto& m : moves) {
        commands.Register(m.command, [this, m] {
            dataView->CursorKey(m.move, QApplication::keyboardModifiers() & Qt::ShiftModifier);
        });
    }
    commands.Register(ID_CURSOR_PAGE_UP, [this] { dataView->PageKey(false); });
    commands.Register(ID_CURSOR_PAGE_DOWN, [this] { dataView->PageKey(true); });
}

void CMainFrame::SetLittleEndian(int value) {
    session.SetLittleEndian(value);
    UpdateFormatChecks();
    dataView->RepaintAll();
    ShowNumericBar();
}

void CMainFrame::SetDecimalAddress(int value) {
    session.SetDecimalAddress(value);
    UpdateFormatChecks();
    dataView->Relayout();
    ShowAddressPane();
}

void CMainFrame::SetCharSet(int value) {
    if (session.Settings().charSet != value) {
        session.Settings().charSet = value;
        ShowCharSetPane();
        dataView->RepaintAll();
    }
    UpdateFormatChecks();
}

void CMainFrame::UpdateFormatChecks() {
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

void CMainFrame::OnTypedText(const QString& text) {
    edit->TypeText(text);
}

void CMainFrame::OnDeleteKey() {
    edit->DeleteKey();
}

void CMainFrame::OnBackspaceKey() {
    edit->Backspace();
}

void CMainFrame::OnEscapeKey() {
    scripts->Abort();
}

void CMainFrame::SetByteOrderFromScript(int little) {
    SetLittleEndian(little ? 1 : 0);
}

void CMainFrame::ScrollPanesToTop() {
    for (int pane = 0; pane < 2; ++pane) {
        dataView->ScrollToRow(pane, 0);
    }
    dataView->Relayout();
}

int CMainFrame::Language() const {
    return CTextTable::Language();
}

void CMainFrame::MoveCursorTo(uint64_t offset) {
    dataView->MoveCursorTo(Store().CurrentPane(), offset);
}

void CMainFrame::ShowDialogCursorMark(bool shown) {
    session.SetDialogCursorMark(shown ? Store().Pane(Store().CurrentPane()).cursor
                                      : CEditorSession::kNoDialogMark);
    dataView->RepaintAll();
}

void CMainFrame::JumpTop() {
    if (Store().GetDataSize() != 0) {
        MoveCursorTo(0);
    }
}

void CMainFrame::JumpEnd() {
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

bool CMainFrame::FindAll(int inputType, const std::string& text) {
    return findAllHandler && findAllHandler(inputType, text);
}

void CMainFrame::SetFindAllHandler(std::function<bool(int inputType, const std::string& text)> handler) {
    findAllHandler = std::move(handler);
}

void CMainFrame::DeferRepaints(bool deferred) {
    dataView->SetDeferred(deferred);
    if (!deferred) {
        RefreshAfterReplace();
    }
}

bool CMainFrame::IsOffsetShown(uint64_t offset) const {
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

void CMainFrame::RepaintView() {
    dataView->RepaintAll();
}

void CMainFrame::RelayoutView() {
    dataView->Relayout();
}

void CMainFrame::ShowHelp() {
    scripts->OnHelp();
}

void CMainFrame::RunSourceSymbolFile() {
    scripts->OnSourceAttached();
}

void CMainFrame::UpdateCommandStates() {
    for (int command : commands.Commands()) {
        const bool on = commands.IsEnabled(command);
        if (QAction* a = menus->Action(command)) {
            a->setEnabled(on);
        }
        for (QAction* a : toolBar->actions()) {
            if (a->data().toInt() == command) {
                a->setEnabled(on);
            }
        }
    }
    UpdateFormatChecks();
}

void CMainFrame::ToggleInsertMode() {
    if (Store().Mode() != CDataStore::kModeFile || Store().AccessFlags() != 0) {
        return;
    }
    Settings().insertMode = 1 - Settings().insertMode;
    ShowModePanes(Store().Mode(), Store().AccessFlags(), Settings().insertMode);
}

void CMainFrame::OpenWriteDialogAt(uint64_t offset) {
    edit->OpenWriteDialogAt(offset);
}

void CMainFrame::OnSizeTypeCommand(int command) {
    int size = sizeTypeBar->SizeIndex();
    if (CMyDialogBar::SizeIndexOfCommand(command) >= 0) {
        const int mask = CRowLayout::AllowedTypeMask(size < 0 ? 0 : size);
        sizeTypeBar->ShowTypes(mask);
        int type = sizeTypeBar->TypeIndex();
        if (type < 0 || !((mask >> type) & 1)) {
            sizeTypeBar->CheckType(session.TypeForSize(size));
        }
    }
    int type = sizeTypeBar->TypeIndex();
    if (size < 0 || type < 0) {
        return;
    }
    const int oldSize = lastSizeIndex;
    const int oldType = lastTypeIndex;
    session.SetSizeAndType(size, type);
    if (dataView) {
        dataView->ApplyLayout(oldSize, oldType);
    }
    lastSizeIndex = size;
    lastTypeIndex = type;
    session.ResetPendingNibble();
}

void CMainFrame::UpdateSymbolButton() {
    if (!sizeTypeBar) {
        return;
    }
    if (session.Symbols().GetSymbolRows() > 0) {
        // Shown and selected, as if clicked: the view switches to SYMBOL.
        sizeTypeBar->ShowSymbolButton(true);
        sizeTypeBar->CheckSize(kSizeSymbol);
        OnSizeTypeCommand(ID_SIZE_SYMBOL);
        return;
    }
    if (sizeTypeBar->SizeIndex() == kSizeSymbol) {
        sizeTypeBar->CheckSize(kSize1Byte);
        OnSizeTypeCommand(ID_SIZE_1BYTE);
    }
    sizeTypeBar->SizeButton(kSizeSymbol)->SetCheck(false);
    sizeTypeBar->ShowSymbolButton(false);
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
    panes->ShowAddress(Store().Pane(Store().CurrentPane()).cursor, session.DecimalAddress());
    ShowNumericBar();
    ScheduleCommandStates();
}

void CMainFrame::ShowNumericBar() {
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

void CMainFrame::FollowDialogFocus() {
    // When one of our dialogs closes and no window took the focus (no window manager hands it back), the main
    // window takes it again, so that the keys typed next reach the data.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        QWindow* before = lastFocusWindow.data();
        lastFocusWindow = now;
        if (now != nullptr || before == nullptr || before == windowHandle() || before->isVisible() ||
            !isVisible()) {
            return;
        }
        QTimer::singleShot(0, this, [this] {
            if (QGuiApplication::focusWindow() != windowHandle() &&
                QApplication::activeModalWidget() == nullptr && isVisible()) {
                activateWindow();
                dataView->setFocus();
            }
        });
    });
}

void CMainFrame::ScheduleCommandStates() {
    // The tool bar shows the same enabling as the menus; it is brought up to date once the current command or
    // key has been handled.
    if (commandStatesScheduled || !menus) {
        return;
    }
    commandStatesScheduled = true;
    QTimer::singleShot(0, this, [this] {
        commandStatesScheduled = false;
        UpdateCommandStates();
    });
}

void CMainFrame::OnDataChanged(const DataChange& change) {
    // An overwrite changes only its own bytes; an insertion or deletion moves everything after it.
    const uint64_t end = change.IsOverwrite() ? change.offset + change.inserted : UINT64_MAX;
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
    if (!statusPanes) {
        return;
    }
    session.Differences().Clear();
    UpdateTitle();
    RefreshStatus();
    if (dataView) {
        dataView->Unsplit();
        for (int pane = 0; pane < 2; ++pane) {
            dataView->ScrollToRow(pane, 0);
        }
        dataView->Relayout();
    }
}
