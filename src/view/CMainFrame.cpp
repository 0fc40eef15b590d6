#include "view/CMainFrame.h"

#include "compare/CCompareController.h"
#include "data/ValueFormat.h"
#include "options/COptionController.h"
#include "platform/ExecutablePath.h"
#include "platform/InstanceMessages.h"
#include "print/CPrintController.h"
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
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSocketNotifier>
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

CMainFrame::CMainFrame(CUserPrompt* userPrompt) : prompt(userPrompt) {
    if (!prompt) {
        ownedPrompt = std::make_unique<CUserPrompt>();
        prompt = ownedPrompt.get();
    }
    store.AddListener(this);
    symbols.SetOwner(&store);
    layout.SetSymbols(&symbols);
    edit = std::make_unique<CEditActions>(*this);
    files = std::make_unique<CFileCommands>(*this);
    scripts = std::make_unique<CSymbolController>(*this);
    compare = std::make_unique<CCompareController>(*this);
    printing = std::make_unique<CPrintController>(*this);
    options = std::make_unique<COptionController>(*this);
    RegisterWindowCommands();
    files->RegisterCommands(commands);
    edit->RegisterCommands(commands);
    search.RegisterCommands(commands, *this);
    scripts->RegisterCommands(commands);
    compare->RegisterCommands(commands);
    printing->RegisterCommands(commands);
    options->RegisterCommands(commands);
    SetFloatFormat(floatWidth, settings.floatPrecision);
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    store.RemoveListener(this);
}

