/*
 * Checks the highlight of bytes that change outside the editor: a byte another process or a loaded
 * library alters between two refreshes is painted in the change colour, fading over kDurationMs,
 * while bytes the user types are not. The fixture gives the highlight its member now as clock, so
 * tests move time by hand, and ExpectChangeHighlighted stops the refresh timer so that only
 * explicit RefreshSource calls compare bytes. SharingChild gives a forked child a shared page that
 * the test writes into. A last test drives CChangeHighlight alone through Note, Strength, Advance
 * and Forget.
 */
#include "FrameFixture.h"
#include "support/WaitingChild.h"

#include "app/CProcessTools.h"
#include "settings/CommandIds.h"
#include "utilities/CProcessController.h"
#include "view/CChangeHighlight.h"
#include "view/CDataPainter.h"

#include <QTest>
#include <cerrno>
#include <dlfcn.h>
#include <functional>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process sharing a page with this one: what the test writes into the page changes the child's memory
// behind the editor's back.
class SharingChild {
public:
    // The page is shared and filled before the fork, so the child starts with these bytes and
    // every later write by the test reaches the child's memory; i * 3 + 7 keeps neighbouring bytes
    // different.
    SharingChild() {
        page = static_cast<unsigned char*>(
            ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        for (int i = 0; i < 4096; ++i) {
            page[i] = static_cast<unsigned char>(i * 3 + 7);
        }
        pid = waiting.Fork();
    }
    ~SharingChild() {
        waiting.End();
        pid = -1;
        ::munmap(page, 4096);
    }
    // The page's address in this process, and in the child too, since a forked child keeps its
    // mappings at the same addresses.
    uint64_t Address() const { return reinterpret_cast<uintptr_t>(page); }

    unsigned char* page = nullptr;
    WaitingChild waiting;
    pid_t pid = -1;
};

class ChangeHighlightTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // Time for the highlight now comes only from now, which the tests advance by hand.
        View()->Changes().SetClock([this] { return now; });
    }
    // Reads one pixel in from the cell's top-left corner as the cell's background.
    QColor Background(const QRect& cell) {
        return View()->Surface().pixelColor(cell.left() + 1, cell.top() + 1);
    }
    QColor HexBackground(uint64_t offset) {
        return Background(CDataPainter::CellRect(View()->Inputs(), View()->View(0), 0, offset));
    }
    QColor TextBackground(uint64_t offset) {
        return Background(CDataPainter::TextCellRect(View()->Inputs(), View()->View(0), 0, offset));
    }

    // change() alters the byte at offset behind the editor's back. The refresh after it paints the byte's
    // cells in the change colour, its unchanged neighbour not; the colour fades and is gone after the moment.
    void ExpectChangeHighlighted(uint64_t offset, const std::function<void()>& change) {
        // Without the timer no refresh comes between the steps below, so each comparison sees
        // exactly the change made before it.
        frame->StopRefreshTimer();
        // The cursor is put 40 bytes past, so its own cell is not among the cells compared.
        View()->MoveCursorTo(0, offset + 40);
        frame->RefreshSource();
        const QColor plain = HexBackground(offset);
        ASSERT_NE(plain, CDataPainter::ChangeColor());
        ASSERT_EQ(HexBackground(offset + 1), plain);
        frame->RefreshSource();
        EXPECT_EQ(HexBackground(offset), plain) << "nothing changed between two refreshes";

        change();
        now += 100;
        frame->RefreshSource();
        EXPECT_EQ(HexBackground(offset), CDataPainter::ChangeColor()) << "just changed";
        EXPECT_EQ(TextBackground(offset), CDataPainter::ChangeColor()) << "its character too";
        EXPECT_EQ(HexBackground(offset + 1), plain) << "the unchanged neighbour";
        // offset - 1 is sampled too, so offset must be at least 1; the callers pass the data
        // offset of page byte 100 and offset 300.
        EXPECT_EQ(HexBackground(offset - 1), plain);

        now += CChangeHighlight::kDurationMs / 2;
        frame->RefreshSource();
        const QColor fading = HexBackground(offset);
        EXPECT_NE(fading, plain) << "still shown half-way";
        EXPECT_NE(fading, CDataPainter::ChangeColor()) << "but fading";

        // Another full duration past the half-way point, so the moment is surely over.
        now += CChangeHighlight::kDurationMs;
        frame->RefreshSource();
        EXPECT_EQ(HexBackground(offset), plain) << "the moment has passed";
        EXPECT_EQ(TextBackground(offset), TextBackground(offset + 1));
    }

    // Opens the child's memory through File > Open Process; offset receives the data offset of the byte at
    // position 100 of the shared page.
    void OpenChild(const SharingChild& child, uint64_t& offset) {
        // The chooser returns the child's pid, so Open Process picks the child without asking.
        window->ProcessTools().Controller().SetChooser([&child] { return static_cast<int>(child.pid); });
        ASSERT_TRUE(frame->Commands().Execute(ID_OPEN_PROCESS));
        QApplication::processEvents();
        ASSERT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join("\n").toStdString();
        uint64_t run = 0;
        // Maps the child's address to the data offset the view shows; the run length it also
        // returns is not used.
        ASSERT_TRUE(frame->Store().Source()->OffsetOf(child.Address() + 100, offset, run));
    }

    // Time starts at 1000 ms; the tests only ever add to it.
    int64_t now = 1000;
};

