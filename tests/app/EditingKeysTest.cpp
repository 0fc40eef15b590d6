/*
 * Drives a real window through the fixture's helpers: key events, typed text and commands go in,
 * and the tests check the bytes, the cursor, the status bar panes, the undo history and the
 * prompts the user would see. Each test opens its own data, and settings changed on
 * frame->Settings() or the store apply only to that test's window. The tests cover hex and text
 * typing, insert and overwrite, deletion and its confirmation, paste over a selection, view-only
 * and disk-read files, marks, offset jumps, empty data, input method commits and tool bar
 * enabling.
 */
#include "FrameFixture.h"

#include "settings/CKeyTable.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "view/CCmdRadioButton.h"
#include "view/CColorStsBar.h"
#include "view/CDataPainter.h"
#include "view/CDataView.h"
#include "view/CMainFrame.h"
#include "view/CMyDialogBar.h"
#include "view/CStatusPanes.h"

#include <QInputMethodEvent>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Typing and editing through real key events on the data area of a window.
class EditingKeysTest : public FrameFixture {};

// The byte takes each digit in its low nibble after shifting left: "4" makes 0xFF into 0x04 with
// the cursor still at 0, then "1" makes 0x41 and moves on to 1. Each Ctrl+Z takes back one digit.
TEST_F(EditingKeysTest, HexDigitsOverwriteAndEachDigitIsOneUndoStep) {
    Open({0xFF, 0xFF});
    Type("4");
    EXPECT_EQ(Data(), (Bytes{0x04, 0xFF}));
    EXPECT_EQ(Cursor(), 0u);
    Type("1");
    EXPECT_EQ(Data(), (Bytes{0x41, 0xFF}));
    EXPECT_EQ(Cursor(), 1u);
    EXPECT_TRUE(frame->windowTitle().endsWith(" *"));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Data(), (Bytes{0x04, 0xFF}));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Data(), (Bytes{0xFF, 0xFF}));
}

TEST_F(EditingKeysTest, InsertModeInsertsOneByteForTwoDigits) {
    Open({0, 1, 2, 3, 4, 5, 6});
    for (int i = 0; i < 5; ++i) {
        Key(Qt::Key_Right);
    }
    // Only a release of Insert is sent, and that alone switches to insert mode, which the pane
    // shows as INS.
    QTest::keyRelease(frame->DataView(), Qt::Key_Insert);
    EXPECT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneInsert), "INS");
    // "D" inserts a new byte 0x0D at offset 5. "2" completes that byte to 0xD2 instead of
    // inserting another, so the size grows by one and the cursor ends at 6.
    Type("D");
    EXPECT_EQ(Data(), (Bytes{0, 1, 2, 3, 4, 0x0D, 5, 6}));
    Type("2");
    EXPECT_EQ(Data(), (Bytes{0, 1, 2, 3, 4, 0xD2, 5, 6}));
    EXPECT_EQ(Cursor(), 6u);
}

TEST_F(EditingKeysTest, TypingAtTheEndAppendsEvenInOverwriteMode) {
    Open({1, 2});
    // At End the cursor equals the size, 2, so the two digits append one byte, 0xAB.
    Key(Qt::Key_End);
    Type("ab");
    EXPECT_EQ(Data(), (Bytes{1, 2, 0xAB}));
    EXPECT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneSize), "3 bytes");
}

TEST_F(EditingKeysTest, BackspaceAtZeroDoesNothingAndDeleteAsksFirst) {
    Open({1, 2, 3, 4, 5});
    // At offset 0 there is no byte before the cursor: nothing is removed and no question is asked.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Data().size(), 5u);
    EXPECT_TRUE(prompt.questions.isEmpty());
    prompt.yesNoCancelAnswer = CUserPrompt::Cancel;
    Key(Qt::Key_Delete);
    EXPECT_EQ(prompt.questions, QStringList{"Really delete it ?"});
    EXPECT_EQ(Data().size(), 5u);
    prompt.yesNoCancelAnswer = CUserPrompt::Ok;
    Key(Qt::Key_Right);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Data(), (Bytes{2, 3, 4, 5}));
}

