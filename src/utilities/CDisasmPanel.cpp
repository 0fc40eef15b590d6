/*
 * Builds the disassembly dock: a bar with architecture, syntax and base-address inputs above a
 * three-column read-only table. It shows only what the controller passes to ShowChoice, ShowRows
 * and ShowTitle. It reports user actions back as signals: a chosen architecture or syntax, an
 * edited base, an activated row, a copy request or a size change. The rows last shown are kept so
 * activation and copying refer to the same data as the table. An application-wide event filter
 * lets the table claim the Copy and Return keys.
 */
#include "utilities/CDisasmPanel.h"

#include "data/CDisassembler.h"
#include "settings/CTextTable.h"
#include "uikit/Tr.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

CDisasmPanel::CDisasmPanel(QWidget* parent) : QDockWidget(parent) {
    setObjectName("disassemblyDock");
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* choices = new QHBoxLayout();
    archBox = new QComboBox(body);
    archBox->setObjectName("disasmArchitecture");
    // The box offers every name CDisassembler lists.
    for (const std::string& name : CDisassembler::ArchitectureNames()) {
        archBox->addItem(QString::fromStdString(name));
    }
    syntaxBox = new QComboBox(body);
    syntaxBox->setObjectName("disasmSyntax");
    // The item order matches the syntax codes: index 0 Intel, 1 AT&T.
    syntaxBox->addItems({"Intel", "AT&T"});
    baseEdit = new QLineEdit(body);
    baseEdit->setObjectName("disasmBase");
    auto* baseLabel = new QLabel(body);
    baseLabel->setObjectName("disasmBaseLabel");
    choices->addWidget(archBox);
    choices->addWidget(syntaxBox);
    choices->addWidget(baseLabel);
    choices->addWidget(baseEdit, 1);
    layout->addLayout(choices);
    table = new QTableWidget(0, 3, body);
    table->setObjectName("disasmTable");
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No vertical scroll bar: the list holds what fits, and VisibleRows sizes the decode to the
    // viewport.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Rows are the fixed font's height plus 4 pixels; VisibleRows divides by this height.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    // The window checks every key against its key table before the widget gets it; a filter installed later
    // runs first, so the list keeps Return and the Copy keys for itself.
    qApp->installEventFilter(this);
    layout->addWidget(table, 1);
    setWidget(body);

    // filling suppresses these signals while ShowChoice sets the boxes, so filling them is never
    // taken as a user choice.
    connect(archBox, &QComboBox::currentTextChanged, this, [this](const QString& name) {
        if (!filling) {
            emit ArchitectureChosen(name);
        }
    });
    connect(syntaxBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (!filling) {
            emit SyntaxChosen(index);
        }
    });
    // The base is reported once editing finishes, not on each keystroke.
    connect(baseEdit, &QLineEdit::editingFinished, this, [this] { emit BaseEdited(baseEdit->text()); });
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { emit RowActivated(row); });
    // Sets the header and base-label texts, which the widgets above are created without.
    ApplyLanguage();
}

void CDisasmPanel::ApplyLanguage() {
    table->setHorizontalHeaderLabels({Tr(T_DISASM_ADDRESS), Tr(T_DISASM_BYTES), Tr(T_DISASM_INSTRUCTION)});
    if (auto* label = findChild<QLabel*>("disasmBaseLabel")) {
        label->setText(Tr(T_DISASM_BASE));
    }
}

void CDisasmPanel::ShowTitle(const QString& title) {
    setWindowTitle(title);
}

// An architecture the box does not list leaves its selection unchanged, since setCurrentText on a
// non-editable combo box only selects an existing item.
void CDisasmPanel::ShowChoice(const std::string& architecture, int syntax, uint64_t base) {
    filling = true;
    archBox->setCurrentText(QString::fromStdString(architecture));
    syntaxBox->setCurrentIndex(syntax == 1 ? 1 : 0);
    // The base is always shown in hexadecimal, which OnBaseEdited in the controller parses back.
    baseEdit->setText("0x" + QString::number(base, 16).toUpper());
    filling = false;
}

// The rows that fit the viewport plus one partial row, and never fewer than 16: a 300-pixel
// viewport with 20-pixel rows gives 16, and 400 pixels give 21.
int CDisasmPanel::VisibleRows() const {
    const int rowHeight = std::max(1, table->verticalHeader()->defaultSectionSize());
    return std::max(16, table->viewport()->height() / rowHeight + 1);
}

// Reuses existing items and creates the missing ones; setRowCount drops any rows beyond the new
// count.
void CDisasmPanel::ShowRows(const std::vector<Row>& shown, int highlightedRow) {
    rows = shown;
    highlighted = highlightedRow;
    table->setRowCount(static_cast<int>(rows.size()));
    const QColor dataColor = palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const Row& row = rows[static_cast<size_t>(i)];
        const QString cells[3] = {row.address, row.bytes, row.text};
        for (int column = 0; column < 3; ++column) {
            QTableWidgetItem* item = table->item(i, column);
            if (item == nullptr) {
                item = new QTableWidgetItem();
                table->setItem(i, column, item);
            }
            item->setText(cells[column]);
            // Data rows get the disabled text colour. Every other row is reset to default brushes
            // and a normal font, so an earlier highlight does not remain.
            item->setForeground(row.isData ? QBrush(dataColor) : QBrush());
            item->setBackground(i == highlighted ? palette().brush(QPalette::AlternateBase) : QBrush());
            QFont font = table->font();
            font.setBold(i == highlighted);
            item->setFont(font);
        }
    }
    // The address and bytes columns fit their content; the instruction column stretches over the
    // rest.
    table->resizeColumnToContents(0);
    table->resizeColumnToContents(1);
}

// Selected rows in table order, one tab-separated line each, built from the stored rows rather
// than the cells.
QString CDisasmPanel::SelectedText() const {
    std::vector<int> selected;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        selected.push_back(index.row());
    }
    std::sort(selected.begin(), selected.end());
    QString text;
    for (int i : selected) {
        // Skips any selected index outside the stored rows.
        if (i < 0 || i >= static_cast<int>(rows.size())) {
            continue;
        }
        const Row& row = rows[static_cast<size_t>(i)];
        text += row.address + "\t" + row.bytes + "\t" + row.text + "\n";
    }
    return text;
}

// Each resize asks the controller to decode again for the new number of visible rows.
void CDisasmPanel::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    emit SizeChanged();
}

// The filter runs for every object in the application, so it acts only when the table is the
// target.
bool CDisasmPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // The list copies its rows; the window's Copy of the data does not take the keys from it.
        event->accept();
        return true;
    }
    // The key press that follows the override sends Copy to the controller. Return or Enter
    // activates the current row, as a double click does.
    if (watched == table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            emit CopyRequested();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && table->currentRow() >= 0) {
            emit RowActivated(table->currentRow());
            return true;
        }
    }
    // All other events pass on unchanged.
    return QDockWidget::eventFilter(watched, event);
}
