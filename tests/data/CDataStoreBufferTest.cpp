/*
 * Tests CDataStore's in-memory buffer: the 1024-byte start, growth by at least 1024 with zeroed
 * spare bytes, and the bounds on insert, delete, read and write. Refused calls must leave size,
 * undo history, modified flag and marks untouched. Further tests cover what each undo step stores,
 * which source modes refuse edits and what size each mode reports. Marks and the other pane of a
 * split view must follow insertions and deletions, and a listener must hear each change. Fill
 * builds a known unmodified store of bytes 1, 2, 3, ... and Contents reads it all back for
 * comparison.
 */
#include "data/CDataStore.h"
#include "data/CDataStoreListener.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(size_t count, unsigned char first = 1) {
    std::vector<unsigned char> bytes(count);
    // Values count up from first and wrap past 255 in unsigned char, so long runs repeat.
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Fills a fresh store with size bytes 1, 2, 3, ...
void Fill(CDataStore& store, uint64_t size) {
    std::vector<unsigned char> bytes = Bytes(size);
    ASSERT_EQ(store.InsertData(0, bytes.data(), size, 0, 0), 1);
    // Clearing the flag lets each test see whether a later call set it again.
    store.SetModified(0);
}

std::vector<unsigned char> Contents(const CDataStore& store) {
    std::vector<unsigned char> bytes(store.GetDataSize());
    // The read must return the whole size, so a short read shows up as a failure here.
    EXPECT_EQ(store.ReadData(0, bytes.data(), bytes.size()), bytes.size());
    return bytes;
}

TEST(CDataStoreBuffer, StartsEmptyWithSpareRoom) {
    CDataStore store;
    EXPECT_EQ(store.GetDataSize(), 0u);
    // A new store already reports 1024 bytes of capacity with no data, and a read at 0 returns
    // nothing.
    EXPECT_EQ(store.DataCapacity(), 1024u);
    EXPECT_FALSE(store.IsModified());
    unsigned char byte = 0;
    EXPECT_EQ(store.ReadData(0, &byte, 1), 0u);
}

struct GrowthCase {
    uint64_t firstInsert; // brings the store to this size from capacity 1024
    uint64_t secondInsert;
    uint64_t expectedCapacity;
};

TEST(CDataStoreBuffer, GrowsByAtLeast1024AndKeepsSpareBytesZero) {
    // 1000 + 24 fills the 1024 bytes exactly; 1000 + 25 needs one more byte and capacity grows by
    // the full 1024 step to 2048.
    const GrowthCase cases[] = {
        {1000, 24, 1024},  // fits exactly
        {1000, 100, 2048}, // grows by the minimum step
        {1000, 25, 2048},
    };
    for (const GrowthCase& c : cases) {
        CDataStore store;
        Fill(store, c.firstInsert);
        std::vector<unsigned char> more = Bytes(c.secondInsert, 7);
        ASSERT_EQ(store.InsertData(store.GetDataSize(), more.data(), more.size(), 1, 0), 1);
        EXPECT_EQ(store.DataCapacity(), c.expectedCapacity) << c.firstInsert << "+" << c.secondInsert;
        const unsigned char* block = store.DataBlock();
        // Every byte from the data size to the capacity must be zero after growth.
        for (uint64_t i = store.GetDataSize(); i < store.DataCapacity(); ++i) {
            ASSERT_EQ(block[i], 0) << i;
        }
    }
}

TEST(CDataStoreBuffer, LargeInsertGrowsByWhatIsMissing) {
    CDataStore store;
    Fill(store, 1000);
    std::vector<unsigned char> hundred = Bytes(100);
    ASSERT_EQ(store.InsertData(0, hundred.data(), 100, 0, 0), 1); // 1100 bytes in 2048
    ASSERT_EQ(store.DataCapacity(), 2048u);
    std::vector<unsigned char> big = Bytes(3000);
    // 1100 + 3000 needs 4100 bytes, 2052 more than the 2048 held, which exceeds the 1024 step, so
    // capacity grows to exactly 4100.
    ASSERT_EQ(store.InsertData(50, big.data(), big.size(), 1, 0), 1);
    EXPECT_EQ(store.DataCapacity(), 4100u);
    EXPECT_EQ(store.GetDataSize(), 4100u);
}

