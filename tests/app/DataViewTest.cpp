/*
 * Drives the data view of a real main frame through keys, mouse, wheel and commands. It then
 * checks cursor and selection in the current pane, scrolling, the size and type bar, painted
 * colours, the split bar and the numeric and status panes. The helpers press bar buttons and
 * process events so the change applies before the next check, read a pixel just inside a cell, and
 * map an offset to its cell rectangle in pane 0. Selection ends are exclusive: selecting the one
 * unit at 0 gives selEnd 1.
 */
#include "FrameFixture.h"

#include "settings/CommandIds.h"
#include "view/CCmdRadioButton.h"
#include "view/CColorStsBar.h"
#include "view/CDataPainter.h"
#include "view/CDataView.h"
#include "view/CMainFrame.h"
#include "view/CMyDialogBar.h"
#include "view/CStatusPanes.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DataViewTest : public FrameFixture {
protected:
    void ClickSize(int index) {
        QTest::mousePress(frame->SizeTypeBar()->SizeButton(index), Qt::LeftButton);
        // Processing events lets the press take effect before the test reads the layout.
        QApplication::processEvents();
    }
    void ClickType(int index) {
        QTest::mousePress(frame->SizeTypeBar()->TypeButton(index), Qt::LeftButton);
        QApplication::processEvents();
    }
    QColor PixelAt(const QRect& cell) {
        // Grabs what the widget shows rather than the stored surface, so the pixel reflects the
        // last repaint.
        const QImage image = View()->grab().toImage();
        return image.pixelColor(cell.left() + 1, cell.top() + 1);
    }
    QRect Cell(uint64_t offset) {
        return CDataPainter::CellRect(View()->Inputs(), View()->View(0), 0, offset);
    }
};

TEST_F(DataViewTest, ShiftArrowsSelectWholeUnits) {
    Open(100);
    // Shift+Right from 0 selects the unit at 0 without moving the cursor; the second press moves
    // it to 1 and the end to 2.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Pane().cursor, 0u);
    EXPECT_EQ(Pane().selAnchor, 0u);
    EXPECT_EQ(Pane().selEnd, 1u);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Pane().cursor, 1u);
    EXPECT_EQ(Pane().selEnd, 2u);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Pane().selAnchor, Pane().selEnd);

    // Shift+Left from a fresh cursor selects from the new cursor up to the anchor, anchor excluded.
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    const uint64_t anchor = Pane().cursor;
    Key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Pane().selAnchor, anchor);
    EXPECT_EQ(Pane().selEnd, anchor - 1);
    EXPECT_EQ(Pane().cursor, anchor - 1);
}

TEST_F(DataViewTest, EndGoesToTheAppendPositionOnAShortRow) {
    Open(10);
    Key(Qt::Key_End);
    // With 10 bytes, End goes to offset 10, one past the last byte, and Right cannot go further;
    // the address pane shows 0x0000000A.
    EXPECT_EQ(Pane().cursor, 10u);
    Key(Qt::Key_Right);
    EXPECT_EQ(Pane().cursor, 10u);
    EXPECT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneAddress), "0x0000000A");
}

TEST_F(DataViewTest, PageDownScrollsOneRowLessThanAPageAndKeepsTheCursorDistance) {
    Open(100000);
    const int rows = View()->PaneRows(0);
    ASSERT_GT(rows, 4);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    const uint64_t before = Pane().cursor;
    Key(Qt::Key_PageDown);
    // Rows are 16 bytes and the cursor starts at 33 after Down, Down, Right: with a 20-row page,
    // PageDown puts row 19 at the top and the cursor at 33 + 19 * 16 = 337, and PageUp undoes
    // both.
    EXPECT_EQ(View()->TopRow(0), static_cast<uint64_t>(rows - 1));
    EXPECT_EQ(Pane().cursor, before + static_cast<uint64_t>(rows - 1) * 16);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(View()->TopRow(0), 0u);
    EXPECT_EQ(Pane().cursor, before);
}