TEST_F(EditingKeysTest, DeleteIn2BytesRemovesAWholeUnitThenTheLastByte) {
    Open({1, 2, 3, 4, 5});
    frame->Settings().optionFlags |= 1; // no confirmation
    // Size button 1 makes the unit two bytes, so Delete removes 1 and 2 together. One Right then
    // moves a whole unit to offset 2, where only the byte 5 is left, so the next Delete removes
    // just that byte.
    QTest::mousePress(frame->SizeTypeBar()->SizeButton(1), Qt::LeftButton);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Data(), (Bytes{3, 4, 5}));
    Key(Qt::Key_Right);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Data(), (Bytes{3, 4}));
}

TEST_F(EditingKeysTest, PasteOverASelectionNeedsTwoUndos) {
    Open({1, 2, 3, 10, 11, 12, 13, 14});
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(frame->Session().CopyBlock().IsOpen());
    Key(Qt::Key_Escape);
    Key(Qt::Key_Home);
    for (int i = 0; i < 3; ++i) {
        Key(Qt::Key_Right);
    }
    for (int i = 0; i < 5; ++i) {
        Key(Qt::Key_Right, Qt::ShiftModifier);
    }
    // The five selected bytes 10 to 14 are replaced by the copied 1, 2, 3. Removing the selection
    // and inserting the copy are separate undo steps, which is why the first Ctrl+Z leaves only
    // {1, 2, 3}.
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Data(), (Bytes{1, 2, 3, 1, 2, 3}));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Data(), (Bytes{1, 2, 3}));
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Data(), (Bytes{1, 2, 3, 10, 11, 12, 13, 14}));
}

TEST_F(EditingKeysTest, ViewOnlyDataIgnoresTypingAndTheInsertKey) {
    const std::string path = env.exeDir + "/big.bin";
    TestEnvironment::WriteFile(path, std::string(64, '\x11'));
    // A 64-byte file over a limit of 10 is read from disk (DIRECT). With editDirect off in both
    // the frame's settings and the store's own copy, the data is view-only.
    frame->Settings().maxFileSizeForMemory = 10;
    frame->Settings().editDirect = 0;
    frame->Store().SetSettings([&] {
        DataSourceSettings s = frame->Store().Settings();
        s.maxFileSizeForMemory = 10;
        s.editDirect = false;
        return s;
    }());
    frame->OpenFile(QString::fromStdString(path), false);
    ASSERT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneMemory), "DIRECT");
    prompt.messages.clear();
    // Typing and Insert both leave the first byte at 0x11, show no message and leave insert mode
    // off.
    Type("12");
    QTest::keyRelease(frame->DataView(), Qt::Key_Insert);
    EXPECT_EQ(Data()[0], 0x11);
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(frame->Settings().insertMode, 0);
}

// With the default settings a file over the memory limit opens without a message and takes typing, and Save
// writes it back.
TEST_F(EditingKeysTest, FileReadFromDiskTakesTypingAndSaves) {
    const std::string path = env.exeDir + "/big.bin";
    TestEnvironment::WriteFile(path, std::string(64, '\x11'));
    frame->Settings().maxFileSizeForMemory = 10;
    // Only the memory limit changes here; editDirect keeps its default, so the disk-read file can
    // be edited. Save then writes 0x12 followed by the 63 untouched bytes.
    frame->Store().SetSettings([&] {
        DataSourceSettings s = frame->Store().Settings();
        s.maxFileSizeForMemory = 10;
        return s;
    }());
    prompt.messages.clear();
    frame->OpenFile(QString::fromStdString(path), false);
    ASSERT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneMemory), "DIRECT");
    EXPECT_TRUE(prompt.messages.isEmpty()) << "no view-only message";
    Type("12");
    EXPECT_EQ(Data()[0], 0x12);
    frame->OnCommand(ID_FILE_SAVE);
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(TestEnvironment::ReadFile(path), "\x12" + std::string(63, '\x11'));
    EXPECT_FALSE(frame->Store().IsModified());
}

