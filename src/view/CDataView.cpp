/*
 * A Qt widget that shows the session's data store as rows, in one pane or two panes split one
 * above the other. It reads each pane's visible bytes into a PaneView, snapshots everything else
 * into PaintInputs, and has CDataPainter draw both into an off-screen image; paintEvent copies
 * that image to the screen and then draws the caret and the split-drag bar over it. Scroll
 * positions are kept in topRows and maxTopRows, plus hiddenTopRow1 for pane 1 while unsplit, and
 * are mirrored into the scroll bars. Cursor and selection live in the store's PaneSelection. Keys,
 * mouse, wheel and scroll-bar actions change these, then call RepaintAll and the host's
 * ShowAddressPane. Layout changes run UpdateGeometry, UpdateScrollRanges and UpdateGeometry again,
 * because setting the scroll range can clamp the horizontal value that the geometry copies.
 */
#include "view/CDataView.h"

#include "data/AddressFormat.h"
#include "data/RegionScan.h"
#include "session/CEditorSession.h"
#include "settings/CommandIds.h"
#include "view/CCursorMover.h"
#include "view/CScrollMapping.h"
#include "view/IDataViewHost.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <tuple>

namespace {
// Manhattan distance in pixels the pointer must move from the press point before a held button
// starts a drag selection.
const int kDragThreshold = 10;
// Rows per wheel step; ScrollPane uses this as its page size while kWheelScroll is set.
const int kWheelRows = 5;
} // namespace

// The scroll bars stand beside this widget. Each vertical bar's actions are routed with its pane
// index, so both bars share one handler.
CDataView::CDataView(CEditorSession& session, IDataViewHost& host, QScrollBar* pane0, QScrollBar* pane1,
                     QScrollBar* horizontal, QWidget* parent)
    : QWidget(parent), session(session), host(host), vScroll{pane0, pane1}, hScroll(horizontal) {
    // paintEvent covers every exposed pixel from the surface, so Qt does not need to clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Needed for inputMethodEvent to receive composed text and for inputMethodQuery to be asked.
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Lets mouseMoveEvent switch to the split cursor over the split bar with no button held.
    setMouseTracking(true);
    for (int pane = 0; pane < 2; ++pane) {
        connect(vScroll[pane], &QScrollBar::actionTriggered, this,
                [this, pane](int action) { OnScrollAction(pane, action); });
    }
    connect(hScroll, &QScrollBar::actionTriggered, this, &CDataView::OnHorizontalAction);
}

uint64_t CDataView::DataSize() const {
    return session.Store().GetDataSize();
}
PaneSelection& CDataView::Selection(int pane) {
    return session.Store().Pane(pane);
}
int CDataView::CurrentPane() const {
    return session.Store().CurrentPane();
}

// While unsplit, pane 1 answers with hiddenTopRow1, so its position survives until the split comes
// back. Any pane number other than 1 reads pane 0.
uint64_t CDataView::TopRow(int pane) const {
    if (pane == 1 && !geometry.IsSplit()) {
        return hiddenTopRow1;
    }
    return topRows[pane == 1 ? 1 : 0];
}

// Signals are blocked so that moving the bar does not call back into the view and scroll again.
// Setting both value and slider position keeps the thumb in the same place even during a drag.
void CDataView::SyncScrollBar(int pane) {
    const int index = pane == 1 ? 1 : 0;
    QScrollBar* bar = vScroll[index];
    const QSignalBlocker block(bar);
    const int position = CScrollMapping::BarFromRow(topRows[index], maxTopRows[index]);
    bar->setValue(position);
    bar->setSliderPosition(position);
}

// Precondition: the first read stopped at v.count and AddressSource() is non-null, because its
// AddressOf is called unchecked. Each pass flags from the current byte up to the next page
// boundary in address space, then tries to read the rest. Example: the first unread byte at
// address 8000 gives 8000 % 4096 = 3904, so 192 bytes are flagged before reading resumes. skip is
// at least 1, so the loop always advances. A read that returns 0 simply leads to the next page
// being flagged.
void CDataView::ReadPastUnreadable(PaneView& v, uint64_t capacity) const {
    // The rest of the view is read page by page from the page after the one that could not be read; what
    // cannot be read is flagged, and shown as "??".
    constexpr uint64_t kPage = 4096;
    const IDataSource* addresses = AddressSource();
    // The range ends at the data size, so bytes past the end of the data are neither flagged nor
    // counted.
    const uint64_t end = std::min(capacity, DataSize() > v.firstOffset ? DataSize() - v.firstOffset : 0);
    // Sized to capacity, not to end, so any index into bytes is also valid here. Bytes read before
    // v.count stay 0, meaning readable.
    v.unreadable.assign(static_cast<size_t>(capacity), 0);
    uint64_t at = v.count;
    while (at < end) {
        const uint64_t address = addresses->AddressOf(v.firstOffset + at);
        const uint64_t skip = std::min(end - at, kPage - address % kPage);
        std::fill_n(v.unreadable.begin() + static_cast<std::ptrdiff_t>(at), skip, 1);
        at += skip;
        if (at < end) {
            at += session.Store().ReadData(v.firstOffset + at, v.bytes.data() + at, end - at);
        }
    }
    // From here on, every byte up to end counts as present; the gaps are told apart only by the
    // flags.
    v.count = end;
}

// Non-null only for a source that reports regions. Callers treat null as "offsets are the
// addresses".
const IDataSource* CDataView::AddressSource() const {
    const IDataSource* source = session.Store().Source();
    return source != nullptr && source->Capabilities().regions ? source : nullptr;
}

// A fresh snapshot for one paint. The pointer fields refer to the session's containers and to this
// view's change highlight, so a PaintInputs is only good while those stay unchanged.
PaintInputs CDataView::Inputs() const {
    PaintInputs in;
    in.geometry = geometry;
    in.layout = session.Layout();
    in.textColor = session.Settings().textColor;
    in.bkColor = session.Settings().bkColor;
    in.format.littleEndian = session.LittleEndian();
    in.format.charSet = session.Settings().charSet;
    in.format.floatWidth = session.FloatWidth();
    in.format.floatPrecision = session.FloatPrecision();
    in.decimalAddress = session.DecimalAddress();
    in.dataSize = DataSize();
    in.currentPane = CurrentPane();
    in.marks = &session.Store().Marks();
    in.sortedDiffs = &session.Differences().Sorted();
    in.strongData = &session.Settings().strongData;
    in.dialogCursorMark = session.DialogCursorMark();
    in.font = host.DisplayFont();
    in.buttonFace = palette().color(QPalette::Button);
    in.buttonHighlight = palette().color(QPalette::Light);
    in.buttonShadow = palette().color(QPalette::Dark);
    in.addresses = AddressSource();
    in.changes = &changes;
    return in;
}

