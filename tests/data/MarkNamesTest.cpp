/*
 * Checks named marks through three layers. CDataStore keeps marks and their names side by side as
 * the data shifts, CMarkStore writes and reads a per-file record of named marks under a state
 * directory, and CMarkKeeper ties the two together on file open, new buffer and Flush. The keeper
 * tests show that marks are saved where they sit in the file on disk, so unsaved edits are mapped
 * back, and that a file which has shrunk loses the marks past its end.
 */
#include "data/CDataStore.h"
#include "data/CMarkKeeper.h"
#include "data/CMarkStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Named = std::vector<CMarkStore::NamedMark>;

// Pairs each mark offset with its name by index, in the order Marks() returns them.
Named NamedMarks(const CDataStore& store) {
    Named out;
    for (size_t i = 0; i < store.Marks().size(); ++i) {
        out.push_back({store.Marks()[i], store.MarkName(i)});
    }
    return out;
}

// Writes a file of the given size filled with one repeated byte. It truncates first, so it also
// shrinks an existing file.
void WriteBytes(const std::string& path, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(size, '\x5A');
}

class MarkNamesTest : public ::testing::Test {
protected:
    // Each test gets its own temporary root holding the state directory and two data files of 100
    // and 50 bytes, so records from one test never reach another.
    void SetUp() override {
        char pattern[] = "/tmp/kivran-marks-XXXXXX";
        root = ::mkdtemp(pattern);
        state = root + "/state/KIVRAN";
        fileA = root + "/a.bin";
        fileB = root + "/b.bin";
        WriteBytes(fileA, 100);
        WriteBytes(fileB, 50);
    }
    // Removes the whole root, including any records the tests wrote under it.
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

    std::string root, state, fileA, fileB;
};

// Marks 10, 20 and 30 are set, with names on 10 and 30, before each edit. Inserting 4 at 20 moves
// 20 to 24 and 30 to 34. Deleting 5 at 18 drops 20 and moves 30 to 25. Deleting 10 at 5 drops 10
// with its name, and "thirty" goes along with 30 to 20.
TEST_F(MarkNamesTest, NamesFollowTheirMarksThroughInsertAndDelete) {
    struct Case {
        bool insertion;
        uint64_t position;
        uint64_t count;
        Named expected;
    };
    const Case cases[] = {
        {true, 20, 4, {{10, "ten"}, {24, ""}, {34, "thirty"}}},
        {false, 18, 5, {{10, "ten"}, {25, "thirty"}}},
        {false, 5, 10, {{10, ""}, {20, "thirty"}}},
        // Pushed past 4 GiB, marks and names go along.
        {true, 0, 0xFFFFFFF0u, {{0xFFFFFFFAu, "ten"}, {0x100000004ull, ""}, {0x10000000Eull, "thirty"}}},
    };
    for (const Case& c : cases) {
        CDataStore store;
        ASSERT_TRUE(store.OpenFile(fileA).success);
        for (uint32_t mark : {10u, 20u, 30u}) {
            ASSERT_TRUE(store.AddMark(mark));
        }
        ASSERT_TRUE(store.SetMarkName(10, "ten"));
        ASSERT_TRUE(store.SetMarkName(30, "thirty"));
        if (c.insertion) {
            // ShiftMarks moves the marks as an insertion would without changing the data, which is
            // how marks can go past 4 GiB in a 100-byte file.
            store.ShiftMarks(true, c.position, c.count);
        } else {
            std::vector<unsigned char> none;
            // Deletion goes through the store, so the marks move as part of the edit itself.
            ASSERT_EQ(store.DeleteData(c.position, c.count, 1, 0), 1);
        }
        EXPECT_EQ(NamedMarks(store), c.expected) << c.insertion << " at " << c.position;
    }
}

// Names are kept by mark, not by adding order: the mark at 30 added first still pairs with "b"
// after 10 and 20 are added before it. A removed and re-added mark loses its name, and an
// out-of-range index gives an empty name.
TEST_F(MarkNamesTest, AddRemoveAndRenameKeepNamesBesideTheirOffsets) {
    CDataStore store;
    EXPECT_FALSE(store.SetMarkName(5, "none")) << "an offset without a mark has no name";
    store.AddMark(30);
    store.SetMarkName(30, "b");
    store.AddMark(10);
    store.AddMark(20);
    store.SetMarkName(10, "a");
    EXPECT_EQ(NamedMarks(store), (Named{{10, "a"}, {20, ""}, {30, "b"}}));
    store.RemoveMark(20);
    EXPECT_EQ(NamedMarks(store), (Named{{10, "a"}, {30, "b"}}));
    store.RemoveMark(10);
    store.AddMark(10);
    EXPECT_EQ(NamedMarks(store), (Named{{10, ""}, {30, "b"}})) << "a new mark starts without a name";
    store.ClearMarks();
    store.AddMark(30);
    EXPECT_EQ(store.MarkName(0), "");
    EXPECT_EQ(store.MarkName(7), "");
}

