/*
 * A modal dialog for moving the print preview: buttons for the first and last page, a page number
 * field, and a hex address field. Each choice is passed to the jump callback as a kind and a
 * value, page choices as a 0-based index. The dialog never moves pages itself, and a jump leaves
 * it open until the close button accepts it.
 */
#include "print/CPrevJumpDlg.h"

#include "data/ValueParse.h"
#include "uikit/CDialogTexts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The page number field takes at most this many pages.
constexpr int64_t kLargestPageNumber = 99999999;

// Auto-default is turned off so that a focused button does not become the dialog's default and get
// clicked by Enter typed in a field.
QPushButton* NewButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// A page count below 1 is held as 1, so the page field's range 1 to last is never empty.
CPrevJumpDlg::CPrevJumpDlg(int64_t pages, int64_t currentPageNumber, JumpFunction jumpTo, QWidget* parent)
    : QDialog(parent), pageCount(std::max<int64_t>(pages, 1)), jump(std::move(jumpTo)) {
    setWindowTitle(CDialogTexts::Label(T_DLG_PAGE_JUMP, "プレビュー　ページジャンプ"));
    auto* layout = new QVBoxLayout(this);

    auto* ends = new QHBoxLayout;
    topPage = NewButton(CDialogTexts::Label(T_DLG_TOP_PAGE, "先頭ページ"), "topPage", this);
    lastPage = NewButton(CDialogTexts::Label(T_DLG_LAST_PAGE, "最終ページ"), "lastPage", this);
    ends->addWidget(topPage);
    ends->addWidget(lastPage);
    layout->addLayout(ends);

    auto* pageGroup = new QGroupBox(CDialogTexts::Label(T_DLG_SPECIFIED_PAGE, "指定ページ"), this);
    auto* pageRow = new QHBoxLayout(pageGroup);
    pageField = new QSpinBox(pageGroup);
    pageField->setObjectName("pageField");
    // The field shows 1-based numbers capped at kLargestPageNumber, which also keeps the narrowing
    // to int in range; the current page is clamped into that range.
    const int last = static_cast<int>(std::min(pageCount, kLargestPageNumber));
    pageField->setRange(1, last);
    pageField->setValue(static_cast<int>(std::clamp<int64_t>(currentPageNumber, 1, last)));
    pageJump = NewButton(CDialogTexts::Label(T_DLG_JUMP, "ジャンプ"), "pageJump", pageGroup);
    pageRow->addWidget(pageField, 1);
    pageRow->addWidget(pageJump);
    layout->addWidget(pageGroup);

    auto* addressGroup = new QGroupBox(CDialogTexts::Label(T_DLG_ADDRESS_HEX, "アドレス(16進)"), this);
    auto* addressRow = new QHBoxLayout(addressGroup);
    addressField = new QLineEdit("0", addressGroup);
    addressField->setObjectName("addressField");
    addressJump = NewButton(CDialogTexts::Label(T_DLG_JUMP, "ジャンプ"), "addressJump", addressGroup);
    addressRow->addWidget(addressField, 1);
    addressRow->addWidget(addressJump);
    layout->addWidget(addressGroup);

    closeButton = NewButton(CDialogTexts::Label(T_DLG_CLOSE, "閉じる"), "closeButton", this);
    layout->addWidget(closeButton, 0, Qt::AlignRight);

    connect(topPage, &QPushButton::clicked, this, [this] { jump(kJumpToPage, 0); });
    // The last page's index is pageCount - 1, since jump values for pages are 0-based.
    connect(lastPage, &QPushButton::clicked, this, [this] { jump(kJumpToPage, pageCount - 1); });
    connect(pageJump, &QPushButton::clicked, this, [this] {
        // Commits text typed but not yet taken by the spin box, so a click right after typing
        // jumps to the typed number; the 1-based value then becomes an index.
        pageField->interpretText();
        jump(kJumpToPage, static_cast<int64_t>(pageField->value()) - 1);
    });
    connect(addressJump, &QPushButton::clicked, this, &CPrevJumpDlg::JumpToAddress);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Parses up to four hex bytes and jumps to the offset they form; text that fails to parse or gives
// no bytes does nothing.
void CPrevJumpDlg::JumpToAddress() {
    unsigned char bytes[4] = {};
    size_t count = 0;
    if (ParseHexText(addressField->text().toStdString(), sizeof bytes, bytes, count) != kParseOk ||
        count == 0) {
        return;
    }
    // bytes[0] becomes the lowest byte: {0x10, 0x02} with the rest left zero gives 0x0210. Bytes
    // not filled by a short parse stay zero from the initializer.
    const uint64_t offset = static_cast<uint64_t>(bytes[0]) | (static_cast<uint64_t>(bytes[1]) << 8) |
                            (static_cast<uint64_t>(bytes[2]) << 16) | (static_cast<uint64_t>(bytes[3]) << 24);
    jump(kJumpToOffset, static_cast<int64_t>(offset));
}
