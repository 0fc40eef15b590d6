/*
 * Search dialog behaviour. The combo text is converted to code page 932 bytes and parsed into a
 * pattern for the chosen input type, using the host's endianness and character set. Forward and
 * Backward search from the current pane's cursor through CSearchRunner and move the host's cursor
 * on a hit, while the dialog stays open. Text enters the shared history only when edited_ was set
 * by typing or picking an entry, and FillHistory then relists it. Find All hands the text to the
 * host and closes the dialog when the host reports success.
 */
#include "view/CSrcDlg.h"

#include "data/CDataStore.h"
#include "data/CSearchHistory.h"
#include "data/DataSearch.h"
#include "data/SearchPattern.h"
#include "platform/CodePage932.h"
#include "view/CSearchRunner.h"
#include "view/ISearchHost.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

CSrcDlg::CSrcDlg(ISearchHost& host, CSearchHistory& history, QWidget* parent)
    : CSearchDlgBase(host, parent), history_(history) {
    setWindowTitle(Label(T_DLG_SEARCH, "検索"));

    auto* dataGroup = new QGroupBox(Label(T_DLG_SEARCH_DATA, "検索データ"), this);
    combo_ = new QComboBox(dataGroup);
    combo_->setObjectName("searchText");
    combo_->setEditable(true);
    // Return does not add the typed text to the list; only the history decides what is listed.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    // An editable combo box completes typed text from its list (typing 5634 after 563412 would search
    // 563412), folds it onto an entry that differs only in case, and takes the first Return of a box opened
    // with the last search to accept that completion: the text typed is searched as it stands instead.
    combo_->setCompleter(nullptr);
    combo_->setDuplicatesEnabled(true);
    auto* dataLayout = new QVBoxLayout(dataGroup);
    dataLayout->addWidget(combo_);

    QGroupBox* typeGroup = CreateTypeGroup();
    QPushButton* backward = CreateButton("backwardButton", T_DLG_BACKWARD, "前方検索");
    QPushButton* forward = CreateButton("forwardButton", T_DLG_FORWARD, "後方検索");
    QPushButton* jumpTop = CreateButton("jumpTopButton", T_DLG_JUMP_TOP, "先頭ジャンプ");
    QPushButton* jumpEnd = CreateButton("jumpEndButton", T_DLG_JUMP_END, "末尾ジャンプ");
    QPushButton* findAll = CreateButton("findAllButton", T_FIND_ALL, "すべて検索(&L)");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    QPushButton* cancel = CreateButton("cancelButton", T_CANCEL, "キャンセル");

    auto* layout = new QGridLayout(this);
    layout->addWidget(dataGroup, 0, 0);
    // The type list spans rows 1 to 7 of the left column, beside the column of seven buttons.
    layout->addWidget(typeGroup, 1, 0, 7, 1);
    int row = 0;
    for (QPushButton* button : {backward, forward, jumpTop, jumpEnd, findAll, ok, cancel}) {
        layout->addWidget(button, row++, 1);
    }

    // The starting type comes from the history for the host's current size and type.
    SelectInputType(history_.InitialInputType(Host().SizeIndex(), Host().TypeIndex()));
    FillHistory();
    combo_->setFocus();

    // Fires for typing and for picking an entry; FillHistory blocks signals so its own text
    // changes do not count.
    connect(combo_, &QComboBox::editTextChanged, this, [this]() { edited_ = true; });
    // Runs on every pick, even of the entry already shown, so picking always counts as an edit.
    connect(combo_, QOverload<int>::of(&QComboBox::activated), this, &CSrcDlg::PickHistoryEntry);
    connect(backward, &QPushButton::clicked, this, [this]() { Search(-1); });
    connect(forward, &QPushButton::clicked, this, [this]() { Search(1); });
    connect(jumpTop, &QPushButton::clicked, this, [this]() { Host().JumpTop(); });
    connect(jumpEnd, &QPushButton::clicked, this, [this]() { Host().JumpEnd(); });
    connect(findAll, &QPushButton::clicked, this, &CSrcDlg::FindAll);
    connect(ok, &QPushButton::clicked, this, &CSrcDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSrcDlg::reject);
}

void CSrcDlg::FillHistory() {
    // clear() and setEditText would otherwise emit editTextChanged and set edited_.
    QSignalBlocker blocker(combo_);
    QString current = combo_->currentText();
    combo_->clear();
    for (const SearchHistoryEntry& entry : history_.Entries()) {
        combo_->addItem(QString::fromStdU16String(CodePage932::ToUtf16(entry.text)));
    }
    // Typed text is kept. An empty box with a history shows the first entry, so a freshly opened
    // dialog offers the last search.
    combo_->setEditText(history_.IsEmpty() || !current.isEmpty() ? current : combo_->itemText(0));
}

void CSrcDlg::PickHistoryEntry(int index) {
    const auto& entries = history_.Entries();
    if (index >= 0 && index < static_cast<int>(entries.size())) {
        SelectInputType(entries[static_cast<size_t>(index)].inputType);
        edited_ = true;
    }
}

bool CSrcDlg::ParseText(SearchPattern& pattern, std::string& text) {
    QString typed = combo_->currentText();
    // Empty text fails with no message; a text with no code page 932 form fails with one.
    if (typed.isEmpty() || !SystemText(combo_, typed, text)) {
        return false;
    }
    int code =
        BuildSearchPattern(SelectedInputType(), text, Host().LittleEndian(), Host().CharSet(), pattern);
    if (code != 0) {
        ShowParseError(code, combo_);
        return false;
    }
    return true;
}

bool CSrcDlg::Search(int direction) {
    SearchPattern pattern;
    std::string text;
    if (!ParseText(pattern, text)) {
        return false;
    }
    // An unchanged text is not remembered again, so repeating Forward leaves the history as it is.
    if (edited_) {
        history_.Remember(text, SelectedInputType());
        FillHistory();
        edited_ = false;
    }
    CDataStore& store = Host().Store();
    uint64_t offset = 0;
    if (CSearchRunner::FindFromCursor(this, store, store.Pane(store.CurrentPane()).cursor, pattern, direction,
                                      offset)) {
        Host().MoveCursorTo(offset);
    }
    // True means a search ran, not that something was found.
    return true;
}

void CSrcDlg::FindAll() {
    if (combo_->currentText().isEmpty()) {
        // Find all tells what is missing, as its own dialog does.
        Host().FindAll(SelectedInputType(), std::string());
        return;
    }
    SearchPattern pattern;
    std::string text;
    if (!ParseText(pattern, text)) {
        return;
    }
    // Unlike Search, find all always remembers the text, edited or not.
    history_.Remember(text, SelectedInputType());
    FillHistory();
    edited_ = false;
    if (Host().FindAll(SelectedInputType(), text)) {
        // When the host's find all fails, the dialog stays open.
        CSearchDlgBase::reject();
    }
}

void CSrcDlg::accept() {
    Search(1);
    // Closes even when Search parsed nothing, since its result is ignored.
    CSearchDlgBase::accept();
}
