#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

// The histogram of the 256 byte values as bars, drawn with QPainter to any size; a click on a bar tells which
// value it was, and the tool tip gives the value and its count.
class CHistogramPlot : public QWidget {
    Q_OBJECT
public:
    explicit CHistogramPlot(QWidget* parent = nullptr);

    void SetCounts(const std::array<uint64_t, 256>& counts);
    // The byte value whose bar covers x, or -1 outside the bars.
    int ValueAt(int x) const;
    // The horizontal middle of a value's bar.
    int BarCenter(int value) const;
    QColor BarColor() const { return QColor(0x2F, 0x6F, 0xB8); }

    QSize sizeHint() const override { return QSize(520, 160); }
    QSize minimumSizeHint() const override { return QSize(256, 80); }

signals:
    void ValueClicked(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect PlotRect() const;

    std::array<uint64_t, 256> counts_{};
    uint64_t highest_ = 0;
};
