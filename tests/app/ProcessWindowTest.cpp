/*
 * Drives the editor window against live child processes: opening one by pid, reading and typing
 * into its memory, listing its mappings, jumping by virtual address and following mappings as they
 * change. Child maps a page of known bytes and a page past a file's end before forking, so the
 * parent knows the addresses the child holds. MappingChild forks a child that unmaps and remaps a
 * page when told through a pipe, and answers once it has done so. Each test builds such a child
 * and hands its pid to the open-process command through the controller's chooser. It then checks
 * the store, view, status panes and docks through the fixture's frame.
 */
#include "FrameFixture.h"
#include "support/WaitingChild.h"

#include "app/CProcessTools.h"
#include "settings/CommandIds.h"
#include "utilities/COpenProcessDlg.h"
#include "utilities/CProcessController.h"
#include "utilities/CRegionsController.h"
#include "view/CColorStsBar.h"
#include "view/CDataPainter.h"
#include "view/CJumpDlg.h"
#include "view/CStatusPanes.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process whose page of known bytes lies at the address it has here: mapped before the fork.
class Child {
public:
    Child() {
        // The page is MAP_PRIVATE, so after the fork parent and child each have their own copy;
        // writes made into the child's memory leave this one as it was, which the first test
        // checks.
        page = static_cast<unsigned char*>(
            ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        for (int i = 0; i < 4096; ++i) {
            // Byte i holds i*5+1 truncated to a byte: byte 10 is 51 (0x33), byte 100 is 501 mod
            // 256 = 245. The tests compute the same expression to know what the child holds.
            page[i] = static_cast<unsigned char>(i * 5 + 1);
        }
        // Two pages over a file of one: the second cannot be read.
        char path[] = "/tmp/kivran-window-process-XXXXXX";
        // mkstemp replaces the X's with a unique name and opens the file; unlinking it at once
        // leaves only the descriptor, so no file stays behind in /tmp.
        const int fd = ::mkstemp(path);
        ::unlink(path);
        // The file is made one page long while the mapping covers two, so the mapping's second
        // page lies past the file's end; if ftruncate fails, pastEnd stays null.
        if (::ftruncate(fd, 4096) == 0) {
            pastEnd = static_cast<unsigned char*>(::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
        }
        ::close(fd);
        // Forking after both mappings are made gives the child the same virtual addresses, which
        // is what lets the tests turn Address() into offsets of the child's data.
        pid = waiting.Fork();
    }
    ~Child() {
        End();
        ::munmap(page, 4096);
        ::munmap(pastEnd, 8192);
    }
    // Ends the waiting child and forgets its pid; tests call it to make a pid stale or to let the
    // window notice the end.
    void End() {
        waiting.End();
        pid = -1;
    }
    // The page's address in this process, which is also its address in the child.
    uint64_t Address() const { return reinterpret_cast<uintptr_t>(page); }

    unsigned char* page = nullptr;
    unsigned char* pastEnd = nullptr;
    WaitingChild waiting;
    pid_t pid = -1;
};

// A child process that unmaps and maps a page on command. Three pages at Page(0): a writable page, a page
// that cannot be read and another writable page, so that the first lies before the third in the data.
class MappingChild {
public:
    // The middle page is made PROT_NONE before the fork, so the child inherits three pages of
    // which only the first and third can be read.
    MappingChild() {
        base = static_cast<unsigned char*>(
            ::mmap(nullptr, 3 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ::mprotect(base + 4096, 4096, PROT_NONE);
        // If either pipe cannot be made, no child is started and pid stays -1, which the
        // destructor checks before closing and waiting.
        if (::pipe(commands) != 0 || ::pipe(acks) != 0) {
            return;
        }
        pid = ::fork();
        // The child never returns from Serve; the parent keeps the write end of commands and the
        // read end of acks and closes the other two, so each pipe has one writer and one reader.
        if (pid == 0) {
            Serve();
        }
        ::close(commands[0]);
        ::close(acks[1]);
    }
    ~MappingChild() {
        // Closing the command pipe makes the child's read return 0, so its loop ends and it exits;
        // waitpid then reaps it before the pages are unmapped here.
        if (pid > 0) {
            ::close(commands[1]);
            ::close(acks[0]);
            ::waitpid(pid, nullptr, 0);
        }
        ::munmap(base, 3 * 4096);
    }
    // Page(0) is the page that 'u' and 'm' act on, Page(1) the one that cannot be read and Page(2)
    // the other writable one; with base 0x7f0000000000, Page(2) is 0x7f0000002000.
    uint64_t Page(int index) const { return reinterpret_cast<uintptr_t>(base) + 4096 * index; }
    // 'u' unmaps the first page, 'm' maps it again; returns once the child has done it.
    bool Command(char command) {
        char ack = 0;
        // The write and the read must each move one byte; the read waits for the child's echo, so
        // the mapping change is done before a refresh looks at it.
        return ::write(commands[1], &command, 1) == 1 && ::read(acks[0], &ack, 1) == 1;
    }

    pid_t pid = -1;

private:
    // Runs only in the child: reads one command byte at a time and echoes it back once the mapping
    // is changed, then leaves with _exit, which skips the destructors and exit handlers inherited
    // from the test program.
    [[noreturn]] void Serve() {
        ::close(commands[1]);
        ::close(acks[0]);
        char command = 0;
        while (::read(commands[0], &command, 1) == 1) {
            // Any byte other than 'u' maps the first page again: MAP_FIXED puts a fresh
            // zero-filled page back at base, so the page's earlier bytes are not restored.
            if (command == 'u') {
                ::munmap(base, 4096);
            } else {
                ::mmap(base, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            }
            // A failed echo means the parent's end is gone, so the child stops serving.
            if (::write(acks[1], &command, 1) != 1) {
                break;
            }
        }
        ::_exit(0);
    }

    unsigned char* base = nullptr;
    // commands carries command bytes from parent to child and acks the echoes back; index 0 is
    // each pipe's read end, 1 its write end.
    int commands[2] = {-1, -1};
    int acks[2] = {-1, -1};
};

class ProcessWindowTest : public FrameFixture {
protected:
    void OpenProcess(int pid) {
        // ID_OPEN_PROCESS opens the pid the controller's chooser returns, here the given one;
        // processEvents lets queued work from the opening run before the test checks the window.
        window->ProcessTools().Controller().SetChooser([pid] { return pid; });
        ASSERT_TRUE(frame->Commands().Execute(ID_OPEN_PROCESS));
        QApplication::processEvents();
    }
    uint64_t OffsetOf(uint64_t address) {
        uint64_t offset = 0;
        uint64_t run = 0;
        // The source maps a virtual address in the child to an offset in the data and also gives a
        // run length, which is ignored here; a failed lookup fails the test and returns 0.
        EXPECT_TRUE(frame->Store().Source()->OffsetOf(address, offset, run));
        return offset;
    }
    // Go To with an address typed into the dialog.
    void JumpTo(uint64_t address) {
        // The zero-delay timer fires once the command below shows the Go To dialog modally, inside
        // its event loop; it types the address in hex with offset 0 and accepts, so 0x7f0000002123
        // is typed as 7f0000002123.
        QTimer::singleShot(0, [address] {
            auto* dialog = qobject_cast<CJumpDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->AddressField()->setText(QString::number(address, 16));
            dialog->OffsetField()->setText("0");
            dialog->accept();
        });
        frame->OnCommand(ID_JUMP_TO);
        QApplication::processEvents();
    }
    QString AddressPane() { return frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneAddress); }
};

TEST_F(ProcessWindowTest, OpensAProcessShowsItsAddressesAndTypesIntoIt) {
    Child child;
    OpenProcess(child.pid);
    ASSERT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join("\n").toStdString();
    EXPECT_TRUE(frame->windowTitle().contains(QString("pid %1").arg(child.pid)))
        << frame->windowTitle().toStdString();
    EXPECT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneSource), "PROC");
    // The address column is as wide as the highest virtual address, not as the size of the data.
    const IDataSource* source = frame->Store().Source();
    // The address of the last data offset is the highest address shown.
    const uint64_t highest = source->AddressOf(frame->Store().GetDataSize() - 1);
    int digits = 0;
    // Counts hex digits by shifting four bits at a time: 0x7ffd12345000 takes 12 shifts to reach
    // zero, so 12 digits.
    for (uint64_t a = highest; a != 0; a >>= 4) {
        ++digits;
    }
    EXPECT_EQ(View()->Geometry().addressDigits, digits);
    EXPECT_EQ(View()->Inputs().addresses, source);

    // Typing over a byte writes into the child, each digit one undo step.
    const uint64_t at = OffsetOf(child.Address() + 10);
    // The cursor is placed on the child's byte 10, which holds 51.
    View()->MoveCursorTo(0, at);
    // Typing 'a' makes the byte 0x0A and 'b' shifts it on to 0xAB, as the two undo steps below
    // show.
    Type("ab");
    unsigned char byte = 0;
    ASSERT_EQ(frame->Store().ReadData(at, &byte, 1), 1u);
    EXPECT_EQ(byte, 0xAB);
    // The write went into the child's private copy, so this process's page still holds 51.
    EXPECT_EQ(child.page[10], static_cast<unsigned char>(10 * 5 + 1)) << "our own copy stays";
    ASSERT_TRUE(frame->Commands().Execute(ID_UNDO));
    ASSERT_EQ(frame->Store().ReadData(at, &byte, 1), 1u);
    EXPECT_EQ(byte, 0x0A);
    ASSERT_TRUE(frame->Commands().Execute(ID_UNDO));
    ASSERT_EQ(frame->Store().ReadData(at, &byte, 1), 1u);
    EXPECT_EQ(byte, static_cast<unsigned char>(10 * 5 + 1));
}

TEST_F(ProcessWindowTest, BytesThatCannotBeReadAreShownAsQuestionMarksAndCannotBeTypedOver) {
    Child child;
    OpenProcess(child.pid);
    ASSERT_TRUE(prompt.messages.isEmpty());
    // pastEnd + 4096 is the start of the page past the file's end, so readable+15 is the file's
    // last byte and readable+16 the first byte that cannot be read.
    const uint64_t readable = OffsetOf(reinterpret_cast<uintptr_t>(child.pastEnd) + 4096 - 16);
    View()->MoveCursorTo(0, readable);
    QApplication::processEvents();
    View()->RepaintAll();
    const PaneView& view = View()->View(0);
    ASSERT_FALSE(view.unreadable.empty());
    // The unreadable flags are indexed from the pane's first shown offset, so first is where
    // readable falls among them.
    const uint64_t first = readable - view.firstOffset;
    EXPECT_EQ(view.unreadable[first + 15], 0) << "the file's last byte is read";
    EXPECT_EQ(view.unreadable[first + 16], 1) << "the page past the file's end is not";
    // The half-open range from readable+16 to readable+17 covers just that one byte.
    EXPECT_TRUE(CDataPainter::Unreadable(view, readable + 16, readable + 17));
    EXPECT_GT(view.count, first + 16) << "the rows after it are still laid out";
    // Typing on the unreadable byte must leave the undo history's record count as it was.
    const uint64_t before = frame->Store().UndoHistory().RecordCount();
    View()->MoveCursorTo(0, readable + 16);
    Type("12");
    EXPECT_EQ(frame->Store().UndoHistory().RecordCount(), before) << "nothing was written";
}

TEST_F(ProcessWindowTest, TheRegionsDockListsTheMappingsFollowsTheCursorAndJumps) {
    Child child;
    OpenProcess(child.pid);
    ASSERT_TRUE(prompt.messages.isEmpty());
    ASSERT_TRUE(frame->Commands().Execute(ID_VIEW_REGIONS));
    CRegionsController& regions = window->ProcessTools().Regions();
    ASSERT_TRUE(regions.IsShown());
    QTableWidget* table = regions.Table();
    const std::vector<SourceRegion>& mappings = frame->Store().Source()->Regions();
    ASSERT_EQ(table->rowCount(), static_cast<int>(mappings.size()));
    // The child's page may have been merged with a neighbouring mapping: the row that holds it.
    int pageRow = -1;
    // If several rows contain the page, the last one is kept; the assert below fails if none does.
    for (int row = 0; row < table->rowCount(); ++row) {
        const MemoryMapping& m = mappings[static_cast<size_t>(row)].mapping;
        if (m.start <= child.Address() && child.Address() < m.end) {
            pageRow = row;
        }
    }
    ASSERT_GE(pageRow, 0);
    const uint64_t start = mappings[static_cast<size_t>(pageRow)].mapping.start;
    // Column 0 shows the mapping's start in upper-case hex after 0x, column 2 its permissions; the
    // anonymous private page is read-write.
    EXPECT_EQ(table->item(pageRow, 0)->text(), "0x" + QString::number(start, 16).toUpper());
    EXPECT_EQ(table->item(pageRow, 2)->text(), "rw-p");

    // Return on the page's row puts the cursor at its first byte; the dock then selects the row holding it.
    table->setFocus();
    table->selectRow(pageRow);
    // Return on the selected row moves the cursor to the first byte of that mapping.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(Cursor(), OffsetOf(start));
    View()->MoveCursorTo(0, 0);
    // As the checks show, updating the address pane also makes the dock's current row the one
    // holding the cursor.
    frame->ShowAddressPane();
    EXPECT_EQ(table->currentRow(), 0) << "the first readable mapping holds offset 0";
    View()->MoveCursorTo(0, OffsetOf(child.Address() + 100));
    frame->ShowAddressPane();
    EXPECT_EQ(table->currentRow(), pageRow);
}

TEST_F(ProcessWindowTest, TheTitleSaysWhenTheProcessEnded) {
    Child child;
    const int pid = child.pid;
    OpenProcess(pid);
    ASSERT_TRUE(prompt.messages.isEmpty());
    // Once the child is gone, the check waits up to 5000 ms for the title to change.
    child.End();
    // The refresh timer looks at the process again.
    QTRY_VERIFY_WITH_TIMEOUT(frame->windowTitle().contains("has ended"), 5000);
    EXPECT_TRUE(frame->windowTitle().contains(QString("The process %1 has ended").arg(pid)));
}

TEST_F(ProcessWindowTest, AProcessThatCannotBeOpenedIsNamedAndTheDataStays) {
    // 100 bytes are opened first, so the failed open can be seen to leave them in file mode.
    Open(100);
    Child child;
    const int pid = child.pid;
    // The child is ended before the open, so its pid no longer names a process and the open must
    // fail with one message.
    child.End();
    OpenProcess(pid);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], QString("No such process: %1").arg(pid));
    EXPECT_EQ(frame->Store().Mode(), CDataStore::kModeFile);
    EXPECT_EQ(frame->Store().GetDataSize(), 100u);
}