// Copies sizes from the widget and the host, and reads the current horizontal scroll value. It
// therefore has to run again after UpdateScrollRanges changes that value. It also tells the store
// whether the view is split.
void CDataView::UpdateGeometry() {
    geometry.width = width();
    geometry.height = height();
    geometry.charHeight = host.CharHeight();
    geometry.hexCharWidth = host.HexCharWidth();
    geometry.maxCharWidth = host.MaxCharWidth();
    // Virtual addresses take as many digits as the highest one needs.
    const IDataSource* addresses = AddressSource();
    // With an address source, the value passed is one past the address of the last byte, so the
    // digit count fits the highest address rather than the data size.
    geometry.addressDigits = AddressDigits(
        addresses != nullptr && DataSize() > 0 ? addresses->AddressOf(DataSize() - 1) + 1 : DataSize(),
        session.DecimalAddress());
    geometry.hScroll = hScroll->value();
    // The name column is as wide as the widest symbol row name, in the wider character cells, plus a gap.
    const int nameChars = session.Layout().NameChars();
    // Example: 12 name characters with maxCharWidth 9 and hexCharWidth 7 give 12*9+7 = 115 pixels.
    // No symbol names (0) hides the column.
    geometry.nameColumnWidth = nameChars > 0 ? nameChars * geometry.maxCharWidth + geometry.hexCharWidth : 0;
    session.Store().SetSplit(geometry.IsSplit());
}

// For each pane, the highest top row is the total rows minus the visible rows; for example, 1000
// rows with 30 visible gives 970. topRows are clamped to that. When everything fits, the bar is
// disabled and the top row goes back to 0.
void CDataView::UpdateScrollRanges() {
    const CRowLayout& layout = session.Layout();
    const uint64_t totalRows = layout.TotalRows(DataSize());
    for (int pane = 0; pane < 2; ++pane) {
        const int rows = geometry.PaneRows(pane);
        QScrollBar* bar = vScroll[pane];
        const QSignalBlocker block(bar);
        if (totalRows > static_cast<uint64_t>(rows) && rows > 0) {
            maxTopRows[pane] = totalRows - static_cast<uint64_t>(rows);
            topRows[pane] = std::min(topRows[pane], maxTopRows[pane]);
            const int barMax = CScrollMapping::BarMaximum(maxTopRows[pane]);
            bar->setRange(0, barMax);
            // The thumb's share of the bar: a page of rows, scaled like the rows (at least one position).
            const uint64_t page = static_cast<uint64_t>(std::max(1, rows - 1));
            bar->setPageStep(std::max(1, CScrollMapping::BarFromRow(page, maxTopRows[pane])));
            bar->setEnabled(true);
        } else {
            maxTopRows[pane] = 0;
            topRows[pane] = 0;
            bar->setRange(0, 0);
            bar->setEnabled(false);
        }
        SyncScrollBar(pane);
    }
    // Pane 1's bar only shows while split.
    vScroll[1]->setVisible(geometry.IsSplit());
    // The vertical scroll bars stand beside this widget, so its whole width is the data area.
    const int visibleChars =
        geometry.hexCharWidth > 0 ? (width() - geometry.AddressColumnWidth()) / geometry.hexCharWidth : 0;
    // The SYMBOL name column counts in whole address characters, so that the last cell can be scrolled in.
    const int nameChars = geometry.hexCharWidth > 0
                              ? (geometry.nameColumnWidth + geometry.hexCharWidth - 1) / geometry.hexCharWidth
                              : 0;
    // The horizontal range is counted in characters: row characters plus name characters, minus
    // those that fit. Example: 115 pixels of name column at width 7 round up to (115+6)/7 = 17
    // characters.
    const int rowChars = layout.RowChars() + nameChars;
    const QSignalBlocker block(hScroll);
    if (rowChars > visibleChars && visibleChars >= 0 && width() > geometry.AddressColumnWidth()) {
        hScroll->setRange(0, rowChars - visibleChars);
        // Each step is one character; OnHorizontalAction makes page steps move one character too.
        hScroll->setPageStep(1);
        hScroll->setEnabled(true);
    } else {
        hScroll->setRange(0, 0);
        hScroll->setValue(0);
        hScroll->setEnabled(false);
    }
    // setRange may have clamped the value, so the geometry copy is refreshed.
    geometry.hScroll = hScroll->value();
}

// Both panes are read even while unsplit; pane 1 then reads at hiddenTopRow1. PaneRows gives the
// row count, and the byte range runs from the top row's start to the end of the last visible row.
void CDataView::ReadViews() {
    const CRowLayout& layout = session.Layout();
    for (int pane = 0; pane < 2; ++pane) {
        PaneView& v = views[pane];
        v.rows = geometry.PaneRows(pane);
        v.topRow = TopRow(pane);
        v.firstOffset = layout.Row(v.topRow).start;
        // Rows may differ in length (SYMBOL): read from the top row's start to the end of the last row.
        uint64_t capacity = 0;
        if (v.rows > 0) {
            const uint64_t end = layout.Row(v.topRow + static_cast<uint64_t>(v.rows) - 1).End();
            capacity = end > v.firstOffset ? end - v.firstOffset : 0;
        }
        v.bytes.assign(static_cast<size_t>(capacity), 0);
        // ReadData returns how many bytes it got, which is fewer at the end of the data or where a
        // page cannot be read.
        v.count = capacity ? session.Store().ReadData(v.firstOffset, v.bytes.data(), capacity) : 0;
        v.unreadable.clear();
        // Only for a source with regions is a short read treated as a gap to skip, rather than as
        // the end of the data.
        if (v.count < capacity && AddressSource() != nullptr) {
            ReadPastUnreadable(v, capacity);
        }
        // A copy, so that PaintChange can tell whether the store's selection has moved since the
        // last read.
        v.selection = session.Store().Pane(pane);
        // Strong-data patterns may cross the edges of the view: the bytes just outside it decide them.
        v.edgeBeforeCount = 0;
        v.edgeAfterCount = 0;
        if (!session.Settings().strongData.empty() && v.rows > 0) {
            // At most 4 bytes, and never below offset 0. If fewer than asked for come back, the
            // leading edge is dropped entirely rather than kept partly.
            const uint64_t before = std::min<uint64_t>(v.firstOffset, v.edgeBefore.size());
            const uint64_t got =
                session.Store().ReadData(v.firstOffset - before, v.edgeBefore.data(), before);
            v.edgeBeforeCount = got == before ? static_cast<int>(before) : 0;
            // The trailing edge starts after count, which is the whole capacity once
            // ReadPastUnreadable has run.
            v.edgeAfterCount = static_cast<int>(
                session.Store().ReadData(v.firstOffset + v.count, v.edgeAfter.data(), v.edgeAfter.size()));
        }
    }
}

