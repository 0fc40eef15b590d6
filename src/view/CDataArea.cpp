/*
 * Hosts the data view, two vertical scroll bars, a horizontal bar and an optional side strip, and
 * places each one by hand from the view's geometry. SetParts reparents the parts and connects the
 * view's LayoutChanged signal to PlaceParts. Resize events and the side strip showing or hiding
 * also call PlaceParts, which keeps the placement current. PlaceParts sizes the view first, then
 * reads its geometry to place the bars and the strip, and then repaints the three strips the bars
 * leave uncovered. paintEvent fills those strips with the view's own background colours.
 */
#include "view/CDataArea.h"

#include "view/CDataPainter.h"
#include "view/CDataView.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
// The split bar is 5 pixels high: pane 0's scroll bar ends in its middle, pane 1's starts just below.
constexpr int kPane0BarEnd = 3;
} // namespace

CDataArea::CDataArea(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// All four parts are dereferenced here and in PlaceParts without a check, so none may be null.
// PlaceParts and paintEvent do nothing until this has set view_.
void CDataArea::SetParts(CDataView* view, QScrollBar* pane0, QScrollBar* pane1, QScrollBar* horizontal) {
    view_ = view;
    vScroll_[0] = pane0;
    vScroll_[1] = pane1;
    hScroll_ = horizontal;
    for (QWidget* part : {static_cast<QWidget*>(view), static_cast<QWidget*>(pane0),
                          static_cast<QWidget*>(pane1), static_cast<QWidget*>(horizontal)}) {
        if (part->parentWidget() != this) {
            part->setParent(this);
        }
    }
    connect(view, &CDataView::LayoutChanged, this, &CDataArea::PlaceParts);
    PlaceParts();
}

// Pane 1's bar is placed with this same width, taken from pane 0's size hint.
int CDataArea::BarWidth() const {
    return vScroll_[0] != nullptr ? vScroll_[0]->sizeHint().width() : 0;
}

int CDataArea::SideWidth() const {
    return side_ != nullptr && !side_->isHidden() ? side_->sizeHint().width() : 0;
}

// The event filter lets the strip's show and hide relayout the area, so a hidden strip gives its
// width back to the view.
void CDataArea::SetSideStrip(QWidget* strip) {
    side_ = strip;
    if (strip->parentWidget() != this) {
        strip->setParent(this);
    }
    strip->installEventFilter(this);
    PlaceParts();
}

// ShowToParent and HideToParent change SideWidth, so the view and bars are placed again. The base
// result is returned, so the event still reaches the strip.
bool CDataArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == side_ &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        PlaceParts();
    }
    return QWidget::eventFilter(watched, event);
}

int CDataArea::BarHeight() const {
    return hScroll_ != nullptr ? hScroll_->sizeHint().height() : 0;
}

int CDataArea::ViewWidth() const {
    // Clamped at zero when the widget is narrower than the bar and the side strip together.
    return std::max(0, width() - BarWidth() - SideWidth());
}

int CDataArea::ViewHeight() const {
    return std::max(0, height() - BarHeight());
}

void CDataArea::PlaceParts() {
    if (view_ == nullptr) {
        return;
    }
    const int viewWidth = ViewWidth();
    const int viewHeight = ViewHeight();
    if (view_->pos() != QPoint(0, 0) || view_->size() != QSize(viewWidth, viewHeight)) {
        // The view's resize relayouts it, which places the bars again with the new geometry.
        view_->setGeometry(0, 0, viewWidth, viewHeight);
    }
    const CViewGeometry& g = view_->Geometry();
    // The header is capped at the view height so that no bar height below can go negative.
    const int header = std::min(g.RowHeight(), viewHeight);
    const int barWidth = BarWidth();
    if (g.IsSplit()) {
        // Example: splitY 100, header 20, view height 300 gives split 103, so pane 0's bar covers
        // 20 to 103 (83 high) and pane 1's covers 103 to 300. The clamp keeps split between the
        // header and the bottom.
        const int split = std::clamp(g.splitY + kPane0BarEnd, header, viewHeight);
        vScroll_[0]->setGeometry(viewWidth, header, barWidth, split - header);
        vScroll_[1]->setGeometry(viewWidth, split, barWidth, viewHeight - split);
    } else {
        vScroll_[0]->setGeometry(viewWidth, header, barWidth, viewHeight - header);
    }
    // When the view is not split, pane 1's bar is only hidden and keeps its last geometry.
    vScroll_[1]->setVisible(g.IsSplit());
    // The horizontal bar leaves the address column its strip, as the address column below the header.
    const int addressEnd = std::min(2 * g.leftMargin + g.AddressColumnWidth(), viewWidth);
    hScroll_->setGeometry(addressEnd, viewHeight, viewWidth - addressEnd, BarHeight());
    if (SideWidth() > 0) {
        side_->setGeometry(viewWidth + barWidth, 0, SideWidth(), height());
    }
    // The strips can move with every placement, so all three are repainted.
    update(QRegion(HeaderStrip()) + AddressStrip() + Corner());
}

QRect CDataArea::HeaderStrip() const {
    const int header = view_ != nullptr ? std::min(view_->Geometry().RowHeight(), ViewHeight()) : 0;
    return QRect(ViewWidth(), 0, BarWidth(), header);
}

QRect CDataArea::AddressStrip() const {
    // The width comes from the horizontal bar's x, which PlaceParts sets, so this rectangle is
    // only current after a placement.
    return QRect(0, ViewHeight(), hScroll_ != nullptr ? hScroll_->x() : 0, BarHeight());
}

QRect CDataArea::Corner() const {
    return QRect(ViewWidth(), ViewHeight(), BarWidth(), BarHeight());
}

void CDataArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceParts();
}

void CDataArea::paintEvent(QPaintEvent*) {
    if (view_ == nullptr) {
        return;
    }
    // The colours come from the view's current inputs, so the strips match the backgrounds the
    // view paints beside them.
    const PaintInputs in = view_->Inputs();
    QPainter p(this);
    p.fillRect(HeaderStrip(), CDataPainter::Color(in.bkColor[CDataPainter::kHeader]));
    p.fillRect(AddressStrip(), CDataPainter::Color(in.bkColor[CDataPainter::kAddress]));
    p.fillRect(Corner(), palette().color(QPalette::Button));
}