TEST_F(ProcessWindowTest, RunProgramStartsAChildAndOpensIt) {
    // cat waits on the input the editor holds for it.
    ASSERT_TRUE(window->ProcessTools().Controller().RunProgram("/bin/cat"));
    ASSERT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join("\n").toStdString();
    EXPECT_EQ(frame->Store().Mode(), CDataStore::kModeProcess);
    EXPECT_TRUE(frame->windowTitle().contains("(cat)")) << frame->windowTitle().toStdString();
    // A path that cannot be started returns false and adds one message naming it.
    EXPECT_FALSE(window->ProcessTools().Controller().RunProgram("/nonexistent/program"));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_TRUE(prompt.messages[0].startsWith("Cannot start the program: /nonexistent/program"));
}

TEST_F(ProcessWindowTest, GoToAndTheAddressPaneUseVirtualAddresses) {
    MappingChild child;
    OpenProcess(child.pid);
    ASSERT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join("\n").toStdString();
    // With the refresh timer stopped, the source is not refreshed between the steps below.
    frame->StopRefreshTimer();
    // The dialog offers the cursor's address.
    QTimer::singleShot(0, [this] {
        auto* dialog = qobject_cast<CJumpDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const uint64_t shown = frame->Store().Source()->AddressOf(Cursor());
        EXPECT_EQ(dialog->AddressField()->text().toULongLong(nullptr, 16), shown);
        dialog->reject();
    });
    frame->OnCommand(ID_JUMP_TO);
    QApplication::processEvents();

    // 0x123 bytes into the third page, a readable one.
    const uint64_t target = child.Page(2) + 0x123;
    JumpTo(target);
    EXPECT_EQ(Cursor(), OffsetOf(target));
    // The address pane shows the address in upper-case hex after 0x, e.g. "0x7F0000002123".
    EXPECT_EQ(AddressPane(), "0x" + QString::number(target, 16).toUpper());
    // An address that is not mapped goes to the next one that is.
    JumpTo(child.Page(1) + 5);
    EXPECT_EQ(Cursor(), OffsetOf(child.Page(2)));
}