TEST(CDataStoreBuffer, InsertAtSizeAppendsAndBeyondIsRefusedWithoutSideEffects) {
    CDataStore store;
    Fill(store, 10);
    store.AddMark(5);
    unsigned char value = 0xAB;
    // Position 11 is past the 10-byte size: refused with 0, and nothing else may change.
    EXPECT_EQ(store.InsertData(11, &value, 1, 1, 0), 0);
    EXPECT_EQ(store.GetDataSize(), 10u);
    EXPECT_EQ(store.UndoHistory().RecordCount(), 0);
    EXPECT_FALSE(store.IsModified());
    EXPECT_EQ(store.Marks(), std::vector<uint64_t>{5});

    // Position equal to the size is a valid append.
    EXPECT_EQ(store.InsertData(10, &value, 1, 1, 0), 1);
    std::vector<unsigned char> expected = Bytes(10);
    expected.push_back(0xAB);
    EXPECT_EQ(Contents(store), expected);
    EXPECT_TRUE(store.IsModified());
}

TEST(CDataStoreBuffer, DeleteToTheEndSucceedsOneMoreIsRefused) {
    CDataStore store;
    Fill(store, 10);
    // 4 + 7 runs one byte past the end, so it is refused; 4 + 6 ends exactly at the size and
    // succeeds.
    EXPECT_EQ(store.DeleteData(4, 7, 1, 0), 0);
    EXPECT_EQ(store.GetDataSize(), 10u);
    EXPECT_EQ(store.DeleteData(4, 6, 1, 0), 1);
    EXPECT_EQ(Contents(store), Bytes(4));
    // Capacity does not shrink on deletion, and the freed byte is zeroed.
    EXPECT_EQ(store.DataCapacity(), 1024u);
    EXPECT_EQ(store.DataBlock()[4], 0) << "removed bytes leave zeros behind";
}

TEST(CDataStoreBuffer, ReadsAndWritesAreClippedToTheSize) {
    CDataStore store;
    Fill(store, 10);
    unsigned char buffer[8] = {};
    EXPECT_EQ(store.ReadData(10, buffer, 1), 0u);
    // Only bytes 7 to 9 exist from offset 7, so 3 of the 8 requested come back, holding values 8,
    // 9 and 10.
    EXPECT_EQ(store.ReadData(7, buffer, 8), 3u);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[2], 10);

    const unsigned char four[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    // Writing never extends the data: only offsets 8 and 9 are overwritten, and byte 10 stays
    // zero.
    EXPECT_EQ(store.WriteData(8, four, 4, 1, 0), 2u);
    EXPECT_EQ(store.GetDataSize(), 10u);
    EXPECT_EQ(store.DataBlock()[9], 0xA2);
    EXPECT_EQ(store.DataBlock()[10], 0);
    // Each undo step costs 29 bytes, as the empty steps below show; the extra 2 * 2 come with the
    // two written bytes.
    EXPECT_EQ(store.UndoHistory().StoreLength(), 2 * 2 + 29u);
    EXPECT_EQ(store.WriteData(10, four, 1, 1, 0), 0u);
}

TEST(CDataStoreBuffer, ZeroCountInsertAndDeleteRecordAnEmptyStep) {
    CDataStore store;
    Fill(store, 4);
    // A zero-length insert, and a zero-length delete at the size, both succeed and each records an
    // empty 29-byte step.
    EXPECT_EQ(store.InsertData(2, nullptr, 0, 1, 0), 1);
    EXPECT_EQ(store.DeleteData(4, 0, 1, 0), 1);
    EXPECT_EQ(store.UndoHistory().RecordCount(), 2);
    EXPECT_EQ(store.UndoHistory().StoreLength(), 2 * 29u);
    EXPECT_TRUE(store.IsModified());
    EXPECT_EQ(Contents(store), Bytes(4));
}

TEST(CDataStoreBuffer, InsertOfBytesTakenFromTheBufferItselfCopiesThemFirst) {
    CDataStore store;
    Fill(store, 1020);
    // Growth frees the old block, and the tail move overwrites the source: both must not matter.
    ASSERT_EQ(store.InsertData(0, store.DataBlock() + 1, 10, 1, 0), 1);
    std::vector<unsigned char> contents = Contents(store);
    std::vector<unsigned char> expected = Bytes(10, 2);
    std::vector<unsigned char> rest = Bytes(1020);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(contents, expected);
}

