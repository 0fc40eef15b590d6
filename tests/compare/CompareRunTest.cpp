/*
 * Runs CCompareRun::Run between two FakeCompareHost sides in one process. Our side is passed
 * directly, while the partner is reached through DirectLink, which hands each request to
 * CCompareRequestHandler and logs its code. ScriptedSteps stands in for the step dialog: it
 * answers from a script, counts window arrangements and tracks wait-cursor depth. The fixture's
 * Run wires these together, then checks that the wait cursor was released and the block name is
 * free again. Cases cover different start offsets, size mismatches, colour off, non-stop and
 * cancel, live rereads, a vanishing partner and a block already in use.
 */
#include "support/FakeCompareHost.h"

#include "compare/CCompareRequestHandler.h"
#include "compare/CCompareRun.h"
#include "compare/ICompareLink.h"
#include "compare/ICompareSteps.h"
#include "platform/CCompareBlock.h"
#include "platform/InstanceMessages.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Offsets = std::vector<uint64_t>;

// The partner in this process: every request goes straight to the request handler over its own host, until
// it "vanishes" after a number of requests.
class DirectLink : public ICompareLink {
public:
    DirectLink(FakeCompareHost& partner, std::string blockName)
        : partner(partner), blockName(std::move(blockName)) {}
    std::optional<int64_t> Request(int64_t code, int64_t offset) override {
        // The code is logged before the vanish check, so the first unanswered request still
        // appears in codes.
        codes.push_back(code);
        // At 0 the partner has vanished; the value −1 is never counted down, so that partner
        // answers forever.
        if (answersLeft == 0) {
            return std::nullopt;
        }
        if (answersLeft > 0) {
            --answersLeft;
        }
        return CCompareRequestHandler::Answer(partner, code, offset, blockName);
    }
    FakeCompareHost& partner;
    std::string blockName;
    std::vector<int64_t> codes;
    int answersLeft = -1; // -1: never vanishes
};

class ScriptedSteps : public ICompareSteps {
public:
    int AskNextStep() override {
        ++asked;
        EXPECT_EQ(waitDepth, 0) << "the wait cursor is shown over the step dialog";
        if (duringAsk) {
            duringAsk();
        }
        // The i-th ask returns answers[i-1] and repeats the last answer once the script runs out;
        // with no script it returns kNext. For example, {kNext, kCancel} gives kNext, kCancel,
        // kCancel.
        return answers.empty() ? kNext : answers[std::min(asked, static_cast<int>(answers.size())) - 1];
    }
    void ShowWaitCursor(bool shown) override {
        // Shows and hides must pair up; a depth below zero means a hide came without a matching
        // show.
        waitDepth += shown ? 1 : -1;
        EXPECT_GE(waitDepth, 0);
    }
    void ArrangeWindows() override { ++arranged; }

    std::vector<int> answers;
    std::function<void()> duringAsk;
    int asked = 0;
    int arranged = 0;
    int waitDepth = 0;
};

class CompareRunTest : public ::testing::Test {
protected:
    CompareRunTest() : blockName("/KIVRAN_COMPARE-run-test-" + std::to_string(::getpid())) {}

    int64_t Run(uint64_t ourStart = 0, uint64_t partnerStart = 0, bool putColor = true) {
        DirectLink link(partner, blockName);
        link.answersLeft = partnerAnswers;
        CCompareRun::Options options;
        options.ourStart = ourStart;
        options.partnerStart = partnerStart;
        options.putColor = putColor;
        options.blockName = blockName;
        const int64_t result = CCompareRun::Run(ours, link, steps, options);
        codes = link.codes;
        EXPECT_EQ(steps.waitDepth, 0) << "the wait cursor stays after the comparison";
        // Whatever happened, the block is gone: the next comparison can create it.
        CCompareBlock again(blockName);
        EXPECT_TRUE(again.Create(1));
        return result;
    }

    std::string blockName;
    FakeCompareHost ours;
    FakeCompareHost partner;
    ScriptedSteps steps;
    std::vector<int64_t> codes;
    int partnerAnswers = -1;
};

