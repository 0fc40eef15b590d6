/*
 * Checks that a change to the data repaints only the part of the data view it affects, and that
 * the partly repainted picture equals a full repaint. SetUp opens 4096 bytes, lets the view
 * settle, then installs PaintRecorder, which gathers the regions of every paint event. Each case
 * changes the data through the store, settles, compares the painted bounding rectangle with bands
 * of pane 0's rows and then calls ExpectSameAsFullRepaint, whose own paint events are drained
 * before the next case.
 */
#include "FrameFixture.h"

#include "view/CDataView.h"
#include "view/CMainFrame.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <gtest/gtest.h>

namespace {

// Collects the regions the data view is asked to paint.
class PaintRecorder : public QObject {
public:
    // Returning false lets the view receive and handle each paint as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
    QRegion painted;
};

class ChangeRepaintTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Open(4096);
        Settle();
        View()->installEventFilter(&recorder);
        recorder.painted = QRegion();
    }
    void TearDown() override {
        View()->removeEventFilter(&recorder);
        FrameFixture::TearDown();
    }
    // Several event passes, so that posted updates and the paint events they cause are delivered
    // before anything is checked.
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }
    // The band of pane 0's visible row `row`, across the whole width.
    QRect RowBand(int row, int rows = 1) {
        const CViewGeometry& g = View()->Geometry();
        return QRect(0, g.RowY(0, row), g.width, g.RowHeight() * rows);
    }
    // After a partial repaint the picture must be what a full repaint draws.
    void ExpectSameAsFullRepaint() {
        // Copied first, since RepaintAll redraws the surface in place.
        const QImage partial = View()->Surface().copy();
        View()->RepaintAll();
        EXPECT_TRUE(partial == View()->Surface()) << "the partly repainted picture differs from a full one";
        Settle(); // the full repaint's own paint event is not the next change's
    }

    PaintRecorder recorder;
};

TEST_F(ChangeRepaintTest, AnOverwriteRepaintsOnlyTheRowsItChanged) {
    struct Case {
        uint64_t offset;
        uint64_t count;
        int firstRow;
        int rows;
    };
    // Rows hold 16 bytes here: 0x25 to 0x28 lie in row 2, 0x3E to 0x41 span rows 3 and 4, and 16
    // bytes at 0x70 fill just row 7.
    const Case cases[] = {{0, 1, 0, 1}, {0x25, 4, 2, 1}, {0x3E, 4, 3, 2}, {0x70, 16, 7, 1}};
    for (const Case& c : cases) {
        recorder.painted = QRegion();
        const std::vector<unsigned char> bytes(c.count, 0xEE);
        // WriteData returns the count written; InsertData and DeleteData below return 1 on
        // success.
        ASSERT_EQ(frame->Store().WriteData(c.offset, bytes.data(), c.count, 1, 0), c.count);
        Settle();
        ASSERT_FALSE(recorder.painted.isEmpty()) << c.offset;
        EXPECT_TRUE(RowBand(c.firstRow, c.rows).contains(recorder.painted.boundingRect()))
            << "offset " << c.offset << ": painted " << recorder.painted.boundingRect().y() << "+"
            << recorder.painted.boundingRect().height();
        ExpectSameAsFullRepaint();
    }
}

TEST_F(ChangeRepaintTest, AnInsertionOrDeletionRepaintsFromItsRowToTheEndOfThePane) {
    const int paneRows = View()->PaneRows(0);
    ASSERT_GT(paneRows, 8);
    struct Case {
        bool insert;
        uint64_t offset;
        int firstRow;
    };
    // An insertion or deletion moves every later byte, so painting starts at its row (0x45 in row
    // 4, 0x81 in row 8) and reaches the pane's last row.
    const Case cases[] = {{true, 0x45, 4}, {false, 0x81, 8}, {true, 0x10, 1}, {false, 0x0, 0}};
    for (const Case& c : cases) {
        recorder.painted = QRegion();
        const unsigned char bytes[3] = {1, 2, 3};
        ASSERT_EQ(c.insert ? frame->Store().InsertData(c.offset, bytes, 3, 1, 0)
                           : frame->Store().DeleteData(c.offset, 3, 1, 0),
                  1);
        Settle();
        const QRect painted = recorder.painted.boundingRect();
        EXPECT_EQ(painted.top(), RowBand(c.firstRow).top()) << c.offset;
        EXPECT_GE(painted.bottom(), RowBand(paneRows - 1).bottom()) << c.offset;
        ExpectSameAsFullRepaint();
    }
}

TEST_F(ChangeRepaintTest, RowsTheDataNoLongerReachesAreCleared) {
    const uint64_t size = frame->Store().GetDataSize();
    // Leaves 0x50 bytes, five full rows: the rows below must be cleared, and the insertion at 0x20
    // then adds four bytes to that shorter data.
    ASSERT_EQ(frame->Store().DeleteData(0x50, size - 0x50, 1, 0), 1);
    Settle();
    ExpectSameAsFullRepaint();
    const unsigned char bytes[4] = {9, 9, 9, 9};
    ASSERT_EQ(frame->Store().InsertData(0x20, bytes, 4, 1, 0), 1);
    Settle();
    ExpectSameAsFullRepaint();
}

} // namespace
