/*
 * Checks the overview strip and the statistics dialog through the editor's frame and its commands,
 * with data of known content opened by the fixture. The scanner computes a byte class per block on
 * turns given by the event loop, so tests wait with WaitSettled before they read the strip's
 * Blocks() snapshot. The scanner's generation and its count of computed blocks show which work was
 * done or dropped. StatisticsTest adds utility tools over the frame so that a histogram click can
 * fill their find-all panel.
 */
#include "FrameFixture.h"

#include "app/COverviewTools.h"
#include "app/CUtilityTools.h"
#include "data/COverviewScanner.h"
#include "settings/CKeyGroups.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "utilities/CFindResultsModel.h"
#include "view/CEntropyPlot.h"
#include "view/CHistogramPlot.h"
#include "view/CLongTaskProgress.h"
#include "view/COverviewController.h"
#include "view/COverviewStrip.h"
#include "view/CStatisticsController.h"
#include "view/CStatisticsDlg.h"

#include <QAction>
#include <QImage>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>
#include <dlfcn.h>
#include <random>
#include <unistd.h>

// The overview strip and the statistics in the window as the program assembles it, offscreen: the colours of
// the rendered strip over data of known parts, a click that moves the view, work dropped when other data
// replaces the file, only the touched block computed after typing; the statistics' plots and their clicks.
namespace {

// Three parts give 196608 bytes of data, the size the statistics summary reports.
constexpr size_t kPart = 64 * 1024;

std::vector<unsigned char> RandomBytes(size_t size, unsigned seed) {
    // A fixed seed gives the same bytes in every run, so the class of the random part is stable.
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(size);
    for (unsigned char& b : bytes) {
        // The cast keeps bits 9 to 16 of each 32-bit output.
        b = static_cast<unsigned char>(random() >> 9);
    }
    return bytes;
}

std::vector<unsigned char> TextBytes(size_t size) {
    // Every byte comes from this printable line, so any block of it classifies as text.
    const std::string line = "Overview strips show where the text is, 0123456789.\n";
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(line[i % line.size()]);
    }
    return bytes;
}

class OverviewTest : public FrameFixture {
protected:
    COverviewController& Overview() { return window->Overview()->Overview(); }
    COverviewStrip* Strip() { return Overview().Strip(); }
    COverviewScanner* Scanner() { return Overview().Scanner(); }

