#include "data/CDataStore.h"
#include "data/CDirectFileReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Reading the open file anew after another program changed it: what changed is found, the view state is
// kept, and edits kept over a DIRECT file read the file they were made over.
namespace {

using Bytes = std::vector<unsigned char>;
using Runs = std::vector<std::pair<uint64_t, uint64_t>>;

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/kivran-reload-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempDir() {
        const std::string command = "rm -rf '" + path_ + "'";
        (void)!std::system(command.c_str());
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Another program's write over the file where it stands. It carries its own modification time: a write in
// the clock tick of the opening would leave the times as they were.
void WriteInPlace(const std::string& path, uint64_t offset, const Bytes& bytes,
                  int64_t seconds = 1000000000) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// Another program's new file put in place by a rename, as editors and build tools save.
void ReplaceByRename(const std::string& path, const Bytes& bytes) {
    const std::string temporary = path + ".new";
    WriteFile(temporary, bytes);
    ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
}

Bytes Pattern(size_t size, unsigned salt = 0) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 7 + salt) & 0xFF);
    }
    return bytes;
}

Bytes Contents(const CDataStore& store) {
    Bytes bytes(store.GetDataSize());
    EXPECT_EQ(store.ReadData(0, bytes.data(), bytes.size()), bytes.size());
    return bytes;
}

// A store whose files above limit bytes are read from disk.
void Limit(CDataStore& store, uint64_t limit) {
    DataSourceSettings settings = store.Settings();
    settings.maxFileSizeForMemory = limit;
    settings.editDirect = true;
    store.SetSettings(settings);
}

Runs Reload(CDataStore& store, bool expectSuccess = true) {
    Runs runs;
    const DataOutcome outcome = store.ReloadFile([&](uint64_t start, uint64_t length) {
        runs.emplace_back(start, length);
        return true;
    });
    EXPECT_EQ(outcome.success, expectSuccess);
    return runs;
}

TEST(FileReload, HeldInMemoryEveryChangedByteIsFoundAndTheViewStateKept) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    Bytes original = Pattern(300);
    WriteFile(path, original);
    CDataStore store;
    ASSERT_TRUE(store.OpenFile(path).success);
    ASSERT_TRUE(store.HasDataBlock());
    store.Pane(0) = PaneSelection{250, 240, 260};
    ASSERT_TRUE(store.AddMark(10));
    ASSERT_TRUE(store.AddMark(290));
    ASSERT_TRUE(store.SetMarkName(10, "ten"));

    Bytes changed = original;
    changed[5] ^= 0xFF;
    changed[6] ^= 0xFF;
    changed[200] ^= 1;
    changed.resize(280);
    changed.push_back(1); // 281 bytes: a mark past the end goes, the cursor stays inside
    WriteFile(path, changed);
    const Runs runs = Reload(store);
    EXPECT_EQ(runs, (Runs{{5, 2}, {200, 1}, {280, 1}})) << "changed bytes and the new byte past the old size";
    EXPECT_EQ(Contents(store), changed);
    EXPECT_EQ(store.Pane(0).cursor, 250u);
    EXPECT_EQ(store.Pane(0).selAnchor, 240u);
    EXPECT_EQ(store.Pane(0).selEnd, 260u);
    EXPECT_EQ(store.Marks(), (std::vector<uint64_t>{10}));
    EXPECT_EQ(store.MarkName(0), "ten");
    EXPECT_FALSE(store.IsModified());

    // Shrunk below the cursor: cursor and selection are cut at the new size.
    WriteFile(path, Bytes(original.begin(), original.begin() + 100));
    Reload(store);
    EXPECT_EQ(store.GetDataSize(), 100u);
    EXPECT_EQ(store.Pane(0).cursor, 100u);
    EXPECT_EQ(store.Pane(0).selEnd, 100u);
}

TEST(FileReload, AnUnreadableFileLeavesTheDataAsItWas) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    WriteFile(path, Pattern(64));
    CDataStore store;
    ASSERT_TRUE(store.OpenFile(path).success);
    const unsigned char typed = 0xAB;
    ASSERT_EQ(store.WriteData(3, &typed, 1, 1, 0), 1u);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    const DataOutcome outcome = store.ReloadFile(nullptr);
    EXPECT_FALSE(outcome.success);
    EXPECT_FALSE(outcome.notices.empty());
    EXPECT_EQ(Contents(store)[3], typed);
    EXPECT_TRUE(store.IsModified());
    EXPECT_TRUE(store.CanUndo());
}

// A file read from disk: only the blocks seen before the change are compared (and the bytes past the old
// size); bytes never read are not looked at.
TEST(FileReload, ReadFromDiskTheBlocksSeenBeforeAreCompared) {
    TempDir dir;
    const std::string path = dir.File("big.bin");
    constexpr uint64_t kBlock = CDirectFileReader::kBlockSize;
    const Bytes original = Pattern(4 * kBlock);
    WriteFile(path, original);
    CDataStore store;
    Limit(store, 1000);
    ASSERT_TRUE(store.OpenFile(path).success);
    ASSERT_TRUE(store.HasPieces());
    // The rows "on screen": bytes of the second block.
    unsigned char row[16];
    ASSERT_EQ(store.ReadData(kBlock + 100, row, sizeof row), sizeof row);

    Bytes changed = original;
    changed[10] ^= 1;            // in a block never read: not found
    changed[kBlock + 100] ^= 1;  // on screen
    changed[kBlock + 5000] ^= 1; // elsewhere in the block read
    changed.push_back(0x55);
    changed.push_back(0x56);
    for (const bool byRename : {false, true}) {
        SCOPED_TRACE(byRename ? "replaced by a rename" : "written in place");
        if (byRename) {
            ASSERT_EQ(store.ReadData(kBlock + 100, row, sizeof row), sizeof row);
            changed[kBlock + 100] ^= 2;
            ReplaceByRename(path, changed);
        } else {
            WriteInPlace(path, 0, changed); // two bytes longer than before
        }
        const uint64_t oldSize = store.GetDataSize();
        const Runs runs = Reload(store);
        if (byRename) {
            EXPECT_EQ(runs, (Runs{{kBlock + 100, 1}})) << "the same size: only the byte changed again";
        } else {
            EXPECT_EQ(runs, (Runs{{kBlock + 100, 1}, {kBlock + 5000, 1}, {oldSize, 2}}));
        }
        EXPECT_EQ(Contents(store), changed);
        EXPECT_TRUE(store.HasPieces());
    }
}

