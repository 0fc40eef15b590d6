/*
 * Hosts the overview strip and statistics controllers on the main window. The constructor makes
 * both with this object as host and registers their commands. It then installs an event filter on
 * the data view, whose paints tell the overview that the view changed, and forwards the cursor and
 * language signals. The destructor removes the filter and both commands. The other methods answer
 * the controllers from the frame's store, view, layout and settings, or forward calls to the
 * frame.
 */
#include "app/COverviewTools.h"

#include "data/ValueParse.h"
#include "settings/CommandIds.h"
#include "uikit/CUserPrompt.h"
#include "view/CDataArea.h"
#include "view/CDataView.h"
#include "view/CMainFrame.h"
#include "view/COverviewController.h"
#include "view/CStatisticsController.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

COverviewTools::COverviewTools(CMainFrame& frame) : frame_(frame) {
    overview_ = std::make_unique<COverviewController>(*this);
    statistics_ = std::make_unique<CStatisticsController>(*this);
    overview_->Register(frame.Commands());
    statistics_->Register(frame.Commands());
    // Every scroll, resize and change of colours or format paints the data view again.
    if (frame.DataView() != nullptr) {
        frame.DataView()->installEventFilter(this);
    }
    // This object is the context, so these connections end when it goes.
    connect(&frame, &CMainFrame::CursorValuesShown, this, [this] {
        if (frame_.Store().NeedsRefresh()) {
            overview_->SourceRefreshed();
        }
    });
    connect(&frame, &CMainFrame::LanguageApplied, this, [this] { statistics_->ApplyLanguage(); });
    // Any nonzero stored value shows the strip.
    overview_->SetShown(frame.Settings().overviewShown != 0);
}

COverviewTools::~COverviewTools() {
    if (frame_.DataView() != nullptr) {
        frame_.DataView()->removeEventFilter(this);
    }
    frame_.Commands().Unregister(ID_VIEW_OVERVIEW);
    frame_.Commands().Unregister(ID_VIEW_STATISTICS);
}

bool COverviewTools::eventFilter(QObject* watched, QEvent* event) {
    // Only paints of the current data view count; the base call lets the event through, so the
    // view still paints.
    if (event->type() == QEvent::Paint && watched == frame_.DataView()) {
        overview_->ViewChanged();
    }
    return QObject::eventFilter(watched, event);
}

CDataStore& COverviewTools::OverviewData() const {
    return frame_.Store();
}

void COverviewTools::ShownRange(uint64_t& first, uint64_t& end) const {
    // Both bounds stay 0 when there is no view or the data is empty, meaning nothing is shown.
    first = end = 0;
    CDataView* view = frame_.DataView();
    if (view == nullptr || frame_.Store().GetDataSize() == 0) {
        return;
    }
    uint64_t last = 0;
    uint64_t lastUnit = 0;
    view->VisibleRange(frame_.Store().CurrentPane(), first, last, lastUnit);
    // The inclusive last offset becomes an exclusive end clamped to the size: with last 0x3FF in a
    // 0x300-byte file, end is 0x300.
    end = std::min(last + 1, frame_.Store().GetDataSize());
}

void COverviewTools::ScrollViewTo(uint64_t offset) {
    CDataView* view = frame_.DataView();
    if (view == nullptr) {
        return;
    }
    const int pane = frame_.Store().CurrentPane();
    const uint64_t row = frame_.Layout().RowIndexOf(offset);
    // This centres the offset's row. With 40 pane rows, half is 20, so row 100 scrolls to row 80,
    // and rows up to 20 scroll to the top. A negative row count gives 0.
    const uint64_t half = static_cast<uint64_t>(std::max(0, view->PaneRows(pane) / 2));
    view->ScrollToRow(pane, row > half ? row - half : 0);
    view->RepaintAll();
}

bool COverviewTools::DataBeingChanged() const {
    return frame_.DataView() != nullptr && frame_.DataView()->IsDeferred();
}

void COverviewTools::DataColors(uint32_t& text, uint32_t& background) const {
    // Only the first entry of each colour table is used.
    text = frame_.Settings().textColor[0];
    background = frame_.Settings().bkColor[0];
}

void COverviewTools::PlaceStrip(QWidget* strip) {
    // The strip goes into the child named dataArea when it exists; otherwise it is only parented
    // to the frame.
    if (auto* area = frame_.findChild<CDataArea*>("dataArea")) {
        area->SetSideStrip(strip);
    } else {
        strip->setParent(&frame_);
    }
}

void COverviewTools::OverviewShown(bool shown) {
    frame_.Settings().overviewShown = shown ? 1 : 0;
}

const CDataStore& COverviewTools::StatisticsData() const {
    return frame_.Store();
}

bool COverviewTools::StatisticsSelection(uint64_t& start, uint64_t& end) const {
    // A selection whose start equals its end counts as none.
    return frame_.Store().CurrentSelection(start, end) && start < end;
}

QWidget* COverviewTools::StatisticsParent() {
    return &frame_;
}

void COverviewTools::FindAllOfByte(unsigned char value) {
    char hex[3];
    // The byte becomes two uppercase hex digits, 10 giving "0A", searched as hex input. The buffer
    // holds both digits and the terminator.
    std::snprintf(hex, sizeof hex, "%02X", value);
    frame_.FindAll(kInputHex, hex);
}

void COverviewTools::JumpToOffset(uint64_t offset) {
    frame_.MoveCursorTo(offset);
}

void COverviewTools::ShowStatisticsMessage(const QString& text) {
    frame_.Prompt().Message(&frame_, text);
}