TEST_F(ProcessWindowTest, TheCursorKeepsItsAddressAndTheScrollRangeFollowsWhenMappingsChange) {
    MappingChild child;
    OpenProcess(child.pid);
    ASSERT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join("\n").toStdString();
    frame->StopRefreshTimer();
    const uint64_t target = child.Page(2) + 0x123;
    // The cursor is put 0x123 bytes into Page(2), which lies after the page that will come and go.
    View()->MoveCursorTo(0, OffsetOf(target));
    const uint64_t size = frame->Store().GetDataSize();
    struct Case {
        char command;
        uint64_t size;
    };
    // 'u' takes one page out of the data, so it shrinks by 4096; 'm' puts it back and the size
    // returns to its start. In both cases the cursor keeps its virtual address while its offset
    // moves by 4096.
    for (const Case& c : {Case{'u', size - 4096}, Case{'m', size}}) {
        ASSERT_TRUE(child.Command(c.command));
        frame->RefreshSource();
        EXPECT_EQ(frame->Store().GetDataSize(), c.size) << c.command;
        EXPECT_EQ(frame->Store().Source()->AddressOf(Cursor()), target) << c.command;
        EXPECT_EQ(AddressPane(), "0x" + QString::number(target, 16).toUpper()) << c.command;
        EXPECT_TRUE(View()->IsVisible(0, Cursor())) << c.command;
        // The last top row is the layout's total rows for the new size less the pane's rows, so
        // the scroll range follows the data.
        EXPECT_EQ(View()->MaxTopRow(0),
                  frame->Session().Layout().TotalRows(c.size) - static_cast<uint64_t>(View()->PaneRows(0)))
            << c.command;
    }
    // Marks keep their addresses with their names; a mark on a page that goes is dropped with it.
    CDataStore& store = frame->Store();
    // One mark on the page that will go, and one named mark on target.
    ASSERT_TRUE(store.AddMark(OffsetOf(child.Page(0) + 5)));
    ASSERT_TRUE(store.AddMark(OffsetOf(target)));
    ASSERT_TRUE(store.SetMarkName(OffsetOf(target), "counter"));
    ASSERT_TRUE(child.Command('u'));
    frame->RefreshSource();
    // OffsetOf is asked after the refresh, so it gives target's new offset; the mark on the
    // unmapped page is gone.
    ASSERT_EQ(store.Marks(), std::vector<uint64_t>{OffsetOf(target)});
    EXPECT_EQ(store.MarkName(0), "counter");
    ASSERT_TRUE(child.Command('m'));
    frame->RefreshSource();
    // Mapping the page again does not bring the dropped mark back.
    ASSERT_EQ(store.Marks(), std::vector<uint64_t>{OffsetOf(target)});
    EXPECT_EQ(store.MarkName(0), "counter");

    // The cursor's own page goes: it moves on to the next mapped address.
    View()->MoveCursorTo(0, OffsetOf(child.Page(0) + 8));
    ASSERT_TRUE(child.Command('u'));
    frame->RefreshSource();
    // Page(1) is not in the data, as the Go To test shows, so the next mapped address after
    // Page(0) is Page(2)'s start.
    EXPECT_EQ(Cursor(), OffsetOf(child.Page(2)));
}

