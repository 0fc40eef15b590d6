/*
 * Drives CDataStore with long, seeded random sequences of edits and checks it against plain
 * models. ContentsOf snapshots the store's bytes. ChangeChecker, registered as a listener, keeps
 * the snapshot taken at its last record and tests each change record against the data before and
 * after it. The tests compare contents and undo counts with a vector history, replay a trimmed
 * undo history, check that listeners get exact records, and check that nested batches report once
 * at their outer end. Fixed seeds make each run take the same steps, so a failing step number can
 * be reproduced.
 */
#include "data/CDataStore.h"
#include "data/CDataStoreListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Reads all the data into a vector of the store's size.
std::vector<unsigned char> ContentsOf(const CDataStore& store) {
    std::vector<unsigned char> bytes(store.GetDataSize());
    store.ReadData(0, bytes.data(), bytes.size());
    return bytes;
}

// Checks every change record against the data before and after it: the bytes before the record's offset
// and those after its replaced range are unchanged, and the size moves by inserted - removed.
class ChangeChecker : public CDataStoreListener {
public:
    // The first snapshot is taken when the checker is made, so the first record is judged against
    // the data as it was then.
    explicit ChangeChecker(const CDataStore& watched) : store(watched), shown(ContentsOf(watched)) {}

    // Each record is judged against the data now in the store. The snapshot moves on even when the
    // check fails, so one bad record counts once and the next record is judged on its own.
    void OnDataChanged(const DataChange& change) override {
        ++records;
        last = change;
        std::vector<unsigned char> now = ContentsOf(store);
        if (!Explains(shown, now, change)) {
            ++unexplained;
        }
        shown = std::move(now);
    }
    // Every size report is kept, so a test can count how many arrived.
    void OnSizeChanged(uint64_t newSize) override { sizes.push_back(newSize); }

    // Example: before is abcdef (6 bytes) and the change is {2, 1, 3}. Then after must have 6 - 1
    // + 3 = 8 bytes: ab, then 3 new bytes, then def. The first two and last three bytes are
    // compared; the 3 new bytes are not.
    static bool Explains(const std::vector<unsigned char>& before, const std::vector<unsigned char>& after,
                         const DataChange& change) {
        // The range checks come first, so the subtraction and the iterators below stay within both
        // vectors.
        if (change.offset + change.removed > before.size() ||
            change.offset + change.inserted > after.size() ||
            before.size() - change.removed + change.inserted != after.size()) {
            return false;
        }
        const auto at = static_cast<std::ptrdiff_t>(change.offset);
        return std::equal(before.begin(), before.begin() + at, after.begin()) &&
               std::equal(before.begin() + at + static_cast<std::ptrdiff_t>(change.removed), before.end(),
                          after.begin() + at + static_cast<std::ptrdiff_t>(change.inserted));
    }

    // Held by reference, so the store must outlive the checker.
    const CDataStore& store;
    std::vector<unsigned char> shown;
    std::vector<uint64_t> sizes;
    DataChange last;
    int records = 0;
    int unexplained = 0;
};

// Runs random inserts, deletes, writes, undos and redos against the store and against a plain vector that
// keeps every earlier state, and compares after every step.
TEST(CDataStoreRandom, MatchesAPlainVectorModel) {
    std::mt19937 random(20240611);
    CDataStore store;
    std::vector<std::vector<unsigned char>> history{{}}; // states after each recorded step
    size_t position = 0;                                 // index of the current state in history
    // pick(n) gives a number in 0..n-1, and gives 0 when n is 0 instead of building an invalid
    // distribution.
    auto pick = [&random](uint64_t below) {
        return below == 0 ? 0 : std::uniform_int_distribution<uint64_t>(0, below - 1)(random);
    };
    for (int step = 0; step < 6000; ++step) {
        std::vector<unsigned char> model = history[position];
        uint64_t size = model.size();
        std::vector<unsigned char> bytes(1 + pick(40));
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(pick(256));
        }
        bool recorded = true;
        // Inserts take two of the six choices; deletes, writes, undos and redos take one each.
        switch (pick(6)) {
        case 0:
        case 1: {
            // The offset may equal the size, so inserting at the very end is covered.
            uint64_t at = pick(size + 1);
            ASSERT_EQ(store.InsertData(at, bytes.data(), bytes.size(), 1, 0), 1);
            model.insert(model.begin() + static_cast<long>(at), bytes.begin(), bytes.end());
            break;
        }
        case 2: {
            uint64_t at = pick(size + 1);
            // count may be 0. A zero-byte delete still returns 1 and is recorded as a step,
            // because the undo count check below counts it.
            uint64_t count = pick(size - at + 1);
            ASSERT_EQ(store.DeleteData(at, count, 1, 0), 1);
            model.erase(model.begin() + static_cast<long>(at), model.begin() + static_cast<long>(at + count));
            break;
        }
        case 3: {
            // size + 2 lets the offset land past the end, where nothing is written.
            uint64_t at = pick(size + 2);
            uint64_t written = store.WriteData(at, bytes.data(), bytes.size(), 1, 0);
            // A write only overwrites. It is cut at the end of the data and never grows it: 10
            // bytes at offset 95 of 100 write 5.
            uint64_t expected = at < size ? std::min<uint64_t>(bytes.size(), size - at) : 0;
            ASSERT_EQ(written, expected);
            std::copy(bytes.begin(), bytes.begin() + static_cast<long>(written),
                      model.begin() + static_cast<long>(std::min(at, size)));
            // A write of nothing adds no undo step.
            recorded = written > 0;
            break;
        }
        case 4: {
            uint64_t at = 0;
            // Undo succeeds only when a step is left, and the model steps back the same way,
            // staying at 0 when there is nothing to undo.
            ASSERT_EQ(store.Undo(at), position > 0);
            position = position > 0 ? position - 1 : 0;
            model = history[position];
            recorded = false;
            break;
        }
        default: {
            uint64_t at = 0;
            // Redo succeeds only when undone states lie ahead in the history.
            ASSERT_EQ(store.Redo(at), position + 1 < history.size());
            position = std::min(position + 1, history.size() - 1);
            model = history[position];
            recorded = false;
            break;
        }
        }
        if (recorded) {
            // A new step drops the states that could have been redone, just as the store must drop
            // its redo steps.
            history.resize(position + 1);
            history.push_back(model);
            ++position;
        }
        ASSERT_EQ(store.GetDataSize(), model.size()) << "step " << step;
        std::vector<unsigned char> contents(model.size());
        ASSERT_EQ(store.ReadData(0, contents.data(), contents.size()), model.size());
        ASSERT_EQ(contents, model) << "step " << step;
        // After every step, the store's undo count must equal the model's position.
        ASSERT_EQ(store.UndoHistory().UndoCount(), static_cast<int>(position));
    }
}