TEST_F(EditingKeysTest, SelectAllSelectsEverythingAndKeepsTheCursor) {
    Open(Bytes(10, 7));
    Key(Qt::Key_Right);
    frame->OnCommand(ID_SELECT_ALL);
    const PaneSelection& s = frame->Store().Pane(0);
    // The anchor and the end may come in either order, so min and max give the range [0, 10).
    EXPECT_EQ(std::min(s.selAnchor, s.selEnd), 0u);
    EXPECT_EQ(std::max(s.selAnchor, s.selEnd), 10u);
    EXPECT_EQ(Cursor(), 1u);
}

TEST_F(EditingKeysTest, TextTypingInUnicodeWritesUtf16) {
    Open(Bytes(4, 0));
    // Type button 5 is TEXT. With the Unicode charset, 'A' overwrites two bytes as 0x41 0x00 and
    // the cursor advances by 2.
    QTest::mousePress(frame->SizeTypeBar()->TypeButton(5), Qt::LeftButton); // TEXT
    frame->OnCommand(ID_CHARSET_UNICODE);
    Type("A");
    EXPECT_EQ(Data(), (Bytes{0x41, 0x00, 0, 0}));
    EXPECT_EQ(Cursor(), 2u);
}

TEST_F(EditingKeysTest, MarksFollowInsertionsAndAreVisited) {
    Open(Bytes(64, 0));
    for (int i = 0; i < 10; ++i) {
        Key(Qt::Key_Right);
    }
    frame->OnCommand(ID_MARK_TOGGLE);
    for (int i = 0; i < 10; ++i) {
        Key(Qt::Key_Right);
    }
    frame->OnCommand(ID_MARK_TOGGLE);
    // The marks at 10 and 20 are kept in ascending order. After Ctrl+Home goes to 0, next and
    // previous walk through them.
    EXPECT_EQ(frame->Store().Marks(), (std::vector<uint64_t>{10, 20}));
    Key(Qt::Key_Home, Qt::ControlModifier);
    frame->OnCommand(ID_MARK_NEXT);
    EXPECT_EQ(Cursor(), 10u);
    frame->OnCommand(ID_MARK_NEXT);
    EXPECT_EQ(Cursor(), 20u);
    frame->OnCommand(ID_MARK_PREV);
    EXPECT_EQ(Cursor(), 10u);
    frame->OnCommand(ID_MARK_REMOVE_ALL);
    EXPECT_TRUE(frame->Store().Marks().empty());
}

