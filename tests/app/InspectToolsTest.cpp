/*
 * Drives the inspector dock, the mark list and the Copy As commands of a shown main window the way
 * a user would, with real keys, clicks and menu actions, then checks the store's bytes, the
 * inspector rows, the prompt's messages and the clipboard. InspectToolsTest adds helpers over the
 * frame fixture: Menu brings the menus' states up to date before triggering an action, TypeInto
 * edits one inspector row, and WhenModal acts on a modal dialog while the command that opened it
 * is still blocked. The copy text limit and the progress show delay are static settings, so each
 * fixture that changes them puts them back in TearDown before the base fixture closes the window.
 */
#include "FrameFixture.h"
#include "support/ProgressCanceller.h"

#include "app/CInspectTools.h"
#include "data/CInspectorRows.h"
#include "data/ValueParse.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "utilities/CInspectorController.h"
#include "utilities/CInspectorPanel.h"
#include "utilities/CMarkListDlg.h"
#include "view/CColorStsBar.h"
#include "view/CEditActions.h"
#include "view/CLongTaskProgress.h"
#include "view/CMenuBuilder.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <dlfcn.h>
#include <functional>
#include <unistd.h>

namespace {

using Kind = CInspectorRows::Kind;

class InspectToolsTest : public FrameFixture {
protected:
    // The tools pointer belongs to the current window, so a test that replaces the window must
    // fetch it again.
    void SetUp() override {
        FrameFixture::SetUp();
        tools = &window->InspectTools();
    }
    void TearDown() override {
        // The limit is process-wide, so a lowered limit left here would refuse copies in every
        // later test.
        CEditActions::SetCopyTextLimit(CEditActions::kDefaultCopyTextLimit);
        FrameFixture::TearDown();
    }

    // Runs a command as its menu item does, after the menus brought their states up to date.
    void Menu(int command) {
        // Top menus 0 to 6 all get aboutToShow, so an action's enabled state is current whichever
        // menu holds it.
        for (int i = 0; i < 7; ++i) {
            emit frame->Menus()->TopMenu(i)->aboutToShow();
        }
        QAction* action = frame->Menus()->Action(command);
        ASSERT_NE(action, nullptr) << command;
        // Triggering the action runs the command the same way a click on the menu item does.
        action->trigger();
        // Lets queued work started by the command finish before the test checks its result.
        QApplication::processEvents();
    }
    bool MenuEnabled(int command) {
        // Only top menu 1 is refreshed here; the tests call this for the Copy As commands.
        emit frame->Menus()->TopMenu(1)->aboutToShow();
        return frame->Menus()->Action(command)->isEnabled();
    }
    CInspectorPanel* Inspector() { return tools->Inspector().Panel(); }
    QString Shown(Kind kind) { return Inspector()->ValueOf(kind); }
    // Types a value into a row of the inspector as the user does: F2, the text, Return.
    void TypeInto(Kind kind, const QString& text) {
        QTableWidget* table = Inspector()->Table();
        table->setFocus();
        // The row index is the kind itself and column 1 is the value column, so this selects the
        // value cell of that kind.
        table->setCurrentCell(kind, 1);
        QTest::keyClick(table, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "F2 opens an editor on the row";
        // Without selecting everything first, the typed text would be added to the shown value
        // instead of replacing it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // The guarded pointer becomes null if the editor is deleted on commit, so the wait below
        // never touches a freed widget.
        QPointer<QLineEdit> open = editor;
        QTest::keyClick(editor, Qt::Key_Return);
        // The table commits the value and closes the editor once the key has been handled.
        QTRY_VERIFY(open.isNull() || !open->isVisible());
        QApplication::processEvents();
        // Later Key calls send their events to the view, so focus is handed back to it.
        View()->setFocus();
    }
    // Runs act on the next modal dialog of type T once it is open.
    template <typename T> void WhenModal(std::function<void(T*)> act) {
        // Parenting the timer to the frame frees it with the window even if no dialog of type T
        // ever opens. The caller then runs the command, whose modal loop keeps firing the timer
        // every 5 ms.
        auto* timer = new QTimer(frame);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
                // Stopping and deleting the timer here means act runs once, on the first matching
                // dialog.
                timer->stop();
                timer->deleteLater();
                QApplication::setActiveWindow(dialog);
                act(dialog);
                // A dialog the keys did not close would hold the test for ever.
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "the dialog is still open";
                    // Rejecting the dialog ends its modal loop, so the command that opened it
                    // returns and the test can go on.
                    dialog->reject();
                }
            }
        });
        timer->start();
    }

    CInspectTools* tools = nullptr;
};

