/*
 * Tests what a file source allows, depending on whether it is held in memory or read from disk,
 * whether editing from disk is on, and whether the file is locked through another descriptor. It
 * also tests the undo records its edits hand to a recorder. KeptRecords captures those records
 * with copies of their bytes, and At rebuilds them so they can be fed back through Insert,
 * Overwrite or Replay to take the edits back. PartlyReadable checks, through the base Overwrite,
 * that an undoable write stops where the old bytes cannot be read.
 */
#include "data/CFileSource.h"
#include "data/IUndoRecorder.h"

#include "ToolsTestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Keeps the records a source hands over, with copies of their bytes (they are valid during the call only).
class KeptRecords : public IUndoRecorder {
public:
    struct Kept {
        UndoChange change;
        Bytes first;
        Bytes second;
    };
    // Both byte ranges are copied; an OverwritePieces record carries its own secondCount, while
    // other kinds use count for both.
    void Record(const UndoChange& change) override {
        Kept kept{change, Bytes(change.first, change.first + change.count), Bytes()};
        const uint64_t secondCount =
            change.kind == UndoChange::OverwritePieces ? change.secondCount : change.count;
        if (change.second != nullptr) {
            kept.second.assign(change.second, change.second + secondCount);
        }
        // The pointers are cleared so a kept record holds nothing that points into the source's
        // bytes; At puts them back onto the copies.
        kept.change.first = nullptr;
        kept.change.second = nullptr;
        records.push_back(std::move(kept));
    }
    void Lost() override { ++lost; }
    // The record at index as it was handed over, pointing at the kept bytes.
    UndoChange At(size_t index) const {
        // The returned pointers point into records, so they stay valid only until records grows.
        UndoChange change = records[index].change;
        change.first = records[index].first.data();
        change.second = records[index].second.data();
        return change;
    }

    std::vector<Kept> records;
    int lost = 0;
};

std::string Contents(const IDataSource& source) {
    std::string bytes(source.Size(), '\0');
    EXPECT_EQ(source.Read(0, reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size()), bytes.size());
    return bytes;
}

// A source whose first `readable` bytes can be read and written, with undoable writes.
class PartlyReadable : public IDataSource {
public:
    explicit PartlyReadable(uint64_t readable) : bytes_(16, 'a'), readable_(readable) {}
    uint64_t Size() const override { return bytes_.size(); }
    uint64_t Read(uint64_t offset, unsigned char* destination, uint64_t length) const override {
        // Reads stop at readable_: with readable_ = 4, offset 1 and length 8 give 3 bytes, and any
        // offset at or past 4 gives 0.
        const uint64_t count = offset >= readable_ ? 0 : std::min(length, readable_ - offset);
        std::copy(bytes_.begin() + offset, bytes_.begin() + offset + count, destination);
        return count;
    }
    uint64_t Write(uint64_t offset, const unsigned char* source, uint64_t length) override {
        // Writes are clamped only to the 16-byte size, not to readable_, so the unrecorded write
        // in the last test covers all 8 bytes.
        const uint64_t count = std::min(length, Size() - offset);
        std::copy(source, source + count, bytes_.begin() + offset);
        return count;
    }
    SourceCapabilities Capabilities() const override {
        SourceCapabilities can;
        can.write = true;
        can.undoableWrites = true;
        return can;
    }
    const Bytes& Held() const { return bytes_; }

private:
    Bytes bytes_;
    uint64_t readable_;
};