    // Lets the event loop run (the strip's turns come from its timer) until every block is computed.
    void WaitSettled() {
        // The scanner has up to 30 seconds; afterwards the event loop runs twice more so updates
        // queued by the last block reach the strip.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Scanner()->HasWork(); }, 30000));
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Zeros, text and random bytes, a part each.
    Bytes KnownParts() {
        // Zeros fill the first part, then text and random bytes follow in order.
        Bytes bytes(kPart, 0);
        const Bytes text = TextBytes(kPart);
        const Bytes random = RandomBytes(kPart, 4);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.insert(bytes.end(), random.begin(), random.end());
        return bytes;
    }

    // For part 2 the middle offset is 2 * 65536 + 32768 = 163840, which RowOf maps to a strip row.
    int RowOfPartMiddle(int part) { return Strip()->RowOf(part * kPart + kPart / 2); }
};

TEST_F(OverviewTest, ShownByDefaultBesideTheScrollBarAndToggledByItsCommand) {
    ASSERT_NE(Strip(), nullptr);
    EXPECT_TRUE(Strip()->isVisible());
    QScrollBar* bar = frame->VScroll(0);
    // The strip sits right next to the vertical scroll bar and is taller than it.
    EXPECT_EQ(Strip()->x(), bar->x() + bar->width());
    EXPECT_GT(Strip()->height(), bar->height());
    const int viewWidth = View()->width();

    // Hiding the strip drops its scanner, clears the setting and gives the strip's width back to
    // the view.
    frame->Commands().Execute(ID_VIEW_OVERVIEW);
    QApplication::processEvents();
    EXPECT_FALSE(Strip()->isVisible());
    EXPECT_EQ(Scanner(), nullptr);
    EXPECT_EQ(frame->Settings().overviewShown, 0);
    EXPECT_EQ(View()->width(), viewWidth + COverviewStrip::kWidth);

    frame->Commands().Execute(ID_VIEW_OVERVIEW);
    QApplication::processEvents();
    EXPECT_TRUE(Strip()->isVisible());
    EXPECT_EQ(frame->Settings().overviewShown, 1);
    EXPECT_EQ(View()->width(), viewWidth);
}

TEST_F(OverviewTest, AWindowStartsWithoutTheStripWhenTheSettingsSaySo) {
    CEditorWindow other(&prompt);
    // The setting is changed before Create, so this window starts without a strip while the
    // fixture's window keeps its own.
    other.Frame().Settings().overviewShown = 0;
    ASSERT_TRUE(other.Create());
    EXPECT_FALSE(other.Overview()->Overview().IsShown());
    EXPECT_EQ(other.Overview()->Overview().Strip(), nullptr);
    EXPECT_TRUE(other.Frame().Commands().IsEnabled(ID_VIEW_OVERVIEW));
    EXPECT_FALSE(other.Frame().Commands().IsChecked(ID_VIEW_OVERVIEW));
    EXPECT_TRUE(Overview().IsShown());
    EXPECT_TRUE(frame->Commands().IsChecked(ID_VIEW_OVERVIEW));
}

TEST_F(OverviewTest, TheViewMenuOffersBothCommandsAndTheKeycodePageCanBindThem) {
    // Each menu action carries its command id in data, which labelOf matches.
    QList<QAction*> actions = frame->findChildren<QAction*>();
    auto labelOf = [&](int command) {
        for (QAction* a : actions) {
            if (a->data().toInt() == command) {
                return a->text();
            }
        }
        return QString();
    };
    EXPECT_TRUE(labelOf(ID_VIEW_OVERVIEW).startsWith("Over&view"));
    EXPECT_TRUE(labelOf(ID_VIEW_STATISTICS).startsWith("St&atistics"));
    for (int command : {ID_VIEW_OVERVIEW, ID_VIEW_STATISTICS}) {
        int group = 0;
        int index = -1;
        // Find succeeds only for commands listed in a key group, which is what the key code page
        // offers for binding.
        EXPECT_TRUE(CKeyGroups::Find(static_cast<uint16_t>(command), group, index)) << command;
        EXPECT_EQ(CTextTable::Text(static_cast<TextId>(CKeyGroups::LabelOf(command)), 0).empty(), false);
    }
}

TEST_F(OverviewTest, RenderedCellsShowTheClassOfEachPart) {
    Open(KnownParts());
    WaitSettled();
    ASSERT_EQ(Strip()->Blocks().dataSize, 3 * kPart);
    const QImage image = Strip()->grab().toImage();
    const struct {
        int part;
        ByteClass expected;
    } parts[] = {{0, ByteClass::kZeros}, {1, ByteClass::kText}, {2, ByteClass::kHighEntropy}};
    for (const auto& p : parts) {
        SCOPED_TRACE(p.part);
        const int y = RowOfPartMiddle(p.part);
        // Away from the outline at the edges.
        EXPECT_EQ(QColor(image.pixel(COverviewStrip::kWidth / 2, y)), Strip()->ClassColor(p.expected));
    }
    // The colours differ from each other and from the view's background.
    EXPECT_NE(Strip()->ClassColor(ByteClass::kText), Strip()->ClassColor(ByteClass::kHighEntropy));
    EXPECT_NE(Strip()->ClassColor(ByteClass::kText), Strip()->ClassColor(ByteClass::kZeros));
    // The tool tip names the block under the mouse and the legend.
    const QString tip = Strip()->TipAt(RowOfPartMiddle(2));
    const uint64_t block = Strip()->Blocks().blockSize;
    // Integer division rounds the offset down to its block start; with 4096-byte blocks, 0x28123
    // would give 0x28000.
    const uint64_t start = Strip()->OffsetAt(RowOfPartMiddle(2)) / block * block;
    EXPECT_TRUE(tip.contains("0x" + QString::number(start, 16).toUpper())) << tip.toStdString();
    EXPECT_TRUE(tip.contains("High entropy")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("Mostly printable text")) << tip.toStdString();
}

TEST_F(OverviewTest, TheRowsOnScreenAreOutlinedAndAClickMovesTheView) {
    Open(KnownParts());
    WaitSettled();
    ASSERT_EQ(View()->TopRow(0), 0u);
    QImage image = Strip()->grab().toImage();
    // With the view at row 0, the outline of the rows on screen starts at the top of the strip.
    EXPECT_EQ(image.pixelColor(0, 0), Strip()->OutlineColor());

    const int y = RowOfPartMiddle(2);
    QTest::mouseClick(Strip(), Qt::LeftButton, Qt::NoModifier, QPoint(COverviewStrip::kWidth / 2, y));
    QApplication::processEvents();
    const uint64_t target = Strip()->OffsetAt(y);
    EXPECT_TRUE(View()->IsVisible(0, target));
    EXPECT_GT(View()->TopRow(0), 0u);
    // A click on the strip moves only the view; the cursor stays at offset 0.
    EXPECT_EQ(Cursor(), 0u);
    // The outline moved with the view.
    image = Strip()->grab().toImage();
    uint64_t first = 0, last = 0, lastUnit = 0;
    View()->VisibleRange(0, first, last, lastUnit);
    // One pixel below the first visible row's position is inside the moved outline.
    EXPECT_EQ(image.pixelColor(0, Strip()->RowOf(first) + 1), Strip()->OutlineColor());
    EXPECT_NE(image.pixelColor(0, 0), Strip()->OutlineColor());

    // A drag keeps moving it.
    QTest::mousePress(Strip(), Qt::LeftButton, Qt::NoModifier, QPoint(3, y));
    // The move event carries the left button as held, so the strip treats it as a drag towards row
    // 2.
    QMouseEvent move(QEvent::MouseMove, QPointF(3, 2), Strip()->mapToGlobal(QPointF(3, 2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Strip(), &move);
    QTest::mouseRelease(Strip(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 2));
    EXPECT_TRUE(View()->IsVisible(0, Strip()->OffsetAt(2)));
}

TEST_F(OverviewTest, ReplacingTheFileDropsTheWorkOnTheOldOne) {
    // 32 MiB of random data is large enough that the block count reaches the scanner's maximum.
    Open(RandomBytes(32 << 20, 8));
    const uint64_t oldGeneration = Scanner()->Generation();
    const size_t oldBlocks = Scanner()->Take().BlockCount();
    ASSERT_EQ(oldBlocks, COverviewScanner::kMaxBlocks);
    // Replaced before the event loop gave the worker many turns.
    const std::string path = env.exeDir + "/small.bin";
    TestEnvironment::WriteFile(path, std::string(4096, 'x'));
    ASSERT_TRUE(frame->OpenFile(QString::fromStdString(path), false));
    const uint64_t computedBefore = Scanner()->BlocksComputed();
    // The scanner had not finished the old file when it was replaced, and its generation moved on.
    EXPECT_LT(computedBefore, oldBlocks);
    EXPECT_GT(Scanner()->Generation(), oldGeneration);
    WaitSettled();
    // Only the eight blocks of the new file were computed after it was opened.
    EXPECT_EQ(Scanner()->BlocksComputed() - computedBefore, 4096 / COverviewScanner::kMinBlockSize);
    const COverviewScanner::Snapshot s = Strip()->Blocks();
    EXPECT_EQ(s.dataSize, 4096u);
    // A file of 'x' bytes classifies as text.
    EXPECT_EQ(s.classes.front(), static_cast<uint8_t>(ByteClass::kText));
}

TEST_F(OverviewTest, TypingRecomputesOnlyTheTouchedBlock) {
    Open(Bytes(kPart, 0));
    WaitSettled();
    const uint64_t before = Scanner()->BlocksComputed();
    // Typing "4142" changes only the first bytes, which lie in block 0, so one block is computed
    // again.
    Type("4142");
    WaitSettled();
    EXPECT_EQ(Scanner()->BlocksComputed() - before, 1u);
    EXPECT_EQ(Data()[0], 0x41);
}

TEST_F(OverviewTest, FollowsTheRefreshOfALibrary) {
    const std::string library = std::string(KIVRAN_LIB_DIR) + "/libkvrdll.so";
    ASSERT_EQ(::access(library.c_str(), R_OK), 0) << library << " missing: build the kvrdll target";
    DataSourceSettings settings = frame->Store().Settings();
    settings.dllFileName = library;
    settings.dllMemorySize = 4096;
    frame->Store().SetSettings(settings);
    // Attaching in library mode gives 4096 bytes, and the refresh timer then polls the library's
    // memory.
    ASSERT_TRUE(frame->Store().AttachSource(CDataStore::kModeDll).success);
    frame->StartRefreshTimer();
    WaitSettled();
    ASSERT_EQ(Strip()->Blocks().dataSize, 4096u);
    // The library's memory changes behind the editor's back, as another program would change it: to text, or
    // to zeros when an earlier run in this process left text.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW);
    ASSERT_NE(handle, nullptr);
    using Write = int32_t (*)(uint64_t, unsigned char*, uint64_t);
    auto write = reinterpret_cast<Write>(::dlsym(handle, "KVRWRITE"));
    ASSERT_NE(write, nullptr);
    // The new content is chosen opposite to what is shown, so a change of class is always seen.
    const bool wasText = Strip()->Blocks().classes.front() == static_cast<uint8_t>(ByteClass::kText);
    std::vector<unsigned char> bytes = wasText ? Bytes(4096, 0) : TextBytes(4096);
    const uint8_t expected = static_cast<uint8_t>(wasText ? ByteClass::kZeros : ByteClass::kText);
    ASSERT_EQ(write(0, bytes.data(), bytes.size()), 4096);
    // Up to 10 seconds pass for a refresh to reach the scanner and every block to settle on the
    // new class.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const COverviewScanner::Snapshot s = Strip()->Blocks();
            return s.settled && std::all_of(s.classes.begin(), s.classes.end(),
                                            [expected](uint8_t c) { return c == expected; });
        },
        10000));
    // The timer is stopped before the handle is closed, so no refresh runs during the close.
    frame->StopRefreshTimer();
    ::dlclose(handle);
}