// While deferred, an image already drawn is kept as it is. Without a valid surface, a first image
// is still made.
void CDataView::Render() {
    if (geometry.IsEmpty() || (deferred && surfaceValid)) {
        return;
    }
    ReadViews();
    PaintViews();
}

// The surface is remade only when its size in device pixels changes. Recording the drawn bytes of
// the current pane gives RefreshChanged a baseline to compare against.
void CDataView::PaintViews() {
    const qreal ratio = devicePixelRatioF();
    if (surface.size() != size() * ratio) {
        surface = QImage(size() * ratio, QImage::Format_RGB32);
        surface.setDevicePixelRatio(ratio);
    }
    const PaintInputs in = Inputs();
    painter.PaintAll(surface, in, views);
    const int pane = CurrentPane();
    previous[pane] = views[pane].bytes;
    surfaceValid = true;
}

// Pairs each readable byte of the shown panes (pane 1 only while split) with its address, or with
// its offset when the source has no regions. Bytes flagged unreadable are left out.
std::vector<CChangeHighlight::Seen> CDataView::SeenBytes() const {
    std::vector<CChangeHighlight::Seen> seen;
    const IDataSource* addresses = AddressSource();
    for (int pane = 0; pane < (geometry.IsSplit() ? 2 : 1); ++pane) {
        const PaneView& v = views[pane];
        for (uint64_t at = 0; at < v.count && at < v.bytes.size(); ++at) {
            if (!v.unreadable.empty() && v.unreadable[static_cast<size_t>(at)] != 0) {
                continue;
            }
            const uint64_t offset = v.firstOffset + at;
            seen.emplace_back(addresses != nullptr ? addresses->AddressOf(offset) : offset,
                              v.bytes[static_cast<size_t>(at)]);
        }
    }
    return seen;
}

// Re-reads the views, hands what is now seen to the change highlight, and repaints in full. The
// fade timer is created once, parented to this widget. It is started at 100 ms only when something
// is highlighted and the timer is not already running.
void CDataView::RefreshFromSource() {
    if (deferred) {
        return;
    }
    UpdateGeometry();
    if (geometry.IsEmpty()) {
        return;
    }
    ReadViews();
    changes.Note(SeenBytes());
    PaintViews();
    update();
    if (!changes.Empty()) {
        if (!fadeTimer) {
            fadeTimer = new QTimer(this);
            connect(fadeTimer, &QTimer::timeout, this, &CDataView::OnFadeTick);
        }
        if (!fadeTimer->isActive()) {
            fadeTimer->start(100);
        }
    }
}

// Advance reports whether anything is still highlighted. The timer stops when nothing is, but this
// last tick still repaints, so the final fade step reaches the screen.
void CDataView::OnFadeTick() {
    const bool shown = changes.Advance();
    if (!shown) {
        fadeTimer->stop();
    }
    if (!deferred && surfaceValid && !geometry.IsEmpty()) {
        PaintViews();
        update();
    }
}

namespace {

// Compares in order; a different count of regions compares unequal through the four-iterator
// std::equal.
bool SameRegions(const std::vector<SourceRegion>& a, const std::vector<SourceRegion>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SourceRegion& x, const SourceRegion& y) {
                          return x.inData == y.inData && x.mapping.start == y.mapping.start &&
                                 x.mapping.end == y.mapping.end;
                      });
}

} // namespace

// Returns false only when the source's Refresh fails; a source without regions, or one whose
// regions did not change, returns true. Before refreshing, it records each pane's cursor,
// selection ends and top-row start, and every mark, as addresses. After a change of mappings it
// turns them back into offsets in the new layout.
bool CDataView::RefreshRegions() {
    IDataSource* source = session.Store().Source();
    if (source == nullptr || !source->Capabilities().regions) {
        return true;
    }
    const std::vector<SourceRegion> before = source->Regions();
    // Each pane's cursor, selection ends and top row, as addresses.
    struct Kept {
        uint64_t cursor, anchor, end, top;
    };
    const CRowLayout& layout = session.Layout();
    Kept kept[2];
    for (int pane = 0; pane < 2; ++pane) {
        const PaneSelection& s = Selection(pane);
        // The positions are taken as addresses before Refresh, because the same offset may name a
        // different address once the mappings change.
        kept[pane] = {source->AddressOf(s.cursor), source->AddressOf(s.selAnchor),
                      source->AddressOf(s.selEnd), source->AddressOf(layout.Row(TopRow(pane)).start)};
    }
    std::vector<uint64_t> marks;
    for (uint64_t mark : session.Store().Marks()) {
        marks.push_back(source->AddressOf(mark));
    }
    if (!source->Refresh()) {
        return false;
    }
    // If no region moved, every offset still names the same address, and nothing needs to be
    // translated.
    if (SameRegions(before, source->Regions())) {
        return true;
    }
    // Marks stay on their addresses; a mark on memory that was unmapped goes with it.
    for (uint64_t& mark : marks) {
        uint64_t offset = 0;
        uint64_t run = 0;
        mark = source->OffsetOf(mark, offset, run) ? offset : CDataStore::kDropMark;
    }
    session.Store().MoveMarks(marks);
    const uint64_t size = source->Size();
    // The offset at or after the address is clamped. Cursor and top row are limited to the last
    // byte, while the selection ends may sit one past it, since a selection end is exclusive.
    auto offsetOf = [&](uint64_t address, uint64_t limit) {
        return std::min(OffsetAtOrAfter(*source, address), limit);
    };
    for (int pane = 0; pane < 2; ++pane) {
        PaneSelection& s = Selection(pane);
        s.cursor = offsetOf(kept[pane].cursor, size > 0 ? size - 1 : 0);
        s.selAnchor = offsetOf(kept[pane].anchor, size);
        s.selEnd = offsetOf(kept[pane].end, size);
        const uint64_t top = layout.RowIndexOf(offsetOf(kept[pane].top, size > 0 ? size - 1 : 0));
        if (pane == 1 && !geometry.IsSplit()) {
            hiddenTopRow1 = top;
        } else {
            topRows[pane] = top;
        }
    }
    // The same three-step sequence as Relayout: the data size may have changed, and with it the
    // digits and scroll ranges.
    UpdateGeometry();
    UpdateScrollRanges();
    UpdateGeometry();
    emit LayoutChanged();
    return true;
}