TEST_F(CompareRunTest, OneDifferenceAndTheLongerPartnerTailIsNotCompared) {
    ours.data = {0x00, 0x01, 0x02};
    partner.data = {0x00, 0xFF, 0x02, 0xFF};
    ours.differences = {9};
    partner.differences = {9};
    // Within our 3 bytes only offset 1 differs; the partner's fourth byte lies past our end and is
    // not compared. The old difference 9 is cleared on both sides.
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(ours.differences, Offsets{1});
    EXPECT_EQ(partner.differences, Offsets{1});
    EXPECT_EQ(ours.cursor, 1u);
    EXPECT_EQ(partner.cursor, 1u);
    EXPECT_EQ(steps.asked, 1);
    EXPECT_EQ(steps.arranged, 1);
    using namespace InstanceMessages;
    // One request of each kind goes to the partner in this order, and the partner's cursor is
    // moved before its difference is added.
    EXPECT_EQ(codes,
              (std::vector<int64_t>{kDataSize, kCopyData, kClearDifferences, kMoveCursor, kAddDifference}));
}

TEST_F(CompareRunTest, FromTheCursorsTheOffsetsKeepTheirDistance) {
    // Our 10 meets the partner's 4, 11 meets 5, ...: they differ at ours 12 / theirs 6 and ours 15 /
    // theirs 9.
    ours.data = Bytes(20, 0);
    partner.data = Bytes(10, 0);
    ours.data[12] = 1;
    partner.data[9] = 2;
    ours.data[3] = 7; // before the start: not compared
    steps.answers = {ICompareSteps::kNext, ICompareSteps::kNext};
    // Offsets keep the start distance of 6: our 12 pairs with partner 6 and our 15 with partner 9,
    // and the partner's 10 bytes run out at our 16.
    EXPECT_EQ(Run(10, 4), 2);
    EXPECT_EQ(ours.differences, (Offsets{12, 15}));
    EXPECT_EQ(partner.differences, (Offsets{6, 9}));
    EXPECT_EQ(ours.moves, (Offsets{12, 15}));
    EXPECT_EQ(partner.moves, (Offsets{6, 9}));
}

TEST_F(CompareRunTest, PartnerStartBeforeOursWorksToo) {
    ours.data = Bytes(8, 0);
    partner.data = Bytes(8, 0);
    ours.data[6] = 1;    // meets partner 2
    partner.data[4] = 1; // meets our 8: past our end
    // Ours from 6 meets the partner from 2 for only two bytes, because our 8 bytes end at offset
    // 7, so partner offset 4 is never reached.
    EXPECT_EQ(Run(6, 2), 1);
    EXPECT_EQ(ours.differences, Offsets{6});
    EXPECT_EQ(partner.differences, Offsets{2});
}

TEST_F(CompareRunTest, OutcomesOfSizesAndEqualData) {
    struct Case {
        Bytes ours;
        Bytes partner;
        int64_t result;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, 0},          // identical
        {{1, 2}, {1, 2, 3, 4}, 0},          // a size difference alone
        {{}, {5, 6}, 0},                    // our data empty: nothing compared
        {{5, 6}, {}, CCompareRun::kFailed}, // the partner's data empty
    };
    for (const Case& c : cases) {
        ours = FakeCompareHost(c.ours);
        partner = FakeCompareHost(c.partner);
        ours.differences = {3};
        steps = ScriptedSteps();
        EXPECT_EQ(Run(), c.result);
        // No case has a differing byte within the compared range, so the step dialog never opens.
        EXPECT_EQ(steps.asked, 0);
        if (c.result == 0) {
            EXPECT_TRUE(ours.differences.empty());
            EXPECT_TRUE(partner.differences.empty());
            EXPECT_EQ(steps.arranged, 1);
        } else {
            // Nothing was started: the lists stay, the windows stay where they are.
            EXPECT_EQ(ours.differences, Offsets{3});
            EXPECT_EQ(steps.arranged, 0);
        }
    }
}

TEST_F(CompareRunTest, WithoutColourTheCursorsStillFollowButNothingIsRecorded) {
    ours.data = {1, 2, 3, 4};
    partner.data = {1, 0, 3, 0};
    steps.answers = {ICompareSteps::kNext};
    // Bytes 1 and 3 differ; without colour the cursors still move to each difference and end at 3,
    // and the partner's list is still cleared once.
    EXPECT_EQ(Run(0, 0, false), 2);
    EXPECT_TRUE(ours.differences.empty());
    EXPECT_TRUE(partner.differences.empty());
    EXPECT_EQ(ours.cursor, 3u);
    EXPECT_EQ(partner.cursor, 3u);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), InstanceMessages::kAddDifference), 0);
    EXPECT_EQ(partner.clears, 1);
}