TEST(FileSource, WhatEachKindOfFileCanDoAndWhyNot) {
    const tools_test::TempFile temp(Bytes(4000, 'k'));
    const std::string& path = temp.Path();
    struct Case {
        const char* name;
        uint64_t maxFileSizeForMemory;
        bool editDirect;
        bool lockedElsewhere;
        bool write;
        bool insertDelete;
        const char* reasonPart; // in the English reason; null for none
    };
    // The file is 4000 bytes, so a limit of 100000 keeps it in memory and 1000 makes it read from
    // disk. A lock elsewhere removes only insertion and deletion in memory, but every kind of edit
    // from disk.
    const Case cases[] = {
        {"in memory", 100000, false, false, true, true, nullptr},
        {"in memory, used by another process", 100000, false, true, true, false, "another process"},
        {"from disk, editing allowed", 1000, true, false, true, true, nullptr},
        {"from disk, editing off", 1000, false, false, false, false, "off in the options"},
        {"from disk, used by another process", 1000, true, true, false, false, "another process"},
    };
    for (const Case& c : cases) {
        DataSourceSettings settings;
        settings.maxFileSizeForMemory = c.maxFileSizeForMemory;
        settings.editDirect = c.editDirect;
        const int other = ::open(path.c_str(), O_RDONLY);
        if (c.lockedElsewhere) {
            // A shared non-blocking flock on a second descriptor is what the cases call use by
            // another process; closing that descriptor after Load drops the lock.
            ASSERT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
        }
        std::vector<DataNotice> notices;
        std::unique_ptr<CFileSource> file = CFileSource::Load(path, settings, notices);
        ::close(other);
        ASSERT_NE(file, nullptr) << c.name;
        const SourceCapabilities can = file->Capabilities();
        EXPECT_EQ(can.write, c.write) << c.name;
        EXPECT_EQ(can.insertDelete, c.insertDelete) << c.name;
        EXPECT_TRUE(can.saves && can.undoableWrites && !can.refresh && !can.regions) << c.name;
        // Reason(1) is the text checked for English words; Reason(0) is only expected to be empty
        // exactly when no reason is given.
        const std::string english = file->Reason(1);
        if (c.reasonPart == nullptr) {
            EXPECT_EQ(english, "") << c.name;
            EXPECT_EQ(file->Reason(0), "") << c.name;
        } else {
            EXPECT_NE(english.find(c.reasonPart), std::string::npos) << c.name << ": " << english;
            EXPECT_NE(file->Reason(0), "") << c.name;
        }
        unsigned char x = 'x';
        EXPECT_EQ(file->Insert(0, &x, 1, nullptr), c.insertDelete) << c.name;
        EXPECT_EQ(file->Delete(0, 1, nullptr), c.insertDelete) << c.name;
        EXPECT_EQ(file->Overwrite(1, &x, 1, nullptr), c.write ? 1u : 0u) << c.name;
        // The size is 4000 in every case: a successful Insert and Delete of one byte at 0 cancel
        // out, and Overwrite keeps the size.
        EXPECT_EQ(file->Size(), 4000u) << c.name;
    }
    DataSourceSettings settings;
    // Nothing gives an empty source that cannot write and gives no open file as its reason.
    std::unique_ptr<CFileSource> nothing = CFileSource::Nothing(settings, path, 0);
    EXPECT_EQ(nothing->Size(), 0u);
    EXPECT_FALSE(nothing->Capabilities().write);
    EXPECT_FALSE(nothing->Capabilities().insertDelete);
    EXPECT_EQ(nothing->Reason(1), "No file is open");
}

