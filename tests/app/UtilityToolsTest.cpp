/*
 * Drives find all, checksums and compare with a file through the real window's commands and checks
 * what the user would see. Each command that opens a modal dialog is answered by a zero-delay
 * timer queued before the command; it fires inside the dialog's own event loop, so the test can
 * type into the dialog while OnCommand is still blocked. Hits are read back from the results
 * panel's model and checked against PlainScan, a byte-by-byte reference scan. The large-file tests
 * lower the in-memory size limit so the data is read from disk, then set the progress delay to
 * zero and press Esc through a polling timer. TearDown puts the shared progress delay back for
 * later tests.
 */
#include "FrameFixture.h"

#include "app/CUtilityTools.h"
#include "data/ValueParse.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "utilities/CChecksumDlg.h"
#include "utilities/CFindAllDlg.h"
#include "utilities/CFindResultsModel.h"
#include "utilities/CFindResultsPanel.h"
#include "view/CDataPainter.h"
#include "view/CLongTaskProgress.h"
#include "view/CMenuBuilder.h"
#include "view/CSrcDlg.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <cstring>
#include <functional>

// Find all, checksums and compare with a file on the real window: commands, dialogs answered with keys, the
// results panel, the different data painted and walked, and progress with Esc on data read from disk.
namespace {

using Offsets = std::vector<uint64_t>;
using Bytes = std::vector<unsigned char>;

// Holds a pointer to the window's utility tools, taken once the base fixture has built the window.
class UtilityToolsTest : public FrameFixture {
protected:
    // The base SetUp must run first, because window does not exist before it; tools would
    // otherwise point at nothing.
    void SetUp() override {
        FrameFixture::SetUp();
        tools = &window->Utilities();
    }
    void TearDown() override {
        // The show delay is set through a static call, and tests here set it to 0 or 60000, so
        // without this reset the value would carry into later tests.
        CLongTaskProgress::SetShowDelayMs(500);
        FrameFixture::TearDown();
    }

