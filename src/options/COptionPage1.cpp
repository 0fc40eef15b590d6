/*
 * Drives the first option page: text and background colours per element, the display font, the
 * float precision and the list of strong-data patterns. Load copies the values into the page's own
 * members, and the buttons edit those members through replaceable choosers and the pattern dialog.
 * Store writes the members back once the precision text parses. Every change ends in
 * UpdateSamples, which repaints each element sample and the selected pattern's sample with the
 * current font. FillStrongList rebuilds the list from strongData after each add, delete or edit
 * and picks the row to select.
 */
#include "options/COptionPage1.h"

#include "options/CColoredValueDlg.h"
#include "options/COptionNumbers.h"
#include "options/COptionSample.h"
#include "options/COptionSpinBox.h"
#include "settings/CTextTable.h"
#include "uikit/CDialogTexts.h"
#include "uikit/CFontFace.h"
#include "uikit/CUserPrompt.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Holds the caption id, the fallback Japanese caption and the object-name stem for one colour
// element. kElementTexts is indexed by element, so element 0 is data.
struct ElementText {
    TextId id;
    const char* japanese;
    const char* name;
};
const ElementText kElementTexts[COptionPage1::kElements] = {
    {T_DLG_DATA, "データ", "data"},     {T_DLG_ADDRESS, "アドレス", "address"},
    {T_DLG_HEADER, "ヘッダ", "header"}, {T_DLG_SELECT, "選択中", "select"},
    {T_DLG_MARK, "マーク", "mark"},     {T_DLG_DIFFERENT_DATA, "不一致データ", "different"},
};

// Uses the same 0x00BBGGRR layout as the pattern dialog, with red in the low byte: 0xFF0000 is
// pure blue.
QColor ToColor(uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

uint32_t FromColor(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
           (static_cast<uint32_t>(color.blue()) << 16);
}

// The description of a chosen font; the fields a font chooser does not give keep their values.
LogFont DescriptionOf(const QFont& chosen, const LogFont& previous) {
    // Starting from previous keeps every field not set below.
    LogFont d = previous;
    d.faceName = LogFont::FitFaceName(chosen.family().toStdString());
    // A font given in points reports pixelSize -1, so the pixel size actually matched is asked for
    // instead. 16 pixels is used when neither gives a positive size. The height is stored negated,
    // so a 13-pixel font gives -13.
    const int pixels = chosen.pixelSize() > 0 ? chosen.pixelSize() : QFontInfo(chosen).pixelSize();
    d.height = -(pixels > 0 ? pixels : 16);
    d.width = 0;
    // Bold maps to weight 700, otherwise 400.
    d.weight = chosen.bold() ? 700 : 400;
    d.italic = chosen.italic() ? 1 : 0;
    return d;
}

QPushButton* Button(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Without auto-default these buttons never become the default button when focused, so Enter
    // does not trigger them.
    button->setAutoDefault(false);
    return button;
}

} // namespace