TEST_F(DataViewTest, AWheelNotchScrollsFiveRowsAndTheCursorMovesWithIt) {
    Open(100000);
    Key(Qt::Key_Down);
    const uint64_t before = Pane().cursor;
    const QPoint at(100, 100);
    // A delta of -120 is one notch towards the end, scrolling five rows, so the cursor moves 5 *
    // 16 = 80 bytes.
    QWheelEvent wheel(at, View()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &wheel);
    EXPECT_EQ(View()->TopRow(0), 5u);
    EXPECT_EQ(Pane().cursor, before + 5 * 16);
}

TEST_F(DataViewTest, ChangingTheUnitSizeAlignsTheCursorAndHidesTypes) {
    Open(100);
    for (int i = 0; i < 0x13; ++i) {
        Key(Qt::Key_Right);
    }
    ASSERT_EQ(Pane().cursor, 0x13u);
    // 0x13 aligns down to 0x10, the start of its 4-byte unit.
    ClickSize(2); // 4BYTES
    EXPECT_EQ(frame->Layout().SizeIndex(), 2);
    EXPECT_EQ(Pane().cursor, 0x10u);
    ClickSize(0);
    ClickType(5); // 1BYTE TEXT
    ClickSize(3); // 8BYTES: only BIT, HEX, FLOAT; FLOAT is remembered for it
    EXPECT_EQ(frame->SizeTypeBar()->TypeIndex(), 4);
    EXPECT_FALSE(frame->SizeTypeBar()->IsTypeVisible(2));
    EXPECT_FALSE(frame->SizeTypeBar()->IsTypeVisible(5));
    ClickSize(0);
    EXPECT_EQ(frame->SizeTypeBar()->TypeIndex(), 5); // the type last used with 1BYTE
}

TEST_F(DataViewTest, SelectionColoursWinOverMarksButHalfUnitsStayUncoloured) {
    Open(64);
    const auto& colors = frame->Settings();
    const QColor select = CDataPainter::Color(colors.bkColor[3]);
    const QColor mark = CDataPainter::Color(colors.bkColor[4]);
    const QColor data = CDataPainter::Color(colors.bkColor[0]);
    frame->Store().AddMark(2);
    frame->Store().AddMark(40);
    Pane().selAnchor = 1;
    Pane().selEnd = 4;
    View()->RepaintAll();
    // Offset 2 is both marked and selected and shows the selection colour; the mark at 40 and the
    // plain byte at 20 keep theirs.
    EXPECT_EQ(PixelAt(Cell(2)), select);
    EXPECT_EQ(PixelAt(Cell(40)), mark);
    EXPECT_EQ(PixelAt(Cell(20)), data);

    ClickSize(1); // 2BYTES HEX
    Pane().selAnchor = 3;
    Pane().selEnd = 8; // covers half of the unit 2..3
    View()->RepaintAll();
    // The unit 2..3 is only half inside 3..8, so it keeps its mark colour; 4..5 lies wholly inside
    // and is selected, and 10 is outside.
    EXPECT_EQ(PixelAt(Cell(2)), mark);
    EXPECT_EQ(PixelAt(Cell(4)), select);
    EXPECT_EQ(PixelAt(Cell(10)), data);
}

TEST_F(DataViewTest, MouseClickAndDragSelect) {
    Open(200);
    const QRect first = Cell(0x12);
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(Pane().cursor, 0x12u);
    const QRect target = Cell(0x25);
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, first.center());
    QMouseEvent move(QEvent::MouseMove, target.center(), View()->mapToGlobal(target.center()), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View(), &move);
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, target.center());
    EXPECT_EQ(Pane().selAnchor, 0x12u);
    // The drag ends on 0x25, so the exclusive end is 0x26 while the cursor stays on the cell under
    // the pointer.
    EXPECT_EQ(Pane().selEnd, 0x26u);
    EXPECT_EQ(Pane().cursor, 0x25u);
}