TEST_F(EditingKeysTest, OffsetJumpFailureBeeps) {
    Open({0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The bytes 0x10 0x00, read little-endian, give 0x10, which lies within the 18 bytes. Read
    // big-endian they give 0x1000, so the cursor stays at 0 and one beep sounds.
    frame->OnCommand(ID_OFFSET_2BYTE_ABS);
    EXPECT_EQ(Cursor(), 0x10u);
    frame->OnCommand(ID_JUMP_TOP);
    frame->OnCommand(ID_BIG_ENDIAN);
    frame->OnCommand(ID_OFFSET_2BYTE_ABS); // 0x1000 is beyond the data
    EXPECT_EQ(Cursor(), 0u);
    EXPECT_EQ(prompt.beeps, 1);
}

} // namespace

namespace {

class EmptyDataTest : public FrameFixture {};

// Every key and command on an empty buffer and on a one-byte file leaves a consistent state.
TEST_F(EmptyDataTest, KeysAndCommandsOnEmptyAndTinyData) {
    // Bit 0 of the option flags turns off the delete confirmation, so Delete and Backspace run
    // without a question.
    frame->Settings().optionFlags |= 1;
    // The loop runs for sizes 0 and 1. After each key and command, the only checks are that the
    // cursor and the selection end stay within the data size.
    for (size_t size : {size_t(0), size_t(1)}) {
        Open(Bytes(size, 0x5A));
        for (Qt::Key key :
             {Qt::Key_End, Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Up,
              Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape}) {
            Key(key);
            Key(key, Qt::ShiftModifier);
        }
        for (int command : {ID_JUMP_TOP, ID_JUMP_END, ID_MARK_TOGGLE, ID_MARK_NEXT, ID_MARK_PREV,
                            ID_SELECT_ALL, ID_OFFSET_4BYTE_ABS, ID_VIEW_2_WINDOW, ID_VIEW_CHANGE_WINDOW,
                            ID_VIEW_2_WINDOW, ID_UNDO, ID_REDO, ID_COPY, ID_SEARCH_FORWARD}) {
            frame->OnCommand(command);
        }
        EXPECT_LE(Cursor(), frame->Store().GetDataSize());
        EXPECT_LE(std::max(Pane().selAnchor, Pane().selEnd), frame->Store().GetDataSize());
    }
    // Typing into the empty buffer appends.
    frame->OnCommand(ID_FILE_NEW);
    // After New the buffer is empty, so the cursor is at its end and "7f" appends one byte, 0x7F.
    Type("7f");
    EXPECT_EQ(Data(), (Bytes{0x7F}));
}

} // namespace

namespace {

class InputMethodTest : public FrameFixture {};

// Japanese text committed by the input method is written as code page 932 pairs in TEXT display.
TEST_F(InputMethodTest, CommittedTextIsWrittenAsDoubleBytePairs) {
    Open(Bytes(6, 0));
    QTest::mousePress(frame->SizeTypeBar()->TypeButton(5), Qt::LeftButton); // TEXT
    QInputMethodEvent event;
    // In TEXT display the committed あ is written as the pair 0x82 0xA0 and A as the single byte
    // 0x41, so the cursor ends at 3.
    event.setCommitString(QString::fromUtf8("あA"));
    QApplication::sendEvent(View(), &event);
    EXPECT_EQ(Data(), (Bytes{0x82, 0xA0, 0x41, 0, 0, 0}));
    EXPECT_EQ(Cursor(), 3u);
    // The input method places its window at the caret.
    const QRect caret = static_cast<QWidget*>(View())->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(caret, View()->CaretRect());
}

} // namespace

namespace {

class ToolBarStateTest : public FrameFixture {
protected:
    // Finds the tool bar action whose data holds the command id, and returns nullptr if there is
    // none.
    QAction* Tool(int command) {
        for (QAction* a : frame->ToolBar()->actions()) {
            if (a->data().toInt() == command) {
                return a;
            }
        }
        return nullptr;
    }
};

// The tool bar buttons are enabled exactly when their commands can run, without opening a menu first.
TEST_F(ToolBarStateTest, ButtonsFollowEditsAndUndo) {
    Open({1, 2});
    ASSERT_NE(Tool(ID_UNDO), nullptr);
    // Right after opening there is no edit and no selection, so undo, save and copy are all
    // disabled.
    EXPECT_FALSE(Tool(ID_UNDO)->isEnabled());
    EXPECT_FALSE(Tool(ID_FILE_SAVE)->isEnabled());
    EXPECT_FALSE(Tool(ID_COPY)->isEnabled());
    Type("41");
    QApplication::processEvents();
    EXPECT_TRUE(Tool(ID_UNDO)->isEnabled());
    EXPECT_TRUE(Tool(ID_FILE_SAVE)->isEnabled());
    Key(Qt::Key_Right, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_TRUE(Tool(ID_COPY)->isEnabled());
    // "41" made two undo steps, one per digit, so two Ctrl+Z are needed before undo is disabled
    // again.
    Key(Qt::Key_Z, Qt::ControlModifier);
    Key(Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(Tool(ID_UNDO)->isEnabled());
}

} // namespace