TEST_F(CompareRunTest, NonStopAsksOnceAndEndsAtTheLastDifference) {
    ours.data = Bytes(100, 0);
    partner.data = Bytes(100, 1);
    steps.answers = {ICompareSteps::kNonStop};
    // Every byte differs; kNonStop on the first ask runs to the end without asking again, giving
    // 100 differences with both cursors at 99.
    EXPECT_EQ(Run(), 100);
    EXPECT_EQ(steps.asked, 1);
    EXPECT_EQ(ours.cursor, 99u);
    EXPECT_EQ(partner.cursor, 99u);
    EXPECT_EQ(ours.differences.size(), 100u);
    EXPECT_EQ(partner.moves.size(), 100u);
}

TEST_F(CompareRunTest, CancelStopsAndKeepsWhatWasFound) {
    ours.data = Bytes(10, 0);
    partner.data = Bytes(10, 1);
    steps.answers = {ICompareSteps::kNext, ICompareSteps::kCancel};
    // The dialog is asked after each difference: kNext after offset 0 and kCancel after offset 1,
    // so both are kept and the result is 2.
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(steps.asked, 2);
    EXPECT_EQ(ours.differences, (Offsets{0, 1}));
    EXPECT_EQ(partner.differences, (Offsets{0, 1}));
}

TEST_F(CompareRunTest, OurDataIsReadLiveAfterEachDialog) {
    ours.data = {0, 0, 0};
    partner.data = {1, 0, 0};
    // While the first step dialog is open our byte 2 changes (a refreshed data source).
    steps.duringAsk = [this] { ours.data[2] = 9; };
    EXPECT_EQ(Run(), 2);
    // Byte 2 is read after the change, so it counts as a second difference; our data is not
    // snapshotted when the run starts.
    EXPECT_EQ(ours.differences, (Offsets{0, 2}));
}

TEST_F(CompareRunTest, APartnerThatVanishesEndsTheComparisonAsAFailure) {
    ours.data = Bytes(10, 0);
    partner.data = Bytes(10, 1);
    // Data size, copy, clear, then move and add for offset 0, then the move for offset 1 goes unanswered.
    partnerAnswers = 5;
    EXPECT_EQ(Run(), CCompareRun::kFailed);
    EXPECT_EQ(steps.asked, 1);
    EXPECT_EQ(ours.differences, Offsets{0});
    // It was asked nothing more once it had gone.
    EXPECT_EQ(codes.size(), 6u);
}

TEST_F(CompareRunTest, APartnerThatCannotCopyIsAFailure) {
    ours.data = {1, 2};
    partner.data = {1, 2};
    for (int answers : {1, 2}) {
        // 1: the copy request goes unanswered; 2: the clear request does.
        partnerAnswers = answers;
        steps = ScriptedSteps();
        EXPECT_EQ(Run(), CCompareRun::kFailed) << answers;
        EXPECT_EQ(steps.arranged, 0);
    }
}

TEST_F(CompareRunTest, ASecondComparisonWhileTheBlockIsInUseIsRefused) {
    ours.data = {1, 2};
    partner.data = {1, 3};
    CCompareBlock running(blockName);
    ASSERT_TRUE(running.Create(7));
    DirectLink link(partner, blockName);
    CCompareRun::Options options;
    options.blockName = blockName;
    // The run is refused before any copy request, because the block name is already taken.
    EXPECT_EQ(CCompareRun::Run(ours, link, steps, options), CCompareRun::kFailed);
    // The running comparison's block is untouched and still holds the name.
    EXPECT_EQ(running.Size(), 7u);
    // Opening by name still finds the 7-byte block, so the refused run did not remove it.
    EXPECT_TRUE(CCompareBlock::OpenForWriting(blockName).IsOpen());
    EXPECT_EQ(CCompareBlock::OpenForWriting(blockName).Size(), 7u);
    EXPECT_EQ(std::count(link.codes.begin(), link.codes.end(), InstanceMessages::kCopyData), 0);
}

} // namespace