TEST_F(DataViewTest, SplitGivesTwoPanesAndChangeWindowSwitches) {
    Open(5000);
    frame->OnCommand(ID_VIEW_2_WINDOW);
    ASSERT_TRUE(View()->IsSplit());
    EXPECT_TRUE(frame->VScroll(1)->isVisible());
    EXPECT_GT(View()->PaneRows(1), 0);
    const int before = frame->Store().CurrentPane();
    frame->OnCommand(ID_VIEW_CHANGE_WINDOW);
    EXPECT_NE(frame->Store().CurrentPane(), before);
    frame->OnCommand(ID_VIEW_2_WINDOW);
    EXPECT_FALSE(View()->IsSplit());
    // Unsplitting makes pane 0 current again even after switching to the other pane.
    EXPECT_EQ(frame->Store().CurrentPane(), 0);
}

TEST_F(DataViewTest, JumpEndScrollsTheLastByteIntoTheMiddle) {
    Open(100000);
    frame->OnCommand(ID_JUMP_END);
    EXPECT_EQ(Pane().cursor, 99999u);
    // The last byte is 99999, and the jump must bring it into view.
    EXPECT_TRUE(View()->IsVisible(0, 99999));
    frame->OnCommand(ID_JUMP_TOP);
    EXPECT_EQ(Pane().cursor, 0u);
    EXPECT_EQ(View()->TopRow(0), 0u);
}

TEST_F(DataViewTest, NumericBarShowsTheValuesAtTheCursor) {
    // Little-endian FF 7F reads 32767; big-endian 0xFF7F is -129 signed and 65407 unsigned. The 8
    // bytes are written twice for a 16-byte file.
    const std::string bytes("\xFF\x7F\x00\x00\x00\x00\xF0\x3F", 8);
    const std::string path = env.exeDir + "/num.bin";
    TestEnvironment::WriteFile(path, bytes + bytes);
    ASSERT_TRUE(frame->OpenFile(QString::fromStdString(path), false));
    EXPECT_EQ(frame->NumericBar()->PaneText(0), "S :  32767");
    EXPECT_EQ(frame->NumericBar()->PaneText(1), "US : 32767");
    frame->OnCommand(ID_BIG_ENDIAN);
    EXPECT_EQ(frame->NumericBar()->PaneText(0), "S :   -129");
    EXPECT_EQ(frame->NumericBar()->PaneText(1), "US : 65407");
    frame->OnCommand(ID_LITTLE_ENDIAN);
    // Three bytes before the end only the 2-byte values exist.
    for (int i = 0; i < 13; ++i) {
        Key(Qt::Key_Right);
    }
    // At 13 only offsets 13 to 15 remain, too few for panes 2 and 5, which stay empty while pane 0
    // still shows a value.
    ASSERT_EQ(Pane().cursor, 13u);
    EXPECT_FALSE(frame->NumericBar()->PaneText(0).isEmpty());
    EXPECT_TRUE(frame->NumericBar()->PaneText(2).isEmpty());
    EXPECT_TRUE(frame->NumericBar()->PaneText(5).isEmpty());
}

TEST_F(DataViewTest, DecimalAddressesChangeTheStatusPane) {
    Open(300);
    Key(Qt::Key_Down);
    frame->OnCommand(ID_ADDRESS_DEC);
    // After one Down the cursor is 16, shown as 16 in decimal and 0x00000010 in hex.
    EXPECT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneAddress), "16");
    frame->OnCommand(ID_ADDRESS_HEX);
    EXPECT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneAddress), "0x00000010");
    EXPECT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneSize), "300 bytes");
}

} // namespace

namespace {

TEST_F(DataViewTest, RefreshRedrawsOnlyTheCellsWhoseBytesChanged) {
    Open(256);
    const PaintInputs in = View()->Inputs();
    PaneView view = View()->View(0);
    // before keeps the old bytes, so flipping 0x23 makes it the only changed offset.
    const std::vector<unsigned char> before = view.bytes;
    view.bytes[0x23] ^= 0xFF;
    QImage image = View()->Surface().copy();
    CDataPainter painter;
    const QRect changed = painter.PaintChanges(image, in, 0, view, before);
    const QRect cell = CDataPainter::CellRect(in, view, 0, 0x23);
    const QRect text = CDataPainter::TextCellRect(in, view, 0, 0x23);
    EXPECT_TRUE(changed.contains(cell));
    EXPECT_TRUE(changed.contains(text));
    // 0x13 and 0x33 sit one row above and below 0x23, so the changed rect covers its hex and text
    // cells but not these neighbours.
    EXPECT_FALSE(changed.intersects(CDataPainter::CellRect(in, view, 0, 0x13)));
    EXPECT_FALSE(changed.intersects(CDataPainter::CellRect(in, view, 0, 0x33)));
    // Painting against identical bytes changes nothing and yields an empty rect.
    EXPECT_TRUE(painter.PaintChanges(image, in, 0, view, view.bytes).isEmpty());
}

} // namespace