// Drops every highlight at once and stops the timer, so no later tick repaints.
void CDataView::ForgetChanges() {
    changes.Forget();
    if (fadeTimer) {
        fadeTimer->stop();
    }
}

// The first UpdateGeometry gives UpdateScrollRanges the sizes it needs; the second picks up the
// horizontal value that UpdateScrollRanges may have clamped.
void CDataView::Relayout() {
    UpdateGeometry();
    UpdateScrollRanges();
    UpdateGeometry();
    RepaintAll();
    emit LayoutChanged();
}

// Recomputes geometry, redraws the whole surface and schedules a repaint of the widget.
void CDataView::RepaintAll() {
    UpdateGeometry();
    Render();
    update();
}

// For the editor's own edits of [from, to). Rebasing after the paint makes the change highlight
// take these bytes as the new baseline, so they do not fade in as outside changes.
void CDataView::RepaintChange(uint64_t from, uint64_t to, bool sizeChanged) {
    if (deferred) {
        return;
    }
    PaintChange(from, to, sizeChanged);
    // The editor's own writes into a changing source are not changes made behind its back.
    if (session.Store().NeedsRefresh() && !geometry.IsEmpty()) {
        changes.Rebase(SeenBytes());
    }
}

// Redraws only the rows touching [from, to) when nothing has moved on screen; otherwise it
// repaints everything. When the size changed, the layout is recomputed first, so the comparison
// below sees its effects.
void CDataView::PaintChange(uint64_t from, uint64_t to, bool sizeChanged) {
    const CViewGeometry before = geometry;
    const uint64_t topsBefore[2] = {TopRow(0), TopRow(1)};
    if (sizeChanged) {
        UpdateGeometry();
        UpdateScrollRanges();
        UpdateGeometry();
        emit LayoutChanged();
    }
    auto same = [](const PaneSelection& a, const PaneSelection& b) {
        return a.cursor == b.cursor && a.selAnchor == b.selAnchor && a.selEnd == b.selEnd;
    };
    // A change of address width, horizontal scroll, name column, top row or selection changes
    // where, or in what colour, bytes beyond [from, to) are drawn, so a per-row redraw would leave
    // stale cells.
    const bool moved = geometry.addressDigits != before.addressDigits || geometry.hScroll != before.hScroll ||
                       geometry.nameColumnWidth != before.nameColumnWidth || TopRow(0) != topsBefore[0] ||
                       TopRow(1) != topsBefore[1] || !same(views[0].selection, session.Store().Pane(0)) ||
                       !same(views[1].selection, session.Store().Pane(1));
    if (!surfaceValid || geometry.IsEmpty() || moved) {
        RepaintAll();
        return;
    }
    ReadViews();
    const PaintInputs in = Inputs();
    // A changed byte may start or end a strong-data occurrence over its neighbours.
    const uint64_t reach = static_cast<uint64_t>(CDataPainter::StrongReach(in));
    // Widened with saturation at both ends. Example: a reach of 3 and from = 2 give 0; a to near
    // UINT64_MAX stays at UINT64_MAX.
    from = from > reach ? from - reach : 0;
    to = to < UINT64_MAX - reach ? to + reach : UINT64_MAX;
    QRect changed;
    for (int pane = 0; pane < (geometry.IsSplit() ? 2 : 1); ++pane) {
        changed |= painter.PaintRows(surface, in, pane, views[pane], from, to);
    }
    const int pane = CurrentPane();
    // Only the current pane's baseline is updated here, as in PaintViews.
    previous[pane] = views[pane].bytes;
    if (!changed.isEmpty()) {
        update(changed);
    }
}

// Redraws only the cells whose bytes differ from the last drawn ones. It falls back to a full
// repaint when a pane's byte count, buffer size or edge bytes change, because rows, gaps or
// strong-data matches may then shift beyond the differing cells.
void CDataView::RefreshChanged() {
    if (deferred) {
        return;
    }
    if (!surfaceValid || geometry.IsEmpty()) {
        RepaintAll();
        return;
    }
    const uint64_t counts[2] = {views[0].count, views[1].count};
    // The bytes just outside each view, which strong data looks at.
    auto edgesOf = [this](int pane) {
        const PaneView& v = views[pane];
        return std::make_tuple(v.edgeBefore, v.edgeBeforeCount, v.edgeAfter, v.edgeAfterCount);
    };
    // The edges are captured before ReadViews overwrites the views.
    const decltype(edgesOf(0)) edges[2] = {edgesOf(0), edgesOf(1)};
    ReadViews();
    const PaintInputs in = Inputs();
    QRect changed;
    for (int pane = 0; pane < (geometry.IsSplit() ? 2 : 1); ++pane) {
        if (views[pane].count != counts[pane] || previous[pane].size() != views[pane].bytes.size() ||
            edges[pane] != edgesOf(pane)) {
            RepaintAll();
            return;
        }
        changed |= painter.PaintChanges(surface, in, pane, views[pane], previous[pane]);
        // Each shown pane's baseline moves forward, so the next refresh compares against what is
        // now drawn.
        previous[pane] = views[pane].bytes;
    }
    if (!changed.isEmpty()) {
        update(changed);
    }
}