TEST(FileReload, EditsKeptAfterARenameReadTheOldFileAndSaveExactly) {
    TempDir dir;
    const std::string path = dir.File("big.bin");
    const Bytes original = Pattern(5000, 1);
    WriteFile(path, original);
    CDataStore store;
    Limit(store, 1000);
    ASSERT_TRUE(store.OpenFile(path).success);
    const unsigned char typed[] = {0xEE, 0xEF};
    ASSERT_EQ(store.WriteData(100, typed, 2, 1, 0), 2u);
    Bytes edited = original;
    edited[100] = 0xEE;
    edited[101] = 0xEF;
    EXPECT_TRUE(store.EditsReadHeldFile());
    EXPECT_TRUE(store.PathNamesHeldFile());

    const Bytes foreign = Pattern(5000, 99);
    ReplaceByRename(path, foreign);
    EXPECT_FALSE(store.PathNamesHeldFile());
    EXPECT_TRUE(store.EditedDataExact()) << "the old file is held open and unchanged";
    store.RecheckDirectFile();
    EXPECT_EQ(Contents(store), edited) << "the edits still read the file they were made over";

    // Save replaces the other program's file whole with the edited data: nothing is written into it in place.
    ASSERT_TRUE(store.Save().success);
    EXPECT_EQ(ReadFile(path), edited);
    EXPECT_EQ(Contents(store), edited);
    EXPECT_TRUE(store.PathNamesHeldFile()) << "the saved file is held from now on";
    uint64_t last = 0;
    ASSERT_TRUE(store.Undo(last));
    EXPECT_EQ(Contents(store), original) << "undo across the save reads the old file";
}

// Whether edited data still reads as edited, by backing and by the kind of change.
TEST(FileReload, EditedDataIsExactUnlessTheHeldFileChangedInPlace) {
    struct Case {
        const char* name;
        bool fromDisk;
        bool edited;
        bool inPlace;
        bool exact;
    };
    const Case cases[] = {
        {"memory, edited, in place", false, true, true, true},
        {"disk, unedited, in place", true, false, true, true},
        {"disk, edited, renamed", true, true, false, true},
        {"disk, edited, in place", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("data.bin");
        WriteFile(path, Pattern(4000));
        CDataStore store;
        Limit(store, c.fromDisk ? 1000 : 100000);
        ASSERT_TRUE(store.OpenFile(path).success);
        const unsigned char typed = 0x42;
        if (c.edited) {
            ASSERT_EQ(store.WriteData(7, &typed, 1, 1, 0), 1u);
        }
        EXPECT_EQ(store.EditsReadHeldFile(), c.fromDisk && c.edited);
        if (c.inPlace) {
            WriteInPlace(path, 2000, Bytes{1, 2, 3});
        } else {
            ReplaceByRename(path, Pattern(4000, 5));
        }
        EXPECT_EQ(store.EditedDataExact(), c.exact);
    }
}

// A held file is read as it is, whatever the path names by now; blocks of a file read by path that were
// cached before it changed are handed out once, for the comparison after a reload.
TEST(FileReload, TheReaderReadsAHeldFileAndKeepsTheBlocksSeenBeforeAChange) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    const Bytes first = Pattern(3 * CDirectFileReader::kBlockSize, 3);
    WriteFile(path, first);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    CDirectFileReader reader;
    unsigned char byte = 0;
    ASSERT_EQ(reader.ReadHeld(fd, 70000, &byte, 1), 1u);
    EXPECT_EQ(byte, first[70000]);
    ReplaceByRename(path, Pattern(first.size(), 4));
    reader.Forget();
    ASSERT_EQ(reader.ReadHeld(fd, 70000, &byte, 1), 1u);
    EXPECT_EQ(byte, first[70000]);
    EXPECT_TRUE(reader.TakeBlocksBeforeChange().empty()) << "the held file did not change";

    // Read by path, the blocks seen before the path named another file are handed out once.
    ASSERT_EQ(reader.Read(path, 70000, &byte, 1), 1u);
    WriteInPlace(path, 70000, Bytes{static_cast<unsigned char>(byte ^ 0xFF)});
    const std::vector<CDirectFileReader::KeptBlock> kept = reader.TakeBlocksBeforeChange();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].start, CDirectFileReader::kBlockSize);
    EXPECT_EQ(kept[0].bytes[70000 - CDirectFileReader::kBlockSize], byte);
    EXPECT_TRUE(reader.TakeBlocksBeforeChange().empty());
    ::close(fd);
}

} // namespace
