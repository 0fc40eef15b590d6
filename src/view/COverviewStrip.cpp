/*
 * Paints a narrow column that maps the whole data onto its pixel height: row y covers the offsets
 * from OffsetAt(y) up to OffsetAt(y + 1) and takes the class most of its computed blocks have. A
 * snapshot, the view's shown range and the view's colours are set from outside, each followed by a
 * repaint; the shown range is drawn as an outline. A left press or drag passes the offset under
 * the pointer to the move handler. Tool tips are built on demand by TipAt for the pointer's row.
 */
#include "view/COverviewStrip.h"

#include "uikit/Tr.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {

// The low byte is red: 0xA00000 gives red 0, green 0, blue 160.
QColor FromBgr(uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// share 0 gives a, share 1 gives b, each channel rounded: share 0.5 of 0 and 255 gives 127.5 +
// 0.5, so 128.
QColor Blend(const QColor& a, const QColor& b, double share) {
    const auto mix = [share](int x, int y) { return static_cast<int>(x * (1 - share) + y * share + 0.5); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Sum of the three channel differences, 0 to 765.
int Distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// A colour moved away from the background when the two are too close to be told apart.
QColor AwayFrom(const QColor& color, const QColor& background) {
    // At a distance of 120 or more the colour stays; below, it is darkened on light backgrounds
    // and lightened on dark ones.
    if (Distance(color, background) >= 120) {
        return color;
    }
    return background.lightness() >= 128 ? color.darker(170) : color.lighter(170);
}

QString Hex(uint64_t value) {
    return "0x" + QString::number(value, 16).toUpper();
}

// Indexed by the class value, so the order must follow the class numbering from 0 to kClassCount -
// 1.
const TextId kClassNames[CByteStatistics::kClassCount] = {T_OVERVIEW_CLASS_ZEROS, T_OVERVIEW_CLASS_FF,
                                                          T_OVERVIEW_CLASS_TEXT, T_OVERVIEW_CLASS_LOW,
                                                          T_OVERVIEW_CLASS_HIGH};

} // namespace

COverviewStrip::COverviewStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("overviewStrip");
    // paintEvent fills every pixel itself, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFixedWidth(kWidth);
    // Defaults until the controller passes the view's colours: white on dark blue.
    SetViewColors(0xFFFFFF, 0xA00000);
}

void COverviewStrip::SetSnapshot(COverviewScanner::Snapshot snapshot) {
    snapshot_ = std::move(snapshot);
    update();
}

void COverviewStrip::SetShownRange(uint64_t first, uint64_t end) {
    // An unchanged range costs no repaint, as ViewChanged calls this on every scroll.
    if (first != shownFirst_ || end != shownEnd_) {
        shownFirst_ = first;
        shownEnd_ = end;
        update();
    }
}

void COverviewStrip::SetViewColors(uint32_t text, uint32_t background) {
    const QColor fore = FromBgr(text);
    const QColor back = FromBgr(background);
    // Zeros look like the empty view, 0xFF fill a step towards the text colour; the other classes have
    // colours of their own, kept apart from the background.
    classColors_[static_cast<size_t>(ByteClass::kZeros)] = Blend(back, fore, 0.12);
    classColors_[static_cast<size_t>(ByteClass::kFillFF)] = Blend(back, fore, 0.5);
    classColors_[static_cast<size_t>(ByteClass::kText)] = AwayFrom(QColor(0x3D, 0xBE, 0x5A), back);
    classColors_[static_cast<size_t>(ByteClass::kLowEntropy)] = AwayFrom(QColor(0xE8, 0xC5, 0x47), back);
    classColors_[static_cast<size_t>(ByteClass::kHighEntropy)] = AwayFrom(QColor(0xE0, 0x48, 0x3C), back);
    pending_ = Blend(back, fore, 0.3);
    outline_ = fore;
    update();
}

uint64_t COverviewStrip::OffsetAt(int y) const {
    // y is clamped into the rows and row * dataSize is done in 128 bits so huge sizes cannot
    // overflow; height 500, dataSize 1000, y 250 gives 500.
    const int row = std::clamp(y, 0, Usable() - 1);
    return static_cast<uint64_t>(static_cast<unsigned __int128>(row) * snapshot_.dataSize / Usable());
}

int COverviewStrip::RowOf(uint64_t offset) const {
    // Empty data maps every offset to row 0 and avoids a division by zero.
    if (snapshot_.dataSize == 0) {
        return 0;
    }
    // The offset is clamped to dataSize, so the data end maps to row Usable(), one below the last
    // row: dataSize 1000, height 500, offset 1000 gives 500.
    return static_cast<int>(static_cast<unsigned __int128>(std::min(offset, snapshot_.dataSize)) * Usable() /
                            snapshot_.dataSize);
}

uint8_t COverviewStrip::RowClass(int y) const {
    const size_t count = snapshot_.BlockCount();
    if (count == 0) {
        return COverviewScanner::kPending;
    }
    const uint64_t from = OffsetAt(y);
    // to is at least from + 1 so a row covering less than one byte still reaches a block; the last
    // row runs to the data end.
    const uint64_t to = std::max(from + 1, y + 1 >= Usable() ? snapshot_.dataSize : OffsetAt(y + 1));
    // Block indices are clamped to count - 1 so an offset in the last partial block stays in
    // range.
    const size_t first = std::min(count - 1, static_cast<size_t>(from / snapshot_.blockSize));
    const size_t last = std::min(count - 1, static_cast<size_t>((to - 1) / snapshot_.blockSize));
    // Blocks not computed yet have no vote: the first blocks computed (every 16th) already colour every row.
    int votes[CByteStatistics::kClassCount] = {};
    // Classes at or above kClassCount, such as kPending, get no vote.
    for (size_t b = first; b <= last; ++b) {
        const uint8_t c = snapshot_.classes[b];
        if (c < CByteStatistics::kClassCount) {
            ++votes[c];
        }
    }
    // max_element returns the first maximum, so a tie goes to the lowest class: equal votes for
    // zeros and text give zeros.
    const int* best = std::max_element(votes, votes + CByteStatistics::kClassCount);
    return *best > 0 ? static_cast<uint8_t>(best - votes) : COverviewScanner::kPending;
}

void COverviewStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // No data yet: the whole strip takes the zeros colour, like an empty view.
    if (snapshot_.dataSize == 0) {
        p.fillRect(rect(), classColors_[0]);
        return;
    }
    // Pixel rows of one colour are filled together.
    int runStart = 0;
    uint8_t runClass = RowClass(0);
    const auto fillRun = [&](int endY) {
        // kPending, or any class outside the table, is drawn in pending_.
        const QColor color = runClass < CByteStatistics::kClassCount ? classColors_[runClass] : pending_;
        p.fillRect(QRect(0, runStart, width(), endY - runStart), color);
    };
    for (int y = 1; y < Usable(); ++y) {
        const uint8_t c = RowClass(y);
        if (c != runClass) {
            fillRun(y);
            runStart = y;
            runClass = c;
        }
    }
    fillRun(Usable());
    // Only a non-empty range is outlined.
    if (shownEnd_ > shownFirst_) {
        // top stays at most height - 3 and bottom at least top + 2, so the rectangle is inside the
        // widget and visible even for a one-row view: height 500 and a range at the very end give
        // top 497, bottom 499.
        const int top = std::min(RowOf(shownFirst_), height() - 3);
        const int bottom = std::clamp(RowOf(shownEnd_) - 1, top + 2, height() - 1);
        p.setPen(outline_);
        p.drawRect(QRect(0, top, width() - 1, bottom - top));
    }
}