namespace {

TEST_F(DataViewTest, DraggingTheSplitBarShowsWhereItLandsAndSnapsToRows) {
    Open(5000);
    frame->OnCommand(ID_VIEW_2_WINDOW);
    ASSERT_TRUE(View()->IsSplit());
    const int rowHeight = View()->Geometry().RowHeight();
    const int from = View()->SplitY() + 2;
    const QPoint press(50, from);
    // The press lands 2 pixels into the split bar; the target is two and a third rows lower, which
    // SnapSplitY rounds to a row boundary.
    const QPoint target(50, View()->SplitY() + 2 * rowHeight + rowHeight / 3);
    const QImage before = View()->grab().toImage();
    QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, press);
    QMouseEvent move(QEvent::MouseMove, target, View()->mapToGlobal(target), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(View(), &move);
    const QImage during = View()->grab().toImage();
    const int expected = View()->Geometry().SnapSplitY(target.y());
    // During the drag the pixel just below the snapped position differs from before, which shows
    // where the bar will land.
    EXPECT_NE(during.pixelColor(10, expected + 1), before.pixelColor(10, expected + 1));
    QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_EQ(View()->SplitY(), expected);
    // After the release SplitY is a whole multiple of the row height.
    EXPECT_EQ((View()->SplitY() - rowHeight) % rowHeight, 0);
}

} // namespace

namespace {

TEST_F(DataViewTest, FloatFormatsAreClampedAndShownInTheNumericBar) {
    // 1.5f little-endian, then padding for the 8-byte values.
    Open(Bytes{0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0});
    // Width 20 cuts precision 25 to 19, one less than the width; then width 30 is capped at 20
    // while precision 5 is kept.
    frame->SetFloatFormat(20, 25);
    EXPECT_EQ(frame->FloatWidth(), 20);
    EXPECT_EQ(frame->FloatPrecision(), 19);
    // The numeric bar is re-rendered with the new format only on RefreshStatus.
    frame->RefreshStatus();
    EXPECT_EQ(frame->NumericBar()->PaneText(4), "F : 1.5000000000000000000");
    frame->SetFloatFormat(30, 5);
    EXPECT_EQ(frame->FloatWidth(), 20);
    EXPECT_EQ(frame->FloatPrecision(), 5);
    frame->RefreshStatus();
    EXPECT_EQ(frame->NumericBar()->PaneText(4), "F :              1.50000");
}

} // namespace

namespace {

TEST_F(DataViewTest, NarrowAreaScrollsHorizontallyOneCharacterAtATime) {
    Open(64);
    LogFont large = frame->Settings().displayFont;
    large.height = -40;
    frame->SetDisplayFont(large);
    // A font of height -40 in a 320-pixel window makes a row wider than the view, so the
    // horizontal bar becomes enabled.
    frame->resize(320, 400);
    QApplication::processEvents();
    QScrollBar* bar = frame->HScroll();
    ASSERT_TRUE(bar->isEnabled());
    // Counts the whole hex characters that fit after the address column; the bar's maximum is the
    // row's characters minus these.
    const int visible =
        (View()->width() - View()->Geometry().AddressColumnWidth()) / View()->Geometry().hexCharWidth;
    EXPECT_EQ(bar->maximum(), frame->Layout().RowChars() - visible);
    // A page step moves only one character, and a single step back returns to 0.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(View()->Geometry().hScroll, 1);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar->value(), 0);
    // Going back to the settings' display font leaves the bar disabled.
    frame->SetDisplayFont(frame->Settings().displayFont);
    EXPECT_FALSE(bar->isEnabled());
}

} // namespace