    // Runs a command that opens a modal dialog, and acts on the dialog once it is up.
    template <typename Dialog> void WithDialog(int command, std::function<void(Dialog*)> act) {
        bool seen = false;
        // The timer is queued before OnCommand and fires inside the modal dialog's nested event
        // loop, while the dialog is the active modal widget. ASSERT_NE inside the lambda only
        // leaves the lambda, so seen is checked afterwards to prove the callback ran at all.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            act(dialog);
        });
        // Returns only after act has closed the dialog, or after the command ended without showing
        // one.
        frame->OnCommand(command);
        EXPECT_TRUE(seen);
    }
    // Types a value into the find-all dialog: the input type chosen with the arrow keys, then Return.
    void FindAllWithKeys(int inputType, const char* value) {
        WithDialog<CFindAllDlg>(ID_FIND_ALL, [&](CFindAllDlg* dialog) {
            // Home selects the first entry, then Down is pressed inputType times, so inputType is
            // the index in the type list, for example kInputUnsignedShort.
            QTest::keyClick(dialog->TypeBox(), Qt::Key_Home);
            for (int i = 0; i < inputType; ++i) {
                QTest::keyClick(dialog->TypeBox(), Qt::Key_Down);
            }
            QTest::keyClicks(dialog->ValueEdit(), value);
            // Return accepts the dialog, which starts the search once OnCommand's dialog closes.
            QTest::keyClick(dialog->ValueEdit(), Qt::Key_Return);
        });
    }
    CFindResultsPanel* Panel() { return tools->FindAll().Panel(); }
    // Yields an empty list before any find all has created the panel, so tests can compare without
    // a null check.
    Offsets Listed() { return Panel() ? Panel()->Model()->Offsets() : Offsets(); }
    Offsets Differences() {
        // Copies the window's difference list into a vector, so it compares directly with Offsets
        // literals.
        const auto& list = frame->Differences().Offsets();
        return Offsets(list.begin(), list.end());
    }
    QColor SurfaceColour(uint64_t offset) {
        // Pending paint events are handled first, so the off-screen surface shows the latest state
        // before a pixel is read.
        QApplication::processEvents();
        const QRect cell = CDataPainter::CellRect(View()->Inputs(), View()->View(0), 0, offset);
        // Reads the pixel one to the right of and one below the cell's top-left corner, where the
        // tests expect to find the cell's background colour.
        return View()->Surface().pixelColor(cell.left() + 1, cell.top() + 1);
    }
    std::string WriteOther(const Bytes& bytes) {
        // The file name is fixed, so each call overwrites the file written by the one before.
        const std::string path = env.exeDir + "/other.bin";
        TestEnvironment::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // Presses Esc on the progress dialog as soon as it shows; true afterwards when it did show.
    void EscOnProgress(QTimer& poll, bool& seen) {
        // seen and poll are captured by reference, so both must outlive the loop; callers stop
        // poll before they leave. The seen check makes sure Esc is pressed only once, even though
        // the timer keeps firing.
        QObject::connect(&poll, &QTimer::timeout, [&seen] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && dialog->isVisible() && !seen) {
                seen = true;
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        // An interval of 0 fires on every pass of any event loop, including the progress dialog's
        // nested one.
        poll.start(0);
    }

    CUtilityTools* tools = nullptr;
};

// Lists every start i where the whole pattern fits below to, overlapping starts included; "aba" in
// "xxabababyyabazzab" gives 2, 4 and 10. to is first clamped to the data size. An empty pattern
// matches at every offset, because memcmp of zero bytes returns 0.
Offsets PlainScan(const Bytes& data, const Bytes& pattern, size_t from = 0, size_t to = SIZE_MAX) {
    Offsets hits;
    to = std::min(to, data.size());
    for (size_t i = from; i + pattern.size() <= to; ++i) {
        if (std::memcmp(data.data() + i, pattern.data(), pattern.size()) == 0) {
            hits.push_back(i);
        }
    }
    return hits;
}

// The bytes of a C string without its terminating zero, so Text("ab") is two bytes long.
Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

TEST_F(UtilityToolsTest, FindAllListsEveryHitAndReturnOrDoubleClickJumps) {
    const Bytes data = Text("xxabababyyabazzab");
    Open(data);
    FindAllWithKeys(kInputText, "aba");
    ASSERT_NE(Panel(), nullptr);
    const Offsets expected = PlainScan(data, Text("aba"));
    ASSERT_EQ(expected, (Offsets{2, 4, 10}));
    // The hits at 2 and 4 share bytes, and the list still has both.
    EXPECT_EQ(Listed(), expected) << "overlapping hits are listed too";
    EXPECT_TRUE(Panel()->isVisible());
    EXPECT_EQ(frame->dockWidgetArea(Panel()), Qt::BottomDockWidgetArea);
    EXPECT_EQ(Panel()->windowTitle(), "Find Results: 3 hits");
    EXPECT_EQ(Panel()->Model()->index(1, 0).data().toString(), "00000004");
    // The context column shows the hit in brackets with up to four bytes on each side; hit 4 spans
    // 4..6, so it shows bytes 0..3 before it and 7..10 after it.
    EXPECT_EQ(Panel()->Model()->index(1, 1).data().toString(), "78 78 61 62 [61 62 61] 62 79 79 61");
    EXPECT_TRUE(prompt.messages.isEmpty());

    QTableView* table = Panel()->Table();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(Cursor(), 4u);
    table->scrollTo(Panel()->Model()->index(2, 1));
    const QRect row2 = table->visualRect(Panel()->Model()->index(2, 1));
    ASSERT_TRUE(table->viewport()->rect().contains(row2.center()));
    // A real double click: the first click, then the second one that the system reports as a double click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row2.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row2.center());
    EXPECT_EQ(Cursor(), 10u);

    // The same command hides and shows the panel in turn.
    frame->OnCommand(ID_VIEW_FIND_RESULTS);
    EXPECT_FALSE(Panel()->isVisible());
    frame->OnCommand(ID_VIEW_FIND_RESULTS);
    EXPECT_TRUE(Panel()->isVisible());
}

TEST_F(UtilityToolsTest, FindAllLooksOnlyInTheSelectionAndNumbersFollowTheByteOrder) {
    Bytes data(64, 0);
    for (size_t at : {0, 10, 30, 50}) {
        // Places 12 34 at offsets 0, 10, 30 and 50.
        data[at] = 0x12;
        data[at + 1] = 0x34;
    }
    Open(data);
    Pane().selAnchor = 40;
    // Anchor 40 and end 8 cover offsets 8 to 40, so only the pairs at 10 and 30 are inside.
    Pane().selEnd = 8;                             // selections may run backwards
    FindAllWithKeys(kInputUnsignedShort, "13330"); // 0x3412: 12 34 in little-endian order
    EXPECT_EQ(Listed(), (Offsets{10, 30}));

    Pane().selAnchor = Pane().selEnd = 0;
    // With the selection cleared the whole data is searched; 4660 is 0x1234, which big-endian
    // order stores as 12 34, so all four pairs match.
    frame->OnCommand(ID_BIG_ENDIAN);
    FindAllWithKeys(kInputUnsignedShort, "4660"); // 0x1234 in big-endian order
    EXPECT_EQ(Listed(), (Offsets{0, 10, 30, 50}));
    EXPECT_EQ(Panel()->windowTitle(), "Find Results: 4 hits");
}

TEST_F(UtilityToolsTest, TheListStopsAtAMillionHitsWithAMessage) {
    // 1000003 equal bytes give 1000003 one-byte hits; only the first million are kept, in order,
    // so the last one listed is at 999999.
    Open(Bytes(1000003, 0x5A));
    FindAllWithKeys(kInputHex, "5A");
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Listed().size(), 1000000u);
    EXPECT_EQ(Listed().back(), 999999u);
    EXPECT_EQ(Panel()->windowTitle(), "Find Results: 1,000,000 hits");
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "The list stops at 1,000,000 hits.");
}

