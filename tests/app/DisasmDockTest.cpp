#include "FrameFixture.h"

#include "app/CDisasmTools.h"
#include "binding/CodeSection.h"
#include "settings/CommandIds.h"
#include "utilities/CDisasmController.h"
#include "utilities/CDisasmPanel.h"
#include "view/CMenuBuilder.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QTableWidget>
#include <filesystem>

// View > Disassembly on a real window: the dock follows the cursor, keeps its list while the cursor moves
// among the instructions it shows, selects an instruction's bytes on Return and on a double click, shows
// undecodable bytes as .byte, uses a code section the symbols name, copies rows as text and keeps its
// choices.
namespace {

// x86-64: nop; mov rbp, rsp; (push es, not in 64-bit mode); ret; then nops.
const std::vector<unsigned char> kCode = {0x90, 0x48, 0x89, 0xe5, 0x06, 0xc3, 0x90, 0x90};

class DisasmDockTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        frame->Settings().disasmBase = 0x1000;
        tools = std::make_unique<CDisasmTools>(*frame);
    }
    void TearDown() override {
        tools.reset();
        FrameFixture::TearDown();
    }
    void Menu(int command) {
        for (int i = 0; i < 7; ++i) {
            emit frame->Menus()->TopMenu(i)->aboutToShow();
        }
        QAction* action = frame->Menus()->Action(command);
        ASSERT_NE(action, nullptr) << command;
        action->trigger();
        QApplication::processEvents();
    }
    CDisasmPanel* Dock() { return tools->Controller().Panel(); }
    const CDisasmPanel::Row& RowAt(size_t i) { return Dock()->Rows().at(i); }
    QString Cell(int row, int column) {
        QTableWidgetItem* item = Dock()->Table()->item(row, column);
        return item ? item->text() : QString();
    }
    // Data: a run of nops, the code at 0x100, nops after it.
    void OpenCode() {
        Bytes bytes(0x400, 0x90);
        std::copy(kCode.begin(), kCode.end(), bytes.begin() + 0x100);
        Open(bytes);
    }

    std::unique_ptr<CDisasmTools> tools;
};

TEST_F(DisasmDockTest, FollowsTheCursorAndShowsUndecodableBytesAsData) {
    OpenCode();
    EXPECT_TRUE(Dock() == nullptr || !Dock()->isVisible()) << "hidden until asked for";
    Menu(ID_VIEW_DISASSEMBLY);
    ASSERT_NE(Dock(), nullptr);
    EXPECT_TRUE(Dock()->isVisible());
    emit frame->Menus()->TopMenu(3)->aboutToShow();
    EXPECT_TRUE(frame->Menus()->Action(ID_VIEW_DISASSEMBLY)->isChecked());
    EXPECT_EQ(Dock()->windowTitle(), "Disassembly - x86-64");
    EXPECT_GE(Dock()->Rows().size(), 16u) << "as many rows as fit";

    frame->MoveCursorTo(0x100);
    QApplication::processEvents();
    EXPECT_EQ(Cell(0, 0), "0x1100");
    EXPECT_EQ(Cell(0, 2), "nop");
    EXPECT_EQ(Cell(1, 1), "48 89 e5");
    EXPECT_EQ(Cell(1, 2), "mov rbp, rsp");
    EXPECT_EQ(Cell(2, 2), ".byte 0x06");
    EXPECT_TRUE(RowAt(2).isData);
    EXPECT_EQ(Cell(3, 0), "0x1105");
    EXPECT_EQ(Cell(3, 2), "ret");
    EXPECT_EQ(Dock()->Highlighted(), 0);

    // Moving among the shown instructions keeps the list and moves the highlight.
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(Cursor(), 0x102u);
    EXPECT_EQ(RowAt(0).offset, 0x100u);
    EXPECT_EQ(Dock()->Highlighted(), 1);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(Dock()->Highlighted(), 2);
    // The highlighted row is painted apart from its neighbours.
    QTableWidget* table = Dock()->Table();
    const QImage picture = table->viewport()->grab().toImage();
    auto background = [&](int row) {
        const QRect r = table->visualRect(table->model()->index(row, 2));
        return picture.pixel(r.right() - 3, r.center().y());
    };
    EXPECT_NE(background(2), background(1));
    EXPECT_NE(background(2), background(3));
    EXPECT_EQ(background(1), background(3));
    // Leaving them starts the list at the cursor.
    frame->MoveCursorTo(0x300);
    QApplication::processEvents();
    EXPECT_EQ(RowAt(0).offset, 0x300u);
    EXPECT_EQ(Cell(0, 0), "0x1300");
    EXPECT_EQ(Dock()->Highlighted(), 0);

    // AT&T syntax, chosen in the dock.
    frame->MoveCursorTo(0x101);
    QApplication::processEvents();
    Dock()->SyntaxBox()->setCurrentIndex(1);
    EXPECT_EQ(Cell(0, 2), "movq %rsp, %rbp");
}

