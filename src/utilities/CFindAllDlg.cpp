/*
 * Builds the find all dialog: a list of input types in kTypeLabels order, a value field, and OK
 * and Cancel buttons. The list index maps to an input type as an offset from kInputHex, so the
 * list order must follow the input type numbering.
 */
#include "utilities/CFindAllDlg.h"

#include "data/ValueParse.h"
#include "utilities/ToolText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The labels follow the input types in order from kInputHex; InputType and SetInputType depend on
// this order.
const TextId kTypeLabels[] = {T_IN_HEX,  T_IN_CHAR,  T_IN_UCHAR, T_IN_SHORT,  T_IN_USHORT,
                              T_IN_LONG, T_IN_ULONG, T_IN_FLOAT, T_IN_DOUBLE, T_IN_TEXT};

} // namespace

CFindAllDlg::CFindAllDlg(int language, int charSet, QWidget* parent) : QDialog(parent) {
    setObjectName("findAllDialog");
    setWindowTitle(PlainLabel(T_FIND_ALL, language));
    types_ = new QComboBox(this);
    types_->setObjectName("findAllType");
    for (TextId label : kTypeLabels) {
        QString text = ToolText(label, language);
        if (label == T_IN_TEXT) {
            // Only the text entry names a character set: T_CHARSET_UNICODE when charSet is 1, and
            // T_CHARSET_SJIS for any other value.
            text += QStringLiteral("  [%1]").arg(
                ToolText(charSet == 1 ? T_CHARSET_UNICODE : T_CHARSET_SJIS, language));
        }
        types_->addItem(text);
    }
    value_ = new QLineEdit(this);
    value_->setObjectName("findAllValue");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only Cancel gets a new label; OK keeps Qt's own text.
    buttons->button(QDialogButtonBox::Cancel)->setText(ToolText(T_CANCEL, language));
    auto* layout = new QFormLayout(this);
    layout->addRow(ToolText(T_TOOLS_DATA_TYPE, language), types_);
    layout->addRow(ToolText(T_TOOLS_VALUE, language), value_);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Focus starts on the value field so the user can type at once.
    value_->setFocus();
}

int CFindAllDlg::InputType() const {
    return kInputHex + types_->currentIndex();
}

void CFindAllDlg::SetInputType(int inputType) {
    // A type outside the range leaves the current choice unchanged, which for a new dialog is the
    // first entry.
    if (inputType >= kInputHex && inputType <= kInputText) {
        types_->setCurrentIndex(inputType - kInputHex);
    }
}

QString CFindAllDlg::Value() const {
    return value_->text();
}
