#include "utilities/CFindResultsPanel.h"

#include "utilities/CFindResultsModel.h"
#include "utilities/ToolText.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

CFindResultsPanel::CFindResultsPanel(const CDataStore& store, JumpHandler jump, QWidget* parent)
    : QDockWidget(parent), jump_(std::move(jump)) {
    setObjectName("findResultsPanel");
    model_ = new CFindResultsModel(store, this);
    table_ = new QTableView(this);
    table_->setObjectName("findResultsTable");
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Uniform rows keep a million hits cheap to lay out.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->installEventFilter(this);
    setWidget(table_);
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { JumpToRow(index.row()); });
}

void CFindResultsPanel::ShowResults(std::vector<uint64_t> offsets, uint64_t patternLength, int language) {
    model_->SetResults(std::move(offsets), patternLength);
    ApplyLanguage(language);
    if (model_->rowCount() > 0) {
        table_->selectRow(0);
    }
    show();
    raise();
    table_->setFocus();
}

void CFindResultsPanel::Clear(int language) {
    model_->SetResults({}, 0);
    ApplyLanguage(language);
}

void CFindResultsPanel::ApplyLanguage(int language) {
    setWindowTitle(ToolText(T_FIND_RESULTS_TITLE, language).arg(model_->rowCount()));
    model_->SetHeaders(ToolText(T_FIND_RESULTS_OFFSET, language), ToolText(T_FIND_RESULTS_BYTES, language));
}

bool CFindResultsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            JumpToRow(table_->currentIndex().row());
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

void CFindResultsPanel::JumpToRow(int row) {
    const std::vector<uint64_t>& offsets = model_->Offsets();
    if (row >= 0 && static_cast<size_t>(row) < offsets.size() && jump_) {
        jump_(offsets[static_cast<size_t>(row)]);
    }
}
