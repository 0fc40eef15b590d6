/*
 * Keeps a lazily built dock listing the source's memory mappings in a five-column table. Toggle
 * builds the dock on first use and hands it to the host. Refresh compares the source's mappings
 * with the copy in shown, rebuilds the table only when they differ, then selects the row holding
 * the cursor. Row indices from a double click or Return index straight into regions for
 * ActivateRow's jump.
 */
#include "utilities/CRegionsController.h"

#include "data/CDataStore.h"
#include "settings/CommandIds.h"
#include "uikit/CCommandTable.h"
#include "utilities/IRegionsHost.h"
#include "utilities/ToolText.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <functional>

namespace {

// Upper-case hexadecimal with a 0x prefix and no padding: 4096 gives "0x1000", 255 gives "0xFF".
QString Hex(uint64_t value) {
    return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

// Refresh decides with this whether to rebuild, and only the mapping fields are compared, not a
// region's inData or dataOffset.
bool SameMapping(const MemoryMapping& a, const MemoryMapping& b) {
    return a.start == b.start && a.end == b.end && a.permissions == b.permissions &&
           a.fileOffset == b.fileOffset && a.path == b.path;
}

// The table answers Return on a row as a double click does.
class RegionsTable : public QTableWidget {
public:
    RegionsTable(QWidget* parent, std::function<void(int)> activate)
        : QTableWidget(0, 5, parent), activate(std::move(activate)) {}

protected:
    // Return or Enter with a current row goes to the callback; anything else goes to
    // QTableWidget's own handling.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentRow() >= 0) {
            activate(currentRow());
            return;
        }
        QTableWidget::keyPressEvent(event);
    }

private:
    std::function<void(int)> activate;
};

} // namespace

CRegionsController::CRegionsController(IRegionsHost& host) : host(host) {}

CRegionsController::~CRegionsController() = default;

void CRegionsController::Register(CCommandTable& commands) {
    commands.Register(
        ID_VIEW_REGIONS, [this] { Toggle(); }, nullptr, [this] { return IsShown(); });
}

// The dock is held by a QPointer, so once it is destroyed it reads null and the next call builds a
// new dock and table.
void CRegionsController::EnsureDock() {
    if (dock) {
        return;
    }
    dock = new QDockWidget();
    dock->setObjectName("regionsDock");
    table = new RegionsTable(dock, [this](int row) { ActivateRow(row); });
    table->setObjectName("regions");
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // The table is the connection's context object, so the connection ends with the table.
    QObject::connect(table, &QTableWidget::cellDoubleClicked, table,
                     [this](int row, int) { ActivateRow(row); });
    dock->setWidget(table);
    ApplyLanguage();
    host.AddRegionsDock(dock);
}

void CRegionsController::Toggle() {
    EnsureDock();
    // Refresh runs only on becoming visible, since it does nothing while the dock is hidden.
    dock->setVisible(!dock->isVisible());
    if (dock->isVisible()) {
        Refresh();
    }
}

bool CRegionsController::IsShown() const {
    return dock && dock->isVisible();
}

void CRegionsController::ApplyLanguage() {
    if (!dock) {
        return;
    }
    const int language = host.Language();
    dock->setWindowTitle(ToolText(T_REGIONS_TITLE, language));
    table->setHorizontalHeaderLabels({ToolText(T_REGIONS_START, language), ToolText(T_REGIONS_END, language),
                                      ToolText(T_REGIONS_PERMISSIONS, language),
                                      ToolText(T_REGIONS_OFFSET, language),
                                      ToolText(T_REGIONS_PATH, language)});
}

void CRegionsController::Refresh() {
    if (!IsShown()) {
        return;
    }
    const IDataSource* source = host.RegionData().Source();
    // With no source the comparison is against this empty vector, so a table that had rows is
    // emptied.
    static const std::vector<SourceRegion> none;
    const std::vector<SourceRegion>& now = source != nullptr ? source->Regions() : none;
    bool same = now.size() == shown.size();
    for (size_t i = 0; same && i < now.size(); ++i) {
        same = SameMapping(now[i].mapping, shown[i]);
    }
    if (!same) {
        Rebuild(now);
    }
    SelectCursorRow();
}

void CRegionsController::Rebuild(const std::vector<SourceRegion>& now) {
    // The table is cleared and refilled, so row i always shows regions[i] and shown[i].
    regions = now;
    shown.clear();
    table->setRowCount(0);
    for (const SourceRegion& region : regions) {
        const MemoryMapping& m = region.mapping;
        shown.push_back(m);
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(Hex(m.start)));
        table->setItem(row, 1, new QTableWidgetItem(Hex(m.end)));
        table->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(m.permissions)));
        table->setItem(row, 3, new QTableWidgetItem(Hex(m.fileOffset)));
        table->setItem(row, 4, new QTableWidgetItem(QString::fromStdString(m.path)));
        if (!region.inData) {
            // Mappings that cannot be read are listed but are not part of the data.
            for (int column = 0; column < 5; ++column) {
                table->item(row, column)
                    ->setForeground(table->palette().color(QPalette::Disabled, QPalette::Text));
            }
        }
    }
}

void CRegionsController::SelectCursorRow() {
    const CDataStore& data = host.RegionData();
    const IDataSource* source = data.Source();
    // No source or empty data means there is no cursor address, and the selection stays as it was.
    if (source == nullptr || data.GetDataSize() == 0) {
        return;
    }
    const uint64_t address = source->AddressOf(data.Pane(data.CurrentPane()).cursor);
    // The first mapping with start <= address < end wins: for 0x1000 to 0x2000, address 0x2000 is
    // outside. With no match the selection is left unchanged.
    for (size_t row = 0; row < regions.size(); ++row) {
        if (address >= regions[row].mapping.start && address < regions[row].mapping.end) {
            if (table->currentRow() != static_cast<int>(row)) {
                table->selectRow(static_cast<int>(row));
            }
            return;
        }
    }
}

bool CRegionsController::ActivateRow(int row) {
    // Rejects negative or past-the-end rows and rows outside the data; any other row jumps to its
    // region's dataOffset.
    if (row < 0 || static_cast<size_t>(row) >= regions.size() || !regions[static_cast<size_t>(row)].inData) {
        return false;
    }
    host.JumpTo(regions[static_cast<size_t>(row)].dataOffset);
    return true;
}