// Little-endian at offset 0, 34 12 reads as 0x1234 = 4660, and 34 12 FF 7F reads as 0x7FFF1234 =
// 2147422772. At offset 2, FF 7F gives 32767. At offset 4, 00 00 80 3F gives 0x3F800000, the float
// 1.
TEST_F(InspectToolsTest, InspectorFollowsTheCursorAndTheByteOrder) {
    Open(Bytes{0x34, 0x12, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x3F, 0x41});
    // Before the dock is first asked for, the panel may not exist yet, so both null and hidden
    // pass.
    EXPECT_TRUE(Inspector() == nullptr || !Inspector()->isVisible()) << "hidden until asked for";
    Menu(ID_VIEW_INSPECTOR);
    ASSERT_NE(Inspector(), nullptr);
    EXPECT_TRUE(Inspector()->isVisible());
    // Top menu 3 is refreshed so that the checked state of the toggle is current.
    emit frame->Menus()->TopMenu(3)->aboutToShow();
    EXPECT_TRUE(frame->Menus()->Action(ID_VIEW_INSPECTOR)->isChecked());
    EXPECT_EQ(frame->dockWidgetArea(Inspector()), Qt::RightDockWidgetArea);
    EXPECT_EQ(Shown(CInspectorRows::kUInt16), "4660");
    EXPECT_EQ(Shown(CInspectorRows::kInt32), "2147422772");
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(Shown(CInspectorRows::kInt16), "32767");
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(Shown(CInspectorRows::kFloat), "1");
    EXPECT_EQ(Shown(CInspectorRows::kDouble), "") << "five bytes are left";

    // The other order, one click away; the view's own order is the first one.
    Key(Qt::Key_Home);
    // The button flips only the inspector's order. Big-endian, 34 12 reads as 0x3412 = 13330, and
    // a second click flips it back.
    QTest::mouseClick(Inspector()->ByteOrderButton(), Qt::LeftButton);
    EXPECT_EQ(Shown(CInspectorRows::kUInt16), "13330");
    EXPECT_EQ(Inspector()->ByteOrderButton()->text(), "Big endian");
    QTest::mouseClick(Inspector()->ByteOrderButton(), Qt::LeftButton);
    EXPECT_EQ(Shown(CInspectorRows::kUInt16), "4660");
    // Changing the view's order through its command also changes what the rows show.
    frame->OnCommand(ID_BIG_ENDIAN);
    EXPECT_EQ(Shown(CInspectorRows::kUInt16), "13330") << "the view's byte order is followed";
    frame->OnCommand(ID_LITTLE_ENDIAN);

    Menu(ID_VIEW_INSPECTOR);
    EXPECT_FALSE(Inspector()->isVisible());
    emit frame->Menus()->TopMenu(3)->aboutToShow();
    EXPECT_FALSE(frame->Menus()->Action(ID_VIEW_INSPECTOR)->isChecked());
}

TEST_F(InspectToolsTest, WhetherTheInspectorIsShownIsKeptInTheSettings) {
    Open(Bytes{1, 2});
    Menu(ID_VIEW_INSPECTOR);
    // Shutdown records whether the dock is shown in the frame's settings.
    tools->Shutdown();
    EXPECT_EQ(frame->Settings().inspectorShown, 1);
    // The next session (a new window with the settings kept) starts with the dock shown.
    const KivranSettings kept = frame->Settings();
    frame->close();
    window.reset();
    window = std::make_unique<CEditorWindow>(&prompt);
    frame = &window->Frame();
    // The kept settings are assigned before Create, so the new window starts with the dock shown.
    frame->Settings() = kept;
    ASSERT_TRUE(window->Create());
    frame->show();
    tools = &window->InspectTools();
    Open(Bytes{1, 2});
    ASSERT_NE(Inspector(), nullptr);
    EXPECT_TRUE(Inspector()->isVisible());
    // Bytes 01 02 read little-endian as 0x0201 = 513.
    EXPECT_EQ(Shown(CInspectorRows::kUInt16), "513");
    Menu(ID_VIEW_INSPECTOR);
    tools->Shutdown();
    EXPECT_EQ(frame->Settings().inspectorShown, 0);
}

