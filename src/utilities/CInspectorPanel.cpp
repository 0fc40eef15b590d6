#include "utilities/CInspectorPanel.h"

#include "settings/CTextTable.h"
#include "uikit/Tr.h"

#include <QApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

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
    table = new QTableWidget(CInspectorRows::kKindCount, 2, body);
    table->setObjectName("inspectorTable");
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    for (int row = 0; row < CInspectorRows::kKindCount; ++row) {
        auto* label = new QTableWidgetItem(
            QString::fromStdString(CInspectorRows::LabelOf(static_cast<CInspectorRows::Kind>(row))));
        label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(row, 0, label);
        table->setItem(row, 1, new QTableWidgetItem());
    }
    table->resizeColumnToContents(0);
    connect(table, &QTableWidget::cellChanged, this, &CInspectorPanel::OnItemChanged);
    layout->addWidget(table);
    setWidget(body);
    ApplyLanguage();
}

void CInspectorPanel::ApplyLanguage() {
    // The menu label without its access key.
    QString title = Tr(T_DATA_INSPECTOR);
    title.remove(QRegularExpression("\\(&.\\)"));
    title.remove('&');
    setWindowTitle(title);
    table->setHorizontalHeaderLabels({Tr(T_INSPECTOR_TYPE), Tr(T_INSPECTOR_VALUE)});
    orderButton->setText(Tr(littleShown ? T_INSPECTOR_LITTLE : T_INSPECTOR_BIG));
}

void CInspectorPanel::ShowRows(const std::vector<CInspectorRows::Row>& rows, bool editable) {
    filling = true;
    // An open editor has the focus inside the table.
    QWidget* focus = QApplication::focusWidget();
    const bool editing = focus != nullptr && focus != table && table->isAncestorOf(focus);
    for (const CInspectorRows::Row& row : rows) {
        QTableWidgetItem* item = table->item(row.kind, 1);
        // The row being typed into is left alone until the edit ends.
        if (item == nullptr || (editing && table->currentItem() == item)) {
            continue;
        }
        item->setText(QString::fromStdString(row.value));
        item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    filling = false;
}

void CInspectorPanel::ShowByteOrder(bool littleEndian, bool otherThanView) {
    littleShown = littleEndian;
    orderButton->setChecked(otherThanView);
    orderButton->setText(Tr(littleEndian ? T_INSPECTOR_LITTLE : T_INSPECTOR_BIG));
}

QString CInspectorPanel::ValueOf(CInspectorRows::Kind kind) const {
    QTableWidgetItem* item = table->item(kind, 1);
    return item ? item->text() : QString();
}

void CInspectorPanel::OnItemChanged(int row, int column) {
    if (filling || column != 1 || !onEdit || row < 0 || row >= CInspectorRows::kKindCount) {
        return;
    }
    onEdit(static_cast<CInspectorRows::Kind>(row), table->item(row, column)->text());
}
