/*
 * Draws a list of per-part entropies as a bar graph inside a margin and maps mouse positions back
 * to parts, so that painting, clicks and tool tips all agree on which part lies under a pixel.
 * SetParts replaces the list and schedules a repaint. PartAt is the one mapping from x to part;
 * paintEvent, mousePressEvent and the tool tip all go through it.
 */
#include "view/CEntropyPlot.h"

#include "uikit/Tr.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {
constexpr int kMargin = 4;
}

CEntropyPlot::CEntropyPlot(QWidget* parent) : QWidget(parent) {
    setObjectName("entropyPlot");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
}

void CEntropyPlot::SetParts(std::vector<PartEntropy> parts) {
    parts_ = std::move(parts);
    update();
}

QRect CEntropyPlot::PlotRect() const {
    return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

// Spreads the parts evenly over the plot width: index = (x - left) * count / width, clamped to the
// last part. With width 100 and 1000 parts, x - left = 55 gives part 550. Positions in the margin,
// an empty list or a collapsed plot give -1.
int CEntropyPlot::PartAt(int x) const {
    const QRect plot = PlotRect();
    if (parts_.empty() || x < plot.left() || x > plot.right() || plot.width() <= 0) {
        return -1;
    }
    const int64_t count = static_cast<int64_t>(parts_.size());
    return static_cast<int>(std::clamp<int64_t>((x - plot.left()) * count / plot.width(), 0, count - 1));
}

int CEntropyPlot::PartCenter(size_t index) const {
    const QRect plot = PlotRect();
    // At least 1, so an empty list does not divide by zero.
    const int64_t count = std::max<int64_t>(1, static_cast<int64_t>(parts_.size()));
    const int64_t left = plot.left() + static_cast<int64_t>(index) * plot.width() / count;
    const int64_t right = plot.left() + static_cast<int64_t>(index + 1) * plot.width() / count;
    return static_cast<int>((left + right) / 2);
}

void CEntropyPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const QRect plot = PlotRect();
    // Lines at 2, 4, 6 and 8 bits per byte.
    p.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    // Each line sits bits/8 of the height above the bottom. With a height of 80, 4 bits lands 40
    // pixels up.
    for (int bits = 2; bits <= 8; bits += 2) {
        const int y = plot.bottom() - bits * plot.height() / 8;
        p.drawLine(plot.left(), y, plot.right(), y);
    }
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    // Each pixel column shows the highest entropy of the parts it covers.
    for (int x = plot.left(); x <= plot.right() && !parts_.empty(); ++x) {
        const int first = PartAt(x);
        const int last =
            std::max(first, x + 1 <= plot.right() ? PartAt(x + 1) - 1 : static_cast<int>(parts_.size()) - 1);
        double entropy = 0;
        for (int i = first; i <= last; ++i) {
            entropy = std::max(entropy, parts_[static_cast<size_t>(i)].entropy);
        }
        // Rounded to the nearest pixel: entropy 4 at height 100 gives a bar 50 pixels high.
        const int height = static_cast<int>(entropy / 8.0 * plot.height() + 0.5);
        if (height > 0) {
            p.fillRect(QRect(x, plot.bottom() + 1 - height, 1, height), GraphColor());
        }
    }
}

void CEntropyPlot::mousePressEvent(QMouseEvent* event) {
    // Only a left click on a part emits; any other button, or a press outside the plot, does
    // nothing.
    const int index = PartAt(event->position().toPoint().x());
    if (event->button() == Qt::LeftButton && index >= 0) {
        emit OffsetClicked(parts_[static_cast<size_t>(index)].offset);
    }
}

bool CEntropyPlot::event(QEvent* event) {
    // Returning true marks the tool-tip event as handled, whether a tip is shown or hidden. The
    // offset is shown in uppercase hex and the entropy with three decimals.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = PartAt(help->pos().x());
        if (index >= 0) {
            const PartEntropy& part = parts_[static_cast<size_t>(index)];
            QToolTip::showText(help->globalPos(),
                               Tr(T_STATISTICS_GRAPH_TIP)
                                   .arg("0x" + QString::number(part.offset, 16).toUpper())
                                   .arg(part.entropy, 0, 'f', 3),
                               this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}