// With the cursor at 1, the int32 value -2 is written as FE FF FF FF over bytes 1 to 4.
TEST_F(InspectToolsTest, TypedValueIsWrittenAtTheCursorAsOneUndoStep) {
    Open(Bytes{9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    Menu(ID_VIEW_INSPECTOR);
    Key(Qt::Key_Right);
    TypeInto(CInspectorRows::kInt32, "-2");
    EXPECT_EQ(Data(), (Bytes{9, 0xFE, 0xFF, 0xFF, 0xFF, 9, 9, 9, 9, 9}));
    EXPECT_EQ(Shown(CInspectorRows::kInt32), "-2");
    EXPECT_EQ(Cursor(), 1u) << "overwritten in place; the cursor stays";
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join("|").toStdString();

    // In the other byte order.
    QTest::mouseClick(Inspector()->ByteOrderButton(), Qt::LeftButton);
    // Big-endian, 258 = 0x0102 is written as 01 02 over bytes 1 and 2, and bytes 3 and 4 keep FF.
    TypeInto(CInspectorRows::kUInt16, "258");
    EXPECT_EQ(Data(), (Bytes{9, 0x01, 0x02, 0xFF, 0xFF, 9, 9, 9, 9, 9}));

    // Each Ctrl+Z takes back one typed value as a whole. The first restores the int32 write, and
    // the second restores the original data.
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Data(), (Bytes{9, 0xFE, 0xFF, 0xFF, 0xFF, 9, 9, 9, 9, 9}))
        << "one step takes back the whole value";
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Data(), Bytes(10, 9));
    EXPECT_FALSE(frame->Store().CanUndo());
    // Bytes 09 09 give 0x0909 = 2313 in either byte order.
    EXPECT_EQ(Shown(CInspectorRows::kUInt16), "2313") << "the rows show the restored bytes";
    EXPECT_EQ(frame->Store().GetDataSize(), 10u);
}

TEST_F(InspectToolsTest, BadValuesAndValuesPastTheEndChangeNothing) {
    Open(Bytes{1, 2, 3, 4});
    Menu(ID_VIEW_INSPECTOR);
    struct Case {
        Kind kind;
        const char* text;
        std::string message;
    };
    // 70000 is above the uint16 maximum of 65535, and "x" is not a digit. A double needs eight
    // bytes, but only four are present from the cursor.
    const Case cases[] = {
        {CInspectorRows::kUInt16, "70000", ParseErrorText(kParseOverRange, 1)},
        {CInspectorRows::kInt8, "x", ParseErrorText(kParseIllegalCharacter, 1)},
        {CInspectorRows::kDouble, "1", "cannot write"}, // eight bytes do not fit in four
    };
    for (const Case& c : cases) {
        prompt.messages.clear();
        TypeInto(c.kind, c.text);
        // Each refused value gives exactly one message, changes no byte and leaves no undo step.
        ASSERT_EQ(prompt.messages.size(), 1) << c.text;
        EXPECT_EQ(prompt.messages[0].toStdString(), c.message) << c.text;
        EXPECT_EQ(Data(), (Bytes{1, 2, 3, 4})) << c.text;
        EXPECT_FALSE(frame->Store().CanUndo()) << c.text;
        // After a refusal the rows show the data again: the byte at 0 is 1.
        EXPECT_EQ(Shown(CInspectorRows::kUInt8), "1");
    }
}

