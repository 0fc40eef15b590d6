#pragma once

#include "data/IDataSource.h"

#include <QPointer>
#include <vector>

class CCommandTable;
class IRegionsHost;
class QDockWidget;
class QTableWidget;

// View > Regions: a dock listing the mappings of the process whose memory is the data (start, end,
// permissions, offset in the mapped file, path or [heap], [stack] ...). The row holding the cursor is
// selected as the cursor moves; Return or a double click on a readable mapping jumps to its start. The list
// is built anew whenever the mappings read by the refresh differ from those shown.
class CRegionsController {
public:
    explicit CRegionsController(IRegionsHost& host);
    ~CRegionsController();
    CRegionsController(const CRegionsController&) = delete;
    CRegionsController& operator=(const CRegionsController&) = delete;

    void Register(CCommandTable& commands);
    void Toggle();
    bool IsShown() const;
    // The cursor moved or the mappings were read again.
    void Refresh();
    void ApplyLanguage();
    // Jumps to the start of a listed mapping; false for one that is not part of the data.
    bool ActivateRow(int row);

    QTableWidget* Table() const { return table; }

private:
    void EnsureDock();
    void Rebuild(const std::vector<SourceRegion>& regions);
    void SelectCursorRow();

    IRegionsHost& host;
    QPointer<QDockWidget> dock;
    QTableWidget* table = nullptr;
    // The mappings the table shows.
    std::vector<MemoryMapping> shown;
    std::vector<SourceRegion> regions;
};