COptionPage1::COptionPage1(CUserPrompt& prompt, QWidget* parent) : COptionPage(parent), prompt(prompt) {
    // Uses Qt's own colour dialog rather than the platform's; cancelling gives an invalid colour
    // and reports no choice.
    colorChooser = [this](uint32_t initial, uint32_t& chosen) {
        const QColor color =
            QColorDialog::getColor(ToColor(initial), this, QString(), QColorDialog::DontUseNativeDialog);
        if (!color.isValid()) {
            return false;
        }
        chosen = FromColor(color);
        return true;
    };
    fontChooser = [this](const QFont& initial, QFont& chosen) {
        bool ok = false;
        // Only fixed-pitch faces are offered; chosen is written only when the dialog is accepted.
        const QFont font = QFontDialog::getFont(
            &ok, initial, this, QString(), QFontDialog::DontUseNativeDialog | QFontDialog::MonospacedFonts);
        if (ok) {
            chosen = font;
        }
        return ok;
    };
    // Runs the pattern dialog modally; the result is true only for OK.
    valueDialog = [](CColoredValueDlg& dialog) { return dialog.exec() == QDialog::Accepted; };

    auto* layout = new QVBoxLayout(this);
    auto* colours = new QGridLayout;
    const QString charText = CDialogTexts::Label(T_DLG_CHAR, "文字");
    const QString backText = CDialogTexts::Label(T_DLG_BACK, "背景");
    for (int i = 0; i < kElements; ++i) {
        const ElementText& e = kElementTexts[i];
        auto* group = new QGroupBox(CDialogTexts::Label(e.id, e.japanese), this);
        auto* row = new QHBoxLayout(group);
        samples[i] = new COptionSample(Qt::AlignLeft, group);
        // Widgets are named from the element's stem, for example dataSample, dataChar and
        // dataBack.
        samples[i]->setObjectName(QString(e.name) + "Sample");
        charButtons[i] = Button(charText, QString(e.name) + "Char", group);
        backButtons[i] = Button(backText, QString(e.name) + "Back", group);
        // i is captured by value, so each button edits its own element.
        connect(charButtons[i], &QPushButton::clicked, this, [this, i] { ChooseColor(i, false); });
        connect(backButtons[i], &QPushButton::clicked, this, [this, i] { ChooseColor(i, true); });
        row->addWidget(samples[i], 1);
        row->addWidget(charButtons[i]);
        row->addWidget(backButtons[i]);
        // Two elements go in each grid row: element 3 (select) lands in row 1, column 1.
        colours->addWidget(group, i / 2, i % 2);
    }
    layout->addLayout(colours);

    auto* middle = new QHBoxLayout;
    fontButton = Button(CDialogTexts::Label(T_DLG_FONT, "フォント(&F)"), "font", this);
    connect(fontButton, &QPushButton::clicked, this, &COptionPage1::ChooseFont);
    middle->addWidget(fontButton);
    auto* precisionGroup =
        new QGroupBox(CDialogTexts::Label(T_DLG_PRECISION_OF_FLOAT, "実数の表示精度"), this);
    auto* precisionRow = new QHBoxLayout(precisionGroup);
    precision = new COptionSpinBox(kMinPrecision, kMaxPrecision, precisionGroup);
    precision->setObjectName("precision");
    precisionRow->addWidget(precision);
    middle->addWidget(precisionGroup);
    middle->addStretch(1);
    layout->addLayout(middle);

    auto* strong = new QGroupBox(CDialogTexts::Label(T_DLG_STRONG_DATA, "強調データ"), this);
    auto* strongRow = new QHBoxLayout(strong);
    strongList = new QListWidget(strong);
    strongList->setObjectName("strongList");
    strongList->setSelectionMode(QAbstractItemView::SingleSelection);
    strongRow->addWidget(strongList, 1);
    auto* strongSide = new QVBoxLayout;
    strongSample = new COptionSample(Qt::AlignHCenter, strong);
    strongSample->setObjectName("strongSample");
    strongSide->addWidget(strongSample);
    addButton = Button(CDialogTexts::Label(T_DLG_ADD, "追加"), "strongAdd", strong);
    delButton = Button(CDialogTexts::Label(T_DLG_DEL, "削除"), "strongDel", strong);
    editButton = Button(CDialogTexts::Label(T_DLG_EDIT, "変更"), "strongEdit", strong);
    for (QPushButton* b : {addButton, delButton, editButton}) {
        strongSide->addWidget(b);
    }
    strongSide->addStretch(1);
    strongRow->addLayout(strongSide);
    layout->addWidget(strong, 1);
    connect(addButton, &QPushButton::clicked, this, &COptionPage1::AddStrongData);
    connect(delButton, &QPushButton::clicked, this, &COptionPage1::DeleteStrongData);
    connect(editButton, &QPushButton::clicked, this, &COptionPage1::EditStrongData);
    connect(strongList, &QListWidget::currentRowChanged, this, [this] { UpdateSamples(); });
    // A double click on an entry edits it.
    connect(strongList, &QListWidget::itemDoubleClicked, this, [this] { EditStrongData(); });
}

void COptionPage1::Load(const COptionValues& v) {
    textColor = v.textColor;
    bkColor = v.bkColor;
    font = v.font;
    // sampleFont is what the samples draw with, derived from the stored description.
    sampleFont = CFontFace::Display(font);
    precision->setValue(v.floatPrecision);
    strongData = v.strongData;
    // Selects the first pattern, if there is one, so the pattern sample starts filled.
    FillStrongList(0);
}

bool COptionPage1::Store(COptionValues& v, QWidget*& badField, QString& message) {
    int64_t digits = 0;
    // The spin box text is checked against the same limits. On failure the field and message are
    // handed back and v is left unchanged, since every assignment comes after the check.
    const COptionNumbers::Result r =
        COptionNumbers::Parse(precision->text().toStdString(), kMinPrecision, kMaxPrecision, digits);
    if (r != COptionNumbers::kOk) {
        badField = precision;
        message = QString::fromStdString(
            COptionNumbers::Message(r, kMinPrecision, kMaxPrecision, CTextTable::Language()));
        return false;
    }
    v.textColor = textColor;
    v.bkColor = bkColor;
    v.font = font;
    v.floatPrecision = static_cast<int32_t>(digits);
    v.strongData = strongData;
    return true;
}