TEST_F(ProcessWindowTest, TheListNarrowsAsTheFilterIsTyped) {
    // Each entry holds a pid, a name, a user and a command line.
    std::vector<ProcessEntry> entries(3);
    entries[0] = {10, "alpha", "root", "/bin/alpha --serve"};
    entries[1] = {20, "beta", "alice", "/usr/bin/beta"};
    entries[2] = {30, "gamma", "alice", "gamma --alpha"};
    COpenProcessDlg dialog(entries, 1, frame);
    EXPECT_EQ(dialog.Table()->rowCount(), 3);
    QTest::keyClicks(dialog.Filter(), "alpha");
    // "alpha" matches entry 0 by its name and command and entry 2 by its command.
    ASSERT_EQ(dialog.Table()->rowCount(), 2);
    EXPECT_EQ(dialog.SelectedPid(), 10) << "the first match is chosen";
    // With "alpha alice" only gamma stays: it is alice's and has alpha in its command, while alpha
    // belongs to root. As the counts show, each word must match somewhere in a row.
    QTest::keyClicks(dialog.Filter(), " alice");
    ASSERT_EQ(dialog.Table()->rowCount(), 1);
    EXPECT_EQ(dialog.SelectedPid(), 30);
    EXPECT_EQ(dialog.Table()->item(0, 3)->text(), "gamma --alpha");
}

} // namespace