TEST_F(InspectToolsTest, DirectFileRefusesWithTheUsualMessage) {
    const std::string path = env.exeDir + "/big.bin";
    TestEnvironment::WriteFile(path, std::string(64, '\x11'));
    // The lambda is called at once and returns a changed copy of the store's settings. A 64-byte
    // file over the limit of 10, with editDirect off, is read from disk without being edited.
    frame->Store().SetSettings([&] {
        DataSourceSettings s = frame->Store().Settings();
        s.maxFileSizeForMemory = 10;
        s.editDirect = false;
        return s;
    }());
    frame->OpenFile(QString::fromStdString(path), false);
    ASSERT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneMemory), "DIRECT");
    Menu(ID_VIEW_INSPECTOR);
    EXPECT_EQ(Shown(CInspectorRows::kUInt8), "17");
    // In this mode the value cell is not editable at all. A direct WriteValue call is also
    // refused, with the same message.
    EXPECT_FALSE(Inspector()->Table()->item(CInspectorRows::kUInt8, 1)->flags() & Qt::ItemIsEditable);
    prompt.messages.clear();
    EXPECT_FALSE(tools->Inspector().WriteValue(CInspectorRows::kUInt8, "5"));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "cannot write");
    EXPECT_EQ(Data()[0], 0x11);
}

TEST_F(InspectToolsTest, ReadOnlyLibraryRefusesWithTheUsualMessage) {
    // A missing library fails here with a message that names its build target, not later with a
    // less clear error.
    const std::string library = std::string(KIVRAN_LIB_DIR) + "/libkvrdll_readonly.so";
    ASSERT_EQ(::access(library.c_str(), R_OK), 0) << library << " missing: build the kvrdll_readonly target";
    DataSourceSettings settings = frame->Store().Settings();
    settings.dllFileName = library;
    settings.dllMemorySize = 64;
    frame->Store().SetSettings(settings);
    frame->Store().AttachSource(CDataStore::kModeDll);
    ASSERT_EQ(frame->Store().GetDataSize(), 64u);
    Menu(ID_VIEW_INSPECTOR);
    const QString before = Shown(CInspectorRows::kUInt32);
    unsigned char first = 0;
    frame->Store().ReadData(0, &first, 1);
    prompt.messages.clear();
    // (first + 1) & 0xFF always differs from first and stays within 0 to 255. For example, 255
    // becomes 0, so a write that went through would show.
    TypeInto(CInspectorRows::kUInt8, QString::number((first + 1) & 0xFF));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "cannot write");
    unsigned char after = 0;
    frame->Store().ReadData(0, &after, 1);
    EXPECT_EQ(after, first);
    // After the refusal, the rows show the library's unchanged data again.
    EXPECT_EQ(Shown(CInspectorRows::kUInt32), before);
    EXPECT_EQ(Shown(CInspectorRows::kUInt8), QString::number(first)) << "the row shows the data again";
}

TEST_F(InspectToolsTest, InspectorFollowsTheRefreshTimerOfALibrary) {
    const std::string library = std::string(KIVRAN_LIB_DIR) + "/libkvrdll.so";
    ASSERT_EQ(::access(library.c_str(), R_OK), 0) << library << " missing: build the kvrdll target";
    DataSourceSettings settings = frame->Store().Settings();
    settings.dllFileName = library;
    settings.dllMemorySize = 64;
    frame->Store().SetSettings(settings);
    ASSERT_TRUE(frame->Store().AttachSource(CDataStore::kModeDll).success);
    // Only the refresh timer rereads the library's memory, so the inspector sees the outside write
    // only while the timer runs.
    frame->StartRefreshTimer();
    Menu(ID_VIEW_INSPECTOR);
    // The library's memory changes behind the editor's back, as another program would change it.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    using Write = int32_t (*)(uint64_t, unsigned char*, uint64_t);
    // Writing through the library's own KVRWRITE entry changes its memory outside the editor's
    // store.
    auto write = reinterpret_cast<Write>(::dlsym(handle, "KVRWRITE"));
    ASSERT_NE(write, nullptr);
    // Little-endian 78 56 34 12 is 0x12345678 = 305419896. The alternative first byte 0x79 gives
    // 305419897.
    unsigned char bytes[4] = {0x78, 0x56, 0x34, 0x12};
    if (Shown(CInspectorRows::kUInt32) == "305419896") {
        bytes[0] = 0x79; // left by an earlier run in this process: another value, so that a change shows
    }
    const QString expected = bytes[0] == 0x78 ? "305419896" : "305419897";
    // The call returns the number of bytes written, here 4.
    ASSERT_EQ(write(0, bytes, 4), 4);
    // The test polls until a refresh tick brings the new value into the row.
    QTRY_COMPARE(Shown(CInspectorRows::kUInt32), expected);
    frame->StopRefreshTimer();
    ::dlclose(handle);
}