// Rebuilds the surface when it is invalid, or when the widget's size or pixel ratio no longer
// matches. Only the exposed rectangle is copied, its source scaled into device pixels.
void CDataView::paintEvent(QPaintEvent* event) {
    if (!surfaceValid || surface.size() != size() * devicePixelRatioF()) {
        UpdateGeometry();
        UpdateScrollRanges();
        UpdateGeometry();
        Render();
    }
    QPainter p(this);
    if (geometry.IsEmpty()) {
        return;
    }
    p.drawImage(event->rect(), surface,
                QRectF(QPointF(event->rect().topLeft()) * devicePixelRatioF(),
                       QSizeF(event->rect().size()) * devicePixelRatioF()));
    // The block caret inverts the cursor's cell while the pane has no selection and the window is active.
    const QRect caret = CaretRect();
    // The XOR is drawn on the widget, never on the surface. Each paint starts again from the
    // surface, so a moved caret needs only update(), and repeated paints do not toggle it back.
    if (!caret.isEmpty() && window()->isActiveWindow()) {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(caret, Qt::white);
    }
    // While the split bar is dragged, an inverted halftone bar shows where it will land.
    if (splitDragging && splitDragY >= 0) {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // The halftone pattern is XORed as well, so the bar stays visible over any colour.
        p.fillRect(QRect(0, splitDragY, width(), CViewGeometry::kSplitBarHeight),
                   QBrush(Qt::white, Qt::Dense4Pattern));
    }
}

// Empty while the current pane has a selection. The cell is trimmed to the character height,
// starting half a line gap down, so the caret covers the glyphs and not the spacing between rows.
QRect CDataView::CaretRect() const {
    const int pane = CurrentPane();
    const PaneSelection& s = session.Store().Pane(pane);
    if (s.selAnchor != s.selEnd) {
        return QRect();
    }
    const PaintInputs in = Inputs();
    QRect cell = CDataPainter::CellRect(in, views[pane], pane, s.cursor);
    if (cell.isEmpty()) {
        // The append position after the last byte still shows where typing goes.
        return cell;
    }
    cell.setTop(cell.top() + geometry.lineGap / 2);
    cell.setHeight(geometry.charHeight);
    return cell;
}

// Moves splitY up by whole rows until it fits in the new height, but keeps at least one row above
// it. Example: row height 20, height 300 and splitY 340 give 320, then 300. A cursor left off
// screen by the resize moves to the last visible unit. The append position at the data size is
// left alone.
void CDataView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateGeometry();
    if (geometry.IsSplit()) {
        const int r = geometry.RowHeight();
        while (geometry.splitY > geometry.height && r > 0) {
            geometry.splitY -= r;
        }
        if (geometry.splitY < r) {
            geometry.splitY = r;
        }
    }
    UpdateScrollRanges();
    UpdateGeometry();
    const int pane = CurrentPane();
    uint64_t first = 0, last = 0, lastUnit = 0;
    VisibleRange(pane, first, last, lastUnit);
    PaneSelection& s = Selection(pane);
    if (DataSize() > 0 && geometry.PaneRows(pane) > 0 && (s.cursor < first || s.cursor > last) &&
        s.cursor < DataSize()) {
        s.cursor = s.selAnchor = s.selEnd = lastUnit;
    }
    RepaintAll();
    emit LayoutChanged();
    host.ShowAddressPane();
}

// first is the top row's start, and last is the last byte of the last visible row, clamped to the
// last byte of the data. lastUnit is the start of the unit holding last. Example: 16-byte rows
// from offset 160 over 3 rows end at 207. With 200 bytes of data, last becomes 199, and lastUnit
// is the start of the unit holding 199. A pane with no rows still counts one row.
void CDataView::VisibleRange(int pane, uint64_t& first, uint64_t& last, uint64_t& lastUnit) const {
    const CRowLayout& layout = session.Layout();
    const uint64_t top = TopRow(pane);
    const int rows = std::max(1, geometry.PaneRows(pane));
    first = layout.Row(top).start;
    const RowInfo lastRow = layout.Row(top + static_cast<uint64_t>(rows) - 1);
    last = lastRow.start + lastRow.Bytes() - 1;
    const uint64_t size = DataSize();
    if (size > 0 && last > size - 1) {
        last = size - 1;
    }
    lastUnit = layout.RowOf(last).UnitStart(last);
}

// The append position at the data size lies past last, so it never counts as visible.
bool CDataView::IsVisible(int pane, uint64_t offset) const {
    uint64_t first = 0, last = 0, lastUnit = 0;
    VisibleRange(pane, first, last, lastUnit);
    return offset >= first && offset <= last;
}

void CDataView::AfterCursorMove() {
    host.ShowAddressPane();
    update();
}

// Accepts offsets up to and including the data size, the append position, and ignores anything
// beyond it. Returns 1 when the view scrolled, the dialog cursor mark is set, or a selection
// existed, and 0 otherwise; RepaintAll runs in every accepted case. With an existing selection the
// anchor stays put and the end follows the cursor.
int CDataView::MoveCursorTo(int pane, uint64_t offset) {
    if (offset > DataSize()) {
        return 0;
    }
    PaneSelection& s = Selection(pane);
    const bool hadSelection = s.selAnchor != s.selEnd;
    s.cursor = offset;
    s.selEnd = offset;
    if (!hadSelection) {
        s.selAnchor = offset;
    } else if (s.selEnd >= s.selAnchor) {
        s.selEnd += static_cast<uint64_t>(session.Layout().RowOf(offset).unitSize);
    }
    // The mark moves with the cursor only while it differs from 0xFFFFFFFF, the value PaintInputs
    // also starts with.
    if (session.DialogCursorMark() != 0xFFFFFFFF) {
        session.SetDialogCursorMark(offset);
    }
    int repaintedAll = 0;
    if (!IsVisible(pane, offset)) {
        const uint64_t row = session.Layout().RowIndexOf(offset);
        // Puts the target row about mid-pane. Example: row 100 in a 30-row pane gives top row 85;
        // rows near the start give 0.
        const uint64_t half = static_cast<uint64_t>(geometry.PaneRows(pane) / 2);
        ScrollToRow(pane, row > half ? row - half : 0);
        repaintedAll = 1;
    } else if (session.DialogCursorMark() != 0xFFFFFFFF || hadSelection) {
        repaintedAll = 1;
    }
    RepaintAll();
    host.ShowAddressPane();
    return repaintedAll;
}

// Clamps to the pane's highest top row. While unsplit, pane 1's row is stored as given, without
// clamping.
void CDataView::ScrollToRow(int pane, uint64_t row) {
    if (pane == 1 && !geometry.IsSplit()) {
        hiddenTopRow1 = row;
        return;
    }
    const int index = pane == 1 ? 1 : 0;
    topRows[index] = std::min(row, maxTopRows[index]);
    SyncScrollBar(index);
}