TEST(CDataStoreBuffer, InsertAndDeleteAreRefusedForViewDirectDllAndSharedMemory) {
    // A file opened read-only (VIEW) or left on disk (DIRECT) is covered by the file tests; the flag
    // check is shared, so here the modes are covered.
    for (int32_t mode : {int32_t(CDataStore::kModeDll), int32_t(CDataStore::kModeSharedMemory), int32_t(7)}) {
        CDataStore store;
        DataSourceSettings settings;
        settings.dllFileName.clear();
        settings.mmfName.clear();
        store.SetSettings(settings);
        store.AttachSource(mode);
        unsigned char value = 1;
        EXPECT_EQ(store.InsertData(0, &value, 1, 1, 0), 0) << mode;
        EXPECT_EQ(store.DeleteData(0, 0, 1, 0), 0) << mode;
        EXPECT_EQ(store.UndoHistory().RecordCount(), 0);
        EXPECT_FALSE(store.IsModified());
    }
}

TEST(CDataStoreBuffer, SizeFollowsTheMode) {
    CDataStore store;
    DataSourceSettings settings;
    // KIVRAN_LIB_DIR comes from the build; DLL mode takes its size from dllMemorySize.
    settings.dllFileName = std::string(KIVRAN_LIB_DIR) + "/libkvrdll.so";
    settings.dllMemorySize = 300;
    settings.mmfMemorySize = 500;
    store.SetSettings(settings);
    ASSERT_TRUE(store.AttachSource(CDataStore::kModeDll).success) << settings.dllFileName;
    EXPECT_EQ(store.GetDataSize(), 300u);
    EXPECT_EQ(store.AttachedSource(), CDataStore::kModeDll);
    // Without a library nothing is attached: no size over a view that cannot show a byte.
    settings.dllFileName.clear();
    store.SetSettings(settings);
    store.AttachSource(CDataStore::kModeDll);
    EXPECT_EQ(store.GetDataSize(), 0u);
    EXPECT_EQ(store.AttachedSource(), -1);
    // Shared memory reports mmfMemorySize as its size but has no data block behind it.
    store.AttachSource(CDataStore::kModeSharedMemory);
    EXPECT_EQ(store.GetDataSize(), 500u);
    EXPECT_FALSE(store.HasDataBlock());
    // An unlisted mode (9) reports size 0.
    store.AttachSource(9);
    EXPECT_EQ(store.GetDataSize(), 0u);
    store.AttachSource(CDataStore::kModeFile);
    EXPECT_EQ(store.GetDataSize(), 0u);
    EXPECT_FALSE(store.HasDataBlock()) << "file mode has no block until New or Open";
    store.NewBuffer();
    EXPECT_EQ(store.DataCapacity(), 1024u);
}

TEST(CDataStoreBuffer, DynamicMarksFollowInsertAndDelete) {
    struct Case {
        bool insertion;
        uint64_t position;
        uint64_t count;
        int32_t optionFlags;
        std::vector<uint64_t> expected;
    };
    const Case cases[] = {
        {true, 20, 4, 0, {10, 24, 34}},
        {false, 18, 5, 0, {10, 25}},
        {true, 20, 4, CDataStore::kOptionDynamicMarkOff, {10, 20, 30}},
        {false, 18, 5, CDataStore::kOptionDynamicMarkOff, {10, 20, 30}},
        {true, 11, 1, 0, {10, 21, 31}}, // the mark just before p stays
    };
    for (const Case& c : cases) {
        CDataStore store;
        Fill(store, 40);
        store.SetOptionFlags(c.optionFlags);
        for (uint32_t mark : {10u, 20u, 30u}) {
            store.AddMark(mark);
        }
        std::vector<unsigned char> bytes(c.count, 0xEE);
        if (c.insertion) {
            ASSERT_EQ(store.InsertData(c.position, bytes.data(), c.count, 1, 0), 1);
        } else {
            ASSERT_EQ(store.DeleteData(c.position, c.count, 1, 0), 1);
        }
        EXPECT_EQ(store.Marks(), c.expected) << c.insertion << " at " << c.position;
    }
}

