/*
 * A dock holding a QTableView over a CFindResultsModel it owns, plus the jump callback the
 * controller supplies. ShowResults, UpdateResults and Clear each replace the model's offsets and
 * then rewrite the title and headings, since the title carries the hit count. Double click, Return
 * or Enter on a row passes that row's offset to the jump callback, and an event filter on the
 * table takes over Home and End.
 */
#include "utilities/CFindResultsPanel.h"

#include "utilities/CFindResultsModel.h"
#include "utilities/ToolText.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <algorithm>

CFindResultsPanel::CFindResultsPanel(const CDataStore& store, JumpHandler jump, AddressWriter address,
                                     QWidget* parent)
    : QDockWidget(parent), jump_(std::move(jump)) {
    setObjectName("findResultsPanel");
    model_ = new CFindResultsModel(store, std::move(address), this);
    table_ = new QTableView(this);
    table_->setObjectName("findResultsTable");
    table_->setModel(model_);
    // Whole-row single selection means the current index always names exactly one hit.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Uniform rows keep a million hits cheap to lay out.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The filter sees the table's keys before the table does, which lets it take over Return,
    // Enter, Home and End.
    table_->installEventFilter(this);
    setWidget(table_);
    connect(table_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { JumpToRow(index.row()); });
}

void CFindResultsPanel::ShowResults(std::vector<uint64_t> offsets, uint64_t patternLength, int language) {
    model_->SetResults(std::move(offsets), patternLength);
    ApplyLanguage(language);
    // The first hit is selected only when one exists.
    if (model_->rowCount() > 0) {
        table_->selectRow(0);
    }
    // Showing and raising brings a hidden or tabbed dock to the front, and focus lets the keys
    // work at once.
    show();
    raise();
    table_->setFocus();
}

void CFindResultsPanel::UpdateResults(std::vector<uint64_t> offsets, int language) {
    // The current row is read before the reset clears it; for example, row 7 of a list that
    // shrinks to 5 rows becomes row 4.
    const int current = table_->currentIndex().row();
    model_->SetResults(std::move(offsets), model_->PatternLength());
    ApplyLanguage(language);
    if (current >= 0 && model_->rowCount() > 0) {
        table_->selectRow(std::min(current, model_->rowCount() - 1));
    }
}

void CFindResultsPanel::Clear(int language) {
    // The pattern length goes back to 0 as well, so nothing of the old search remains.
    model_->SetResults({}, 0);
    ApplyLanguage(language);
}

void CFindResultsPanel::ApplyLanguage(int language) {
    const int count = model_->rowCount();
    // Because the title holds the count, this runs after every change of results, not only on a
    // change of language.
    setWindowTitle(ToolText(count == 1 ? T_FIND_RESULTS_TITLE_ONE : T_FIND_RESULTS_TITLE, language)
                       .arg(CountText(count)));
    model_->SetHeaders(ToolText(T_FIND_RESULTS_OFFSET, language), ToolText(T_FIND_RESULTS_BYTES, language));
}

bool CFindResultsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            JumpToRow(table_->currentIndex().row());
            // Returning true stops the table from handling the same key as well.
            return true;
        }
        // Home and End go to the first and the last hit (a table would go to the first and last column).
        if ((key == Qt::Key_Home || key == Qt::Key_End) && model_->rowCount() > 0) {
            const int row = key == Qt::Key_Home ? 0 : model_->rowCount() - 1;
            table_->selectRow(row);
            table_->scrollTo(model_->index(row, 0));
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

void CFindResultsPanel::JumpToRow(int row) {
    const std::vector<uint64_t>& offsets = model_->Offsets();
    // With no current index the row is -1 and is ignored, as is any call when no jump handler was
    // given.
    if (row >= 0 && static_cast<size_t>(row) < offsets.size() && jump_) {
        jump_(offsets[static_cast<size_t>(row)]);
    }
}