TEST_F(DisasmDockTest, ReturnAndDoubleClickSelectTheInstructionsBytes) {
    OpenCode();
    Menu(ID_VIEW_DISASSEMBLY);
    frame->MoveCursorTo(0x100);
    QApplication::processEvents();
    QTableWidget* table = Dock()->Table();
    table->setFocus();
    table->setCurrentCell(1, 0);
    QTest::keyClick(table, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(std::min(Pane().selAnchor, Pane().selEnd), 0x101u);
    EXPECT_EQ(std::max(Pane().selAnchor, Pane().selEnd), 0x104u);
    // The list stays where it was, the selected instruction highlighted.
    EXPECT_EQ(RowAt(0).offset, 0x100u);
    EXPECT_EQ(Dock()->Highlighted(), 1);

    const QRect cell = table->visualRect(table->model()->index(3, 2));
    ASSERT_TRUE(table->viewport()->rect().contains(cell.center()))
        << cell.x() << "," << cell.y() << " in " << table->viewport()->width() << "x"
        << table->viewport()->height();
    // A real double click: the first click, then the second one that the system reports as a double click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QApplication::processEvents();
    EXPECT_EQ(std::min(Pane().selAnchor, Pane().selEnd), 0x105u);
    EXPECT_EQ(std::max(Pane().selAnchor, Pane().selEnd), 0x106u);
    EXPECT_EQ(Dock()->Highlighted(), 3);

    // The selected rows copy as text, one line per instruction.
    table->clearSelection();
    table->selectRow(0);
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->selectRow(1);
    frame->OnCommand(ID_DISASM_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0x1100\t90\tnop\n0x1101\t48 89 e5\tmov rbp, rsp\n");
    // Ctrl+C in the list copies its rows too, not the data's bytes.
    QGuiApplication::clipboard()->clear();
    table->selectRow(3);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "0x1100\t90\tnop\n0x1101\t48 89 e5\tmov rbp, rsp\n0x1105\tc3\tret\n");
}

TEST_F(DisasmDockTest, ACodeSectionOfTheSymbolsGivesItsArchitectureAndAddress) {
    Bytes bytes(0x40, 0x90);
    // AArch64 at 0x20: nop; ret.
    const Bytes arm = {0x1f, 0x20, 0x03, 0xd5, 0xc0, 0x03, 0x5f, 0xd6};
    std::copy(arm.begin(), arm.end(), bytes.begin() + 0x20);
    Open(bytes);
    CodeSection section;
    section.architecture = "arm64";
    section.offset = 0x20;
    section.size = 8;
    section.address = 0xFFFFFFFF80000000ULL;
    frame->Symbols().AddCodeSection(section);
    Menu(ID_VIEW_DISASSEMBLY);
    // Inside the section, even at an unaligned cursor, the instructions start on their word.
    frame->MoveCursorTo(0x25);
    QApplication::processEvents();
    EXPECT_EQ(Dock()->windowTitle(), "Disassembly - arm64 (code section at 0xFFFFFFFF80000000)");
    ASSERT_EQ(Dock()->Rows().size(), 1u) << "the list stops at the end of the section";
    EXPECT_EQ(Cell(0, 0), "0xFFFFFFFF80000004");
    EXPECT_EQ(Cell(0, 2), "ret");
    EXPECT_EQ(Dock()->Highlighted(), 0);
    // Outside it, the user's choice.
    frame->MoveCursorTo(0x10);
    QApplication::processEvents();
    EXPECT_EQ(Dock()->windowTitle(), "Disassembly - x86-64");
    EXPECT_EQ(Cell(0, 0), "0x1010");
}

// The shipped ELF.SYM, run by the window on opening a program, names its .text: the dock decodes it as x86-32
// at the section's address.
TEST_F(DisasmDockTest, TheElfSymbolFileOfAnOpenedProgramChoosesTheArchitecture) {
    const std::string tests = KIVRAN_TEST_DATA_DIR;
    std::filesystem::copy_file(tests + "/../share/symbols/ELF.SYM", env.exeDir + "/ELF.SYM");
    std::filesystem::copy(tests + "/../share/symbols/lib", env.exeDir + "/lib",
                          std::filesystem::copy_options::recursive);
    const std::string program = TestEnvironment::ReadFile(tests + "/symbols/fixtures/elf32.elf");
    ASSERT_FALSE(program.empty());
    const std::string path = env.exeDir + "/prog.elf";
    TestEnvironment::WriteFile(path, program);
    ASSERT_TRUE(frame->OpenFile(QString::fromStdString(path), false));
    QApplication::processEvents();
    ASSERT_EQ(frame->Symbols().CodeSections().size(), 1u);
    Menu(ID_VIEW_DISASSEMBLY);
    frame->MoveCursorTo(0x54);
    QApplication::processEvents();
    EXPECT_EQ(Dock()->windowTitle(), "Disassembly - x86-32 (code section at 0x8048054)");
    EXPECT_EQ(Cell(0, 0), "0x8048054");
    EXPECT_EQ(RowAt(Dock()->Rows().size() - 1).offset + RowAt(Dock()->Rows().size() - 1).length, 0x54u + 9)
        << "the section's nine bytes and no more";
}

TEST_F(DisasmDockTest, TheChoicesAndTheDockAreKeptInTheSettings) {
    Open(Bytes{0x03, 0xe0, 0x00, 0x08});
    Menu(ID_VIEW_DISASSEMBLY);
    Dock()->ArchitectureBox()->setCurrentText("mips32be");
    EXPECT_EQ(Cell(0, 2).left(2), "jr");
    tools->Shutdown();
    EXPECT_EQ(frame->Settings().disasmShown, 1);
    EXPECT_EQ(frame->Settings().disasmArch, "mips32be");
    EXPECT_EQ(frame->Settings().disasmBase, 0x1000);
    tools.reset();
    tools = std::make_unique<CDisasmTools>(*frame);
    ASSERT_NE(Dock(), nullptr);
    EXPECT_TRUE(Dock()->isVisible());
    EXPECT_EQ(Dock()->ArchitectureBox()->currentText(), "mips32be");
    EXPECT_EQ(Cell(0, 2).left(2), "jr");
    Menu(ID_VIEW_DISASSEMBLY);
    tools->Shutdown();
    EXPECT_EQ(frame->Settings().disasmShown, 0);
}

} // namespace