TEST_F(UtilityToolsTest, AValueThatDoesNotParseIsReportedAndTheDialogAsksAgain) {
    Open(Text("abc"));
    int shown = 0;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CFindAllDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ++shown;
        // Home picks the first input type, in which "XYZ" does not parse.
        QTest::keyClick(dialog->TypeBox(), Qt::Key_Home);
        QTest::keyClicks(dialog->ValueEdit(), "XYZ");
        // The parse error is told and the dialog comes back for a correction.
        QTimer::singleShot(0, [&] {
            auto* again = qobject_cast<CFindAllDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(again, nullptr);
            ++shown;
            again->ValueEdit()->clear();
            QTest::keyClicks(again->ValueEdit(), "6362");
            QTest::keyClick(again->ValueEdit(), Qt::Key_Return);
        });
        QTest::keyClick(dialog->ValueEdit(), Qt::Key_Return);
    });
    frame->OnCommand(ID_FIND_ALL);
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(prompt.messages.size(), 1);
    // The message text is compared exactly as the program prints it.
    EXPECT_EQ(prompt.messages[0], "Find illegal charactor");
    EXPECT_EQ(Listed(), Offsets{1}) << "hex 6362 is the number 0x6362, stored 62 63";
}

TEST_F(UtilityToolsTest, TheSearchDialogsFindAllButtonListsAndCloses) {
    const Bytes data = Text("one two one three one");
    Open(data);
    WithDialog<CSrcDlg>(ID_SEARCH, [&](CSrcDlg* dialog) {
        QListWidget* types = dialog->findChild<QListWidget*>("typeList");
        ASSERT_NE(types, nullptr);
        types->setCurrentRow(kInputText);
        QTest::keyClicks(dialog->SearchCombo()->lineEdit(), "one");
        // The Find All button both lists the hits and closes the search dialog, which the next
        // line checks while still inside the callback.
        QTest::mouseClick(dialog->findChild<QPushButton*>("findAllButton"), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(Listed(), PlainScan(data, Text("one")));
    EXPECT_EQ(Listed().size(), 3u);
}

TEST_F(UtilityToolsTest, FindAllInAFileReadFromDiskShowsProgressAndEscStops) {
    DataSourceSettings direct = frame->Store().Settings();
    // A limit of 1 MiB makes the 24 MiB file read from disk instead of memory; the AccessFlags
    // check below confirms this.
    direct.maxFileSizeForMemory = 1 << 20;
    frame->Store().SetSettings(direct);
    Bytes data(size_t{24} << 20, 0);
    // Two hits, one near the start and one near the end, so an early Esc can find only the first.
    data[5] = data[data.size() - 3] = 0xA5;
    Open(data);
    ASSERT_EQ(frame->Store().AccessFlags(), CDataStore::kAccessDirect);
    prompt.messages.clear(); // what opening the file told

    // A delay of 0 shows the progress dialog at once, and the poll then presses Esc on it.
    CLongTaskProgress::SetShowDelayMs(0);
    bool seen = false;
    QTimer poll;
    EscOnProgress(poll, seen);
    FindAllWithKeys(kInputHex, "A5");
    poll.stop();
    EXPECT_TRUE(seen);
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0], "Cancelled.");
    EXPECT_EQ(Listed(), Offsets{5}) << "the hits found before Esc stay listed";

    // A 60 s delay keeps the progress dialog from showing on a normal run, so this run goes to the
    // end and finds both hits.
    CLongTaskProgress::SetShowDelayMs(60000);
    FindAllWithKeys(kInputHex, "A5");
    EXPECT_EQ(Listed(), (Offsets{5, data.size() - 3}));
}

TEST_F(UtilityToolsTest, ChecksumsOfTheSelectionOrTheWholeDataCanBeCopied) {
    Open(Text("abc"));
    // Whole data: the published values for "abc".
    std::vector<std::string> values;
    // Thirteen read-only fields are read in dialog order, and the scope label names what was
    // hashed.
    QString scope;
    WithDialog<CChecksumDlg>(ID_CHECKSUMS, [&](CChecksumDlg* dialog) {
        for (QLineEdit* field : dialog->Fields()) {
            EXPECT_TRUE(field->isReadOnly());
            values.push_back(field->text().toStdString());
        }
        scope = dialog->findChild<QLabel*>("checksumScope")->text();
        // The clipboard is cleared first, so the check below can only pass because of the copy
        // button.
        QApplication::clipboard()->clear();
        QTest::mouseClick(dialog->findChild<QPushButton*>("copy_SHA-256"), Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(),
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(scope, "Whole data of 3 bytes");
    // The published values for "abc", in the order of the dialog.
    EXPECT_EQ(
        values,
        (std::vector<std::string>{
            "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
            "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a"
            "7",
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a"
            "3feebbd454d4423643ce80e2a9ac94fa54ca49f",
            "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532",
            "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934"
            "057340b4cf408d5a56592f8274eec53f0",
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9"
            "518d38aa8dbf1925ab92386edd4009923",
            "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982", "44bc2cf5ad770999",
            "06b05ab6733a618578af5f94892f3950", "352441c2"}));

    // A selection: bytes 1 and 2 only.
    Pane().selAnchor = 1;
    // selEnd is one past the last byte: anchor 1 and end 3 select bytes 1 and 2, which the scope
    // reports as 2 bytes, 00000001 - 00000002.
    Pane().selEnd = 3;
    values.clear();
    WithDialog<CChecksumDlg>(ID_CHECKSUMS, [&](CChecksumDlg* dialog) {
        for (QLineEdit* field : dialog->Fields()) {
            values.push_back(field->text().toStdString());
        }
        scope = dialog->findChild<QLabel*>("checksumScope")->text();
        // Closes the dialog without copying anything.
        dialog->reject();
    });
    EXPECT_EQ(scope, "Selection of 2 bytes (00000001 - 00000002)");
    // What openssl dgst, xxhsum -H64/-H128 and zlib print for "bc".
    EXPECT_EQ(
        values,
        (std::vector<std::string>{
            "5360af35bde9ebd8f01f492dc059593c", "5b2505039ac5af9e197f5dad04113906a9cf9a2a",
            "110dd8ef45f9e4211744e9ead114fec687109936551fedf0c5bf89de",
            "1e0bbd6c686ba050b8eb03ffeedc64fdc9d80947fce821abbe5d6dc8d252c5ac",
            "a58d88077566f7c423cf30d417661d800f34be4c26de5c69df84ca6891518afc9a35afdeacd90deee6649b94ee01990"
            "a",
            "b90715f60d3937afc424af6f41d37bad66117b9618233a70d3d93aceffd596725e9d7e7e03afc30cea118c2bcaf1ee3"
            "1f40d7e6e270ca3576cd95a9ffb3e353d",
            "cbd45ddfa1c1359a0200f47854b18db00a9f71b96372690c3452c5ab6b4c2a3e",
            "da60822bbaf817ad94b724991aed7d4e25d976cb61b5e905792890d635e77334e0c712df7c8a7806bb297887bded161"
            "c987f65ff03c056c9260c400a24d4f7d3",
            "15e44a00ecde05c626bf35b7c76f96d2a6a593add51ec4aa57a3d98b9a3bb8ebd9be3cbded18b701c9bad0f26ceda00"
            "3733a7212be32fd62306141f0ea528517",
            "d6deea643235c10b6c8b1154494a6771d09690d52632c519f2453eac0c0c597b", "bb3f8503e9967519",
            "8c19f5792ebf862e22775e3bd96f68bf", "c2a92b38"}));
}

TEST_F(UtilityToolsTest, ChecksumsOfAFileReadFromDiskStopOnEsc) {
    DataSourceSettings direct = frame->Store().Settings();
    direct.maxFileSizeForMemory = 1 << 20;
    frame->Store().SetSettings(direct);
    // 32 MiB of the same byte, read from disk because of the 1 MiB limit.
    Open(Bytes(size_t{32} << 20, 7));
    ASSERT_EQ(frame->Store().AccessFlags(), CDataStore::kAccessDirect);
    prompt.messages.clear(); // what opening the file told
    CLongTaskProgress::SetShowDelayMs(0);
    bool seen = false;
    QTimer poll;
    EscOnProgress(poll, seen);
    frame->OnCommand(ID_CHECKSUMS);
    poll.stop();
    EXPECT_TRUE(seen);
    // Cancelling the hashing ends the command without ever showing the checksum dialog.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no checksum dialog after Esc";
    EXPECT_EQ(prompt.messages, QStringList{"Cancelled."}) << "as find all and compare with a file say";
}

TEST_F(UtilityToolsTest, CompareWithAFileMarksPaintsAndWalksTheDifferences) {
    Bytes ours(64);
    for (size_t i = 0; i < ours.size(); ++i) {
        ours[i] = static_cast<unsigned char>(i);
    }
    Bytes other = ours;
    // Offsets 3 and 4 form one run of differences and 40 a second run, which gives "runs: 2"; the
    // extra byte at the end is reported only as a size difference, not listed.
    other[3] ^= 1;
    other[4] ^= 1;
    other[40] ^= 1;
    other.push_back(0);
    Open(ours);
    prompt.openName = QString::fromStdString(WriteOther(other));
    frame->OnCommand(ID_COMPARE_FILE);
    EXPECT_EQ(Differences(), (Offsets{3, 4, 40}));
    ASSERT_EQ(prompt.messages.size(), 1);
    EXPECT_EQ(prompt.messages[0],
              "Differing bytes: 3 (runs: 2)\nThe sizes differ: the data has 64 bytes, the file 65 bytes.");
    // A differing byte is painted with bkColor[5], while the unchanged byte at 5 keeps the normal
    // data colour bkColor[0].
    EXPECT_EQ(SurfaceColour(3), CDataPainter::Color(frame->Settings().bkColor[5]));
    EXPECT_EQ(SurfaceColour(5), CDataPainter::Color(frame->Settings().bkColor[0]));

    // From offset 0, Next visits the differences in ascending order.
    frame->MoveCursorTo(0);
    frame->OnCommand(ID_COMPARE_NEXT);
    EXPECT_EQ(Cursor(), 3u);
    frame->OnCommand(ID_COMPARE_NEXT);
    EXPECT_EQ(Cursor(), 4u);
    frame->OnCommand(ID_COMPARE_NEXT);
    EXPECT_EQ(Cursor(), 40u);
    // Reset empties the list and removes the marking from the painted cells.
    frame->OnCommand(ID_COMPARE_RESET);
    EXPECT_TRUE(Differences().empty());
    EXPECT_EQ(SurfaceColour(3), CDataPainter::Color(frame->Settings().bkColor[0]));

    // The same file: no difference, said in the words of the comparison with another copy.
    prompt.openName = QString::fromStdString(WriteOther(ours));
    frame->OnCommand(ID_COMPARE_FILE);
    EXPECT_TRUE(Differences().empty());
    EXPECT_EQ(prompt.messages.back(), "Found no difference");

    // A cancelled chooser compares nothing; a missing file is reported.
    const int told = prompt.messages.size();
    prompt.openName.clear();
    frame->OnCommand(ID_COMPARE_FILE);
    EXPECT_EQ(prompt.messages.size(), told);
    prompt.openName = QString::fromStdString(env.exeDir + "/missing.bin");
    frame->OnCommand(ID_COMPARE_FILE);
    EXPECT_TRUE(prompt.messages.back().startsWith("Cannot read the file: "))
        << prompt.messages.back().toStdString();
}

TEST_F(UtilityToolsTest, CompareWithALargeFileShowsProgressAndEscKeepsWhatWasFound) {
    DataSourceSettings direct = frame->Store().Settings();
    direct.maxFileSizeForMemory = 1 << 20;
    frame->Store().SetSettings(direct);
    Bytes ours(size_t{24} << 20, 0);
    Bytes other = ours;
    // Differences at 2 and at the last byte, so Esc early in the run keeps only offset 2.
    other[2] = 1;
    other.back() = 1;
    Open(ours);
    ASSERT_EQ(frame->Store().AccessFlags(), CDataStore::kAccessDirect);
    prompt.messages.clear(); // what opening the file told
    prompt.openName = QString::fromStdString(WriteOther(other));

    CLongTaskProgress::SetShowDelayMs(0);
    bool seen = false;
    QTimer poll;
    EscOnProgress(poll, seen);
    frame->OnCommand(ID_COMPARE_FILE);
    poll.stop();
    EXPECT_TRUE(seen);
    EXPECT_EQ(Differences(), Offsets{2});
    ASSERT_EQ(prompt.messages.size(), 1);
    // The cancel notice comes first, followed by the count of what was found before Esc.
    EXPECT_EQ(prompt.messages[0], "Cancelled.\nDiffering bytes: 1 (runs: 1)");

    // Run again without progress, the comparison reaches the end and finds both offsets.
    CLongTaskProgress::SetShowDelayMs(60000);
    frame->OnCommand(ID_COMPARE_FILE);
    EXPECT_EQ(Differences(), (Offsets{2, ours.size() - 1}));
}

TEST_F(UtilityToolsTest, TheMenusOfferTheToolsWhereTheyBelong) {
    QList<QAction*> actions = frame->findChildren<QAction*>();
    // Finds an action by the command id stored in its data; it gives an empty string when there is
    // none, so startsWith then fails.
    auto labelOf = [&](int command) {
        for (QAction* a : actions) {
            if (a->data().toInt() == command) {
                return a->text();
            }
        }
        return QString();
    };
    EXPECT_TRUE(labelOf(ID_FIND_ALL).startsWith("Find A&ll"));
    EXPECT_TRUE(labelOf(ID_CHECKSUMS).startsWith("C&hecksums"));
    EXPECT_TRUE(labelOf(ID_COMPARE_FILE).startsWith("Compare with F&ile"));
    EXPECT_TRUE(labelOf(ID_VIEW_FIND_RESULTS).startsWith("Find &Results"));
}

} // namespace

namespace {

// The listed hits belong to the data they were found in: other data empties the list. A change of the
// interface language relabels the panel at once.
TEST_F(UtilityToolsTest, TheResultsFollowTheDataAndTheLanguage) {
    Open(Text("abcabc"));
    FindAllWithKeys(kInputText, "bc");
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Listed(), (Offsets{1, 4}));

    // Language 0 is expected to give the Japanese panel title; ApplyLanguage relabels the open
    // panel without another search.
    CTextTable::SetLanguage(0);
    frame->ApplyLanguage();
    EXPECT_EQ(Panel()->windowTitle(), QString::fromUtf8("検索結果: 2 件"));
    CTextTable::SetLanguage(1);
    frame->ApplyLanguage();
    EXPECT_EQ(Panel()->windowTitle(), "Find Results: 2 hits");

    // Opening other data empties the list, even though "bc" occurs in it too.
    Open(Text("bcbcbc"));
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(Panel()->windowTitle(), "Find Results: 0 hits");
}

} // namespace

namespace {

// Offsets in the tools follow the address radix; one hit is one hit; the counts are written one way.
TEST_F(UtilityToolsTest, OffsetsFollowTheAddressRadixAndOneHitIsOneHit) {
    Open(Text("abcabxyzab"));
    // With decimal addresses the only "c", at 2, is listed as "2", and the title uses the singular
    // "hit".
    frame->OnCommand(ID_ADDRESS_DEC);
    FindAllWithKeys(kInputText, "c");
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->windowTitle(), "Find Results: 1 hit");
    EXPECT_EQ(Panel()->Model()->index(0, 0).data().toString(), "2");
    // "ab" occurs at 0, 3 and 8, so row 2 holds offset 8.
    FindAllWithKeys(kInputText, "ab");
    EXPECT_EQ(Panel()->Model()->index(2, 0).data().toString(), "8");
    // Rows that are already listed are reformatted when the radix changes.
    frame->OnCommand(ID_ADDRESS_HEX);
    EXPECT_EQ(Panel()->Model()->index(2, 0).data().toString(), "00000008") << "the list follows the setting";

    frame->OnCommand(ID_ADDRESS_DEC);
    Pane().selAnchor = 1;
    Pane().selEnd = 3;
    QString scope;
    // The selection 1..3 again covers bytes 1 and 2, and the scope is now written in decimal.
    WithDialog<CChecksumDlg>(ID_CHECKSUMS, [&](CChecksumDlg* dialog) {
        scope = dialog->findChild<QLabel*>("checksumScope")->text();
        dialog->reject();
    });
    EXPECT_EQ(scope, "Selection of 2 bytes (1 - 2)");
}

// Edits before, over and between the hits: the list moves with them, drops what no longer matches, adds what
// now does, and Return on a row always lands on the value.
TEST_F(UtilityToolsTest, TheListFollowsEditsAndEveryRowLandsOnTheValue) {
    Open(Text("xxabyyab"));
    FindAllWithKeys(kInputText, "ab");
    // In "xxabyyab" the hits are at 2 and 6.
    ASSERT_EQ(Listed(), (Offsets{2, 6}));
    View()->setFocus();
    QTest::keyRelease(View(), Qt::Key_Insert); // insert mode
    // Inserting two bytes in front shifts both hits by 2, to 4 and 8.
    Type("4142");                              // "AB" before everything
    EXPECT_EQ(Listed(), (Offsets{4, 8}));
    frame->MoveCursorTo(5);
    // Offset 5 lies between the 'a' at 4 and the 'b' at 5, so the zero inserted there breaks that
    // hit, and the one at 8 moves to 9.
    Type("00"); // inserted inside the first hit: "a", 0, "b"
    EXPECT_EQ(Listed(), (Offsets{9}));
    frame->MoveCursorTo(0);
    // The inserted "ab" becomes a new hit at 0 and pushes 9 to 11.
    Type("6162"); // a new "ab" at 0
    EXPECT_EQ(Listed(), (Offsets{0, 11}));
    EXPECT_EQ(Panel()->windowTitle(), "Find Results: 2 hits");

    const Bytes data = Data();
    // The edited list must agree with a fresh scan of the edited data.
    EXPECT_EQ(Listed(), PlainScan(data, Text("ab")));
    QTableView* table = Panel()->Table();
    table->setFocus();
    for (int row = 0; row < 2; ++row) {
        table->selectRow(row);
        QTest::keyClick(table, Qt::Key_Return);
        // The bounds check keeps the two reads below inside the data.
        ASSERT_LE(Cursor() + 2, data.size());
        EXPECT_EQ(data[Cursor()], 'a') << row;
        EXPECT_EQ(data[Cursor() + 1], 'b') << row;
    }
}

TEST_F(UtilityToolsTest, HomeAndEndInTheResultsGoToTheFirstAndLastHitOnly) {
    const Bytes data = Text("ab--ab--ab--ab--");
    Open(data);
    FindAllWithKeys(kInputText, "ab");
    ASSERT_EQ(Listed().size(), 4u);
    // The data cursor is placed at 3 so the last check can show that the list keys left it there.
    frame->MoveCursorTo(3);
    QTableView* table = Panel()->Table();
    table->setFocus();
    // End and Home, with or without Ctrl, move only the table's current row between the first and
    // last hit.
    QTest::keyClick(table, Qt::Key_End);
    EXPECT_EQ(table->currentIndex().row(), 3);
    QTest::keyClick(table, Qt::Key_Home);
    EXPECT_EQ(table->currentIndex().row(), 0);
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table->currentIndex().row(), 3);
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(table->currentIndex().row(), 0);
    EXPECT_EQ(Cursor(), 3u) << "the keys of the list do not move the data cursor";
}

TEST_F(UtilityToolsTest, FindAllFromTheSearchDialogWithoutAValueSaysWhatIsMissing) {
    Open(Text("one two"));
    WithDialog<CSrcDlg>(ID_SEARCH, [&](CSrcDlg* dialog) {
        // With an empty value the search dialog stays open, and only the message below is shown.
        QTest::mouseClick(dialog->findChild<QPushButton*>("findAllButton"), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()) << "the dialog stays for the value";
        dialog->reject();
    });
    EXPECT_EQ(prompt.messages, QStringList{"Type a value to find."});
    EXPECT_TRUE(Listed().empty());
}

// The tool bar and the menu items follow the state as it changes, before any menu is opened.
TEST_F(UtilityToolsTest, CommandStatesFollowTheStateWithoutAMenu) {
    Bytes ours(32, 1);
    // With no differences and no selection, both actions start disabled.
    Open(ours);
    QApplication::processEvents();
    QAction* next = frame->Menus()->Action(ID_COMPARE_NEXT);
    QAction* copyAs = frame->Menus()->Action(ID_COPY_AS_C);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(copyAs, nullptr);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(copyAs->isEnabled());
    Bytes other = ours;
    other[9] = 2;
    prompt.openName = QString::fromStdString(WriteOther(other));
    frame->OnCommand(ID_COMPARE_FILE);
    ASSERT_EQ(Differences(), Offsets{9});
    // processEvents lets the state update run; no menu is opened, so the enabled state comes from
    // that update alone.
    QApplication::processEvents();
    EXPECT_TRUE(next->isEnabled()) << "there is a difference to jump to";
    View()->setFocus();
    // Shift+Right selects a byte, which enables Copy As.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_TRUE(copyAs->isEnabled()) << "there is a selection to copy";
}

// The checksum dialog's own button in Japanese.
TEST_F(UtilityToolsTest, TheChecksumDialogSpeaksJapanese) {
    // Built directly rather than through the command, with a scope text and a single field; only
    // the text of its Close button is checked.
    CChecksumDlg dialog(QStringLiteral("x"), {{QStringLiteral("MD5"), QStringLiteral("0")}}, 0);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Close)->text(), QString::fromUtf8("閉じる"));
}

} // namespace