void COverviewStrip::mousePressEvent(QMouseEvent* event) {
    // Needs a handler and data; a press and a drag both report OffsetAt of the pointer row,
    // clamped into the strip.
    if (event->button() == Qt::LeftButton && move_ && snapshot_.dataSize > 0) {
        move_(OffsetAt(event->position().toPoint().y()));
    }
}

void COverviewStrip::mouseMoveEvent(QMouseEvent* event) {
    // With mouse tracking off, moves arrive only while a button is held; the left one must be
    // among them.
    if ((event->buttons() & Qt::LeftButton) && move_ && snapshot_.dataSize > 0) {
        move_(OffsetAt(event->position().toPoint().y()));
    }
}

QString COverviewStrip::TipAt(int y) const {
    QString tip;
    if (snapshot_.BlockCount() > 0) {
        // The block under row y, with last its final byte clipped to the data end: blockSize 4096,
        // dataSize 10000, index 2 gives 0x2000 to 0x270F.
        const size_t index =
            std::min(snapshot_.BlockCount() - 1, static_cast<size_t>(OffsetAt(y) / snapshot_.blockSize));
        const uint64_t start = index * snapshot_.blockSize;
        const uint64_t last = std::min(start + snapshot_.blockSize, snapshot_.dataSize) - 1;
        const uint8_t c = snapshot_.classes[index];
        const bool known = c < CByteStatistics::kClassCount;
        // Entropies are kept in thousandths and shown with three decimals; a pending block shows
        // "-". Escaped because the tip is rich text.
        tip = Tr(T_OVERVIEW_BLOCK)
                  .arg(Hex(start), Hex(last),
                       known ? QString::number(snapshot_.entropies[index] / 1000.0, 'f', 3) : QString("-"),
                       known ? Tr(kClassNames[c]) : Tr(T_OVERVIEW_PENDING))
                  .toHtmlEscaped();
        tip += "<br><br>";
    }
    // The legend: a square of each colour with its meaning.
    tip += Tr(T_OVERVIEW_LEGEND).toHtmlEscaped();
    for (int c = 0; c < CByteStatistics::kClassCount; ++c) {
        // Each legend square is painted in the current class colour's #rrggbb name.
        tip += QString("<br><span style=\"background-color:%1\">&nbsp;&nbsp;&nbsp;&nbsp;</span> %2")
                   .arg(classColors_[static_cast<size_t>(c)].name(), Tr(kClassNames[c]).toHtmlEscaped());
    }
    // The <qt> wrapper makes the tool tip treat the text as rich text.
    return "<qt>" + tip + "</qt>";
}

bool COverviewStrip::event(QEvent* event) {
    // Tool tips are answered here with the text for the pointer row; returning true skips the
    // default handling.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), TipAt(help->pos().y()), this);
        return true;
    }
    return QWidget::event(event);
}