// Names with tabs, newlines and backslashes must survive the record. A relative path must find the
// record written under the absolute one. Load drops marks at or past the given size: with 50, both
// 50 and 99 go. An empty write removes the record, and a missing state directory gives no marks.
TEST_F(MarkNamesTest, StoreWritesAndLoadsByAbsolutePathAndDropsMarksPastTheEnd) {
    CMarkStore marks(state);
    const Named kept = {{0, "start"}, {49, "tab\there\nand \\ more"}, {50, "at the end"}, {99, ""}};
    ASSERT_TRUE(marks.Write(fileA, kept));
    // The same file by a relative name.
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    // Changing the working directory to the root makes "a.bin" name the same file as fileA.
    ASSERT_EQ(::chdir(root.c_str()), 0);
    EXPECT_EQ(marks.Load("a.bin", 100), kept);
    // The old directory is restored before the next checks so later relative paths are unaffected.
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_EQ(marks.Load(fileA, 50), (Named{{0, "start"}, {49, "tab\there\nand \\ more"}}))
        << "marks at or past the end of a shrunken file are dropped";
    EXPECT_TRUE(marks.Load(fileB, 100).empty()) << "another file has no marks";
    ASSERT_TRUE(marks.Write(fileA, {}));
    EXPECT_TRUE(marks.Load(fileA, 100).empty()) << "no marks removes the record";
    EXPECT_TRUE(CMarkStore(root + "/nowhere").Load(fileA, 100).empty());
}

// Marks past 4 GiB are kept as any others, through edits before them and in the record.
TEST_F(MarkNamesTest, MarksPastFourGibibytesWorkAndLast) {
    const uint64_t far = 0x123456789ull;
    CDataStore store;
    ASSERT_EQ(store.InsertData(0, std::vector<unsigned char>(16).data(), 16, 0, 0), 1);
    ASSERT_TRUE(store.AddMark(far));
    ASSERT_TRUE(store.SetMarkName(far, "far"));
    const unsigned char byte = 1;
    ASSERT_EQ(store.InsertData(0, &byte, 1, 0, 0), 1);
    EXPECT_EQ(store.Marks(), std::vector<uint64_t>{far + 1});
    EXPECT_EQ(store.MarkName(0), "far");
    CMarkStore marks(state);
    ASSERT_TRUE(marks.Write(fileA, {{far + 1, "far"}}));
    EXPECT_EQ(marks.Load(fileA, far + 2), (Named{{far + 1, "far"}}));
}

// The record is rewritten by hand. Lines that do not parse are skipped, the valid ones come back
// sorted by offset, and a record whose second line names another file is ignored entirely.
TEST_F(MarkNamesTest, RecordOfAnotherPathOrDamagedLinesGiveNothingWrong) {
    CMarkStore marks(state);
    ASSERT_TRUE(marks.Write(fileA, {{3, "x"}}));
    const std::string record = marks.RecordFile(fileA);
    {
        std::ofstream out(record, std::ios::trunc);
        out << "KIVRAN marks 1\n"
            << fileA << "\nzz\tbad\n00000005\tfive\n\n123456789\ttoo long\n00000004\tfour\n";
    }
    EXPECT_EQ(marks.Load(fileA, 100), (Named{{4, "four"}, {5, "five"}}));
    {
        std::ofstream out(record, std::ios::trunc);
        out << "KIVRAN marks 1\n" << fileB << "\n00000005\tfive\n";
    }
    EXPECT_TRUE(marks.Load(fileA, 100).empty()) << "a record naming another file is not used";
}

// Opening another file or a new buffer first saves the current marks, then restores the marks of
// the file being opened. fileB therefore starts empty, keeps its mark 3, and fileA comes back with
// 7 and 90.
TEST_F(MarkNamesTest, KeeperWritesOnOpenAndRestoresWhenTheFileComesBack) {
    CDataStore store;
    CMarkKeeper keeper(store, CMarkStore(state));
    ASSERT_TRUE(store.OpenFile(fileA).success);
    store.AddMark(7);
    store.SetMarkName(7, "seven");
    store.AddMark(90);
    ASSERT_TRUE(store.OpenFile(fileB).success);
    EXPECT_TRUE(store.Marks().empty());
    store.AddMark(3);
    store.NewBuffer();
    EXPECT_TRUE(store.Marks().empty());
    ASSERT_TRUE(store.OpenFile(fileA).success);
    EXPECT_EQ(NamedMarks(store), (Named{{7, "seven"}, {90, ""}}));
    // Shrunk meanwhile: the mark past the new end is dropped.
    WriteBytes(fileA, 60);
    store.RemoveMark(7);
    ASSERT_TRUE(store.OpenFile(fileB).success);
    EXPECT_EQ(NamedMarks(store), (Named{{3, ""}}));
    ASSERT_TRUE(store.OpenFile(fileA).success);
    EXPECT_TRUE(store.Marks().empty()) << "90 lies past the end of the 60 bytes";
}

