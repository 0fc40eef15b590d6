#pragma once

#include "data/StoreStatistics.h"

#include <QWidget>
#include <vector>

// The entropy over the offsets of a range as a filled graph from 0 to 8 bits per byte, drawn with QPainter to
// any size; a click tells the first offset of the part under the mouse, and the tool tip gives its entropy.
class CEntropyPlot : public QWidget {
    Q_OBJECT
public:
    explicit CEntropyPlot(QWidget* parent = nullptr);

    void SetParts(std::vector<PartEntropy> parts);
    // The index of the part drawn at x, or -1 when there is none.
    int PartAt(int x) const;
    // The horizontal middle of a part.
    int PartCenter(size_t index) const;
    const std::vector<PartEntropy>& Parts() const { return parts_; }
    QColor GraphColor() const { return QColor(0xC8, 0x4A, 0x2E); }

    QSize sizeHint() const override { return QSize(520, 140); }
    QSize minimumSizeHint() const override { return QSize(128, 60); }

signals:
    void OffsetClicked(quint64 offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect PlotRect() const;

    std::vector<PartEntropy> parts_;
};