// Makes the pane current and moves its top row within [0, maxTop]. A page is kWheelRows while
// kWheelScroll is set, else PageRows()-1. keyScrollFlag decides how the cursor follows: a drag
// pulls an off-screen cursor to the edge it scrolls toward; page keys and the wheel keep the
// cursor's distance from the top row and its position within the row; line keys pull an off-screen
// cursor to the edge it scrolls away from. Shift or a drag then extends the selection.
void CDataView::ScrollPane(int pane, ScrollRequest request, uint64_t thumb) {
    session.Store().SetCurrentPane(pane);
    // Unsigned row arithmetic that stops at both ends: a row count may reach the data size (BIT rows of one
    // byte), which int64 cannot always hold.
    const uint64_t oldTop = TopRow(pane);
    const uint64_t maxTop = maxTopRows[pane == 1 ? 1 : 0];
    const bool wheel = keyScrollFlag & kWheelScroll;
    const uint64_t page = static_cast<uint64_t>(wheel ? kWheelRows : geometry.PageRows() - 1);
    auto rowsUp = [oldTop](uint64_t rows) { return oldTop > rows ? oldTop - rows : 0; };
    auto rowsDown = [oldTop, maxTop](uint64_t rows) {
        return oldTop < maxTop && maxTop - oldTop > rows ? oldTop + rows : maxTop;
    };
    uint64_t newTop = oldTop;
    switch (request) {
    case kLineUp:
        newTop = rowsUp(1);
        break;
    case kLineDown:
        newTop = rowsDown(1);
        break;
    case kPageUp:
        newTop = rowsUp(page);
        break;
    case kPageDown:
        newTop = rowsDown(page);
        break;
    case kThumb:
        newTop = thumb;
        break;
    }
    // A thumb request can exceed maxTop, so it is clamped here too. When the top row does not
    // change, nothing else happens.
    newTop = std::min(newTop, maxTop);
    if (newTop == oldTop) {
        return;
    }
    topRows[pane == 1 ? 1 : 0] = newTop;
    SyncScrollBar(pane);
    const CRowLayout& layout = session.Layout();
    PaneSelection& s = Selection(pane);
    const bool down = newTop > oldTop;
    uint64_t first = 0, last = 0, lastUnit = 0;
    VisibleRange(pane, first, last, lastUnit);
    const uint64_t before = s.cursor;
    if (keyScrollFlag & kDragScroll) {
        if (s.cursor < first || s.cursor > last) {
            s.cursor = down ? lastUnit : first;
        }
    } else if (keyScrollFlag & (kKeyScroll | kWheelScroll)) {
        if (request == kPageUp || request == kPageDown || wheel) {
            const uint64_t cursorRow = layout.RowIndexOf(s.cursor);
            const RowInfo oldRow = layout.Row(cursorRow);
            const uint64_t distance = cursorRow > oldTop ? cursorRow - oldTop : 0;
            const uint64_t lastRow = layout.TotalRows(DataSize()) - 1;
            // The guard stops at the last row. Example: cursor on row 105 with oldTop 100 is 5
            // rows down; with newTop 129 the target row is 134, unless fewer rows exist.
            const uint64_t targetRow = lastRow - newTop > distance ? newTop + distance : lastRow;
            const RowInfo row = layout.Row(targetRow);
            const uint64_t position = s.cursor - oldRow.start;
            // A shorter row (SYMBOL) without that position falls back to its start; otherwise the
            // position snaps to its unit's start.
            uint64_t target = position < row.Bytes() ? row.UnitStart(row.start + position) : row.start;
            s.cursor = std::min(target, DataSize());
        } else if (s.cursor < first || s.cursor > last) {
            s.cursor = down ? first : lastUnit;
        }
    }
    const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    if ((keyScrollFlag & kDragScroll) || shift) {
        s.selEnd = s.cursor;
    } else if (s.cursor != before) {
        s.selAnchor = s.selEnd = s.cursor;
    }
    RepaintAll();
    host.ShowAddressPane();
}

// The bar has already moved its slider for the action. Its target is read, then the slider is put
// back, so the bar only changes when ScrollPane accepts a new top row and calls SyncScrollBar. A
// thumb position is turned back into a row before the request.
void CDataView::OnScrollAction(int pane, int action) {
    QScrollBar* bar = vScroll[pane];
    const int target = bar->sliderPosition();
    // Undo the bar's own step: the request decides the new top row.
    {
        const QSignalBlocker block(bar);
        bar->setSliderPosition(bar->value());
    }
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        ScrollPane(pane, kLineDown);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        ScrollPane(pane, kLineUp);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        ScrollPane(pane, kPageDown);
        break;
    case QAbstractSlider::SliderPageStepSub:
        ScrollPane(pane, kPageUp);
        break;
    case QAbstractSlider::SliderMove:
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderToMaximum:
        ScrollPane(pane, kThumb, CScrollMapping::RowFromBar(target, maxTopRows[pane]));
        break;
    default:
        break;
    }
}

// Both single and page steps move exactly one character. Thumb moves take the slider position,
// clamped to the range, and only a real change repaints.
void CDataView::OnHorizontalAction(int action) {
    int target = hScroll->sliderPosition();
    const int old = hScroll->value();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        target = old + 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        target = old - 1;
        break;
    default:
        break;
    }
    target = std::max(hScroll->minimum(), std::min(target, hScroll->maximum()));
    {
        const QSignalBlocker block(hScroll);
        hScroll->setSliderPosition(target);
        hScroll->setValue(target);
    }
    if (target != old) {
        RepaintAll();
    }
}

// CCursorMover computes the target offset from the layout. With Shift, the selection end is
// exclusive at or after the anchor, as long as the target is inside the data. Example: a first
// Shift+Right at 8 with 1-byte units keeps the cursor at 8 and sets selEnd to 9, selecting byte 8.
// A target outside the view scrolls one row, flagged as a key scroll.
void CDataView::CursorKey(int key, bool shift) {
    session.ResetPendingNibble();
    const int pane = CurrentPane();
    PaneSelection& s = Selection(pane);
    const uint64_t old = s.cursor;
    const uint64_t size = DataSize();
    const bool hadSelection = s.selAnchor != s.selEnd;
    uint64_t target = CCursorMover::Move(session.Layout(), old, size, static_cast<CCursorMover::Key>(key));
    if (shift && !hadSelection && key == CCursorMover::Right) {
        // The first Shift+Right selects the unit under the cursor.
        target = old;
    }
    s.cursor = target;
    uint64_t first = 0, last = 0, lastUnit = 0;
    VisibleRange(pane, first, last, lastUnit);
    if (shift) {
        s.selEnd = target;
        if (s.selEnd >= s.selAnchor && s.selEnd < size) {
            s.selEnd += static_cast<uint64_t>(session.Layout().RowOf(target).unitSize);
        }
    } else {
        s.selAnchor = s.selEnd = target;
    }
    // Set only around the ScrollPane call, so that ScrollPane applies the key rule for moving the
    // cursor.
    keyScrollFlag |= kKeyScroll;
    if (target < first) {
        ScrollPane(pane, kLineUp);
    } else if (target > last && target < size) {
        ScrollPane(pane, kLineDown);
    }
    keyScrollFlag &= ~kKeyScroll;
    RepaintAll();
    host.ShowAddressPane();
}

