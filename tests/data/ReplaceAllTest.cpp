/*
 * Tests CReplaceAllRunner against a CDataStore, both through the blocking Run and through Start on
 * a worker thread with Finish. The tests check counts, the range end after replacements shift it,
 * stopping partway, progress reports, the refusal of length changes for library memory, undo of a
 * whole run as one step, and the selection after a run. RecordingObserver collects progress and
 * can raise the stop flag from within a report. ThreadCheckingListener counts store notifications
 * from threads other than the one that created it.
 */
#include "SearchTestSupport.h"
#include "data/CDataStore.h"
#include "data/CDataStoreListener.h"
#include "data/CReplaceAllRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace search_test;

namespace {

// Builds a request that replaces the pattern wherever an occurrence starts in the range [start,
// end).
ReplaceAllRequest Request(SearchPattern pattern, SearchPattern replacement, uint64_t start, uint64_t end) {
    ReplaceAllRequest request;
    request.pattern = pattern;
    request.replacement = replacement;
    request.rangeStart = start;
    request.rangeEnd = end;
    return request;
}

// Records progress; optionally asks the run to stop once a percentage is reached.
class RecordingObserver : public IReplaceAllObserver {
public:
    // Raises the stop flag once the reported percentage reaches stopAt. With the default of 101
    // the flag is never raised, since the reports end at 100.
    void OnReplaceProgress(int percent) override {
        percents.push_back(percent);
        if (stopFlag != nullptr && percent >= stopAt) {
            stopFlag->store(true);
        }
    }
    void OnReplaceFinished() override { ++finished; }

    std::vector<int> percents;
    std::atomic<int> finished{0};
    std::atomic<bool>* stopFlag = nullptr;
    int stopAt = 101;
};

// Notes every notification and the thread it came from.
class ThreadCheckingListener : public CDataStoreListener {
public:
    // The comma operator runs Note first and then records the changed offset.
    void OnDataChanged(const DataChange& change) override { Note(), lastBytesOffset = change.offset; }
    void OnSizeChanged(uint64_t newSize) override { Note(), lastSize = newSize; }
    void OnModifiedChanged(bool value) override { Note(), modified = value; }
    void OnUndoChanged() override { Note(); }

    // The mutex guards both counters. A call counts as foreign when it comes from a thread other
    // than the one that created the listener.
    void Note() {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        if (std::this_thread::get_id() != owner) {
            ++foreignCalls;
        }
    }

