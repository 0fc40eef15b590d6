/*
 * Drives the compare feature between two running copies of the editor. A FakePartner listens as
 * the second copy on its own thread, and the fixture swaps the options and step dialogs for
 * lambdas. Each test issues ID_COMPARE and then checks cursors, difference lists, painted colours
 * and messages on both sides. PrivateRuntime points XDG_RUNTIME_DIR at a temporary directory, so
 * the instance channels of the tests find only each other. Each partner is made to vanish before
 * its recorded state is read, so its serving thread has been joined by then. A second fixture
 * checks the options and step dialogs on their own, with keyboard and mouse.
 */
#include "FrameFixture.h"
#include "support/FakeCompareHost.h"

#include "compare/CCompareController.h"
#include "compare/CCompareNextDlg.h"
#include "compare/CCompareOptDlg.h"
#include "compare/CCompareRequestHandler.h"
#include "platform/CCompareBlock.h"
#include "platform/CInstanceChannel.h"
#include "platform/InstanceMessages.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "view/CDataPainter.h"
#include "view/CMenuBuilder.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <atomic>
#include <future>
#include <mutex>
#include <poll.h>
#include <thread>

namespace {

using namespace InstanceMessages;
using Offsets = std::vector<uint64_t>;

// Sets a private runtime directory for the whole test, so that only the copies a test starts meet.
class PrivateRuntime {
public:
    // The QTemporaryDir member is built before this body runs, so its path already exists when it
    // goes into the environment; the old value, or the fact that there was none, is kept for the
    // destructor.
    PrivateRuntime() {
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        hadValue = saved != nullptr;
        if (hadValue) {
            savedValue = saved;
        }
        ::setenv("XDG_RUNTIME_DIR", dir.path().toStdString().c_str(), 1);
    }
    // Puts back exactly what was there before, unsetting the variable when it had no value rather
    // than leaving the temporary path behind.
    ~PrivateRuntime() {
        if (hadValue) {
            ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    QTemporaryDir dir;
    bool hadValue = false;
    std::string savedValue;
};

// Another running copy, served on a thread of this process: it answers the compare and window requests as the
// editor does, over its own data, and can vanish like a copy that was killed.
class FakePartner {
public:
    // Members are built in declaration order, so host and centreX are ready before the handler can
    // run; the serving thread starts only after Listen, and listening records whether the endpoint
    // came up, which tests assert before relying on the partner.
    explicit FakePartner(std::vector<unsigned char> data, uint64_t cursor = 0, int64_t centreX = 100)
        : host(std::move(data), cursor), centreX(centreX) {
        // This title is what the options dialog lists for the partner, as the first test checks.
        channel.SetTitleSource([] { return std::string("KIVRAN - partner.bin"); });
        // Runs on the serving thread, and the mutex guards codes and placed against the test
        // thread. Compare requests are answered by CCompareRequestHandler over the fake host,
        // window requests report centreX or record the rectangle to place, and anything else gets
        // 0.
        channel.SetHandler([this](uint32_t message, int64_t arg1, int64_t arg2) -> int64_t {
            std::lock_guard<std::mutex> lock(mutex);
            if (message == kCompare) {
                // Each compare request code is recorded, so a test can tell that no request
                // arrived at all.
                codes.push_back(arg1);
                return CCompareRequestHandler::Answer(host, arg1, arg2, CCompareController::BlockName());
            }
            if (message == kWindow && arg1 == kWindowCentreX) {
                return this->centreX;
            }
            if (message == kWindow && arg1 == kPlaceWindow) {
                placed.push_back(CCompareController::UnpackRect(arg2));
                return 1;
            }
            return 0;
        });
        listening = channel.Listen();
        thread = std::thread([this] { Serve(); });
    }
    ~FakePartner() { Vanish(); }

    // Ends like a killed copy: it stops answering and its endpoint is gone.
    void Vanish() {
        // The serving thread notices stop within one 20 ms poll timeout and then closes the
        // channel itself; the joinable check lets the destructor call this again after a test
        // already did.
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
    }
    // Sends a request to another copy from the partner's thread while the caller keeps its own window
    // answering.
    std::optional<int64_t> SendFromPartner(const std::string& endpoint, uint32_t message, int64_t a1,
                                           int64_t a2) {
        // Send waits for an answer, and the window being asked lives on this test thread, so the
        // send runs on another thread while the loop below keeps processing events; waiting on the
        // future without the loop would never get an answer. Capturing by reference holds because
        // this method does not return before the future is ready.
        auto answer = std::async(std::launch::async, [&] {
            CInstanceChannel sender(CInstanceChannel::DefaultDirectory());
            return sender.Send(endpoint, message, a1, a2);
        });
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return answer.get();
    }

    // The partner's data, cursor and difference list, changed by the handler and read back by
    // tests after Vanish.
    FakeCompareHost host;
    // Reported as the partner window's centre x; the controller compares it with its own window to
    // decide which one goes left.
    int64_t centreX;
    std::vector<int64_t> codes;
    std::vector<QRect> placed;
    std::mutex mutex;
    bool listening = false;

private:
    // Waits at most 20 ms per round for a pending request, so stop is checked at least that often;
    // the channel is closed on this same thread once the loop ends.
    void Serve() {
        while (!stop) {
            pollfd entry{channel.Descriptor(), POLLIN, 0};
            if (::poll(&entry, 1, 20) > 0) {
                channel.ServePending();
            }
        }
        channel.Close();
    }

    CInstanceChannel channel;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class CompareControllerTest : public FrameFixture {
protected:
    // Both dialogs are swapped for lambdas so no window opens: the options lambda records the
    // partner titles offered, hands back choice and returns optionsAccepted; the step lambda
    // counts each stop at a difference, runs duringStep if set and returns stepAnswer.
    void SetUp() override {
        FrameFixture::SetUp();
        Compare().SetOptionsDialog([this](const QStringList& titles, CCompareController::Choice& chosen) {
            shownTitles = titles;
            chosen = choice;
            return optionsAccepted;
        });
        Compare().SetStepDialog([this] {
            ++steps;
            if (duringStep) {
                duringStep();
            }
            return stepAnswer;
        });
    }
    CCompareController& Compare() { return window->Compare(); }
    std::vector<uint64_t> OurDifferences() {
        const auto& list = frame->Differences().Offsets();
        return std::vector<uint64_t>(list.begin(), list.end());
    }
    // Reads one pixel just inside the cell on the view's surface image, so the colour is what was
    // painted for that offset in pane 0.
    QColor SurfaceColour(uint64_t offset) {
        const QRect cell = CDataPainter::CellRect(View()->Inputs(), View()->View(0), 0, offset);
        return View()->Surface().pixelColor(cell.left() + 1, cell.top() + 1);
    }

    // As a member it is built before SetUp runs and torn down only after TearDown.
    PrivateRuntime runtime;
    CCompareController::Choice choice;
    bool optionsAccepted = true;
    QStringList shownTitles;
    int steps = 0;
    // kNext by default, so a comparison goes on after each difference it stops at.
    int stepAnswer = ICompareSteps::kNext;
    std::function<void()> duringStep;
};

TEST_F(CompareControllerTest, OneDifferenceMovesBothCursorsAndColoursBothLists) {
    Open({0x00, 0x01, 0x02});
    // Ours is 00 01 02 and the partner's 00 FF 02 FF: only offset 1 differs and offset 3 lies past
    // our data, so there is one stop, one difference in each list and both cursors end at 1.
    FakePartner partner({0x00, 0xFF, 0x02, 0xFF});
    ASSERT_TRUE(partner.listening);
    frame->OnCommand(ID_COMPARE);
    partner.Vanish();

    EXPECT_EQ(shownTitles, QStringList{"KIVRAN - partner.bin"});
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join("|").toStdString();
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(Cursor(), 1u);
    EXPECT_EQ(OurDifferences(), Offsets{1});
    EXPECT_EQ(partner.host.cursor, 1u);
    EXPECT_EQ(partner.host.differences, Offsets{1});
    // Painted in the Different data colours.
    EXPECT_EQ(SurfaceColour(1), CDataPainter::Color(frame->Settings().bkColor[5]));
    EXPECT_EQ(SurfaceColour(2), CDataPainter::Color(frame->Settings().bkColor[0]));
    // The block is gone again.
    CCompareBlock block(CCompareController::BlockName());
    // Creating the block under the same name succeeds only once the comparison has let go of it.
    EXPECT_TRUE(block.Create(1));
}

TEST_F(CompareControllerTest, FromTheCursorsBothStartWhereTheirCursorsAre) {
    std::vector<unsigned char> ours(16);
    for (int i = 0; i < 16; ++i) {
        ours[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    }
    Open(ours);
    frame->MoveCursorTo(10);
    // From the cursors, ours starts at 10 and the partner at 4: 0A and 0B match on both sides,
    // then our 0C meets the partner's EE, so the difference lands at 12 for us and at 6 for the
    // partner.
    FakePartner partner({0, 0, 0, 0, 0x0A, 0x0B, 0xEE, 0x0D}, 4);
    choice.startPosition = 1;
    frame->OnCommand(ID_COMPARE);
    partner.Vanish();
    EXPECT_EQ(Cursor(), 12u);
    EXPECT_EQ(partner.host.cursor, 6u);
    EXPECT_EQ(OurDifferences(), Offsets{12});
    EXPECT_EQ(partner.host.differences, Offsets{6});
}

TEST_F(CompareControllerTest, MessagesForNoDifferenceAndForFailure) {
    struct Case {
        std::vector<unsigned char> partnerData;
        const char* message;
    };
    // Equal data and a partner with extra bytes past our end both count as no difference, while an
    // empty partner fails; in every case no step is shown and no difference is kept.
    const Case cases[] = {
        {{1, 2, 3}, "Found no difference"},
        {{1, 2, 3, 4}, "Found no difference"},
        {{}, "Fail to compare"},
    };
    Open({1, 2, 3});
    for (const Case& c : cases) {
        prompt.messages.clear();
        FakePartner partner(c.partnerData);
        frame->OnCommand(ID_COMPARE);
        partner.Vanish();
        EXPECT_EQ(prompt.messages, QStringList{c.message});
        EXPECT_EQ(steps, 0);
        EXPECT_TRUE(frame->Differences().Offsets().empty());
    }
}

TEST_F(CompareControllerTest, APartnerKilledMidWayEndsWithFailToCompare) {
    Open(std::vector<unsigned char>(8, 0));
    FakePartner partner(std::vector<unsigned char>(8, 1));
    // Every byte differs, so the first stop comes at offset 0; the partner vanishes while that
    // step is open, the request that follows fails, and offset 0 stays in our list.
    duringStep = [&partner] { partner.Vanish(); };
    frame->OnCommand(ID_COMPARE);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(prompt.messages, QStringList{"Fail to compare"});
    EXPECT_EQ(OurDifferences(), Offsets{0});
    // The window answers again and the next comparison can have the block.
    EXPECT_FALSE(Compare().IsRunning());
    CCompareBlock block(CCompareController::BlockName());
    EXPECT_TRUE(block.Create(1));
}

TEST_F(CompareControllerTest, CancelInTheOptionsChangesNothing) {
    Open({1, 2, 3});
    frame->Differences().Add(2);
    FakePartner partner({9, 9, 9}, 1);
    // With the options refused, no compare request may reach the partner, and our earlier
    // difference at 2 and the partner's cursor at 1 stay as they were.
    optionsAccepted = false;
    frame->OnCommand(ID_COMPARE);
    partner.Vanish();
    EXPECT_TRUE(prompt.messages.isEmpty());
    EXPECT_EQ(OurDifferences(), Offsets{2});
    EXPECT_TRUE(partner.codes.empty());
    EXPECT_EQ(partner.host.cursor, 1u);
}

TEST_F(CompareControllerTest, WithoutPartnerNothingHappensAndTheCommandIsDisabled) {
    Open({1, 2, 3});
    frame->OnCommand(ID_COMPARE);
    EXPECT_TRUE(shownTitles.isEmpty());
    EXPECT_TRUE(prompt.messages.isEmpty());

    // Popping up the menu is what updates the enabled state, so each check opens it first; the
    // partner in the inner block exists only while the command is expected to be enabled.
    QMenu* jump = frame->Menus()->TopMenu(2);
    QAction* compare = frame->Menus()->Action(ID_COMPARE);
    jump->popup(QPoint(0, 0));
    EXPECT_FALSE(compare->isEnabled());
    jump->close();
    {
        FakePartner partner({1});
        jump->popup(QPoint(0, 0));
        EXPECT_TRUE(compare->isEnabled());
        jump->close();
    }
    jump->popup(QPoint(0, 0));
    EXPECT_FALSE(compare->isEnabled());
    jump->close();
}

TEST_F(CompareControllerTest, ResetAndJumpToNextDifferentData) {
    Open(32);
    QAction* reset = frame->Menus()->Action(ID_COMPARE_RESET);
    QAction* next = frame->Menus()->Action(ID_COMPARE_NEXT);
    QMenu* jump = frame->Menus()->TopMenu(2);
    jump->popup(QPoint(0, 0));
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    jump->close();

    // Entries keep the order added, 7, 3, 12: from 0 Next goes to 7, from 7 to 12 because 3 is not
    // after it, and from 12 it stays; from 4 it finds 7 again, so Next never reaches 3.
    for (uint64_t at : {7, 3, 12}) {
        frame->Differences().Add(at);
    }
    View()->RepaintAll();
    jump->popup(QPoint(0, 0));
    EXPECT_TRUE(reset->isEnabled());
    EXPECT_TRUE(next->isEnabled());
    jump->close();
    // The first entry in the order found that lies after the cursor.
    frame->OnCommand(ID_COMPARE_NEXT);
    EXPECT_EQ(Cursor(), 7u);
    frame->OnCommand(ID_COMPARE_NEXT);
    EXPECT_EQ(Cursor(), 12u);
    frame->OnCommand(ID_COMPARE_NEXT);
    EXPECT_EQ(Cursor(), 12u);
    frame->MoveCursorTo(4);
    frame->OnCommand(ID_COMPARE_NEXT);
    EXPECT_EQ(Cursor(), 7u);

    // Background colour 5 paints differences and colour 0 plain data; reset empties the list and
    // offset 3 goes back to plain data.
    EXPECT_EQ(SurfaceColour(3), CDataPainter::Color(frame->Settings().bkColor[5]));
    frame->OnCommand(ID_COMPARE_RESET);
    EXPECT_TRUE(frame->Differences().Offsets().empty());
    EXPECT_EQ(SurfaceColour(3), CDataPainter::Color(frame->Settings().bkColor[0]));
}

TEST_F(CompareControllerTest, TheWindowsStandSideBySide) {
    Open({1, 2});
    // Half of this small screen is narrower than the bars would ask for.
    frame->setMinimumSize(200, 200);
    const QRect area = frame->screen()->availableGeometry();
    QRect left;
    QRect right;
    // The expected halves come from the same function, first checked to be plain halves of the
    // available area.
    CCompareController::SideBySide(area, true, left, right);
    ASSERT_EQ(left.width(), area.width() / 2);
    ASSERT_EQ(right.left(), area.left() + area.width() / 2);
    ASSERT_EQ(left.height(), area.height());
    {
        // The partner is further right: ours takes the left half.
        FakePartner partner({1, 3}, 0, 100000);
        // A centre x of 100000 lies far right of our window, so the partner is placed on the right
        // and ours on the left, with exactly one placement request.
        frame->OnCommand(ID_COMPARE);
        partner.Vanish();
        ASSERT_EQ(partner.placed.size(), 1u);
        EXPECT_EQ(partner.placed[0], right);
        EXPECT_EQ(frame->frameGeometry(), left);
    }
    {
        // On a tie the partner takes the left half.
        FakePartner partner({1, 3}, 0, frame->frameGeometry().center().x());
        // An equal centre x puts the partner on the left and ours on the right.
        frame->OnCommand(ID_COMPARE);
        partner.Vanish();
        ASSERT_EQ(partner.placed.size(), 1u);
        EXPECT_EQ(partner.placed[0], left);
        EXPECT_EQ(frame->frameGeometry(), right);
    }
}

TEST_F(CompareControllerTest, TheWindowAnswersOtherCopiesRequests) {
    Open({0x10, 0x20, 0x30, 0x40});
    frame->Differences().Add(3);
    FakePartner other({});
    // Requests go to this window's own endpoint and are answered on this thread while
    // SendFromPartner pumps events.
    const std::string endpoint = frame->Channel().Endpoint();
    ASSERT_FALSE(endpoint.empty());
    EXPECT_EQ(other.SendFromPartner(endpoint, kCompare, kIdentify, 0), kIdentifyAnswer);
    EXPECT_EQ(other.SendFromPartner(endpoint, kCompare, kDataSize, 0), 4);
    EXPECT_EQ(other.SendFromPartner(endpoint, kCompare, kMoveCursor, 2), 1);
    EXPECT_EQ(Cursor(), 2u);
    EXPECT_EQ(other.SendFromPartner(endpoint, kCompare, kCursor, 0), 2);
    EXPECT_EQ(other.SendFromPartner(endpoint, kCompare, kClearDifferences, 0), 1);
    EXPECT_TRUE(frame->Differences().Offsets().empty());
    EXPECT_EQ(other.SendFromPartner(endpoint, kCompare, kAddDifference, 1), 1);
    EXPECT_EQ(OurDifferences(), Offsets{1});
    // Drawn once the requests stop coming.
    const QColor different = CDataPainter::Color(frame->Settings().bkColor[5]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return SurfaceColour(1) == different; }, 2000));
    EXPECT_FALSE(View()->IsDeferred());
    // An unknown compare code, 9, is answered with 0.
    EXPECT_EQ(other.SendFromPartner(endpoint, kCompare, 9, 0), 0);

    const QRect target(30, 40, 700, 500);
    // The rectangle travels packed into the request's one integer argument, and the window takes
    // exactly that frame geometry.
    EXPECT_EQ(other.SendFromPartner(endpoint, kWindow, kPlaceWindow, CCompareController::PackRect(target)),
              1);
    EXPECT_EQ(frame->frameGeometry(), target);
    EXPECT_EQ(other.SendFromPartner(endpoint, kWindow, kWindowCentreX, 0), target.center().x());
}

TEST_F(CompareControllerTest, RectanglesSurviveTheirPacking) {
    // The cases cover a zero origin, negative coordinates and the 32767 extremes, each expected
    // back unchanged.
    for (const QRect& r : {QRect(0, 0, 640, 800), QRect(-1920, -5, 1920, 1080), QRect(32767, 1, 1, 32767)}) {
        EXPECT_EQ(CCompareController::UnpackRect(CCompareController::PackRect(r)), r);
    }
}

class CompareDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Language 1 gives the English texts the expectations use; the previous language is
        // restored in TearDown so other tests see it unchanged.
        EnsureApplication();
        savedLanguage = CTextTable::Language();
        CTextTable::SetLanguage(1);
    }
    void TearDown() override { CTextTable::SetLanguage(savedLanguage); }
    static void Show(QDialog& dialog) {
        dialog.show();
        dialog.activateWindow();
        // Waits until the dialog is active, so later key clicks reach the focused widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    int savedLanguage = 0;
};

TEST_F(CompareDialogsTest, OptionsDefaultsAndKeyboard) {
    const QString longTitle = "KIVRAN - " + QString(300, 'x');
    CCompareOptDlg dialog({"KIVRAN - a.bin", longTitle});
    EXPECT_EQ(dialog.windowTitle(), "Compare another KIVRAN");
    auto* list = dialog.findChild<QListWidget*>("partners");
    ASSERT_EQ(list->count(), 2);
    // A 300-character title is cut to 255 characters in the list.
    EXPECT_EQ(list->item(1)->text().size(), 255);
    EXPECT_EQ(dialog.findChild<QRadioButton*>("fromTop")->text(), "From top");
    EXPECT_EQ(dialog.findChild<QRadioButton*>("fromCursor")->text(), "From cursor");
    EXPECT_EQ(dialog.findChild<QCheckBox*>("putColor")->text(), "Put color");
    // Defaults are the first partner, from top, and colours on.
    EXPECT_EQ(dialog.Partner(), 0);
    EXPECT_EQ(dialog.StartPosition(), 0);
    EXPECT_TRUE(dialog.PutColor());

    Show(dialog);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(dialog.Partner(), 1);
    // Tab reaches the start position, Down chooses From cursor, Tab and Space take the colours off.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(dialog.StartPosition(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(dialog.PutColor());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CompareDialogsTest, OptionsInJapaneseKeepTheirOwnTexts) {
    CTextTable::SetLanguage(0);
    CCompareOptDlg dialog({"KIVRAN"});
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("他のKIVRANと比較"));
    EXPECT_EQ(dialog.findChild<QCheckBox*>("putColor")->text(),
              QString::fromUtf8("不一致データに色をつける"));
}

TEST_F(CompareDialogsTest, StepDialogButtons) {
    struct Case {
        const char* button; // null: a key instead
        Qt::Key key;
        int result;
    };
    // Return picks Next and Escape Cancel, each named button sets its own code, and every choice
    // hides the dialog; a fresh dialog is used per case.
    const Case cases[] = {
        {nullptr, Qt::Key_Return, CCompareNextDlg::kNext},
        {nullptr, Qt::Key_Escape, CCompareNextDlg::kCancel},
        {"next", Qt::Key_unknown, CCompareNextDlg::kNext},
        {"nonStop", Qt::Key_unknown, CCompareNextDlg::kNonStop},
        {"cancel", Qt::Key_unknown, CCompareNextDlg::kCancel},
    };
    for (const Case& c : cases) {
        CCompareNextDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), "Comparing another KIVRAN");
        // Before any choice the result code already reads kCancel.
        EXPECT_EQ(dialog.ResultCode(), CCompareNextDlg::kCancel);
        Show(dialog);
        if (c.button) {
            QTest::mouseClick(dialog.findChild<QPushButton*>(c.button), Qt::LeftButton);
        } else {
            QTest::keyClick(QApplication::focusWidget(), c.key);
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.ResultCode(), c.result) << (c.button ? c.button : "key");
    }
    CCompareNextDlg dialog;
    EXPECT_EQ(dialog.findChild<QPushButton*>("nonStop")->text(), "Non stop");
}

} // namespace