// Scrolls the current pane by a page; with kKeyScroll set, the cursor keeps its place relative to
// the top row.
void CDataView::PageKey(bool down) {
    session.ResetPendingNibble();
    keyScrollFlag |= kKeyScroll;
    ScrollPane(CurrentPane(), down ? kPageDown : kPageUp);
    keyScrollFlag &= ~kKeyScroll;
    host.ShowAddressPane();
}

void CDataView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        CursorKey(CCursorMover::Left, shift);
        return;
    case Qt::Key_Right:
        CursorKey(CCursorMover::Right, shift);
        return;
    case Qt::Key_Up:
        CursorKey(CCursorMover::Up, shift);
        return;
    case Qt::Key_Down:
        CursorKey(CCursorMover::Down, shift);
        return;
    case Qt::Key_Home:
        CursorKey(CCursorMover::Home, shift);
        return;
    case Qt::Key_End:
        CursorKey(CCursorMover::End, shift);
        return;
    case Qt::Key_PageUp:
        PageKey(false);
        return;
    case Qt::Key_PageDown:
        PageKey(true);
        return;
    case Qt::Key_Backspace:
        session.ResetPendingNibble();
        host.OnBackspaceKey();
        return;
    case Qt::Key_Delete:
        session.ResetPendingNibble();
        host.OnDeleteKey();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        session.ResetPendingNibble();
        // Posted with a zero delay, so the write command runs after this key event has returned.
        QTimer::singleShot(0, this, [this] { host.OnCommand(ID_WRITE); });
        return;
    case Qt::Key_Escape: {
        session.ResetPendingNibble();
        host.OnEscapeKey();
        PaneSelection& s = Selection(CurrentPane());
        // Escape only collapses an existing selection; a plain cursor is left as it is.
        if (s.selAnchor != s.selEnd) {
            s.selAnchor = s.selEnd = s.cursor;
            AfterCursorMove();
            RepaintAll();
        }
        return;
    }
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Text typed without Ctrl or Alt goes to the host as input; anything else goes to the default
    // handler.
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier)) && !event->text().isEmpty()) {
        host.OnTypedText(event->text());
        return;
    }
    QWidget::keyPressEvent(event);
}

// Acts on release, not on autorepeat, and only without Ctrl, Alt or Shift, so each single press
// toggles once.
void CDataView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Insert && !event->isAutoRepeat() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
        host.ToggleInsertMode();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// Sets pane even when it returns false. The offset is the start of the unit under the point.
// Example: row start 320, unit 3 and unit size 2 give 326. It may lie past the data size, so
// callers check it.
bool CDataView::HitTest(const QPoint& point, int& pane, uint64_t& offset) const {
    pane = geometry.PaneAt(point.y());
    const int row = geometry.RowAt(pane, point.y());
    if (row < 0) {
        return false;
    }
    const RowInfo info = session.Layout().Row(TopRow(pane) + static_cast<uint64_t>(row));
    const int unit = geometry.UnitAt(point.x(), info.cellChars, info.unitsPerRow);
    if (unit < 0) {
        return false;
    }
    offset = info.start + static_cast<uint64_t>(unit) * info.unitSize;
    return true;
}

void CDataView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    mouseDownPoint = point;
    // A press on the split bar starts a split drag instead of a selection.
    if (geometry.OnSplitBar(point.y())) {
        splitDragging = true;
        splitDragY = geometry.splitY;
        setCursor(Qt::SplitVCursor);
        return;
    }
    const int oldPane = CurrentPane();
    int pane = geometry.PaneAt(point.y());
    session.Store().SetCurrentPane(pane);
    PaneSelection& s = Selection(pane);
    const bool hasSelection = s.selAnchor != s.selEnd;
    // Clicking into the other pane while that pane has a selection only switches panes and keeps
    // the selection. Otherwise the click collapses the selection at the hit offset, which may be
    // the append position.
    if (!(pane != oldPane && hasSelection)) {
        int hitPane = 0;
        uint64_t offset = 0;
        if (HitTest(point, hitPane, offset) && offset <= DataSize()) {
            s.cursor = s.selAnchor = s.selEnd = offset;
            host.ShowAddressPane();
        }
    }
    selecting = true;
    RepaintAll();
}

void CDataView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (splitDragging) {
        const int r = geometry.RowHeight();
        // Keeps at least one row above and below the bar while it is dragged, snapped to row
        // positions.
        int y = std::max(r, std::min(point.y(), geometry.height - r));
        splitDragY = geometry.SnapSplitY(y);
        update();
        return;
    }
    // With no button held, only the pointer shape follows the split bar.
    if (!(event->buttons() & Qt::LeftButton)) {
        setCursor(geometry.OnSplitBar(point.y()) ? Qt::SplitVCursor : Qt::ArrowCursor);
        return;
    }
    if (!selecting || (point - mouseDownPoint).manhattanLength() < kDragThreshold) {
        return;
    }
    DragStep(point);
}