// Flush saves the open file's marks without opening anything else, so a second store with its own
// keeper finds them. Reopening the file already open keeps its marks rather than replacing them
// from the record.
TEST_F(MarkNamesTest, KeeperFlushKeepsTheMarksOfTheOpenFileForTheNextStore) {
    {
        CDataStore store;
        CMarkKeeper keeper(store, CMarkStore(state));
        ASSERT_TRUE(store.OpenFile(fileA).success);
        store.AddMark(12);
        store.SetMarkName(12, "header");
        ASSERT_TRUE(keeper.Flush());
    }
    CDataStore next;
    CMarkKeeper keeper(next, CMarkStore(state));
    ASSERT_TRUE(next.OpenFile(fileA).success);
    EXPECT_EQ(NamedMarks(next), (Named{{12, "header"}}));
    // Reopening the same file keeps what it had.
    next.AddMark(13);
    ASSERT_TRUE(next.OpenFile(fileA).success);
    EXPECT_EQ(NamedMarks(next), (Named{{12, "header"}, {13, ""}}));
}

// Each block edits fileA, lets the keeper save, then a new store reopens it to see what the record
// holds in file-on-disk offsets.
TEST_F(MarkNamesTest, KeeperKeepsTheMarksWhereTheyAreInTheFileOnDisk) {
    const unsigned char two[2] = {1, 2};
    Named kept;
    auto reopened = [&]() {
        CDataStore next;
        CMarkKeeper keeper(next, CMarkStore(state));
        EXPECT_TRUE(next.OpenFile(fileA).success);
        return NamedMarks(next);
    };
    {
        // Edits thrown away: two bytes inserted before the marks, three deleted between them.
        CDataStore store;
        CMarkKeeper keeper(store, CMarkStore(state));
        ASSERT_TRUE(store.OpenFile(fileA).success);
        store.AddMark(10);
        store.SetMarkName(10, "ten");
        store.AddMark(50);
        // Inserting 2 at 5 moves 10 and 50 to 12 and 52, and deleting 3 at 30 moves 52 to 49.
        ASSERT_EQ(store.InsertData(5, two, 2, 1, 0), 1);
        ASSERT_EQ(store.DeleteData(30, 3, 1, 0), 1);
        ASSERT_EQ(store.Marks(), (std::vector<uint64_t>{12, 49})) << "the edits move the marks";
        // Mapped back, 60 is after the deletion, so 60 + 3 = 63, and after the insertion, so 63 -
        // 2 = 61.
        store.AddMark(60); // byte 61 on disk
        store.AddMark(6);  // an inserted byte: kept on the byte it was inserted before
        ASSERT_TRUE(keeper.Flush());
        ASSERT_TRUE(store.IsModified());
    }
    // Saved result: the inserted byte 6 maps to 5, 12 to 10, 49 to 50 and 60 to 61.
    EXPECT_EQ(reopened(), (Named{{5, ""}, {10, "ten"}, {50, ""}, {61, ""}}));
    {
        // Saved: the file holds the marks where the edits moved them.
        CDataStore store;
        CMarkKeeper keeper(store, CMarkStore(state));
        ASSERT_TRUE(store.OpenFile(fileA).success);
        ASSERT_EQ(store.InsertData(0, two, 2, 1, 0), 1);
        // After saving, the inserted bytes are part of the file, so every mark is now two higher
        // on disk. The one-byte insert that follows is unsaved and is mapped back out.
        ASSERT_TRUE(store.Save().success);
        ASSERT_EQ(store.InsertData(0, two, 1, 1, 0), 1);
        ASSERT_TRUE(keeper.Flush());
    }
    EXPECT_EQ(reopened(), (Named{{7, ""}, {12, "ten"}, {52, ""}, {63, ""}}));
    {
        // Undone: the undo's own changes take the marks back.
        CDataStore store;
        CMarkKeeper keeper(store, CMarkStore(state));
        ASSERT_TRUE(store.OpenFile(fileA).success);
        ASSERT_EQ(store.InsertData(0, two, 2, 1, 0), 1);
        // Two undos reverse the delete and the insert, and their change notices move the marks
        // back, so the record is unchanged.
        ASSERT_EQ(store.DeleteData(20, 1, 1, 0), 1);
        uint64_t last = 0;
        ASSERT_TRUE(store.Undo(last));
        ASSERT_TRUE(store.Undo(last));
        ASSERT_TRUE(keeper.Flush());
    }
    EXPECT_EQ(reopened(), (Named{{7, ""}, {12, "ten"}, {52, ""}, {63, ""}}));
    {
        // Another file opened without saving: the marks of the first are kept as on disk.
        CDataStore store;
        CMarkKeeper keeper(store, CMarkStore(state));
        ASSERT_TRUE(store.OpenFile(fileA).success);
        // The unsaved delete would move the marks, but opening fileB saves them as they sit in the
        // unchanged file on disk.
        ASSERT_EQ(store.DeleteData(0, 7, 1, 0), 1);
        ASSERT_TRUE(store.OpenFile(fileB).success);
    }
    EXPECT_EQ(reopened(), (Named{{7, ""}, {12, "ten"}, {52, ""}, {63, ""}}));
}

} // namespace