bool CMainFrame::Create() {
    setWindowTitle("KIVRAN");
    menus = new CMenuBuilder(menuBar(), this);
    menus->Build();
    connect(menus, &CMenuBuilder::Command, this, &CMainFrame::OnCommand);
    // Whether another copy to compare with runs is found out when the menu holding Compare opens.
    connect(menus->TopMenu(2), &QMenu::aboutToShow, this, [this] { compare->FindPartners(); });
    for (int i = 0; i < 7; ++i) {
        connect(menus->TopMenu(i), &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
    }
    CreateToolBar();
    CreateBars();
    CreateCentralArea();

    sizeTypeBar->CheckSize(kSize1Byte);
    sizeTypeBar->CheckType(kTypeHex);
    OnSizeTypeCommand(ID_SIZE_1BYTE);

    SetDisplayFont(settings.displayFont);
    SetFloatFormat(floatWidth, settings.floatPrecision);
    ApplyDataSourceSettings();
    PrepareDataSource();
    ShowCharSetPane();
    UpdateRecentMenu();

    settings.language = settings.language == 1 ? 1 : 0;
    CTextTable::SetLanguage(settings.language);
    if (!(settings.optionFlags & KivranSettings::kFirstStartDone)) {
        FirstStart();
    }
    ApplyLanguage();
    RefreshStatus();

    setAcceptDrops(true);
    FollowDialogFocus();
    StartChannel();
    qApp->installEventFilter(this);
    created = true;
    UpdateTitle();
    if (store.NeedsRefresh()) {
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
    dataView = new CDataView(this, vScroll[0], vScroll[1], hScroll, area);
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

void CMainFrame::ApplyDataSourceSettings() {
    DataSourceSettings s;
    s.dllFileName = settings.dllFileName;
    s.readFuncName = settings.readFuncName;
    s.writeFuncName = settings.writeFuncName;
    s.dllMemorySize = static_cast<uint64_t>(settings.dllMemorySize < 0 ? 0 : settings.dllMemorySize);
    s.mmfName = settings.mmfName;
    s.mutexName = settings.mutexName;
    s.mmfMemorySize = static_cast<uint64_t>(settings.mmfMemorySize < 0 ? 0 : settings.mmfMemorySize);
    s.maxFileSizeForMemory =
        static_cast<uint64_t>(settings.maxFileSizeForMemory < 0 ? 0 : settings.maxFileSizeForMemory);
    store.SetSettings(s);
    store.SetOptionFlags(settings.optionFlags);
    store.SetUndoLimit(static_cast<uint64_t>(settings.maxUndoSize < 0 ? 0 : settings.maxUndoSize));
    store.RecentFiles().SetEntries(settings.recentFiles);
}

void CMainFrame::PrepareDataSource() {
    switch (settings.mode) {
    case CDataStore::kModeDll:
    case CDataStore::kModeSharedMemory:
        if (settings.mode == CDataStore::kModeSharedMemory) {
            settings.insertMode = 0;
        }
        ShowOutcome(store.AttachSource(settings.mode));
        StartRefreshTimer();
        break;
    default:
        settings.mode = CDataStore::kModeFile;
        break;
    }
    ShowModePanes(store.AttachedSource(), store.AccessFlags(), settings.insertMode);
    ShowSizePane(static_cast<int64_t>(store.GetDataSize()));
}

void CMainFrame::StartRefreshTimer() {
    if (!refreshTimer) {
        refreshTimer = new QTimer(this);
        connect(refreshTimer, &QTimer::timeout, this, &CMainFrame::OnRefreshTimer);
    }
    refreshTimer->start(settings.elapse > 0 ? settings.elapse : 100);
}

void CMainFrame::OnRefreshTimer() {
    if (!store.NeedsRefresh()) {
        refreshTimer->stop();
        return;
    }
    dataView->RepaintAll();
    ShowAddressPane();
}

void CMainFrame::FirstStart() {
    int chosen = prompt->ChooseLanguage(this, settings.language);
    settings.language = chosen == 1 ? 1 : 0;
    CTextTable::SetLanguage(settings.language);
    prompt->Message(this, Tr(T_MSG_FIRST_START));
    settings.optionFlags |= KivranSettings::kFirstStartDone;
    store.SetOptionFlags(settings.optionFlags);
}

void CMainFrame::ApplyLanguage() {
    const CKeyTable keys(settings.keyTable);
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
    if (!settings.keyTable.empty()) {
        accelerators = std::make_unique<CKeyTable>(settings.keyTable);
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
    int left = clamp(settings.windowLeft, area.width());
    int right = clamp(settings.windowRight, area.width());
    int top = clamp(settings.windowTop, area.height());
    int bottom = clamp(settings.windowBottom, area.height());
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
    settings.windowLeft = r.left();
    settings.windowTop = r.top();
    settings.windowRight = r.left() + r.width();
    settings.windowBottom = r.top() + r.height();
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
    const QString path = QString::fromStdString(store.FilePath());
    if (!path.isEmpty()) {
        title += " - " + (active ? path : QFileInfo(path).fileName());
    }
    if (store.IsModified()) {
        title += " *";
    }
    return title;
}

void CMainFrame::UpdateTitle() {
    setWindowTitle(TitleText(isActiveWindow()));
}

void CMainFrame::PrepareDestroy() {
    settings.windowStyle = isMaximized() ? KivranSettings::kMaximizedStyle : 0;
    if (refreshTimer) {
        refreshTimer->stop();
    }
    printing->ClosePreview();
    accelerators.reset();
}

void CMainFrame::CollectSettings() {
    settings.mode = store.Mode();
    settings.recentFiles = store.RecentFiles().Entries();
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
    menus->SetRecentFiles(store.RecentFiles().Entries());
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
    commands.RegisterSelfChecked(
        ID_UNDO, [this] { UndoRedo(false); }, [this] { return store.CanUndo(); });
    commands.RegisterSelfChecked(
        ID_REDO, [this] { UndoRedo(true); }, [this] { return store.CanRedo(); });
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
    const struct {
        int command;
        void (CMainFrame::*set)(int);
        int value;
        int CMainFrame::*current;
    } formats[] = {{ID_LITTLE_ENDIAN, &CMainFrame::SetLittleEndian, 1, &CMainFrame::littleEndian},
                   {ID_BIG_ENDIAN, &CMainFrame::SetLittleEndian, 0, &CMainFrame::littleEndian},
                   {ID_ADDRESS_HEX, &CMainFrame::SetDecimalAddress, 0, &CMainFrame::decimalAddress},
                   {ID_ADDRESS_DEC, &CMainFrame::SetDecimalAddress, 1, &CMainFrame::decimalAddress}};
    for (const auto& f : formats) {
        commands.Register(
            f.command, [this, f] { (this->*f.set)(f.value); }, nullptr,
            [this, f] { return this->*f.current == f.value; });
    }
    for (int charSet : {0, 1}) {
        commands.Register(
            charSet == 0 ? ID_CHARSET_SJIS : ID_CHARSET_UNICODE, [this, charSet] { SetCharSet(charSet); },
            nullptr, [this, charSet] { return settings.charSet == charSet; });
    }
    RegisterCursorCommands();
    commands.RegisterSelfChecked(
        ID_FAST_INPUT,
        [this] {
            settings.optionFlags ^= KivranSettings::kFastInputOff;
            store.SetOptionFlags(settings.optionFlags);
            UpdateFormatChecks();
        },
        [this] {
            return (layout.SizeIndex() == kSize1Byte && layout.TypeIndex() == kTypeHex && edit->CanWrite()) ||
                   layout.TypeIndex() == kTypeText;
        },
        [this] { return !(settings.optionFlags & KivranSettings::kFastInputOff); });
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

void CMainFrame::UndoRedo(bool redo) {
    uint64_t offset = 0;
    const bool done = redo ? store.Redo(offset) : store.Undo(offset);
    if (!done) {
        return;
    }
    pendingNibble = -1;
    const int pane = store.CurrentPane();
    PaneSelection& s = store.Pane(pane);
    s.selAnchor = s.selEnd = s.cursor;
    dataView->Relayout();
    dataView->MoveCursorTo(pane, std::min(offset, store.GetDataSize()));
    ShowSizePane(static_cast<int64_t>(store.GetDataSize()));
    ShowUndoPane();
}

void CMainFrame::SetLittleEndian(int value) {
    littleEndian = value;
    UpdateFormatChecks();
    dataView->RepaintAll();
    ShowNumericBar();
}

void CMainFrame::SetDecimalAddress(int value) {
    decimalAddress = value;
    UpdateFormatChecks();
    dataView->Relayout();
    ShowAddressPane();
}

void CMainFrame::SetCharSet(int value) {
    if (settings.charSet != value) {
        settings.charSet = value;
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
    dataView->MoveCursorTo(store.CurrentPane(), offset);
}

void CMainFrame::ShowDialogCursorMark(bool shown) {
    dialogCursorMark = shown ? store.Pane(store.CurrentPane()).cursor : 0xFFFFFFFF;
    dataView->RepaintAll();
}

void CMainFrame::JumpTop() {
    if (store.GetDataSize() != 0) {
        MoveCursorTo(0);
    }
}

void CMainFrame::JumpEnd() {
    if (store.GetDataSize() != 0) {
        MoveCursorTo(store.GetDataSize() - 1);
    }
}

void CMainFrame::RefreshAfterReplace() {
    dataView->Relayout();
    ShowAddressPane();
    ShowSizePane(static_cast<int64_t>(store.GetDataSize()));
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
    if (store.Mode() != CDataStore::kModeFile || store.AccessFlags() != 0) {
        return;
    }
    settings.insertMode = 1 - settings.insertMode;
    ShowModePanes(store.Mode(), store.AccessFlags(), settings.insertMode);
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
            sizeTypeBar->CheckType(typeForSize[size]);
        }
    }
    int type = sizeTypeBar->TypeIndex();
    if (size < 0 || type < 0) {
        return;
    }
    typeForSize[size] = type;
    const int oldSize = lastSizeIndex;
    const int oldType = lastTypeIndex;
    layout.Set(size, type, floatWidth);
    if (dataView) {
        dataView->ApplyLayout(oldSize, oldType);
    }
    lastSizeIndex = size;
    lastTypeIndex = type;
    pendingNibble = -1;
}

void CMainFrame::UpdateSymbolButton() {
    if (!sizeTypeBar) {
        return;
    }
    if (symbols.GetSymbolRows() > 0) {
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
    displayFont = CFontFace::Display(description);
    QFontMetrics fm(displayFont);
    charHeight = hexCharWidth = maxCharWidth = 0;
    const QString digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < digits.size(); ++i) {
        const QString c = digits.mid(i, 1);
        int advance = fm.horizontalAdvance(c);
        if (i < 16) {
            charHeight = std::max(charHeight, fm.height());
            hexCharWidth = std::max(hexCharWidth, advance);
        }
        maxCharWidth = std::max(maxCharWidth, advance);
    }
    if (dataView) {
        dataView->setFont(displayFont);
        dataView->Relayout();
    }
}

void CMainFrame::SetFloatFormat(int width, int precision) {
    floatWidth = width > 20 ? 20 : width;
    if (precision > floatWidth - 1) {
        precision = floatWidth - 1;
    }
    settings.floatPrecision = precision;
    layout.Set(layout.SizeIndex(), layout.TypeIndex(), floatWidth);
    floatFormatE = QString::asprintf("%%%d.%dle", floatWidth, precision).toStdString();
    floatFormatF = QString::asprintf("%%%d.%dlf", floatWidth, precision).toStdString();
}

void CMainFrame::ShowModePanes(int source, int accessFlags, int insert) {
    panes->ShowMode(source, accessFlags, insert);
}

void CMainFrame::ShowSizePane(int64_t size) {
    panes->ShowSize(size);
}

void CMainFrame::ShowAddressPane() {
    panes->ShowAddress(store.Pane(store.CurrentPane()).cursor, decimalAddress);
    ShowNumericBar();
    ScheduleCommandStates();
}

void CMainFrame::ShowNumericBar() {
    unsigned char bytes[8] = {0};
    const uint64_t count = store.ReadData(store.Pane(store.CurrentPane()).cursor, bytes, 8);
    panes->ShowNumeric(bytes, count, littleEndian, floatWidth, settings.floatPrecision);
    emit CursorValuesShown();
}

void CMainFrame::ShowUndoPane() {
    panes->ShowUndo(store.UndoUsagePercent(), store.UndoPaneRed());
}

void CMainFrame::ShowCharSetPane() {
    panes->ShowCharSet(settings.charSet, CTextTable::Language());
}

void CMainFrame::RefreshStatus() {
    ShowModePanes(store.AttachedSource(), store.AccessFlags(), settings.insertMode);
    ShowSizePane(static_cast<int64_t>(store.GetDataSize()));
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

void CMainFrame::StartChannel() {
    channel.SetHandler([this](uint32_t message, int64_t arg1, int64_t arg2) {
        return OnInstanceMessage(message, arg1, arg2);
    });
    channel.SetTitleSource([this] { return windowTitle().toStdString(); });
    if (!channel.Listen()) {
        return;
    }
    channelNotifier = new QSocketNotifier(channel.Descriptor(), QSocketNotifier::Read, this);
    connect(channelNotifier, &QSocketNotifier::activated, this, [this] { channel.ServePending(); });
}

int64_t CMainFrame::OnInstanceMessage(uint32_t message, int64_t arg1, int64_t arg2) {
    if (message == InstanceMessages::kCompare) {
        return compare->AnswerCompareRequest(arg1, arg2);
    }
    if (message == InstanceMessages::kWindow) {
        return compare->AnswerWindowRequest(arg1, arg2);
    }
    if (message == InstanceMessages::kCloseCopy) {
        return copyBlock.AnswerCloseCopy(arg1);
    }
    return 0;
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

void CMainFrame::ScheduleRepaint() {
    fullRepaintPending = true;
    ScheduleChangeRepaint(0, 0);
}

void CMainFrame::ScheduleChangeRepaint(uint64_t from, uint64_t to) {
    if (from < to) {
        changeFrom = std::min(changeFrom, from);
        changeTo = std::max(changeTo, to);
    }
    // Several changes of one command are drawn once, after the command.
    if (repaintScheduled || !dataView) {
        return;
    }
    repaintScheduled = true;
    QTimer::singleShot(0, this, [this] { RunScheduledRepaint(); });
}

void CMainFrame::RunScheduledRepaint() {
    repaintScheduled = false;
    const bool anyChange = changeFrom < changeTo;
    if (fullRepaintPending || (sizeChangePending && !anyChange)) {
        dataView->Relayout();
    } else if (anyChange) {
        dataView->RepaintChange(changeFrom, changeTo, sizeChangePending);
    }
    fullRepaintPending = false;
    sizeChangePending = false;
    changeFrom = UINT64_MAX;
    changeTo = 0;
    ShowAddressPane();
}

void CMainFrame::OnDataChanged(const DataChange& change) {
    // An overwrite changes only its own bytes; an insertion or deletion moves everything after it.
    const uint64_t end = change.IsOverwrite() ? change.offset + change.inserted : UINT64_MAX;
    ScheduleChangeRepaint(change.offset, end);
}

void CMainFrame::OnSizeChanged(uint64_t newSize) {
    ShowSizePane(static_cast<int64_t>(newSize));
    sizeChangePending = true;
    ScheduleChangeRepaint(0, 0);
}

void CMainFrame::OnModifiedChanged(bool) {
    UpdateTitle();
    ScheduleCommandStates();
}

void CMainFrame::OnMarksChanged() {
    ScheduleRepaint();
}

void CMainFrame::OnUndoChanged() {
    ShowUndoPane();
    ScheduleCommandStates();
    if (store.TakeUndoStepDropped()) {
        // Told after the command that made the change, not in the middle of it.
        QTimer::singleShot(0, this, [this] { prompt->Message(this, Tr(T_MSG_UNDO_STEP_DROPPED)); });
    }
}

void CMainFrame::OnSourceChanged() {
    if (!statusPanes) {
        return;
    }
    differences.Clear();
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