// One step of a drag selection, made by one mouse move: inside the pane the selection follows the pointer;
// above or below it the pane scrolls one row. Nothing scrolls while the pointer rests.
void CDataView::DragStep(const QPoint& point) {
    const int pane = CurrentPane();
    PaneSelection& s = Selection(pane);
    const CViewGeometry::Rect area = geometry.PaneRect(pane);
    uint64_t first = 0, last = 0, lastUnit = 0;
    VisibleRange(pane, first, last, lastUnit);
    if (point.y() < area.y || point.y() >= area.Bottom()) {
        keyScrollFlag |= kDragScroll;
        if (point.y() < area.y) {
            if (first != 0) {
                // The cursor is placed one byte before the view, so that after a one-row scroll it
                // sits in the row just revealed. At offset 0 it stays where it is.
                s.cursor = first - 1;
            }
            ScrollPane(pane, kLineUp);
        } else {
            const uint64_t size = DataSize();
            // One byte past the view, but never past the last byte of the data.
            s.cursor = std::min(last + 1, size > 0 ? size - 1 : 0);
            ScrollPane(pane, kLineDown);
        }
        keyScrollFlag &= ~kDragScroll;
        host.ShowAddressPane();
        return;
    }
    int hitPane = 0;
    uint64_t offset = 0;
    // The hit must be in the pane where the drag started, and inside the data.
    if (HitTest(point, hitPane, offset) && hitPane == pane && offset < DataSize()) {
        s.cursor = s.selEnd = offset;
        // The same exclusive end as the key and cursor paths: at or after the anchor, the unit
        // under the pointer is included.
        if (s.selEnd >= s.selAnchor) {
            s.selEnd += static_cast<uint64_t>(session.Layout().RowOf(offset).unitSize);
        }
        RepaintAll();
        host.ShowAddressPane();
    }
}

// Any release of the left button ends selecting. A split drag lands at its last snapped position
// and relays out both panes.
void CDataView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    session.ResetPendingNibble();
    selecting = false;
    if (splitDragging) {
        splitDragging = false;
        setCursor(Qt::ArrowCursor);
        geometry.splitY = splitDragY;
        Relayout();
    }
}

void CDataView::mouseDoubleClickEvent(QMouseEvent* event) {
    int pane = 0;
    uint64_t offset = 0;
    // Accepts the append position at the data size as well.
    if (HitTest(event->position().toPoint(), pane, offset) && offset <= DataSize()) {
        host.OpenWriteDialogAt(offset);
    }
}

// Delta is summed in steps of 120; smaller deltas, as from fine-grained wheels, carry over in
// wheelRemainder. Example: two events of 60 make one step. A positive delta scrolls up kWheelRows
// rows through kPageUp, in the pane under the pointer.
void CDataView::wheelEvent(QWheelEvent* event) {
    wheelRemainder += event->angleDelta().y();
    const int pane = geometry.PaneAt(static_cast<int>(event->position().y()));
    while (wheelRemainder >= 120 || wheelRemainder <= -120) {
        const bool forward = wheelRemainder > 0;
        wheelRemainder += forward ? -120 : 120;
        keyScrollFlag |= kWheelScroll;
        ScrollPane(pane, forward ? kPageUp : kPageDown);
        keyScrollFlag &= ~kWheelScroll;
    }
    event->accept();
}

void CDataView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Repaint so the caret is redrawn for the new focus.
    update();
}

// Only committed text is passed on; preedit text is ignored.
void CDataView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) {
        host.OnTypedText(event->commitString());
    }
    event->accept();
}

QVariant CDataView::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle) {
        QRect caret = CaretRect();
        // Without a caret, an input method still gets a one-pixel-wide rectangle at the top left,
        // a line high.
        return caret.isEmpty() ? QRect(0, 0, 1, geometry.charHeight) : caret;
    }
    if (query == Qt::ImEnabled) {
        return true;
    }
    return QWidget::inputMethodQuery(query);
}

// Negative oldSize or oldType means there is no previous layout; the top offsets then stay 0 and
// both panes go to the first row. Otherwise each pane's top row is found again from the offset
// that was on top under the previous layout. The cursor is snapped to its unit start in the new
// layout, and the selection is dropped.
void CDataView::ApplyLayout(int oldSize, int oldType) {
    const CRowLayout& layout = session.Layout();
    const uint64_t size = DataSize();
    uint64_t topOffsets[2] = {0, 0};
    if (oldSize >= 0 && oldType >= 0) {
        // A copy keeps the symbol table, so the SYMBOL rows of the previous layout are found too.
        CRowLayout previousLayout = layout;
        previousLayout.Set(oldSize, oldType, session.FloatWidth());
        for (int pane = 0; pane < 2; ++pane) {
            topOffsets[pane] = previousLayout.Row(TopRow(pane)).start;
        }
    }
    UpdateGeometry();
    UpdateScrollRanges();
    for (int pane = 0; pane < 2; ++pane) {
        ScrollToRow(pane, layout.RowIndexOf(topOffsets[pane]));
    }
    PaneSelection& s = Selection(CurrentPane());
    uint64_t cursor = std::min(s.cursor, size);
    cursor = layout.RowOf(cursor).UnitStart(cursor);
    s.cursor = s.selAnchor = s.selEnd = cursor;
    RepaintAll();
    host.ShowAddressPane();
}

void CDataView::ToggleSplit() {
    if (geometry.IsSplit()) {
        Unsplit();
        return;
    }
    UpdateGeometry();
    geometry.splitY = geometry.InitialSplitY();
    session.Store().SetSplit(true);
    // Pane 1 opens with pane 0's cursor and no selection.
    Selection(1).cursor = Selection(0).cursor;
    Selection(1).selAnchor = Selection(1).selEnd = Selection(0).cursor;
    // Pane 1 comes back at its own position, not at pane 0's.
    const uint64_t top1 = hiddenTopRow1;
    UpdateScrollRanges();
    // Called after UpdateScrollRanges, so the restored row is clamped to pane 1's new maximum.
    ScrollToRow(1, top1);
    const uint64_t cursor = Selection(0).cursor;
    // When the cursor is only visible in pane 1, that pane becomes current, so the cursor stays on
    // screen.
    if (!IsVisible(0, cursor) && IsVisible(1, cursor)) {
        session.Store().SetCurrentPane(1);
    }
    Relayout();
    host.ShowAddressPane();
}

void CDataView::Unsplit() {
    if (geometry.IsSplit()) {
        // Pane 1's top row is kept for the next split.
        hiddenTopRow1 = TopRow(1);
    }
    session.Store().SetCurrentPane(0);
    geometry.splitY = -1;
    session.Store().SetSplit(false);
    Relayout();
    // The address pane and the numeric bar showed the cursor of the pane that may just have gone.
    host.ShowAddressPane();
}

// Only meaningful while split: the other pane becomes current, and the address pane shows its
// cursor.
void CDataView::ChangeWindow() {
    if (!geometry.IsSplit()) {
        return;
    }
    session.Store().SetCurrentPane(1 - CurrentPane());
    RepaintAll();
    host.ShowAddressPane();
}