// Each edit hands over one record from which the old data comes back; a file read from disk records the
// overwritten bytes of the file as the piece that held them and takes them back through Replay.
TEST(FileSource, EditsHandOverRecordsThatTakeThemBack) {
    const std::string digits = "0123456789";
    const tools_test::TempFile temp(Bytes(digits.begin(), digits.end()));
    const std::string& path = temp.Path();
    for (const bool fromDisk : {false, true}) {
        DataSourceSettings settings;
        // Ten bytes against a limit of 4 are read from disk and against 1000 are held in memory;
        // only the disk source has a PieceFile.
        settings.maxFileSizeForMemory = fromDisk ? 4 : 1000;
        settings.editDirect = true;
        std::vector<DataNotice> notices;
        std::unique_ptr<CFileSource> file = CFileSource::Load(path, settings, notices);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->PieceFile() != nullptr, fromDisk);
        KeptRecords kept;
        const unsigned char xyz[] = {'x', 'y', 'z'};
        ASSERT_EQ(file->Overwrite(2, xyz, 3, &kept), 3u);
        ASSERT_TRUE(file->Insert(9, xyz, 2, &kept));
        ASSERT_TRUE(file->Delete(0, 1, &kept));
        // The data reads 01xyz56789 after the overwrite, 01xyz5678xy9 after inserting two bytes at
        // 9, and 1xyz5678xy9 after deleting the first byte.
        EXPECT_EQ(Contents(*file), "1xyz5678xy9");
        ASSERT_EQ(kept.records.size(), 3u);
        EXPECT_EQ(kept.lost, 0);
        // A disk source records the overwrite and the deletion as piece changes, a memory source
        // as plain byte changes; insertion gives a plain Insert record either way, and second
        // holds the bytes written.
        EXPECT_EQ(kept.records[0].change.kind,
                  fromDisk ? UndoChange::OverwritePieces : UndoChange::Overwrite);
        EXPECT_EQ(kept.records[0].second, Bytes(xyz, xyz + 3));
        EXPECT_EQ(kept.records[1].change.kind, UndoChange::Insert);
        EXPECT_EQ(kept.records[2].change.kind, fromDisk ? UndoChange::DeletePieces : UndoChange::Delete);

        // Backwards, each record through the edit that takes it back.
        DataChange change;
        if (fromDisk) {
            ASSERT_TRUE(file->Replay(kept.At(2), false, change));
            EXPECT_EQ(change, (DataChange{0, 0, 1}));
        } else {
            // In memory, the deletion is undone by inserting the deleted byte, kept in first, back
            // at 0.
            ASSERT_TRUE(file->Insert(0, kept.At(2).first, 1, nullptr));
        }
        // Removing the two inserted bytes needs no record: 01xyz5678xy9 becomes 01xyz56789.
        ASSERT_TRUE(file->Delete(9, 2, nullptr));
        if (fromDisk) {
            ASSERT_TRUE(file->Replay(kept.At(0), false, change));
            EXPECT_EQ(change, (DataChange{2, 3, 3}));
        } else {
            // The overwritten bytes 234 come back from first of the overwrite record.
            ASSERT_EQ(file->Overwrite(2, kept.At(0).first, 3, nullptr), 3u);
        }
        EXPECT_EQ(Contents(*file), "0123456789") << fromDisk;
        // A record not in the source's own form is not replayed.
        EXPECT_FALSE(file->Replay(kept.At(1), false, change));
        if (fromDisk) {
            // Forwards again: the overwrite and the deletion.
            ASSERT_TRUE(file->Replay(kept.At(0), true, change));
            ASSERT_TRUE(file->Replay(kept.At(2), true, change));
            EXPECT_EQ(change, (DataChange{0, 1, 0}));
            // Redoing the overwrite gives 01xyz56789, and redoing the deletion drops the leading
            // 0; the insertion is not redone, so nine bytes remain.
            EXPECT_EQ(Contents(*file), "1xyz56789");
        }
    }
}

// An undoable write to a source that cannot read all of the range overwrites only what it read, so that the
// record restores exactly what was written.
TEST(DataSource, AnUndoableWriteStopsWhereTheOldBytesCannotBeRead) {
    PartlyReadable source(4);
    KeptRecords kept;
    const Bytes eight(8, 'w');
    // With 4 readable bytes, a write of 8 at offset 1 can read only offsets 1 to 3, so 3 bytes are
    // written and the record holds those three old a bytes.
    EXPECT_EQ(source.Overwrite(1, eight.data(), eight.size(), &kept), 3u);
    ASSERT_EQ(kept.records.size(), 1u);
    EXPECT_EQ(kept.records[0].change.count, 3u);
    EXPECT_EQ(kept.records[0].first, Bytes(3, 'a'));
    EXPECT_EQ(source.Held()[4], 'a');
    // Unrecorded, the whole range is written.
    EXPECT_EQ(source.Overwrite(1, eight.data(), eight.size(), nullptr), 8u);
    // Nothing readable: nothing written, nothing recorded.
    EXPECT_EQ(source.Overwrite(6, eight.data(), 2, &kept), 0u);
    EXPECT_EQ(kept.records.size(), 1u);
}

} // namespace
