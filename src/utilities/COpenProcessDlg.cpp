/*
 * Shows the process entries it is given in a four-column table that is rebuilt on every change of
 * the filter. Each row's PID cell keeps the PID as item data, so SelectedPid reads it without
 * parsing text. A rebuild keeps the previously selected process selected while it still matches,
 * and otherwise selects the first row.
 */
#include "utilities/COpenProcessDlg.h"

#include "utilities/ToolText.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

COpenProcessDlg::COpenProcessDlg(std::vector<ProcessEntry> entries, int language, QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)) {
    setWindowTitle(ToolText(T_OPEN_PROCESS_TITLE, language));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(ToolText(T_OPEN_PROCESS_FILTER, language), this);
    filter_ = new QLineEdit(this);
    filter_->setObjectName("filter");
    // The label's access key, when its text has one, moves the focus to the filter.
    label->setBuddy(filter_);
    layout->addWidget(label);
    layout->addWidget(filter_);
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName("processes");
    table_->setHorizontalHeaderLabels(
        {ToolText(T_OPEN_PROCESS_PID, language), ToolText(T_OPEN_PROCESS_NAME, language),
         ToolText(T_OPEN_PROCESS_USER, language), ToolText(T_OPEN_PROCESS_COMMAND, language)});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the Cancel text is translated; OK keeps Qt's own label.
    buttons->button(QDialogButtonBox::Cancel)->setText(ToolText(T_CANCEL, language));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
    connect(filter_, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    resize(720, 420);
    // The first fill uses the empty filter text.
    ApplyFilter();
}

void COpenProcessDlg::ApplyFilter() {
    // Read before setRowCount(0) clears the table and its selection.
    const int previous = SelectedPid();
    const std::string filter = filter_->text().toStdString();
    table_->setRowCount(0);
    for (const ProcessEntry& entry : entries_) {
        if (!ProcessMatches(entry, filter)) {
            continue;
        }
        const int row = table_->rowCount();
        table_->insertRow(row);
        auto* pid = new QTableWidgetItem(QString::number(entry.pid));
        // The PID is kept as an int in UserRole; SelectedPid reads that value back.
        pid->setData(Qt::UserRole, entry.pid);
        table_->setItem(row, 0, pid);
        table_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(entry.name)));
        table_->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(entry.user)));
        table_->setItem(row, 3, new QTableWidgetItem(QString::fromStdString(entry.commandLine)));
        if (entry.pid == previous) {
            table_->selectRow(row);
        }
    }
    // The first match is chosen while typing, so that Return opens it.
    if (table_->rowCount() > 0 && table_->selectedItems().isEmpty()) {
        table_->selectRow(0);
    }
}

int COpenProcessDlg::SelectedPid() const {
    const QList<QTableWidgetItem*> selected = table_->selectedItems();
    // With whole-row selection the list holds all four cells of the row, and only the column-0
    // cell carries the PID.
    for (QTableWidgetItem* item : selected) {
        if (item->column() == 0) {
            return item->data(Qt::UserRole).toInt();
        }
    }
    // 0 means no row is selected.
    return 0;
}