TEST_F(ChangeHighlightTest, ABytesAProcessChangesIsHighlightedForAMoment) {
    SharingChild child;
    uint64_t offset = 0;
    ASSERT_NO_FATAL_FAILURE(OpenChild(child, offset));
    ExpectChangeHighlighted(offset,
                            [&child] { child.page[100] = static_cast<unsigned char>(~child.page[100]); });
}

TEST_F(ChangeHighlightTest, WhatTheUserTypesIntoAProcessIsNotShownAsItsChange) {
    SharingChild child;
    uint64_t offset = 0;
    ASSERT_NO_FATAL_FAILURE(OpenChild(child, offset));
    frame->StopRefreshTimer();
    View()->MoveCursorTo(0, offset);
    frame->RefreshSource();
    // The neighbour gives the plain colour, since the cursor sits on offset itself.
    const QColor plain = HexBackground(offset + 1);
    // Two hex digits typed at the cursor write the one byte 0xAB into the child's page.
    QTest::keyClicks(View(), "AB");
    QApplication::processEvents();
    ASSERT_EQ(child.page[100], 0xAB) << "typed into the process";
    now += 100;
    frame->RefreshSource();
    EXPECT_EQ(HexBackground(offset), plain) << "the user's own byte";
    child.page[101] = static_cast<unsigned char>(~child.page[101]);
    now += 100;
    frame->RefreshSource();
    EXPECT_EQ(HexBackground(offset + 1), CDataPainter::ChangeColor()) << "the process's byte beside it";
}

// The byte is altered through the library's own KVRWRITE entry, not through the store, so the
// store sees it only at the next refresh; 4096 bytes of library memory keep offset 300 in range.
TEST_F(ChangeHighlightTest, AByteALibraryChangesIsHighlightedForAMoment) {
    const std::string library = std::string(KIVRAN_LIB_DIR) + "/libkvrdll.so";
    ASSERT_EQ(::access(library.c_str(), R_OK), 0) << library << " missing: build the kvrdll target";
    DataSourceSettings settings = frame->Store().Settings();
    settings.dllFileName = library;
    settings.dllMemorySize = 4096;
    frame->Store().SetSettings(settings);
    ASSERT_TRUE(frame->Store().AttachSource(CDataStore::kModeDll).success);
    void* handle = ::dlopen(library.c_str(), RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    using Write = int32_t (*)(uint64_t, unsigned char*, uint64_t);
    auto write = reinterpret_cast<Write>(::dlsym(handle, "KVRWRITE"));
    ASSERT_NE(write, nullptr);
    ExpectChangeHighlighted(300, [&] {
        unsigned char byte = 0;
        ASSERT_EQ(frame->Store().ReadData(300, &byte, 1), 1u);
        byte = static_cast<unsigned char>(~byte);
        ASSERT_EQ(write(300, &byte, 1), 1);
    });
    ::dlclose(handle);
}

// Note takes (offset, value) pairs seen by one refresh; only offsets present in both the last and
// the current Note are compared. Here 10 kept 1, 11 went from 2 to 5, 12 is not seen and 13 is
// new, so only 11 is at full strength.
TEST(ChangeHighlight, ComparesOnlyBytesSeenByBothRefreshesAndFades) {
    int64_t now = 0;
    CChangeHighlight changes;
    changes.SetClock([&now] { return now; });
    changes.Note({{10, 1}, {11, 2}, {12, 3}});
    EXPECT_TRUE(changes.Empty()) << "the first refresh has nothing to compare with";
    now = 100;
    // 11 changed, 12 is no longer seen, 13 comes into view with a value never seen before.
    changes.Note({{13, 9}, {11, 5}, {10, 1}});
    EXPECT_EQ(changes.Strength(10), 0.0);
    EXPECT_EQ(changes.Strength(11), 1.0);
    EXPECT_EQ(changes.Strength(13), 0.0);
    now = 100 + CChangeHighlight::kDurationMs / 2;
    // Half the duration gone, 11 stands at 0.5; Advance is true while some highlight is still
    // fading.
    EXPECT_TRUE(changes.Advance());
    EXPECT_DOUBLE_EQ(changes.Strength(11), 0.5);
    // Changed again: its moment starts anew.
    changes.Note({{11, 6}, {12, 3}});
    EXPECT_EQ(changes.Strength(11), 1.0);
    now += CChangeHighlight::kDurationMs;
    // Past the duration Advance returns false and 11 drops to 0.
    EXPECT_FALSE(changes.Advance());
    EXPECT_EQ(changes.Strength(11), 0.0);
    changes.Note({{11, 7}});
    // 11 changed from 6 to 7 just before, yet Forget leaves nothing highlighted and nothing to
    // compare the next Note with.
    changes.Forget();
    EXPECT_TRUE(changes.Empty());
    changes.Note({{11, 8}});
    EXPECT_TRUE(changes.Empty()) << "nothing is compared with what came before Forget";
}

} // namespace