    std::mutex mutex;
    std::thread::id owner = std::this_thread::get_id();
    int calls = 0;
    int foreignCalls = 0;
    // UINT64_MAX marks that no data change has been seen yet.
    uint64_t lastBytesOffset = UINT64_MAX;
    uint64_t lastSize = 0;
    bool modified = false;
};

TEST(ReplaceAll, GrowingReplacementsAreCountedAndUndoneAsOneStep) {
    CDataStore store;
    Load(store, Bytes{0, 0, 0});
    std::atomic<bool> stop{false};
    ReplaceAllResult result =
        CReplaceAllRunner::Run(store, Request(Pattern({0}), Pattern({0, 0xFF}), 0, 3), stop, nullptr);
    // Each of the three zeros becomes two bytes, so the range end moves from 3 to 6. Only 3
    // replacements are counted, so the inserted zeros are not matched again.
    EXPECT_EQ(result.count, 3u);
    EXPECT_EQ(result.rangeEnd, 6u);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(Contents(store), (Bytes{0, 0xFF, 0, 0xFF, 0, 0xFF}));
    uint64_t lastOffset = 0;
    ASSERT_TRUE(store.Undo(lastOffset));
    EXPECT_EQ(Contents(store), (Bytes{0, 0, 0}));
    // After one Undo nothing is left to undo, which shows the run was recorded as a single step.
    EXPECT_FALSE(store.CanUndo());
    ASSERT_TRUE(store.Redo(lastOffset));
    EXPECT_EQ(Contents(store), (Bytes{0, 0xFF, 0, 0xFF, 0, 0xFF}));
}

struct RangeCase {
    const char* name;
    Bytes data;
    SearchPattern pattern;
    SearchPattern replacement;
    uint64_t start;
    uint64_t end;
    Bytes expected;
    uint64_t count;
    // The range end after replacements shift it, as the run reports it.
    uint64_t movedEnd;
};

TEST(ReplaceAll, OnlyOccurrencesStartingInsideTheRangeAreReplaced) {
    const Bytes tenA(10, 0xAA);
    // In "shrinking", the pairs at 2 and 4 each become one byte, so the size goes from 10 to 8 and
    // the end from 6 to 4. In "last pair runs past the end", the pair at 4 starts inside [2, 5)
    // and is replaced whole, so the reported end is 6.
    const RangeCase cases[] = {
        {"bytes 2-5",
         tenA,
         Pattern({0xAA}),
         Pattern({0xBB}),
         2,
         6,
         {0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xBB, 0xAA, 0xAA, 0xAA, 0xAA},
         4,
         6},
        {"pairs starting at 2 and 4",
         tenA,
         Pattern({0xAA, 0xAA}),
         Pattern({0xBB, 0xBB}),
         2,
         6,
         {0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xBB, 0xAA, 0xAA, 0xAA, 0xAA},
         2,
         6},
        {"last pair runs past the end",
         tenA,
         Pattern({0xAA, 0xAA}),
         Pattern({0xBB, 0xBB}),
         2,
         5,
         {0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xBB, 0xAA, 0xAA, 0xAA, 0xAA},
         2,
         6},
        {"shrinking",
         tenA,
         Pattern({0xAA, 0xAA}),
         Pattern({0xCC}),
         2,
         6,
         {0xAA, 0xAA, 0xCC, 0xCC, 0xAA, 0xAA, 0xAA, 0xAA},
         2,
         4},
        {"deleting the only byte of the range",
         Bytes{0, 0, 0},
         Pattern({0}),
         Pattern({}),
         0,
         1,
         {0, 0},
         1,
         0},
        {"deleting a pair that runs past the end",
         Bytes{0, 0, 0},
         Pattern({0, 0}),
         Pattern({}),
         0,
         1,
         {0},
         1,
         0},
        {"nothing in range", Bytes{1, 2, 3, 1}, Pattern({1}), Pattern({9}), 1, 3, {1, 2, 3, 1}, 0, 3},
    };
    for (const RangeCase& c : cases) {
        CDataStore store;
        Load(store, c.data);
        std::atomic<bool> stop{false};
        ReplaceAllResult result =
            CReplaceAllRunner::Run(store, Request(c.pattern, c.replacement, c.start, c.end), stop, nullptr);
        EXPECT_EQ(Contents(store), c.expected) << c.name;
        EXPECT_EQ(result.count, c.count) << c.name;
        EXPECT_EQ(result.rangeEnd, c.movedEnd) << c.name;
    }
}

TEST(ReplaceAll, StoppingKeepsTheReplacementsMadeSoFarAsOneStep) {
    CDataStore store;
    Load(store, Bytes(1000, 0x01));
    std::atomic<bool> stop{false};
    RecordingObserver observer;
    observer.stopFlag = &stop;
    // The observer raises the stop flag when progress reaches 30%, so the run ends partway.
    observer.stopAt = 30;
    ReplaceAllResult result =
        CReplaceAllRunner::Run(store, Request(Pattern({0x01}), Pattern({0x02}), 0, 1000), stop, &observer);
    EXPECT_TRUE(result.stopped);
    ASSERT_GT(result.count, 0u);
    ASSERT_LT(result.count, 1000u);
    Bytes data = Contents(store);
    for (size_t i = 0; i < data.size(); ++i) {
        // The replacements made so far form a prefix: exactly the first count bytes changed.
        ASSERT_EQ(data[i], i < result.count ? 0x02 : 0x01) << i;
    }
    EXPECT_EQ(observer.percents.back(), 30);
    uint64_t lastOffset = 0;
    // One Undo removes every replacement of the stopped run.
    ASSERT_TRUE(store.Undo(lastOffset));
    EXPECT_EQ(Contents(store), Bytes(1000, 0x01));
}

TEST(ReplaceAll, ProgressIsSentOnlyWhenThePercentageChanges) {
    CDataStore store;
    Load(store, Bytes(1000, 0x01));
    std::atomic<bool> stop{false};
    RecordingObserver observer;
    CReplaceAllRunner::Run(store, Request(Pattern({0x01}), Pattern({0x02, 0x03}), 0, 1000), stop, &observer);
    ASSERT_FALSE(observer.percents.empty());
    for (size_t i = 1; i < observer.percents.size(); ++i) {
        // Each report must be strictly higher than the one before, so no percentage repeats.
        ASSERT_GT(observer.percents[i], observer.percents[i - 1]);
    }
    EXPECT_EQ(observer.percents.back(), 100);
    // Direct checks of ProgressPercent: a one-byte range reports 100, and the call with 50, 0 and
    // 101 reports 50.
    EXPECT_EQ(CReplaceAllRunner::ProgressPercent(5, 5, 6), 100) << "a one-byte range";
    EXPECT_EQ(CReplaceAllRunner::ProgressPercent(50, 0, 101), 50);
}

// A library's memory cannot grow or shrink: a replacement of another length is refused as a whole instead
// of counting occurrences it never replaced, while one of the pattern's length overwrites them all.
TEST(ReplaceAll, ALibraryRefusesALengthChangeAndOverwritesInPlace) {
    CDataStore store;
    // The store holds 64 bytes of 0x05 as a library, whose size cannot change.
    AttachLibrary(store, Bytes(64, 0x05));
    std::atomic<bool> stop{false};
    const SearchPattern replacements[] = {Pattern({}), Pattern({0x06, 0x07})};
    for (const SearchPattern& replacement : replacements) {
        const ReplaceAllRequest request = Request(Pattern({0x05}), replacement, 0, 64);
        // Deleting and growing are each refused by CanReplaceAll, Run and Start alike, and the
        // data stays untouched.
        EXPECT_FALSE(CReplaceAllRunner::CanReplaceAll(store, request)) << replacement.length;
        ReplaceAllResult result = CReplaceAllRunner::Run(store, request, stop, nullptr);
        EXPECT_EQ(result.count, 0u) << replacement.length;
        CReplaceAllRunner runner;
        EXPECT_FALSE(runner.Start(store, request, nullptr)) << replacement.length;
        EXPECT_EQ(Contents(store), Bytes(64, 0x05));
    }
    const ReplaceAllRequest same = Request(Pattern({0x05, 0x05}), Pattern({0x06, 0x07}), 0, 64);
    ASSERT_TRUE(CReplaceAllRunner::CanReplaceAll(store, same));
    ReplaceAllResult result = CReplaceAllRunner::Run(store, same, stop, nullptr);
    // The two-byte pattern meets 64 bytes of 0x05 as 32 occurrences that do not overlap, each
    // overwritten in place with 0x06, 0x07.
    EXPECT_EQ(result.count, 32u);
    Bytes expected(64);
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i] = i % 2 == 0 ? 0x06 : 0x07;
    }
    EXPECT_EQ(Contents(store), expected);
}

