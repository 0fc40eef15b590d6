/*
 * Dialog that reads an address and an offset and turns their sum into a data offset. The
 * constructor seeds both fields through CNavigator, using the source's own addresses when one is
 * given. accept parses the fields in turn and adds them without wrapping. It then maps the sum
 * back to a data offset and clamps it to the data before closing.
 */
#include "view/CJumpDlg.h"

#include "data/CNavigator.h"
#include "data/IDataSource.h"
#include "data/RegionScan.h"
#include "data/ValueParse.h"
#include "settings/CTextTable.h"
#include "uikit/CDialogTexts.h"
#include "uikit/CUserPrompt.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CJumpDlg::CJumpDlg(uint64_t cursor, uint64_t dataSize, int decimalAddress, CUserPrompt& prompt,
                   QWidget* parent, const IDataSource* addresses)
    : QDialog(parent), prompt(prompt), dataSize(dataSize), addresses(addresses),
      decimalAddress(decimalAddress) {
    // The field shows the cursor's address, as many digits as the highest address takes.
    const uint64_t shown = addresses != nullptr ? addresses->AddressOf(cursor) : cursor;
    // For plain data of 0x1000 bytes the highest is 0x1000; with addresses it is one past the last
    // byte's address. Empty data skips AddressOf, since dataSize - 1 would wrap.
    const uint64_t highest =
        addresses != nullptr && dataSize > 0 ? addresses->AddressOf(dataSize - 1) + 1 : dataSize;
    setWindowTitle(CDialogTexts::Label(T_DLG_JUMP_ADDRESS, "アドレス指定"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(CDialogTexts::Label(T_DLG_SPECIFY_ADDRESS, "アドレスを入力します。"), this));

    auto* fields = new QHBoxLayout;
    addressField = new QLineEdit(
        QString::fromStdString(CNavigator::InitialAddressText(shown, highest, decimalAddress)), this);
    offsetField = new QLineEdit(QString::fromStdString(CNavigator::InitialOffsetText(decimalAddress)), this);
    fields->addWidget(addressField, 3);
    fields->addWidget(new QLabel("+", this));
    fields->addWidget(offsetField, 1);
    layout->addLayout(fields);

    CDialogTexts::AddOkCancel(*this, *layout);

    addressField->setFocus();
    addressField->selectAll();
}

bool CJumpDlg::ParseField(QLineEdit* field, uint64_t& value) {
    int result = CNavigator::ParseJumpField(field->text().toStdString(), decimalAddress, value);
    if (result == kParseOk) {
        return true;
    }
    // The dialog stays open, and the field is selected so it can be typed over.
    prompt.Message(this, QString::fromStdString(ParseErrorText(result, CTextTable::Language())));
    field->setFocus();
    field->selectAll();
    return false;
}

void CJumpDlg::accept() {
    uint64_t address = 0;
    uint64_t offset = 0;
    // The offset field is parsed only when the address parses, so the message and the focus land
    // on the first bad field.
    if (!ParseField(addressField, address) || !ParseField(offsetField, offset)) {
        return;
    }
    // A sum beyond 2^64 - 1 stays at the end of the data instead of wrapping to its start.
    const uint64_t sum = offset > UINT64_MAX - address ? UINT64_MAX : address + offset;
    target =
        CNavigator::ClampJumpTarget(addresses != nullptr ? OffsetAtOrAfter(*addresses, sum) : sum, dataSize);
    QDialog::accept();
}
