/*
 * Builds a bar of two captioned button rows, one for sizes and one for types, from the two tables
 * below. Every button posts its command through the bar's Command signal. The button vectors keep
 * table order, so an index into sizeButtons or typeButtons matches the table entry and
 * SizeIndexOfCommand. The checked index of a group is asked of its first button's CheckedIndex.
 * The SYMBOL size button starts hidden until ShowSymbolButton shows it.
 */
#include "view/CMyDialogBar.h"

#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "view/CCmdRadioButton.h"

#include <QHBoxLayout>

namespace {

// One button: its label, also used as its object name, and the command it posts.
struct ButtonDef {
    const char* text;
    int command;
};

// Order matters: index 4 is SYMBOL, which the constructor hides and ShowSymbolButton toggles, and
// SizeIndexOfCommand scans exactly these five entries.
const ButtonDef kSizes[] = {{"1BYTE", ID_SIZE_1BYTE},
                            {"2BYTES", ID_SIZE_2BYTES},
                            {"4BYTES", ID_SIZE_4BYTES},
                            {"8BYTES", ID_SIZE_8BYTES},
                            {"SYMBOL", ID_SIZE_SYMBOL}};
// Order matches the bits of the ShowTypes mask, bit 0 BIT up to bit 5 TEXT; e.g. mask 0b000011
// shows only BIT and HEX.
const ButtonDef kTypes[] = {{"BIT", ID_TYPE_BIT},       {"HEX", ID_TYPE_HEX},     {"SIGN", ID_TYPE_SIGN},
                            {"UNSIGN", ID_TYPE_UNSIGN}, {"FLOAT", ID_TYPE_FLOAT}, {"TEXT", ID_TYPE_TEXT}};

// Text and background colours a checked button is given.
const QColor kCheckedText(255, 255, 255);
const QColor kCheckedBk(0, 0, 160);

} // namespace

CMyDialogBar::CMyDialogBar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(12);

    // Adds one caption and one tight row of buttons for a table; the caption text is set later by
    // ApplyLanguage.
    auto makeGroup = [&](QLabel*& caption, QWidget*& group, const ButtonDef* defs, int count,
                         std::vector<CCmdRadioButton*>& buttons) {
        caption = new QLabel(this);
        row->addWidget(caption);
        group = new QWidget(this);
        auto* line = new QHBoxLayout(group);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        for (int i = 0; i < count; ++i) {
            // The third argument is true only for the first button of each table.
            auto* b = new CCmdRadioButton(defs[i].text, defs[i].command, i == 0, group);
            b->setObjectName(defs[i].text);
            b->SetCheckedColors(kCheckedText, kCheckedBk);
            // Eight pixels beyond the size hint give each label some room.
            b->setMinimumWidth(b->sizeHint().width() + 8);
            line->addWidget(b);
            buttons.push_back(b);
            connect(b, &CCmdRadioButton::CommandPosted, this, &CMyDialogBar::Command);
        }
        row->addWidget(group);
    };
    makeGroup(sizeCaption, sizeGroup, kSizes, 5, sizeButtons);
    makeGroup(typeCaption, typeGroup, kTypes, 6, typeButtons);
    row->addStretch(1);
    // SYMBOL starts hidden.
    sizeButtons[4]->hide();
    // Until this call the captions are empty labels.
    ApplyLanguage(CTextTable::Language());
}

int CMyDialogBar::SizeIndex() const {
    return sizeButtons[0]->CheckedIndex();
}
int CMyDialogBar::TypeIndex() const {
    return typeButtons[0]->CheckedIndex();
}

void CMyDialogBar::CheckSize(int index) {
    // Indices outside the vector are ignored.
    if (index >= 0 && index < static_cast<int>(sizeButtons.size())) {
        sizeButtons[index]->SetCheck(true);
    }
}

void CMyDialogBar::CheckType(int index) {
    if (index >= 0 && index < static_cast<int>(typeButtons.size())) {
        typeButtons[index]->SetCheck(true);
    }
}

void CMyDialogBar::ShowTypes(int mask) {
    for (size_t i = 0; i < typeButtons.size(); ++i) {
        // Bit i of mask decides button i; higher bits are ignored since the loop stops after the
        // six buttons.
        typeButtons[i]->setVisible((mask >> i) & 1);
    }
}

bool CMyDialogBar::IsTypeVisible(int index) const {
    // No range check: index must be 0 to 5. isHidden reflects an explicit hide, not whether the
    // bar itself is on screen.
    return !typeButtons[index]->isHidden();
}

void CMyDialogBar::ShowSymbolButton(bool show) {
    sizeButtons[4]->setVisible(show);
}

void CMyDialogBar::ApplyLanguage(int language) {
    sizeCaption->setText(QString::fromStdString(CTextTable::Text(T_GROUP_SIZE, language)));
    typeCaption->setText(QString::fromStdString(CTextTable::Text(T_GROUP_TYPE, language)));
}

// Static and table-based, so it needs no bar; returns -1 for a command that is no size, e.g.
// ID_TYPE_HEX.
int CMyDialogBar::SizeIndexOfCommand(int command) {
    for (int i = 0; i < 5; ++i) {
        if (kSizes[i].command == command) {
            return i;
        }
    }
    return -1;
}