TEST(CDataStoreBuffer, AddMarkKeepsOrderWithoutDuplicates) {
    CDataStore store;
    // Adding an existing mark returns false; marks stay in ascending order and take 64-bit
    // positions.
    EXPECT_TRUE(store.AddMark(30));
    EXPECT_TRUE(store.AddMark(10));
    EXPECT_FALSE(store.AddMark(30));
    EXPECT_TRUE(store.AddMark(0x100000000ull)) << "marks past 4 GiB";
    EXPECT_EQ(store.Marks(), (std::vector<uint64_t>{10, 30, 0x100000000ull}));
}

TEST(CDataStoreBuffer, SplitViewMovesTheOtherPaneOnly) {
    struct Case {
        bool insertion;
        uint64_t position;
        uint64_t count;
        PaneSelection before;
        PaneSelection expected;
    };
    const Case cases[] = {
        {true, 10, 5, {12, 8, 12}, {17, 8, 17}},   // selection end and cursor behind p move
        {true, 10, 5, {10, 10, 10}, {15, 15, 15}}, // a cursor at p moves
        {false, 10, 5, {12, 8, 20}, {10, 8, 15}},  // inside the deletion lands on p, beyond drops by n
        {false, 10, 5, {15, 15, 15}, {10, 10, 10}}, {false, 10, 5, {9, 9, 9}, {9, 9, 9}},
    };
    for (const Case& c : cases) {
        CDataStore store;
        Fill(store, 40);
        store.SetSplit(true);
        // Pane 0 is current, so only pane 1 is shifted; pane 0's 3 must stay untouched.
        store.SetCurrentPane(0);
        store.Pane(0) = {3, 3, 3};
        store.Pane(1) = c.before;
        std::vector<unsigned char> bytes(c.count, 1);
        if (c.insertion) {
            store.InsertData(c.position, bytes.data(), c.count, 0, 0);
        } else {
            store.DeleteData(c.position, c.count, 0, 0);
        }
        EXPECT_EQ(store.Pane(1).cursor, c.expected.cursor);
        EXPECT_EQ(store.Pane(1).selAnchor, c.expected.selAnchor);
        EXPECT_EQ(store.Pane(1).selEnd, c.expected.selEnd);
        EXPECT_EQ(store.Pane(0).cursor, 3u) << "the current pane is the caller's business";
    }
    CDataStore unsplit;
    Fill(unsplit, 40);
    unsplit.Pane(1) = {20, 20, 20};
    unsigned char byte = 0;
    unsplit.InsertData(0, &byte, 1, 0, 0);
    // Without a split, pane 1 is not moved by an insertion before it.
    EXPECT_EQ(unsplit.Pane(1).cursor, 20u);
}

// Keeps every notification in arrival order so the test can compare whole sequences.
class RecordingListener : public CDataStoreListener {
public:
    void OnDataChanged(const DataChange& change) override { changes.push_back(change); }
    void OnSizeChanged(uint64_t newSize) override { sizes.push_back(newSize); }
    void OnModifiedChanged(bool modified) override { modifiedChanges.push_back(modified); }
    std::vector<DataChange> changes;
    std::vector<uint64_t> sizes;
    std::vector<bool> modifiedChanges;
};

TEST(CDataStoreBuffer, ListenerHearsWhatChanged) {
    CDataStore store;
    RecordingListener listener;
    store.AddListener(&listener);
    std::vector<unsigned char> bytes = Bytes(8);
    store.InsertData(0, bytes.data(), 8, 1, 0);
    store.WriteData(2, bytes.data(), 3, 1, 0);
    store.DeleteData(6, 2, 1, 0);
    store.SetModified(1); // already set: not announced again
    // Each change is position, bytes replaced and bytes now there. Insert gives {0, 0, 8}, the
    // write gives {2, 3, 3} and the delete gives {6, 2, 0}.
    EXPECT_EQ(listener.changes, (std::vector<DataChange>{{0, 0, 8}, {2, 3, 3}, {6, 2, 0}}));
    // Sizes are reported only when the size changes, so the write adds nothing.
    EXPECT_EQ(listener.sizes, (std::vector<uint64_t>{8, 6}));
    // The modified flag is announced once, on the first edit; setting it again while set stays
    // silent.
    EXPECT_EQ(listener.modifiedChanges, std::vector<bool>{true});
}

} // namespace