// The same under a small limit: the history loses old steps but what is left still replays exactly.
TEST(CDataStoreRandom, TrimmedHistoryStillReplaysItsNewestSteps) {
    std::mt19937 random(7);
    CDataStore store;
    // The limit caps the stored undo data; StoreLength is checked against it below.
    store.SetUndoLimit(2000);
    std::vector<std::vector<unsigned char>> states{{}};
    for (int step = 0; step < 400; ++step) {
        // Each step inserts 1 to 20 copies of the low byte of the step number, so 400 steps put
        // more data into the history than the limit holds.
        std::vector<unsigned char> bytes(1 + random() % 20, static_cast<unsigned char>(step));
        uint64_t at = random() % (store.GetDataSize() + 1);
        store.InsertData(at, bytes.data(), bytes.size(), 1, 0);
        std::vector<unsigned char> now(store.GetDataSize());
        store.ReadData(0, now.data(), now.size());
        // states[i] is the data after i inserts, so states has 401 entries.
        states.push_back(now);
    }
    ASSERT_TRUE(store.UndoPaneRed());
    int left = store.UndoHistory().UndoCount();
    // More than 10 steps must survive the trimming.
    ASSERT_GT(left, 10);
    ASSERT_LE(store.UndoHistory().StoreLength(), 2000u);
    uint64_t at = 0;
    for (int i = 0; i < left; ++i) {
        ASSERT_TRUE(store.Undo(at));
    }
    // Once the kept steps are undone, none are left.
    EXPECT_FALSE(store.Undo(at));
    std::vector<unsigned char> now(store.GetDataSize());
    store.ReadData(0, now.data(), now.size());
    // Undoing left steps from the newest state must reach states[400 - left].
    EXPECT_EQ(now, states[states.size() - 1 - static_cast<size_t>(left)]);
}