void COptionPage1::ChooseColor(int element, bool background) {
    // colour refers into the member array, so a successful choice updates that element's entry
    // directly; the chooser starts from the current value.
    uint32_t& colour = background ? bkColor[element] : textColor[element];
    uint32_t chosen = colour;
    if (colorChooser(colour, chosen)) {
        // Only the three colour bytes are kept.
        colour = chosen & 0xFFFFFF;
        UpdateSamples();
    }
}

void COptionPage1::ChooseFont() {
    QFont chosen;
    // The chooser starts from the font as displayed, and the result is folded into the stored
    // description. sampleFont is then rebuilt from that description, so the samples show what will
    // be stored rather than exactly what was picked.
    if (fontChooser(sampleFont, chosen)) {
        font = DescriptionOf(chosen, font);
        sampleFont = CFontFace::Display(font);
        UpdateSamples();
    }
}

void COptionPage1::UpdateSamples() {
    for (int i = 0; i < kElements; ++i) {
        samples[i]->Set("1234ABCD", sampleFont, ToColor(textColor[i]), ToColor(bkColor[i]));
    }
    const int row = strongList->currentRow();
    if (row >= 0 && static_cast<size_t>(row) < strongData.size()) {
        const ColorValueRecord& r = strongData[static_cast<size_t>(row)];
        // A pattern without its own background is shown over the data element's background,
        // bkColor[0].
        const uint32_t back = r.bkColor == ColorValueRecord::kNoBackground ? bkColor[0] : r.bkColor;
        strongSample->Set(QString::fromStdString(CColorValue::TextForm(r)), sampleFont, ToColor(r.textColor),
                          ToColor(back));
    } else {
        // With no pattern selected, the sample is blank in the data colours.
        strongSample->Set(QString(), sampleFont, ToColor(textColor[0]), ToColor(bkColor[0]));
    }
}

void COptionPage1::FillStrongList(int select) {
    // Signals stay blocked while the list is rebuilt, so clearing and refilling do not repaint
    // once per row; the single UpdateSamples call at the end does it.
    strongList->blockSignals(true);
    strongList->clear();
    for (const ColorValueRecord& r : strongData) {
        strongList->addItem(QString::fromStdString(CColorValue::TextForm(r)));
    }
    // An out-of-range select, such as 0 for an empty list, leaves no row selected.
    if (select >= 0 && select < strongList->count()) {
        strongList->setCurrentRow(select);
    }
    strongList->blockSignals(false);
    UpdateSamples();
}

void COptionPage1::AddStrongData() {
    ColorValueRecord fresh;
    // A new pattern starts with the data colours swapped: its text uses the data background and
    // its background uses the data text colour.
    fresh.textColor = bkColor[0];
    fresh.bkColor = textColor[0];
    CColoredValueDlg dialog(fresh, bkColor[0], &prompt, this);
    // A dialog closed with OK but every field empty gives size 0 and adds nothing; otherwise the
    // new last row is selected.
    if (!valueDialog(dialog) || dialog.Record().size < 1) {
        return;
    }
    strongData.push_back(dialog.Record());
    FillStrongList(static_cast<int>(strongData.size()) - 1);
}

void COptionPage1::DeleteStrongData() {
    const int row = strongList->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= strongData.size()) {
        return;
    }
    const QString question =
        QString::fromStdString(CTextTable::Text(T_MSG_DELETE_STRONG)) +
        QString::fromStdString(CColorValue::TextForm(strongData[static_cast<size_t>(row)]));
    // The question is the delete message followed by the pattern's text form; any answer but OK
    // keeps the pattern.
    if (prompt.AskOkCancel(this, question) != CUserPrompt::Ok) {
        return;
    }
    strongData.Remove(static_cast<size_t>(row));
    // The same row stays selected, now holding the next pattern; deleting the last pattern selects
    // row 0. With three patterns, deleting row 2 leaves two and selects row 0.
    FillStrongList(row < static_cast<int>(strongData.size()) ? row : 0);
}

void COptionPage1::EditStrongData() {
    const int row = strongList->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= strongData.size()) {
        return;
    }
    // The dialog works on its own copy of the pattern, so cancelling leaves strongData as it was.
    CColoredValueDlg dialog(strongData[static_cast<size_t>(row)], bkColor[0], &prompt, this);
    if (!valueDialog(dialog)) {
        return;
    }
    // The edited pattern keeps its place and stays selected.
    strongData.Replace(static_cast<size_t>(row), dialog.Record());
    FillStrongList(row);
}
