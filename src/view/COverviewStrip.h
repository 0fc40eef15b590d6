#pragma once

#include "data/CByteStatistics.h"
#include "data/COverviewScanner.h"

#include <QColor>
#include <QWidget>
#include <array>
#include <functional>

// The overview column: the whole data from top to bottom, each pixel row coloured by the class most of its
// blocks have, the rows the view shows outlined. A click or a drag asks for the view to move there; the tool
// tip names the block under the mouse, its entropy, and the colours' meaning.
class COverviewStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 14;

    explicit COverviewStrip(QWidget* parent = nullptr);

    // The blocks to show, the shown range of the view [first, end) and the colours; then repaints.
    void SetSnapshot(COverviewScanner::Snapshot snapshot);
    void SetShownRange(uint64_t first, uint64_t end);
    // Picks the class colours to go with the view's data colours (0x00BBGGRR).
    void SetViewColors(uint32_t text, uint32_t background);
    // Called with the offset a click or a drag points at.
    void SetMoveHandler(std::function<void(uint64_t)> handler) { move_ = std::move(handler); }

    QColor ClassColor(ByteClass c) const { return classColors_[static_cast<size_t>(c)]; }
    QColor PendingColor() const { return pending_; }
    QColor OutlineColor() const { return outline_; }
    // The first offset of the data a pixel row shows, and the pixel row of an offset.
    uint64_t OffsetAt(int y) const;
    int RowOf(uint64_t offset) const;
    const COverviewScanner::Snapshot& Blocks() const { return snapshot_; }
    // The tool tip text at a pixel row.
    QString TipAt(int y) const;

    QSize sizeHint() const override { return QSize(kWidth, 0); }
    QSize minimumSizeHint() const override { return QSize(kWidth, 0); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The class most computed blocks of a pixel row's range have (kPending when none is computed).
    uint8_t RowClass(int y) const;
    int Usable() const { return std::max(1, height()); }

    COverviewScanner::Snapshot snapshot_;
    uint64_t shownFirst_ = 0;
    uint64_t shownEnd_ = 0;
    std::array<QColor, CByteStatistics::kClassCount> classColors_;
    QColor pending_;
    QColor outline_;
    std::function<void(uint64_t)> move_;
};