TEST_F(InspectToolsTest, MarkListJumpsRenamesAndRemoves) {
    Open(64);
    emit frame->Menus()->TopMenu(2)->aboutToShow();
    // Top menu 2 is refreshed so that the Mark List state is current. It starts disabled because
    // there are no marks yet.
    EXPECT_FALSE(frame->Menus()->Action(ID_MARK_LIST)->isEnabled()) << "no marks, no list";
    // Toggling at 5, 20 and 40 creates three marks, kept in ascending order.
    for (uint64_t offset : {5u, 20u, 40u}) {
        frame->MoveCursorTo(offset);
        frame->OnCommand(ID_MARK_TOGGLE);
    }
    ASSERT_EQ(frame->Store().Marks(), (std::vector<uint64_t>{5, 20, 40}));
    EXPECT_EQ(frame->Store().MarkName(1), "") << "the toggle command marks without a name";
    frame->MoveCursorTo(0);

    QStringList shown;
    WhenModal<CMarkListDlg>([&](CMarkListDlg* dialog) {
        QTreeWidget* list = dialog->List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            shown << list->topLevelItem(i)->text(0);
        }
        list->setFocus();
        // From the first mark at 5, Down selects 20. The second Down selects 40, which Delete
        // removes, leaving 20 ("header") as the current item.
        QTest::keyClick(list, Qt::Key_Down); // 20
        QTest::keyClick(list, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, "header");
        QPointer<QLineEdit> open = editor;
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(open.isNull() || !open->isVisible());
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down); // 40
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->currentItem()->text(1), "header");
        QTest::keyClick(list, Qt::Key_Return);
    });
    Menu(ID_MARK_LIST);
    // Offsets are listed as eight hex digits: 5, 20 and 40 are 00000005, 00000014 and 00000028.
    EXPECT_EQ(shown, (QStringList{"00000005", "00000014", "00000028"}));
    EXPECT_EQ(frame->Store().Marks(), (std::vector<uint64_t>{5, 20}));
    EXPECT_EQ(frame->Store().MarkName(1), "header");
    EXPECT_EQ(Cursor(), 20u) << "Return jumps to the current mark";

    // Names move with their marks.
    frame->MoveCursorTo(0);
    frame->Settings().insertMode = 1;
    // In insert mode, the two hex digits insert one byte at offset 0. Each mark after it moves up
    // by one, to 6 and 21, and its name moves with it.
    Type("AB");
    EXPECT_EQ(frame->Store().Marks(), (std::vector<uint64_t>{6, 21}));
    EXPECT_EQ(frame->Store().MarkName(1), "header");

    // A double click jumps too.
    WhenModal<CMarkListDlg>([&](CMarkListDlg* dialog) {
        QTreeWidget* list = dialog->List();
        QTreeWidgetItem* first = list->topLevelItem(0);
        const QRect cell = list->visualItemRect(first);
        // The press of the first click picks the row; the second click makes it a double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    });
    Menu(ID_MARK_LIST);
    // The double click on the first row jumps to that mark at 6 and closes the list.
    EXPECT_EQ(Cursor(), 6u);
}

TEST_F(InspectToolsTest, CopyAsCodePutsTheExactTextsOnTheClipboard) {
    Bytes bytes(30);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Byte i is (0xF0 + 7i) mod 256. For example, byte 2 is 0xFE and byte 3 is 0x105 & 0xFF =
        // 0x05.
        bytes[i] = static_cast<unsigned char>(0xF0 + i * 7);
    }
    Open(bytes);
    EXPECT_EQ(frame->Menus()->SubMenu(4)->title(), "Cop&y As");
    EXPECT_EQ(frame->Menus()->SubMenu(4)->actions().size(), 4);
    EXPECT_FALSE(MenuEnabled(ID_COPY_AS_C)) << "nothing selected";
    // Bytes 2 to 15 selected with the keys.
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    // The two plain Rights put the cursor at 2. Fourteen Shift+Rights then select bytes 2 to 15.
    for (int i = 0; i < 14; ++i) {
        Key(Qt::Key_Right, Qt::ShiftModifier);
    }
    ASSERT_TRUE(MenuEnabled(ID_COPY_AS_C));
    const Bytes part(bytes.begin() + 2, bytes.begin() + 16);
    QString cells, python, hex;
    for (size_t i = 0; i < part.size(); ++i) {
        const QString two = QString("%1").arg(part[i], 2, 16, QChar('0'));
        // The C text puts twelve cells on a line, each line indented four spaces. Cells are
        // separated by ", ", the twelfth is followed by ",\n", and the last by "\n". For 14 bytes
        // this gives lines of 12 and 2 cells.
        cells += (i % 12 == 0 ? "    " : "") + QString("0x") + two +
                 (i + 1 == part.size() ? "\n" : (i % 12 == 11 ? ",\n" : ", "));
        python += "\\x" + two;
        hex += two;
    }
    const QByteArray raw(reinterpret_cast<const char*>(part.data()), static_cast<int>(part.size()));
    struct Case {
        int command;
        QString expected;
    };
    const Case cases[] = {
        {ID_COPY_AS_C, "unsigned char data[14] = {\n" + cells + "};\n"},
        {ID_COPY_AS_PYTHON, "b\"" + python + "\""},
        {ID_COPY_AS_HEX, hex},
        {ID_COPY_AS_BASE64, QString::fromLatin1(raw.toBase64())},
    };
    for (const Case& c : cases) {
        QGuiApplication::clipboard()->setText("before");
        Menu(c.command);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.expected) << c.command;
    }
    EXPECT_TRUE(prompt.messages.isEmpty());

    // Bounded like Copy, with Copy's message.
    CEditActions::SetCopyTextLimit(27);
    QGuiApplication::clipboard()->setText("before");
    Menu(ID_COPY_AS_HEX);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "The selection is too large to copy.");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    CEditActions::SetCopyTextLimit(28);
    Menu(ID_COPY_AS_HEX);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), hex);
}

} // namespace