class StatisticsTest : public OverviewTest {
protected:
    void SetUp() override {
        OverviewTest::SetUp();
        // The utility tools hold the fixture's frame, so they are created after the base setup and
        // reset before the base teardown.
        utilities = std::make_unique<CUtilityTools>(*frame);
    }
    void TearDown() override {
        utilities.reset();
        OverviewTest::TearDown();
    }
    CStatisticsController& Statistics() { return window->Overview()->Statistics(); }
    std::unique_ptr<CUtilityTools> utilities;
};

TEST_F(StatisticsTest, WholeDataHistogramClickFindsAllAndGraphClickJumps) {
    Bytes bytes = KnownParts();
    Open(bytes);
    frame->Commands().Execute(ID_VIEW_STATISTICS);
    QApplication::processEvents();
    CStatisticsDlg* dialog = Statistics().Dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    // 196608 is 3 * 65536, the three known parts with nothing selected.
    EXPECT_TRUE(dialog->SummaryText().contains("Whole data of 196608 bytes"))
        << dialog->SummaryText().toStdString();
    // Zeros are the most frequent value.
    EXPECT_TRUE(dialog->SummaryText().contains("Most frequent:  0x00 ("))
        << dialog->SummaryText().toStdString();

    // A click on the bar of 'O' lists every offset of it.
    const int value = 'O';
    CHistogramPlot* histogram = dialog->Histogram();
    // The click hits the centre of the bar for 'O', 20 pixels from the top.
    QTest::mouseClick(histogram, Qt::LeftButton, Qt::NoModifier, QPoint(histogram->BarCenter(value), 20));
    QApplication::processEvents();
    // Every offset holding 'O' is collected from the bytes themselves, to compare with the
    // find-all panel in order.
    std::vector<uint64_t> expected;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == value) {
            expected.push_back(i);
        }
    }
    ASSERT_NE(utilities->FindAll().Panel(), nullptr);
    EXPECT_EQ(utilities->FindAll().Panel()->Model()->Offsets(), expected);

    // A click on the graph's last third moves the cursor into the random part.
    CEntropyPlot* graph = dialog->EntropyGraph();
    // The part at five sixths of the graph lies in its last third, the random part; PartAt maps
    // the x back to its index.
    const int x = graph->PartCenter(graph->Parts().size() * 5 / 6);
    const int index = graph->PartAt(x);
    ASSERT_GE(index, 0);
    QTest::mouseClick(graph, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
    QApplication::processEvents();
    EXPECT_EQ(Cursor(), graph->Parts()[static_cast<size_t>(index)].offset);
    // The cursor lands at the part's offset, at or past 131072, where the random bytes begin.
    EXPECT_GE(Cursor(), 2 * kPart);
    // Parts of 192 random bytes.
    EXPECT_GT(graph->Parts()[static_cast<size_t>(index)].entropy, 6.5);

    // The plots are saved as an image of their size; a place that cannot be written is reported.
    const QString png = QString::fromStdString(env.exeDir + "/plots.png");
    ASSERT_TRUE(dialog->SavePng(png));
    QImage saved(png);
    EXPECT_EQ(saved.size(), dialog->PlotsImage().size());
    // The directory of this path does not exist, so the save reports failure.
    EXPECT_FALSE(dialog->SavePng(QString::fromStdString(env.exeDir + "/missing/plots.png")));
}

