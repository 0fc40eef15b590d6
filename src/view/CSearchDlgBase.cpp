/*
 * Base of the search dialogs: a modal dialog that shows the host's dialog cursor mark while it
 * exists, builds the input type list and buttons with labels in the host's language, and turns
 * typed text into code page 932 bytes. When text cannot be converted or parsed, it shows a message
 * and puts the focus back in the field. markShown_ makes sure the mark is hidden exactly once, by
 * done() or, failing that, by the destructor.
 */
#include "view/CSearchDlgBase.h"

#include "data/ValueParse.h"
#include "platform/CodePage932.h"
#include "settings/CTextTable.h"
#include "uikit/CUserPrompt.h"
#include "view/ISearchHost.h"

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The input types the dialogs offer: HEX to Text, without Bit.
constexpr int kOfferedTypes = kInputText + 1;

// Indexed by input type, so a list row number is the input type itself and needs no mapping either
// way.
const TextId kTypeLabels[kOfferedTypes] = {T_IN_HEX,  T_IN_CHAR,  T_IN_UCHAR, T_IN_SHORT,  T_IN_USHORT,
                                           T_IN_LONG, T_IN_ULONG, T_IN_FLOAT, T_IN_DOUBLE, T_IN_TEXT};

} // namespace

CSearchDlgBase::CSearchDlgBase(ISearchHost& host, QWidget* parent) : QDialog(parent), host_(host) {
    setModal(true);
    // The mark stays shown until done() or destruction; markShown_ records that it must be taken
    // down.
    host_.ShowDialogCursorMark(true);
    markShown_ = true;
}

CSearchDlgBase::~CSearchDlgBase() {
    // Covers a dialog destroyed without done(); after done() the flag makes this a no-op.
    RemoveCursorMark();
}

void CSearchDlgBase::done(int result) {
    // Removed before closing so the mark goes away as soon as the dialog closes, not when the
    // object is later deleted.
    RemoveCursorMark();
    QDialog::done(result);
}

void CSearchDlgBase::RemoveCursorMark() {
    if (markShown_) {
        markShown_ = false;
        host_.ShowDialogCursorMark(false);
    }
}

QString CSearchDlgBase::Label(TextId id, const char* japanese) const {
    // Language 1 takes the table's English text; any other language takes the Japanese text given
    // by the caller.
    return QString::fromStdString(host_.Language() == 1 ? CTextTable::English(id) : std::string(japanese));
}

int CSearchDlgBase::SelectedInputType() const {
    int row = typeList_ != nullptr ? typeList_->currentRow() : -1;
    // No list yet or no row selected (-1) falls back to HEX.
    return row >= 0 && row < kOfferedTypes ? row : kInputHex;
}

void CSearchDlgBase::SelectInputType(int inputType) {
    if (typeList_ != nullptr) {
        // A type outside the offered rows, such as one stored in a history entry, selects HEX
        // instead.
        typeList_->setCurrentRow(inputType >= 0 && inputType < kOfferedTypes ? inputType : kInputHex);
    }
}

QGroupBox* CSearchDlgBase::CreateTypeGroup() {
    auto* group = new QGroupBox(Label(T_DLG_DATA_TYPE, "データ形式"), this);
    typeList_ = new QListWidget(group);
    typeList_->setObjectName("typeList");
    int language = host_.Language();
    for (int type = 0; type < kOfferedTypes; ++type) {
        std::string text = CTextTable::Text(kTypeLabels[type], language);
        // Only the Text row names the character set, because only text input depends on it.
        if (type == kInputText) {
            TextId charSetName = host_.CharSet() == 1 ? T_CHARSET_UNICODE : T_CHARSET_SJIS;
            text += "  [" + CTextTable::Text(charSetName, language) + "]";
        }
        typeList_->addItem(QString::fromStdString(text));
    }
    typeList_->setCurrentRow(kInputHex);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(typeList_);
    return group;
}

QPushButton* CSearchDlgBase::CreateButton(const char* objectName, TextId id, const char* japanese) {
    auto* button = new QPushButton(Label(id, japanese), this);
    button->setObjectName(objectName);
    // Keeps Return from pressing whichever button has the focus, so it reaches the dialog's
    // default button.
    button->setAutoDefault(false);
    return button;
}

bool CSearchDlgBase::SystemText(QWidget* field, const QString& text, std::string& bytes) {
    // Any character with no code page 932 form fails the whole text and is reported as an illegal
    // character.
    if (CodePage932::FromUtf16Exact(text.toStdU16String(), bytes)) {
        return true;
    }
    ShowParseError(kParseIllegalCharacter, field);
    return false;
}

void CSearchDlgBase::ShowParseError(int code, QWidget* field) {
    host_.Prompt().Message(this, QString::fromStdString(ParseErrorText(code, host_.Language())));
    if (field != nullptr) {
        field->setFocus();
    }
}
