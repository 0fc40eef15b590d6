/*
 * Draws 256 byte counts as bars scaled to the tallest one, and maps x positions back to byte
 * values. SetCounts stores the counts and their maximum and asks for a repaint. paintEvent, the
 * click handler and the tool tip all work from the same inset plot rectangle, so ValueAt and
 * BarCenter agree with what is drawn.
 */
#include "view/CHistogramPlot.h"

#include "uikit/Tr.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {
constexpr int kMargin = 4;
}

CHistogramPlot::CHistogramPlot(QWidget* parent) : QWidget(parent) {
    setObjectName("histogramPlot");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
}

void CHistogramPlot::SetCounts(const std::array<uint64_t, 256>& counts) {
    counts_ = counts;
    // The array always has 256 elements, so max_element never returns end. A highest_ of 0 means
    // every count is zero, and only the axis is drawn.
    highest_ = *std::max_element(counts_.begin(), counts_.end());
    update();
}

QRect CHistogramPlot::PlotRect() const {
    return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

int CHistogramPlot::ValueAt(int x) const {
    const QRect plot = PlotRect();
    if (x < plot.left() || x > plot.right() || plot.width() <= 0) {
        return -1;
    }
    // Worked example with plot left 4 and width 512: x 4 gives 0, x 6 gives 2*256/512 = 1, and x
    // 515 (plot.right) gives 511*256/512 = 255.
    return std::clamp((x - plot.left()) * 256 / plot.width(), 0, 255);
}

int CHistogramPlot::BarCenter(int value) const {
    const QRect plot = PlotRect();
    const int left = plot.left() + value * plot.width() / 256;
    const int right = plot.left() + (value + 1) * plot.width() / 256;
    return (left + right) / 2;
}

void CHistogramPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const QRect plot = PlotRect();
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    if (highest_ == 0) {
        return;
    }
    for (int v = 0; v < 256; ++v) {
        if (counts_[v] == 0) {
            continue;
        }
        const int left = plot.left() + v * plot.width() / 256;
        // On a plot narrower than 256 pixels several values share a column; the one-pixel floor
        // keeps each occurring bar visible, even where it overlaps its neighbour.
        const int right = std::max(left + 1, plot.left() + (v + 1) * plot.width() / 256);
        // Every value that occurs gets at least one pixel row.
        const int height =
            std::max(1, static_cast<int>(static_cast<double>(counts_[v]) / highest_ * plot.height()));
        p.fillRect(QRect(left, plot.bottom() + 1 - height, right - left, height), BarColor());
    }
}

void CHistogramPlot::mousePressEvent(QMouseEvent* event) {
    const int value = ValueAt(event->position().toPoint().x());
    if (event->button() == Qt::LeftButton && value >= 0) {
        emit ValueClicked(value);
    }
}

bool CHistogramPlot::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int value = ValueAt(help->pos().x());
        if (value >= 0) {
            // The value is shown as two upper-case hex digits, so 10 appears as 0A.
            QToolTip::showText(help->globalPos(),
                               Tr(T_STATISTICS_HISTOGRAM_TIP)
                                   .arg(QString::number(value, 16).toUpper().rightJustified(2, '0'))
                                   .arg(counts_[value]),
                               this);
        } else {
            QToolTip::hideText();
        }
        // Every tool tip event is consumed here, whether or not a value is under the pointer.
        return true;
    }
    return QWidget::event(event);
}