TEST_F(StatisticsTest, EscOnTheProgressStopsALongRun) {
    Open(Bytes(size_t{24} << 20, 0x5A));
    prompt.messages.clear();
    // With no show delay the progress dialog appears as soon as the run starts.
    CLongTaskProgress::SetShowDelayMs(0);
    bool seen = false;
    QTimer poll;
    // A zero-interval timer fires while the statistics command runs its own event loop, finds the
    // visible progress dialog and presses Esc once.
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible() && !seen) {
            seen = true;
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    poll.start(0);
    frame->Commands().Execute(ID_VIEW_STATISTICS);
    poll.stop();
    // The show delay is process-wide and is set back for the tests that follow.
    CLongTaskProgress::SetShowDelayMs(500);
    EXPECT_TRUE(seen);
    EXPECT_EQ(prompt.messages, QStringList{"Cancelled."});
    // A cancelled run leaves no dialog and a single "Cancelled." message.
    EXPECT_EQ(Statistics().Dialog(), nullptr);
}

TEST_F(StatisticsTest, SelectionOnlyAndTheHistogramIsDrawn) {
    Open(KnownParts());
    // The selection runs from 65536 to 66536; the summary reports 1000 bytes from 0x10000 to
    // 0x103E7, because 65536 + 999 = 0x103E7.
    Pane().selAnchor = kPart;
    Pane().selEnd = kPart + 1000;
    frame->Commands().Execute(ID_VIEW_STATISTICS);
    QApplication::processEvents();
    CStatisticsDlg* dialog = Statistics().Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->SummaryText().contains("Selection of 1000 bytes (0x10000 - 0x103E7)"))
        << dialog->SummaryText().toStdString();
    // The entropy graph starts at the selection's first byte.
    EXPECT_EQ(dialog->EntropyGraph()->Parts().front().offset, kPart);
    // Text only: no bar for zero, a bar for the letter 'O'.
    CHistogramPlot* histogram = dialog->Histogram();
    const QImage image = histogram->grab().toImage();
    // Five pixels above the bottom is inside any bar's height but away from the widget's edge.
    const int bottom = histogram->height() - 5;
    // The selected text has no zero bytes, so there is no bar for 0, while the space has one.
    EXPECT_NE(image.pixelColor(histogram->BarCenter(0), bottom), histogram->BarColor());
    EXPECT_EQ(image.pixelColor(histogram->BarCenter(' '), bottom), histogram->BarColor());
}

} // namespace
