/*
 * Shows a dialog for the line spacing, the four margins and the print font of a PrintOptions. The
 * spin boxes start from the options passed in and are read only when Values is called. A font
 * chosen through the font button is stored at once in the dialog's copy of the options. Values
 * merges both into a copy of the options, so every field the dialog does not show passes through
 * unchanged.
 */
#include "print/CPrnLayout.h"

#include "print/CPrintDialogs.h"
#include "uikit/CDialogTexts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Upper bound of every field, in the unit its label shows: tenths of a millimetre for the line
// spacing and millimetres for the margins.
constexpr int kLargestValue = 9999;

QSpinBox* NewField(int value, QWidget* parent) {
    auto* field = new QSpinBox(parent);
    field->setRange(0, kLargestValue);
    // Stored values outside 0..9999 are clamped, so the field never opens showing a value it
    // cannot hold.
    field->setValue(std::clamp(value, 0, kLargestValue));
    return field;
}

} // namespace

CPrnLayout::CPrnLayout(const PrintOptions& options, CPrintDialogs& printDialogs, QWidget* parent)
    : QDialog(parent), values(options), dialogs(printDialogs) {
    setWindowTitle(CDialogTexts::Label(T_DLG_LAYOUT, "レイアウト"));
    auto* layout = new QVBoxLayout(this);

    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(new QLabel(CDialogTexts::Label(T_DLG_BETWEEN_LINE, "行間"), this));
    betweenLine = NewField(options.margins.betweenLine, this);
    betweenLine->setObjectName("betweenLine");
    lineRow->addWidget(betweenLine);
    lineRow->addWidget(new QLabel("x0.1 mm", this));
    layout->addLayout(lineRow);

    auto* group = new QGroupBox(CDialogTexts::Label(T_DLG_MARGIN, "マージン"), this);
    auto* grid = new QGridLayout(group);
    struct Side {
        int index;
        TextId label;
        const char* japanese;
    };
    // The rows are listed top, bottom, left, right, but each value is stored at its own index:
    // margin[0] is left, 1 top, 2 right and 3 bottom.
    const Side sides[] = {
        {1, T_DLG_TOP, "上"}, {3, T_DLG_BOTTOM, "下"}, {0, T_DLG_LEFT, "左"}, {2, T_DLG_RIGHT, "右"}};
    int row = 0;
    for (const Side& side : sides) {
        auto* field = NewField(options.margins.margin[static_cast<size_t>(side.index)], group);
        // The object name follows the storage index rather than the row, so the bottom field on
        // the second row is named margin3.
        field->setObjectName(QString("margin%1").arg(side.index));
        // Values reads the margins back by this index, so each of the indices 0 to 3 must receive
        // a field here.
        margins[static_cast<size_t>(side.index)] = field;
        grid->addWidget(new QLabel(CDialogTexts::Label(side.label, side.japanese), group), row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(new QLabel("mm", group), row, 2);
        ++row;
    }
    layout->addWidget(group);

    fontButton = new QPushButton(CDialogTexts::Label(T_DLG_FONT, "フォント"), this);
    fontButton->setObjectName("fontButton");
    // Without auto-default, a focused font button does not become the default button, so pressing
    // Enter keeps going to the dialog's default button instead of opening the font dialog.
    fontButton->setAutoDefault(false);
    connect(fontButton, &QPushButton::clicked, this, &CPrnLayout::ChooseFont);
    layout->addWidget(fontButton);

    CDialogTexts::AddOkCancel(*this, *layout);
}

void CPrnLayout::ChooseFont() {
    // The font dialog edits a copy, so a cancelled dialog leaves the stored font as it was.
    LogFont font = values.font;
    if (dialogs.ChooseFont(this, font)) {
        values.font = font;
    }
}

PrintOptions CPrnLayout::Values() const {
    // Starts from the dialog's copy, which already holds any font chosen, and overwrites only the
    // spacing and the margins with the fields' current values.
    PrintOptions out = values;
    out.margins.betweenLine = betweenLine->value();
    for (size_t i = 0; i < margins.size(); ++i) {
        out.margins.margin[i] = margins[i]->value();
    }
    return out;
}