// Every insertion, deletion, overwrite, undo and redo reaches each listener as records that explain the
// change exactly, and an overwrite is never reported as more than the bytes it wrote.
TEST(CDataStoreRandom, ChangeRecordsExplainEveryChange) {
    std::mt19937 random(424242);
    CDataStore store;
    // Two listeners are registered to show that each one gets every record.
    ChangeChecker first(store);
    ChangeChecker second(store);
    store.AddListener(&first);
    store.AddListener(&second);
    std::vector<unsigned char> model;
    auto pick = [&random](uint64_t below) {
        return below == 0 ? 0 : std::uniform_int_distribution<uint64_t>(0, below - 1)(random);
    };
    int expectedRecords = 0;
    for (int step = 0; step < 4000; ++step) {
        std::vector<unsigned char> bytes(1 + pick(24), static_cast<unsigned char>(pick(256)));
        const uint64_t size = store.GetDataSize();
        const int before = first.records;
        // Inserts take two of the five choices; deletes, writes, and undo-or-redo take one each.
        switch (pick(5)) {
        case 0:
        case 1: {
            const uint64_t at = pick(size + 1);
            ASSERT_EQ(store.InsertData(at, bytes.data(), bytes.size(), 1, 0), 1);
            // An insert is reported as removing 0 bytes and inserting its length. A delete, below,
            // is reported as removing its count and inserting 0.
            EXPECT_EQ(first.last, (DataChange{at, 0, bytes.size()}));
            break;
        }
        case 2: {
            const uint64_t at = pick(size + 1);
            const uint64_t count = pick(size - at + 1);
            ASSERT_EQ(store.DeleteData(at, count, 1, 0), 1);
            EXPECT_EQ(first.last, (DataChange{at, count, 0}));
            break;
        }
        case 3: {
            const uint64_t at = pick(size + 1);
            const uint64_t written = store.WriteData(at, bytes.data(), bytes.size(), 1, 0);
            if (written > 0) {
                // An overwrite is reported as removing and inserting the written count, never the
                // asked length.
                EXPECT_EQ(first.last, (DataChange{at, written, written}));
            }
            break;
        }
        default: {
            uint64_t at = 0;
            if (pick(2) == 0) {
                // Undo and redo may do nothing. Whatever they report is still judged by the
                // checkers.
                store.Undo(at);
            } else {
                store.Redo(at);
            }
            break;
        }
        }
        expectedRecords += first.records - before;
        ASSERT_EQ(first.unexplained, 0) << "step " << step;
        // The snapshot is only taken when a record arrives, so matching the store shows that no
        // change went unreported.
        ASSERT_EQ(first.shown, ContentsOf(store)) << "step " << step;
    }
    EXPECT_EQ(second.records, first.records);
    EXPECT_EQ(second.unexplained, 0);
    EXPECT_EQ(first.records, expectedRecords);
    // Most of the 4000 steps must produce a record.
    EXPECT_GT(first.records, 3000);

    store.RemoveListener(&second);
    const unsigned char byte = 7;
    store.InsertData(0, &byte, 1, 1, 0);
    EXPECT_EQ(first.records, expectedRecords + 1);
    EXPECT_EQ(second.records, expectedRecords) << "a removed listener hears nothing more";
}

// Inside a batch nothing is told; at its end one record covers all the changes of the batch.
TEST(CDataStoreRandom, ABatchEndsWithOneRecordThatExplainsAllItsChanges) {
    std::mt19937 random(99);
    CDataStore store;
    std::vector<unsigned char> start(300);
    for (unsigned char& b : start) {
        b = static_cast<unsigned char>(random());
    }
    // 300 random bytes are inserted before the checker exists, so its first snapshot already holds
    // them.
    store.InsertData(0, start.data(), start.size(), 1, 0);
    ChangeChecker checker(store);
    store.AddListener(&checker);
    for (int round = 0; round < 300; ++round) {
        const int before = checker.records;
        const size_t sizesBefore = checker.sizes.size();
        store.BeginBatch();
        store.BeginBatch(); // batches nest: only the outer end reports
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < changes; ++i) {
            const uint64_t size = store.GetDataSize();
            const uint64_t at = random() % (size + 1);
            unsigned char bytes[5] = {1, 2, 3, 4, static_cast<unsigned char>(round)};
            const uint64_t count = 1 + random() % 5;
            switch (random() % 3) {
            case 0:
                // The last argument is 0 for the first change of a round and 1 for each later one.
                store.InsertData(at, bytes, count, 1, i > 0);
                break;
            case 1:
                // The count is cut to what lies after the offset, so the delete stays within the
                // data.
                store.DeleteData(at, std::min(count, size - at), 1, i > 0);
                break;
            default:
                store.WriteData(at, bytes, count, 1, i > 0);
                break;
            }
        }
        ASSERT_EQ(checker.records, before) << "nothing is told inside a batch";
        store.EndBatch();
        ASSERT_EQ(checker.records, before);
        store.EndBatch();
        // An outer end gives at most one record and, below, at most one size report.
        ASSERT_LE(checker.records, before + 1) << "round " << round;
        ASSERT_EQ(checker.unexplained, 0) << "round " << round;
        ASSERT_EQ(checker.shown, ContentsOf(store)) << "round " << round;
        ASSERT_LE(checker.sizes.size(), sizesBefore + 1);
    }
    // Most of the 300 rounds must produce their one record.
    EXPECT_GT(checker.records, 250);
}

TEST(DataChange, MergedCoversBothChanges) {
    struct Case {
        DataChange first, later, merged;
    };
    // Later is given in the data after first, and merged in the data before first. Example: {20,
    // 1, 3} grows the data by 2, so later's bytes 30..32 were 28..30 before. The merge then
    // removes 20..30 (10 bytes) and inserts 20..31 (11 bytes).
    const Case cases[] = {
        {{10, 2, 2}, {12, 3, 3}, {10, 5, 5}},   // adjacent overwrites
        {{10, 0, 4}, {0, 1, 1}, {0, 10, 14}},   // an overwrite before an insertion
        {{10, 4, 0}, {10, 0, 4}, {10, 4, 4}},   // a deletion put back
        {{5, 0, 10}, {7, 3, 0}, {5, 0, 7}},     // a deletion inside an insertion
        {{20, 1, 3}, {30, 2, 1}, {20, 10, 11}}, // two apart: everything between is covered
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataChange::Merged(c.first, c.later), c.merged) << c.first.offset << "," << c.later.offset;
    }
}

} // namespace