TEST(ReplaceAll, TheWorkerNeverNotifiesFromItsThreadAndReportsOnceAtTheEnd) {
    CDataStore store;
    ThreadCheckingListener listener;
    Load(store, Bytes(5000, 0x00));
    store.AddListener(&listener);
    RecordingObserver observer;
    CReplaceAllRunner runner;
    // Deleting every zero in [1000, 5000) on the worker leaves the first 1000 bytes.
    ASSERT_TRUE(runner.Start(store, Request(Pattern({0x00}), Pattern({}), 1000, 5000), &observer));
    EXPECT_TRUE(runner.IsRunning());
    // Finish waits for the worker and returns its result, after which the runner no longer reports
    // that it is running.
    ReplaceAllResult result = runner.Finish();
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_EQ(observer.finished.load(), 1);
    EXPECT_EQ(result.count, 4000u);
    EXPECT_EQ(store.GetDataSize(), 1000u);
    // The listener must get notifications, and none of them may come from the worker's thread.
    EXPECT_EQ(listener.foreignCalls, 0);
    EXPECT_GT(listener.calls, 0);
    EXPECT_EQ(listener.lastBytesOffset, 1000u);
    EXPECT_EQ(listener.lastSize, 1000u);
    EXPECT_TRUE(listener.modified);

    int before = listener.calls;
    const unsigned char one = 1;
    // A write after the run must also reach the listener.
    store.WriteData(0, &one, 1, 1, 0);
    EXPECT_GT(listener.calls, before) << "the listener is attached again";
}

TEST(ReplaceAll, DestroyingARunningRunnerStopsAndJoinsIt) {
    CDataStore store;
    Load(store, Bytes(200000, 0x00));
    {
        CReplaceAllRunner runner;
        ASSERT_TRUE(runner.Start(store, Request(Pattern({0x00}), Pattern({0x01, 0x02}), 0, 200000), nullptr));
        // A second Start is refused while the first run is still going.
        EXPECT_FALSE(runner.Start(store, Request(Pattern({0x00}), Pattern({0x01}), 0, 1), nullptr));
    }
    Bytes data = Contents(store);
    // Each replacement turns one byte into two, so the growth in size equals the number of
    // replacements made before the destructor stopped the run.
    size_t replaced = data.size() - 200000;
    EXPECT_LT(replaced, 200000u) << "the run was stopped, not completed";
    // The replaced prefix holds 0x01, 0x02 pairs, and every byte after it is still zero.
    for (size_t i = 0; i < 2 * replaced; i += 2) {
        ASSERT_EQ(data[i], 0x01) << i;
        ASSERT_EQ(data[i + 1], 0x02) << i;
    }
    for (size_t i = 2 * replaced; i < data.size(); ++i) {
        ASSERT_EQ(data[i], 0x00) << i;
    }
}

TEST(ReplaceAll, TheSelectionIsMadeToCoverTheMovedRange) {
    CDataStore store;
    Load(store, Bytes(10, 0));
    PaneSelection& pane = store.Pane(0);
    pane.selAnchor = 6;
    pane.selEnd = 2;
    pane.cursor = 9;
    std::atomic<bool> stop{false};
    ReplaceAllResult result =
        CReplaceAllRunner::Run(store, Request(Pattern({0}), Pattern({}), 2, 6), stop, nullptr);
    // Deleting the four zeros in [2, 6) shrinks 10 bytes to 6. The selection is set to the moved
    // range [2, 2), and the cursor at 9 is pulled back to the data's end at 6.
    ApplyReplaceAllResult(store, result);
    EXPECT_EQ(store.GetDataSize(), 6u);
    EXPECT_EQ(pane.selAnchor, 2u);
    EXPECT_EQ(pane.selEnd, 2u) << "the whole selected range was removed";
    EXPECT_EQ(pane.cursor, 6u) << "the cursor is pulled back to the end of the data";
}

} // namespace