namespace {

class CopyAsCodeProgressTest : public InspectToolsTest {
protected:
    void TearDown() override {
        // The show delay is static, so it is put back to 500 ms for later tests.
        CLongTaskProgress::SetShowDelayMs(500);
        InspectToolsTest::TearDown();
    }
};

TEST_F(CopyAsCodeProgressTest, ALongCopyShowsItsProgressAndEscStopsIt) {
    // 8 << 20 is 8 MiB, whose base64 text is long enough for the progress dialog to be reached.
    Open(8 << 20);
    QGuiApplication::clipboard()->setText("before");
    // With a delay of 0, the progress dialog shows as soon as the copy starts, so the canceller
    // can press Esc on it.
    CLongTaskProgress::SetShowDelayMs(0);
    frame->OnCommand(ID_SELECT_ALL);
    // Esc on the progress dialog once it shows, as the user would press it.
    ProgressCanceller canceller;
    Menu(ID_COPY_AS_BASE64);
    canceller.Stop();
    // Seen confirms that the dialog did appear, so the cancellation really happened during the
    // copy.
    EXPECT_TRUE(canceller.Seen());
    EXPECT_TRUE(prompt.messages.isEmpty()) << "a cancelled copy says nothing";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone";

    // Uncancelled, the same copy completes.
    Menu(ID_COPY_AS_BASE64);
    const Bytes data = Data();
    const QByteArray raw(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(raw.toBase64()));
}

} // namespace

