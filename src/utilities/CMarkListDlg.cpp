/*
 * Shows the marks of a CDataStore in a two-column tree, offset and name, with each row keeping its
 * offset under kOffsetRole so that actions never parse the shown hex. Jump stores that offset in
 * target and accepts. Remove and name edits go straight to the data store, and a removal is
 * followed by Fill. Fill rebuilds every row under the filling flag, so the itemChanged signals it
 * causes are not taken as renames.
 */
#include "utilities/CMarkListDlg.h"

#include "data/CDataStore.h"
#include "settings/CTextTable.h"
#include "uikit/Tr.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const int kOffsetRole = Qt::UserRole;
} // namespace

CMarkListDlg::CMarkListDlg(CDataStore& data, QWidget* parent) : QDialog(parent), data(data) {
    setObjectName("markListDialog");
    QString title = Tr(T_MARK_LIST);
    // The menu label loses its access key, in its parenthesised form first, then any lone '&'.
    title.remove(QRegularExpression("\\(&.\\)"));
    title.remove('&');
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    list = new QTreeWidget(this);
    list->setObjectName("markList");
    list->setColumnCount(2);
    list->setHeaderLabels({Tr(T_MARK_OFFSET), Tr(T_MARK_NAME)});
    list->setRootIsDecorated(false);
    // Only the name is ever edited (F2 or Rename), never the offset.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter gives F2 and Delete their actions on the list.
    list->installEventFilter(this);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout();
    jumpButton = new QPushButton(Tr(T_MARK_JUMP), this);
    renameButton = new QPushButton(Tr(T_MARK_RENAME), this);
    removeButton = new QPushButton(Tr(T_MARK_REMOVE), this);
    auto* closeButton = new QPushButton(Tr(T_MARK_CLOSE), this);
    // Being the default button, Jump is what Return triggers.
    jumpButton->setDefault(true);
    for (QPushButton* b : {jumpButton, renameButton, removeButton, closeButton}) {
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(jumpButton, &QPushButton::clicked, this, &CMarkListDlg::Jump);
    connect(renameButton, &QPushButton::clicked, this, &CMarkListDlg::Rename);
    connect(removeButton, &QPushButton::clicked, this, &CMarkListDlg::Remove);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { Jump(); });
    connect(list, &QTreeWidget::itemChanged, this, &CMarkListDlg::OnNameEdited);
    resize(420, 320);
    Fill();
    list->setFocus();
}

void CMarkListDlg::Fill() {
    uint64_t current = 0;
    // Read before clear() drops the current row.
    const bool hadCurrent = CurrentOffset(current);
    filling = true;
    list->clear();
    QTreeWidgetItem* select = nullptr;
    const std::vector<uint64_t>& marks = data.Marks();
    for (size_t i = 0; i < marks.size(); ++i) {
        auto* item = new QTreeWidgetItem(list);
        // Zero-padded, upper-case hex of at least eight digits: an offset of 0x1A shows as
        // "0000001A".
        item->setText(0, QString("%1").arg(static_cast<qulonglong>(marks[i]), 8, 16, QChar('0')).toUpper());
        item->setText(1, QString::fromStdString(data.MarkName(i)));
        item->setData(0, kOffsetRole, QVariant::fromValue<qulonglong>(marks[i]));
        // editItem needs ItemIsEditable even though no edit trigger is set.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        // The row at or after the one that was current stays current.
        if (select == nullptr && (!hadCurrent || marks[i] >= current)) {
            select = item;
        }
    }
    // When no mark lies at or after the old one, the last row is chosen: with marks 10 and 20 left
    // after removing 30, the row for 20 becomes current.
    if (select == nullptr && list->topLevelItemCount() > 0) {
        select = list->topLevelItem(list->topLevelItemCount() - 1);
    }
    list->setCurrentItem(select);
    list->resizeColumnToContents(0);
    const bool any = select != nullptr;
    // With no marks, Jump, Rename and Remove are disabled.
    jumpButton->setEnabled(any);
    renameButton->setEnabled(any);
    removeButton->setEnabled(any);
    filling = false;
}

bool CMarkListDlg::CurrentOffset(uint64_t& offset) const {
    QTreeWidgetItem* item = list ? list->currentItem() : nullptr;
    if (item == nullptr) {
        return false;
    }
    offset = item->data(0, kOffsetRole).toULongLong();
    return true;
}

void CMarkListDlg::Jump() {
    // The dialog is accepted only when a row is current, so Target is never left over from an
    // earlier choice.
    if (CurrentOffset(target)) {
        accept();
    }
}

void CMarkListDlg::Rename() {
    if (QTreeWidgetItem* item = list->currentItem()) {
        list->setFocus();
        list->editItem(item, 1);
    }
}

void CMarkListDlg::Remove() {
    uint64_t offset = 0;
    if (CurrentOffset(offset)) {
        data.RemoveMark(offset);
        Fill();
    }
}

void CMarkListDlg::OnNameEdited(QTreeWidgetItem* item, int column) {
    if (filling || column != 1 || item == nullptr) {
        return;
    }
    // The name is stored by the row's offset, not by its position in the list.
    data.SetMarkName(item->data(0, kOffsetRole).toULongLong(), item->text(1).toStdString());
}

bool CMarkListDlg::eventFilter(QObject* watched, QEvent* event) {
    // Keys reach the list itself only while no name is being edited.
    if (watched == list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F2) {
            Rename();
            return true;
        }
        if (key == Qt::Key_Delete) {
            Remove();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
