/*
 * Builds the inspector dock: a checkable byte-order button above a two-column table with one row
 * per CInspectorRows kind, the type name in column 0 and the value in column 1. The controller
 * pushes values in through ShowRows and ShowByteOrder. Edits leave through cellChanged to the edit
 * handler, and clicks on the button leave as ByteOrderToggled. The filling flag marks cell writes
 * made by the code itself so that OnItemChanged ignores them. An event filter on the table and its
 * viewport turns an attempt to edit a read-only value into a call of the refused handler.
 */
#include "utilities/CInspectorPanel.h"

#include "settings/CTextTable.h"
#include "uikit/Tr.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

CInspectorPanel::CInspectorPanel(QWidget* parent) : QDockWidget(parent) {
    setObjectName("inspectorDock");
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    orderButton = new QToolButton(body);
    orderButton->setObjectName("inspectorByteOrder");
    orderButton->setCheckable(true);
    connect(orderButton, &QToolButton::clicked, this, [this] { emit ByteOrderToggled(); });
    layout->addWidget(orderButton);
    // The row index equals the Kind value; ShowRows, ValueOf and OnItemChanged all index rows by
    // kind.
    table = new QTableWidget(CInspectorRows::kKindCount, 2, body);
    table->setObjectName("inspectorTable");
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    // A FILETIME or a double stays on one line.
    table->setWordWrap(false);
    for (int row = 0; row < CInspectorRows::kKindCount; ++row) {
        // Name cells lack ItemIsEditable, so only the value column can be edited.
        auto* label = new QTableWidgetItem();
        label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, 0, label);
        // Value cells keep the default item flags until the first ShowRows sets them from the
        // data's writability.
        table->setItem(row, 1, new QTableWidgetItem());
    }
    table->installEventFilter(this);
    // Mouse double clicks arrive at the viewport and keys arrive at the table itself, so both are
    // filtered.
    table->viewport()->installEventFilter(this);
    connect(table, &QTableWidget::cellChanged, this, &CInspectorPanel::OnItemChanged);
    layout->addWidget(table);
    setWidget(body);
    // Called last because it sets texts on the table and the button, which must exist by then.
    ApplyLanguage();
}

void CInspectorPanel::ApplyLanguage() {
    // The menu label without its access key.
    QString title = Tr(T_DATA_INSPECTOR);
    // The parenthesised form is removed first; otherwise removing '&' alone would leave "(X)"
    // behind, as in "Inspector(&X)".
    title.remove(QRegularExpression("\\(&.\\)"));
    title.remove('&');
    setWindowTitle(title);
    table->setHorizontalHeaderLabels({Tr(T_INSPECTOR_TYPE), Tr(T_INSPECTOR_VALUE)});
    // The stored order keeps the button's text right across a change of language; before the first
    // ShowByteOrder it reads little-endian.
    orderButton->setText(Tr(littleShown ? T_INSPECTOR_LITTLE : T_INSPECTOR_BIG));
    SizeColumns();
}

void CInspectorPanel::SizeColumns() {
    filling = true;
    for (int row = 0; row < CInspectorRows::kKindCount; ++row) {
        // Assumes the row-name text ids follow T_INSPECTOR_ROW_INT8 in the same order as the
        // kinds.
        table->item(row, 0)->setText(Tr(static_cast<TextId>(T_INSPECTOR_ROW_INT8 + row)));
    }
    filling = false;
    table->resizeColumnToContents(0);
    // The longest texts the rows can show: the extremes of the integers, doubles with the most digits, the
    // last FILETIME; in both byte orders.
    const unsigned char samples[][8] = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
                                        {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x80},
                                        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF},
                                        {0x01, 0x00, 0x80, 0x80, 0x01, 0x00, 0x80, 0x80}};
    const QFontMetrics metrics(table->font());
    // Starting from the header's width keeps the column at least as wide as its heading.
    int widest = metrics.horizontalAdvance(Tr(T_INSPECTOR_VALUE));
    for (const auto& sample : samples) {
        for (bool little : {true, false}) {
            for (const CInspectorRows::Row& row : CInspectorRows::Rows(sample, sizeof sample, little)) {
                widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(row.value)));
            }
        }
    }
    // Room for the cell's margins and for the editor's frame.
    const int valueWidth = widest + 4 * metrics.averageCharWidth();
    // The minimum width adds the name column, the value column, the vertical scroll bar and the
    // frame on both sides, so the dock cannot be narrowed far enough to cut off a value.
    table->setColumnWidth(1, valueWidth);
    table->setMinimumWidth(table->columnWidth(0) + valueWidth +
                           table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth());
}

bool CInspectorPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only a printable character counts as typing, so arrows, Tab, Return and Escape still move
    // around or close the editor.
    const bool typed = event->type() == QEvent::KeyPress &&
                       !static_cast<QKeyEvent*>(event)->text().isEmpty() &&
                       static_cast<QKeyEvent*>(event)->text().at(0).isPrint();
    // Double click and F2 are the other edit triggers set in the constructor besides typing.
    const bool opened =
        event->type() == QEvent::MouseButtonDblClick ||
        (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2);
    if ((watched == table || watched == table->viewport()) && (typed || opened)) {
        QTableWidgetItem* item = table->currentItem();
        // Swallowing the event means the refusal is reported once and the table does not also act
        // on the key.
        if (item != nullptr && item->column() == 1 && !(item->flags() & Qt::ItemIsEditable) && onRefused) {
            onRefused();
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

void CInspectorPanel::ShowRows(const std::vector<CInspectorRows::Row>& rows, bool editable) {
    filling = true;
    // An open editor has the focus inside the table.
    QWidget* focus = QApplication::focusWidget();
    // The table itself having focus means no editor is open.
    const bool editing = focus != nullptr && focus != table && table->isAncestorOf(focus);
    for (const CInspectorRows::Row& row : rows) {
        QTableWidgetItem* item = table->item(row.kind, 1);
        // The row being typed into is left alone until the edit ends.
        if (item == nullptr || (editing && table->currentItem() == item)) {
            continue;
        }
        item->setText(QString::fromStdString(row.value));
        // The flags are set on every refresh, so a change in whether the data can be written takes
        // effect at once.
        item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    filling = false;
}

void CInspectorPanel::ShowByteOrder(bool littleEndian, bool otherThanView) {
    littleShown = littleEndian;
    // Checked means the order shown differs from the view's order.
    orderButton->setChecked(otherThanView);
    orderButton->setText(Tr(littleEndian ? T_INSPECTOR_LITTLE : T_INSPECTOR_BIG));
}

QString CInspectorPanel::ValueOf(CInspectorRows::Kind kind) const {
    QTableWidgetItem* item = table->item(kind, 1);
    return item ? item->text() : QString();
}

void CInspectorPanel::OnItemChanged(int row, int column) {
    // Without the filling check, every ShowRows would echo each value back to the edit handler as
    // if the user had typed it.
    if (filling || column != 1 || !onEdit || row < 0 || row >= CInspectorRows::kKindCount) {
        return;
    }
    onEdit(static_cast<CInspectorRows::Kind>(row), table->item(row, column)->text());
}