namespace {

TEST_F(InspectToolsTest, AfterATypedValueTheKeysGoToTheDataAgain) {
    Open(Bytes{9, 9, 9, 9});
    Menu(ID_VIEW_INSPECTOR);
    QTableWidget* table = Inspector()->Table();
    table->setFocus();
    table->setCurrentCell(CInspectorRows::kUInt8, 1);
    QTest::keyClick(table, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "7");
    QTest::keyClick(editor, Qt::Key_Return);
    // Return commits the value, and focus returns to the view once the editor closes. The test
    // waits for that before typing on.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(View()));
    EXPECT_EQ(Data(), (Bytes{7, 9, 9, 9}));
    Key(Qt::Key_Right);
    EXPECT_EQ(Cursor(), 1u) << "the next key moves in the data";
}

TEST_F(InspectToolsTest, TypingIntoDataThatCannotBeWrittenSaysSo) {
    const std::string path = env.exeDir + "/big.bin";
    TestEnvironment::WriteFile(path, std::string(64, '\x11'));
    DataSourceSettings settings = frame->Store().Settings();
    settings.maxFileSizeForMemory = 10;
    settings.editDirect = false; // read from disk and not edited
    frame->Store().SetSettings(settings);
    frame->OpenFile(QString::fromStdString(path), false);
    ASSERT_EQ(frame->Store().AccessFlags(), CDataStore::kAccessDirect);
    Menu(ID_VIEW_INSPECTOR);
    QTableWidget* table = Inspector()->Table();
    table->setFocus();
    table->setCurrentCell(CInspectorRows::kUInt8, 1);
    // A digit key and F2 on the uneditable cell each give exactly one "cannot write" message. The
    // value stays 17 (0x11).
    for (Qt::Key key : {Qt::Key_5, Qt::Key_F2}) {
        prompt.messages.clear();
        QTest::keyClick(table, key);
        EXPECT_EQ(prompt.messages, QStringList{"cannot write"}) << key;
    }
    EXPECT_EQ(Shown(CInspectorRows::kUInt8), "17");
    EXPECT_EQ(Data()[0], 0x11);
}

// Row names in the interface language; the value column holds the widest value of every row on one line.
TEST_F(InspectToolsTest, RowNamesInTheLanguageAndValuesThatFit) {
    // These bytes give non-empty texts in the 64-bit, double and file time rows, which the width
    // checks below measure.
    Open(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF});
    Menu(ID_VIEW_INSPECTOR);
    QTableWidget* table = Inspector()->Table();
    EXPECT_EQ(table->item(CInspectorRows::kInt8, 0)->text(), "int8");
    // Language 0 gives the Japanese row names. Language 1 is set back before measuring, so the
    // widths below are those of the English rows.
    CTextTable::SetLanguage(0);
    frame->ApplyLanguage();
    EXPECT_EQ(table->item(CInspectorRows::kInt8, 0)->text(), QString::fromUtf8("符号付き 8 ビット"));
    EXPECT_EQ(table->item(CInspectorRows::kUnixTime, 0)->text(), QString::fromUtf8("Unix 時刻"));
    CTextTable::SetLanguage(1);
    frame->ApplyLanguage();
    const QFontMetrics metrics(table->font());
    int widest = 0;
    for (Kind kind : {CInspectorRows::kInt64, CInspectorRows::kUInt64, CInspectorRows::kDouble,
                      CInspectorRows::kFileTime}) {
        const QString value = Shown(kind);
        ASSERT_FALSE(value.isEmpty()) << kind;
        // The value column is wider than each value's pixel advance, so no value is cut or
        // wrapped.
        EXPECT_GT(table->columnWidth(1), metrics.horizontalAdvance(value)) << value.toStdString();
        widest = std::max(widest, metrics.horizontalAdvance(value));
    }
    // The table's minimum width exceeds the name column plus the widest value, so the dock cannot
    // be narrowed enough to cut one.
    EXPECT_GT(table->minimumWidth(), table->columnWidth(0) + widest) << "the dock never cuts a value";
    EXPECT_GE(Inspector()->width(), table->minimumWidth()) << "the dock is as wide as its table needs";
    EXPECT_FALSE(table->wordWrap());
}

} // namespace
