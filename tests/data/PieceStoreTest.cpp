/*
 * Drives CPieceTable and CDataStore with seeded random edits and compares them to a plain byte
 * vector, then tests specific things the store does on disk. RunTableAgainstVector checks the
 * table alone; RunStoreAgainstModel checks the store with undo, redo, saves and reopens, keeping a
 * ModelStep history that Apply plays forwards or backwards. The other tests cover files read from
 * disk: cheap deletes, saves in place versus whole new files, sparse files kept sparse, hard
 * links, stopped or failed saves, replace-all as one undo step, and recovery copies that hold only
 * edits.
 */
#include "data/CDataStore.h"
#include "data/CPieceTable.h"
#include "data/CRecoveryStore.h"
#include "data/CReplaceAllRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/kivran-pieces-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    // Removes the directory and everything in it through the shell; the quotes keep the generated
    // path as one argument.
    ~TempDir() {
        std::string command = "rm -rf '" + path_ + "'";
        (void)!std::system(command.c_str());
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes RandomBytes(std::mt19937& random, size_t count) {
    Bytes bytes(count);
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    return bytes;
}

// Reads the store's whole current contents and records a short read as a test failure without
// stopping the test.
Bytes Contents(const CDataStore& store) {
    Bytes bytes(store.GetDataSize());
    EXPECT_EQ(store.ReadData(0, bytes.data(), bytes.size()), bytes.size());
    return bytes;
}

// A length that is mostly small, sometimes a few thousand bytes.
uint64_t RandomLength(std::mt19937& random) {
    // One time in 16 the length is 1 to 5000, otherwise it is 1 to 12; it is never zero.
    return random() % 16 == 0 ? 1 + random() % 5000 : 1 + random() % 12;
}

// The table against a plain vector, with the original held in memory or read from a file.
void RunTableAgainstVector(bool fromFile) {
    std::mt19937 random(fromFile ? 11 : 7);
    TempDir dir;
    Bytes model = RandomBytes(random, 200000);
    const Bytes original = model;
    const std::string path = dir.File("original");
    WriteFile(path, original);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The reader callback serves the table's original bytes, either with pread from the file or by
    // copying from the vector; it also checks that every request names origin 1, the origin given
    // to Reset.
    CPieceTable table([&](uint32_t origin, uint64_t offset, unsigned char* out, uint64_t count) -> uint64_t {
        EXPECT_EQ(origin, 1u);
        if (fromFile) {
            return static_cast<uint64_t>(::pread(fd, out, count, static_cast<off_t>(offset)));
        }
        std::copy(original.begin() + static_cast<std::ptrdiff_t>(offset),
                  original.begin() + static_cast<std::ptrdiff_t>(offset + count), out);
        return count;
    });
    table.Reset(1, original.size());
    for (int step = 0; step < 300000; ++step) {
        const uint64_t size = model.size();
        const unsigned kind = random() % 3;
        // An insert may go at the very end (offset equal to size), but a delete or overwrite needs
        // a byte at offset, so its offset stays below size; an empty model forces offset 0.
        const uint64_t offset = size == 0 ? 0 : random() % (size + (kind == 0 ? 1 : 0));
        if (kind == 0) {
            const Bytes bytes = RandomBytes(random, RandomLength(random));
            ASSERT_TRUE(table.Insert(offset, bytes.data(), bytes.size()));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin(), bytes.end());
        } else if (size > 0) {
            // Clipped to the bytes left after offset so it never runs past the end; since offset
            // is below size it stays at least 1.
            const uint64_t count = std::min(RandomLength(random), size - offset);
            if (kind == 1) {
                ASSERT_TRUE(table.Erase(offset, count));
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(offset),
                            model.begin() + static_cast<std::ptrdiff_t>(offset + count));
            } else {
                const Bytes bytes = RandomBytes(random, count);
                ASSERT_TRUE(table.Overwrite(offset, bytes.data(), count));
                std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<std::ptrdiff_t>(offset));
            }
        }
        ASSERT_EQ(table.Size(), model.size()) << "step " << step;
        // Every 97th step compares a random window of up to 70000 bytes, which tests reads across
        // many pieces without a full compare on every step.
        if (step % 97 == 0 && !model.empty()) {
            const uint64_t at = random() % model.size();
            const uint64_t count = std::min<uint64_t>(1 + random() % 70000, model.size() - at);
            Bytes got(count);
            ASSERT_EQ(table.Read(at, got.data(), count), count);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + static_cast<std::ptrdiff_t>(at)))
                << "step " << step << " at " << at;
        }
    }
    Bytes whole(model.size());
    ASSERT_EQ(table.Read(0, whole.data(), whole.size()), whole.size());
    EXPECT_EQ(whole, model);
    ::close(fd);
}

TEST(PieceTable, MatchesAVectorOverAMemoryOriginal) {
    RunTableAgainstVector(false);
}

TEST(PieceTable, MatchesAVectorOverAFileOriginal) {
    RunTableAgainstVector(true);
}

TEST(PieceTable, OverwritesDoNotShatterTheTree) {
    CPieceTable table([](uint32_t, uint64_t, unsigned char* out, uint64_t count) {
        std::fill(out, out + count, 0);
        return count;
    });
    // A 1 GiB original that the callback fills with zeros, so no real gigabyte is held in memory.
    table.Reset(1, 1u << 30);
    const unsigned char byte = 0x41;
    // Typing forwards over original bytes extends one added piece.
    for (uint64_t at = 1000; at < 2000; ++at) {
        ASSERT_TRUE(table.Overwrite(at, &byte, 1));
    }
    // Three pieces: the original before 1000, one added piece of 1000 bytes, and the original from
    // 2000 on.
    EXPECT_EQ(table.PieceCount(), 3u);
    // Writing again inside added bytes writes them where they are.
    for (uint64_t at = 1000; at < 2000; at += 7) {
        ASSERT_TRUE(table.Overwrite(at, &byte, 1));
    }
    EXPECT_EQ(table.PieceCount(), 3u);
    // Scattered overwrites cost two pieces each.
    for (uint64_t hit = 0; hit < 1000; ++hit) {
        // Hits 4096 apart land in untouched original bytes from 1000000 on; each one splits an
        // original piece into original, added and original, which adds two pieces.
        ASSERT_TRUE(table.Overwrite(1000000 + hit * 4096, &byte, 1));
    }
    EXPECT_EQ(table.PieceCount(), 3u + 2000u);
    // 2003 pieces in under 200000 bytes, which is roughly 100 bytes per piece.
    EXPECT_LT(table.MemoryUse(), 200000u);
}

// Differential run of the store with its undo history, saves and reopens, on a file held in memory and on
// the same file read from disk: both must match the model and each other after every step.
struct ModelStep {
    int kind; // 0 insert, 1 delete, 2 overwrite
    uint64_t offset;
    // Bytes at offset before the step; empty for an insert.
    Bytes before;
    // Bytes at offset after the step; empty for a delete, and the same length as before for an
    // overwrite.
    Bytes after;
};

// Forwards removes before.size() bytes at offset and puts after in their place; backwards swaps
// the two, so one routine plays inserts, deletes and overwrites in both directions. Example: a
// delete of 3 bytes at 10 erases 3 and inserts none, and undoing it erases none and puts the 3
// back.
void Apply(Bytes& model, const ModelStep& step, bool forwards) {
    const auto at = model.begin() + static_cast<std::ptrdiff_t>(step.offset);
    const Bytes& put = forwards ? step.after : step.before;
    const Bytes& take = forwards ? step.before : step.after;
    model.erase(at, at + static_cast<std::ptrdiff_t>(take.size()));
    // The erase invalidates at, so the insert position is computed again from the offset.
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(step.offset), put.begin(), put.end());
}

void RunStoreAgainstModel(bool direct, int steps) {
    std::mt19937 random(direct ? 3 : 5);
    TempDir dir;
    const std::string path = dir.File("data.bin");
    Bytes model = RandomBytes(random, 30000);
    WriteFile(path, model);
    CDataStore store;
    DataSourceSettings settings;
    // A limit of 100 bytes makes the 30000-byte file be read from disk as pieces, while 100000000
    // keeps it in memory; HasPieces confirms which case applies.
    settings.maxFileSizeForMemory = direct ? 100 : 100000000;
    store.SetSettings(settings);
    // The undo limit is far above what the run records, so no step is dropped and the model's
    // history stays in step with the store's.
    store.SetUndoLimit(200000000);
    ASSERT_TRUE(store.OpenFile(path).success);
    ASSERT_EQ(store.HasPieces(), direct);
    ASSERT_TRUE(store.CanEdit());
    // done holds the steps Undo can take back, newest last; undone holds the steps Redo can
    // reapply, and every new edit clears it.
    std::vector<ModelStep> done;
    std::vector<ModelStep> undone;
    for (int step = 0; step < steps; ++step) {
        // About 8 in 100 steps undo and 6 redo. A save needs choice 14 on a step with step % 4 ==
        // 1, and a save and reopen needs choice 15 with step % 4 == 0. A 14 or 15 whose step
        // condition fails falls through to a replace-all, as do 16 to 19 when size is over 64. The
        // rest are single edits.
        const unsigned choice = random() % 100;
        const uint64_t size = model.size();
        if (choice < 8) {
            uint64_t last = 0;
            // Undo succeeds exactly when the model has a step to take back, which checks that the
            // store's history neither runs short nor keeps extra steps.
            ASSERT_EQ(store.Undo(last), !done.empty());
            if (!done.empty()) {
                Apply(model, done.back(), false);
                undone.push_back(done.back());
                done.pop_back();
            }
        } else if (choice < 14) {
            uint64_t last = 0;
            ASSERT_EQ(store.Redo(last), !undone.empty());
            if (!undone.empty()) {
                Apply(model, undone.back(), true);
                done.push_back(undone.back());
                undone.pop_back();
            }
        } else if (choice < 15 && step % 4 == 1) {
            ASSERT_TRUE(store.Save().success) << "step " << step;
            ASSERT_EQ(ReadFile(path), model) << "step " << step;
            // A successful save leaves the store unmodified while its history stays, so later
            // undos still run against done.
            ASSERT_FALSE(store.IsModified());
        } else if (choice == 15 && step % 4 == 0) {
            ASSERT_TRUE(store.Save().success);
            // Reopening starts a fresh history, so both model stacks are emptied and the next Undo
            // must return false.
            ASSERT_TRUE(store.OpenFile(path).success);
            done.clear();
            undone.clear();
        } else if (choice < 20 && size > 64) {
            // A replace-all: overwrites linked into one step, recorded as one overwrite of their span.
            ModelStep change;
            change.kind = 2;
            // offset is below size minus 64, so span is at least 64 and at most 4063 bytes.
            change.offset = random() % (size - 64);
            const uint64_t span = std::min<uint64_t>(size - change.offset, 64 + random() % 4000);
            change.before.assign(model.begin() + static_cast<std::ptrdiff_t>(change.offset),
                                 model.begin() + static_cast<std::ptrdiff_t>(change.offset + span));
            change.after = change.before;
            // One to eight overwrites inside the span. The first passes 0 as the last argument and
            // later ones pass 1, linking them into one undo step, so one model step covering the
            // whole span undoes them all.
            const int hits = 1 + static_cast<int>(random() % 8);
            for (int hit = 0; hit < hits; ++hit) {
                const uint64_t at = random() % span;
                // Length 1 to 6, clipped so the write ends inside the span; hits may overlap, and
                // the later one wins in both the store and the model.
                const Bytes bytes = RandomBytes(random, std::min<uint64_t>(1 + random() % 6, span - at));
                ASSERT_EQ(store.WriteData(change.offset + at, bytes.data(), bytes.size(), 1, hit > 0 ? 1 : 0),
                          bytes.size());
                std::copy(bytes.begin(), bytes.end(), change.after.begin() + static_cast<std::ptrdiff_t>(at));
            }
            Apply(model, change, true);
            done.push_back(std::move(change));
            undone.clear();
        } else {
            ModelStep change;
            change.kind = static_cast<int>(random() % 3);
            change.offset = size == 0 ? 0 : random() % (size + (change.kind == 0 ? 1 : 0));
            // With an empty model count is 0, which skips deletes and overwrites below; inserts
            // still go ahead at offset 0.
            const uint64_t count = size == 0 ? 0 : std::min(RandomLength(random), size - change.offset);
            if (change.kind == 0) {
                change.after = RandomBytes(random, RandomLength(random));
                ASSERT_EQ(store.InsertData(change.offset, change.after.data(), change.after.size(), 1, 0), 1);
            } else if (count == 0) {
                // Nothing changed, so this step adds no history entry and skips the size check.
                continue;
            } else {
                change.before.assign(model.begin() + static_cast<std::ptrdiff_t>(change.offset),
                                     model.begin() + static_cast<std::ptrdiff_t>(change.offset + count));
                if (change.kind == 1) {
                    ASSERT_EQ(store.DeleteData(change.offset, count, 1, 0), 1);
                } else {
                    change.after = RandomBytes(random, count);
                    ASSERT_EQ(store.WriteData(change.offset, change.after.data(), count, 1, 0), count);
                }
            }
            Apply(model, change, true);
            done.push_back(std::move(change));
            undone.clear();
        }
        ASSERT_EQ(store.GetDataSize(), model.size()) << "step " << step;
        // A full compare runs every 53 steps; the size check runs on every step.
        if (step % 53 == 0) {
            ASSERT_EQ(Contents(store), model) << "step " << step;
        }
    }
    ASSERT_EQ(Contents(store), model);
    ASSERT_TRUE(store.Save().success);
    EXPECT_EQ(ReadFile(path), model);
}

TEST(PieceStore, StoreInMemoryMatchesTheModel) {
    RunStoreAgainstModel(false, 40000);
}

TEST(PieceStore, StoreReadFromDiskMatchesTheModel) {
    RunStoreAgainstModel(true, 200000);
}

// Removing most of a large file read from disk is one undo step that copies none of its bytes.
TEST(PieceStore, DeletingGigabytesOfAFileReadFromDiskIsOneCheapStep) {
    TempDir dir;
    const std::string path = dir.File("sparse");
    // A 6 GiB sparse file: ftruncate gives it holes and only the last 4 bytes are written, so it
    // takes almost no disk.
    const uint64_t size = uint64_t(6) << 30;
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(::pwrite(fd, "tail", 4, static_cast<off_t>(size - 4)), 4);
    ::close(fd);
    CDataStore store;
    // Default settings open a file of this size as pieces read from disk, which the next assertion
    // requires.
    ASSERT_TRUE(store.OpenFile(path).success);
    ASSERT_TRUE(store.HasPieces());
    const uint64_t removed = uint64_t(5) << 30;
    ASSERT_EQ(store.DeleteData(1000, removed, 1, 0), 1);
    EXPECT_EQ(store.GetDataSize(), size - removed);
    // Deleting 5 GiB from offset 1000 adds under 1000 bytes to the undo record, so the deleted
    // bytes are not copied.
    EXPECT_LT(store.UndoHistory().StoreLength(), 1000u);
    unsigned char tail[4] = {};
    // The tail now sits at 6 GiB minus 5 GiB minus 4.
    ASSERT_EQ(store.ReadData(size - removed - 4, tail, 4), 4u);
    EXPECT_EQ(std::string(tail, tail + 4), "tail");
    uint64_t last = 0;
    ASSERT_TRUE(store.Undo(last));
    EXPECT_EQ(store.GetDataSize(), size);
    ASSERT_EQ(store.ReadData(size - 4, tail, 4), 4u);
    EXPECT_EQ(std::string(tail, tail + 4), "tail");
    EXPECT_EQ(store.Pieces()->PieceCount(), 1u) << "the pieces join again";
}

// Only overwrites since the last save: the changed bytes are written where they stand, so the holes of a
// sparse file stay holes; an insert makes the save write a new file, and the old one stays readable.
TEST(PieceStore, SavesOverwritesInPlaceAndOtherChangesAsANewFile) {
    TempDir dir;
    const std::string path = dir.File("sparse");
    // 64 MiB of holes from ftruncate. st_blocks counts 512-byte units, so fewer than 1024 after
    // the save means under 512 KiB is allocated.
    const uint64_t size = uint64_t(64) << 20;
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    CDataStore store;
    ASSERT_TRUE(store.OpenFile(path).success);
    const unsigned char patch[] = {1, 2, 3};
    ASSERT_EQ(store.WriteData(size / 2, patch, 3, 1, 0), 3u);
    ASSERT_TRUE(store.Save().success);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    EXPECT_LT(after.st_blocks, 1024) << "still sparse";
    unsigned char got[3] = {};
    fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::pread(fd, got, 3, static_cast<off_t>(size / 2)), 3);
    ::close(fd);
    EXPECT_EQ(Bytes(got, got + 3), Bytes(patch, patch + 3));

    // An insert: a new file replaces the old one; undo reads the replaced file's bytes no more, but the
    // pieces of the saved one.
    ASSERT_EQ(store.InsertData(0, patch, 3, 1, 0), 1);
    // SaveAs to a new name moves the store's file to copy, as FilePath confirms.
    ASSERT_TRUE(store.SaveAs(dir.File("copy")).success);
    EXPECT_EQ(store.FilePath(), dir.File("copy"));
    uint64_t last = 0;
    // The first Undo removes the insert and the second the overwrite, whose zeros must still be
    // readable after both the in-place save and the save to copy.
    ASSERT_TRUE(store.Undo(last));
    ASSERT_TRUE(store.Undo(last));
    EXPECT_EQ(store.GetDataSize(), size);
    Bytes middle(3);
    ASSERT_EQ(store.ReadData(size / 2, middle.data(), 3), 3u);
    EXPECT_EQ(middle, Bytes(3, 0)) << "the overwrite undone across two saves";
}

// Saves in place between rounds of overwrites, some over bytes earlier rounds changed: every step, old or
// new, undoes to exactly the bytes it replaced and redoes again, however many saves lie between.
TEST(PieceStore, UndoReachesBackAcrossManySavesInPlace) {
    TempDir dir;
    const std::string path = dir.File("data.bin");
    std::mt19937 random(7);
    Bytes model = RandomBytes(random, 20000);
    WriteFile(path, model);
    CDataStore store;
    DataSourceSettings settings;
    settings.maxFileSizeForMemory = 100;
    store.SetSettings(settings);
    store.SetUndoLimit(100000000);
    ASSERT_TRUE(store.OpenFile(path).success);
    ASSERT_TRUE(store.HasPieces());
    struct stat opened;
    ASSERT_EQ(::stat(path.c_str(), &opened), 0);
    // states[k] is the model after the k-th write. Thirty rounds of 1 + round % 4 writes give 7
    // cycles of 1+2+3+4 plus 1 and 2, which is 73 writes and 74 states.
    std::vector<Bytes> states{model};
    for (int round = 0; round < 30; ++round) {
        for (int write = 0; write < 1 + round % 4; ++write) {
            // at below size minus 40 and lengths of 1 to 40 keep each write inside the data; later
            // writes may land on bytes that earlier rounds wrote and saved.
            const uint64_t at = random() % (model.size() - 40);
            const Bytes bytes = RandomBytes(random, 1 + random() % 40);
            ASSERT_EQ(store.WriteData(at, bytes.data(), bytes.size(), 1, 0), bytes.size());
            std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<std::ptrdiff_t>(at));
            states.push_back(model);
        }
        ASSERT_TRUE(store.Save().success) << "round " << round;
        ASSERT_EQ(ReadFile(path), model) << "round " << round;
    }
    struct stat saved;
    ASSERT_EQ(::stat(path.c_str(), &saved), 0);
    // An unchanged inode shows that no save replaced the file with a new one.
    ASSERT_EQ(saved.st_ino, opened.st_ino) << "every save wrote in place";
    uint64_t last = 0;
    // Walks back through all 73 writes; after that one more Undo must fail, and Redo then walks
    // forwards to the last state.
    for (size_t step = states.size() - 1; step > 0; --step) {
        ASSERT_TRUE(store.Undo(last));
        ASSERT_EQ(Contents(store), states[step - 1]) << "undo to state " << step - 1;
    }
    EXPECT_FALSE(store.Undo(last));
    for (size_t step = 1; step < states.size(); ++step) {
        ASSERT_TRUE(store.Redo(last));
        ASSERT_EQ(Contents(store), states[step]) << "redo to state " << step;
    }
}

// A save that is stopped leaves the file as it was and says so.
TEST(PieceStore, StoppedSaveLeavesTheFileUntouched) {
    TempDir dir;
    const std::string path = dir.File("data");
    std::mt19937 random(1);
    // 12 MiB (12 << 20) of data with an insert at 5, so the save must write a whole new file.
    const Bytes original = RandomBytes(random, 12u << 20);
    WriteFile(path, original);
    CDataStore store;
    DataSourceSettings settings;
    settings.maxFileSizeForMemory = 1000;
    store.SetSettings(settings);
    ASSERT_TRUE(store.OpenFile(path).success);
    const unsigned char byte = 7;
    ASSERT_EQ(store.InsertData(5, &byte, 1, 1, 0), 1);
    // The callback returns false once 8 MiB are reported done, so the save is stopped part way
    // through the 12 MiB.
    store.SetSaveProgress([](uint64_t done, uint64_t) { return done < (8u << 20); });
    const DataOutcome outcome = store.Save();
    EXPECT_FALSE(outcome.success);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].message, DataMessage::SaveStopped);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_TRUE(store.IsModified());
    // With no callback, the next save runs to its end.
    store.SetSaveProgress(nullptr);
    ASSERT_TRUE(store.Save().success);
    Bytes expected = original;
    expected.insert(expected.begin() + 5, byte);
    EXPECT_EQ(ReadFile(path), expected);
}

// Opens path with a memory limit of 1000 bytes and returns the store only if it opened and reads
// the file as pieces, otherwise null, so callers can wrap the call in ASSERT_TRUE.
CDataStore* OpenDirect(CDataStore& store, const std::string& path) {
    DataSourceSettings settings;
    settings.maxFileSizeForMemory = 1000;
    store.SetSettings(settings);
    return store.OpenFile(path).success && store.HasPieces() ? &store : nullptr;
}

void PutAt(const std::string& path, uint64_t offset, const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

uint64_t AllocatedBytes(const std::string& path) {
    struct stat info;
    // st_blocks counts 512-byte units; returning UINT64_MAX on a failed stat makes every EXPECT_LT
    // on the result fail.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_blocks) * 512 : UINT64_MAX;
}

// Overwriting bytes of the file keeps them in the undo history as the pieces that held them: a megabyte
// written over costs a record of the new bytes and a few more, and Undo and Redo give back exactly what was
// there, also where the range held bytes added before.
TEST(PieceStore, OverwritesOfAFileReadFromDiskKeepTheOldBytesAsPieces) {
    TempDir dir;
    const std::string path = dir.File("data");
    std::mt19937 random(30);
    const Bytes original = RandomBytes(random, 4u << 20);
    WriteFile(path, original);
    CDataStore store;
    ASSERT_TRUE(OpenDirect(store, path));
    store.SetUndoLimit(64u << 20);
    const Bytes typed = RandomBytes(random, 100);
    // The 100 added bytes at 1 MiB lie inside the 1 MiB overwrite from 600000 to 1648576, so the
    // overwritten range mixes original and added bytes.
    ASSERT_EQ(store.InsertData(1u << 20, typed.data(), typed.size(), 1, 0), 1);
    const Bytes before = Contents(store);
    const uint64_t historyBefore = store.UndoHistory().StoreLength();
    const Bytes written = RandomBytes(random, 1u << 20);
    ASSERT_EQ(store.WriteData(600000, written.data(), written.size(), 1, 0), written.size());
    // How much the history grows from this one write: over 1 MiB, since the new bytes are kept,
    // but under 1 MiB plus 200.
    const uint64_t record = store.UndoHistory().StoreLength() - historyBefore;
    EXPECT_LT(record, written.size() + 200) << "the old bytes are not copied";
    EXPECT_GT(record, written.size()) << "the new bytes are kept for Redo";
    const Bytes after = Contents(store);
    uint64_t last = 0;
    ASSERT_TRUE(store.Undo(last));
    EXPECT_EQ(Contents(store), before);
    ASSERT_TRUE(store.Redo(last));
    EXPECT_EQ(Contents(store), after);
    // Two undos remove the overwrite and then the insert, returning to the file's own bytes.
    ASSERT_TRUE(store.Undo(last));
    ASSERT_TRUE(store.Undo(last));
    EXPECT_EQ(Contents(store), original);
    EXPECT_EQ(store.Pieces()->PieceCount(), 1u) << "the pieces join again";
}

// A replace-all walks forwards cutting one piece after another (each overwrite picks up where the last one
// left off); every byte must land where it belongs, and one Undo must put the file back as one piece.
TEST(PieceStore, AReplaceAllOverAFileReadFromDiskIsOneStep) {
    TempDir dir;
    const std::string path = dir.File("data");
    std::mt19937 random(31);
    const Bytes original = RandomBytes(random, 1u << 20);
    WriteFile(path, original);
    CDataStore store;
    ASSERT_TRUE(OpenDirect(store, path));
    store.SetUndoLimit(64u << 20);
    Bytes model = original;
    store.BeginBatch();
    // Writes 3 bytes every 3 to 62 bytes from offset 5 while 3 bytes still fit. Each write after
    // the first passes 1 to link to the one before, and BeginBatch and EndBatch enclose the run.
    for (uint64_t at = 5, hit = 0; at + 3 <= model.size(); at += 3 + random() % 60, ++hit) {
        const Bytes replacement = RandomBytes(random, 3);
        ASSERT_EQ(store.WriteData(at, replacement.data(), 3, 1, hit > 0 ? 1 : 0), 3u);
        std::copy(replacement.begin(), replacement.end(), model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    store.EndBatch();
    EXPECT_EQ(Contents(store), model);
    uint64_t last = 0;
    ASSERT_TRUE(store.Undo(last));
    EXPECT_EQ(Contents(store), original);
    EXPECT_EQ(store.Pieces()->PieceCount(), 1u) << "the pieces join again";
    ASSERT_TRUE(store.Redo(last));
    EXPECT_EQ(Contents(store), model);
}

// The whole replace-all (the searches and the replacements) over a file read from disk gives what a plain
// loop over a vector gives: occurrences close together, across the borders of the blocks the search reads,
// overlapping ones, and replacements of the same, a greater and a smaller length.
TEST(PieceStore, AReplaceAllRunOverAFileReadFromDiskMatchesAPlainLoop) {
    struct Case {
        const char* pattern;
        const char* replacement;
    };
    // Over a text of only a and b these patterns occur often and overlap; the replacements are of
    // equal, greater and smaller length.
    const Case cases[] = {{"abba", "ABBA"}, {"aa", "XY"}, {"ab", "ba"}, {"aba", "Q"}, {"bb", "12345"}};
    TempDir dir;
    std::mt19937 random(41);
    Bytes original(700000);
    for (unsigned char& byte : original) {
        byte = random() % 2 == 0 ? 'a' : 'b';
    }
    const std::string path = dir.File("ab");
    WriteFile(path, original);
    for (const Case& c : cases) {
        const Bytes pattern(c.pattern, c.pattern + std::strlen(c.pattern));
        const Bytes replacement(c.replacement, c.replacement + std::strlen(c.replacement));
        Bytes model;
        uint64_t expected = 0;
        auto from = original.begin();
        // The plain loop finds the leftmost match, copies the bytes before it and then the
        // replacement, and resumes after the match, so overlapping matches are not counted twice:
        // in aaa the pattern aa matches once.
        for (auto at = std::search(from, original.end(), pattern.begin(), pattern.end());
             at != original.end(); at = std::search(from, original.end(), pattern.begin(), pattern.end())) {
            model.insert(model.end(), from, at);
            model.insert(model.end(), replacement.begin(), replacement.end());
            from = at + static_cast<std::ptrdiff_t>(pattern.size());
            ++expected;
        }
        model.insert(model.end(), from, original.end());
        CDataStore store;
        ASSERT_TRUE(OpenDirect(store, path));
        ReplaceAllRequest request;
        // The pattern and replacement go into the request's fixed byte arrays along with their
        // lengths; the range covers all of the data.
        request.pattern.length = pattern.size();
        std::copy(pattern.begin(), pattern.end(), request.pattern.bytes);
        request.replacement.length = replacement.size();
        std::copy(replacement.begin(), replacement.end(), request.replacement.bytes);
        request.rangeEnd = store.GetDataSize();
        const std::atomic<bool> stop{false};
        const ReplaceAllResult result = CReplaceAllRunner::Run(store, request, stop, nullptr);
        EXPECT_EQ(result.count, expected) << c.pattern;
        EXPECT_TRUE(Contents(store) == model) << c.pattern << " -> " << c.replacement;
        uint64_t last = 0;
        // One Undo takes back the whole run, whatever the count.
        ASSERT_TRUE(store.Undo(last));
        EXPECT_TRUE(Contents(store) == original) << c.pattern;
    }
}

// A save after inserts and deletes writes a new file: the holes of a sparse original stay holes in it, and
// every byte is where it belongs; the undo history still reads the replaced file.
TEST(PieceStore, AWholeSaveKeepsASparseFileSparse) {
    TempDir dir;
    const std::string path = dir.File("sparse");
    // 48 MiB of holes, with 1 MiB of data at 20 MiB and 4 bytes at the end.
    const uint64_t size = uint64_t(48) << 20;
    std::mt19937 random(8);
    const Bytes block = RandomBytes(random, 1 << 20);
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    PutAt(path, 20u << 20, block);
    PutAt(path, size - 4, Bytes{'t', 'a', 'i', 'l'});
    const Bytes original = ReadFile(path);
    CDataStore store;
    ASSERT_TRUE(OpenDirect(store, path));
    const Bytes inserted{1, 2, 3};
    ASSERT_EQ(store.InsertData(10, inserted.data(), 3, 1, 0), 1);
    // This delete of 1000 bytes at 21 MiB, just past the data block, together with the insert at
    // 10, makes the next save write a new file.
    ASSERT_EQ(store.DeleteData(21u << 20, 1000, 1, 0), 1);
    ASSERT_EQ(store.WriteData(size / 2, inserted.data(), 3, 1, 0), 3u);
    const Bytes edited = Contents(store);
    ASSERT_TRUE(store.Save().success);
    EXPECT_EQ(ReadFile(path), edited);
    // Only about 1 MiB of the file is real data, so under 4 MiB allocated means the holes stayed
    // holes.
    EXPECT_LT(AllocatedBytes(path), uint64_t(4) << 20) << "the holes were written out";
    uint64_t last = 0;
    // Three undos take back the write, the delete and the insert.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store.Undo(last));
    }
    EXPECT_EQ(Contents(store), original);
}

// A file with other hard links is written in place, as a file held in memory is: every name shows the saved
// bytes, and the bytes it had are kept aside for the undo history.
TEST(PieceStore, AFileWithOtherLinksIsSavedInPlace) {
    TempDir dir;
    const std::string path = dir.File("data");
    const std::string other = dir.File("other-name");
    std::mt19937 random(12);
    const Bytes original = RandomBytes(random, 3u << 20);
    WriteFile(path, original);
    // A second name for the same inode raises the link count to 2.
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    CDataStore store;
    ASSERT_TRUE(OpenDirect(store, path));
    const Bytes bytes = RandomBytes(random, 5000);
    ASSERT_EQ(store.InsertData(7, bytes.data(), bytes.size(), 1, 0), 1);
    ASSERT_EQ(store.DeleteData(1u << 20, 70000, 1, 0), 1);
    ASSERT_EQ(store.WriteData(2u << 20, bytes.data(), 300, 1, 0), 300u);
    const Bytes edited = Contents(store);
    const DataOutcome outcome = store.Save();
    ASSERT_TRUE(outcome.success);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Same inode and still two links: the store wrote into the existing file rather than renaming
    // a new one over it.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(ReadFile(path), edited);
    EXPECT_EQ(ReadFile(other), edited);
    uint64_t last = 0;
    // Undo until the history is empty.
    while (store.Undo(last)) {
    }
    EXPECT_EQ(Contents(store), original) << "undo reads the bytes kept aside";
    // Saving the original bytes back writes through the other name as well.
    ASSERT_TRUE(store.Save().success);
    EXPECT_EQ(ReadFile(other), original);
}

// A write that fails part way (here the file size limit) leaves the file as it was and says why.
TEST(PieceStore, AFailedWriteLeavesTheFileAndSaysWhy) {
    TempDir dir;
    const std::string path = dir.File("data");
    std::mt19937 random(4);
    const Bytes original = RandomBytes(random, 3u << 20);
    WriteFile(path, original);
    CDataStore store;
    ASSERT_TRUE(OpenDirect(store, path));
    const unsigned char byte = 9;
    ASSERT_EQ(store.InsertData(100, &byte, 1, 1, 0), 1);
    const Bytes edited = Contents(store);
    struct rlimit limit;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    struct rlimit small = limit;
    // A 1 MiB soft limit on file size, below the 3 MiB the save has to write.
    small.rlim_cur = 1u << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Ignoring SIGXFSZ makes an oversized write fail with EFBIG instead of ending the process; the
    // limit and the handler are restored right after the save.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    const DataOutcome outcome = store.Save();
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(outcome.success);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].message, DataMessage::CannotWrite);
    EXPECT_NE(outcome.notices[0].argument.find(std::strerror(EFBIG)), std::string::npos)
        << outcome.notices[0].argument;
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(Contents(store), edited);
    EXPECT_TRUE(store.IsModified());
    // With the limit restored, the same edits save.
    ASSERT_TRUE(store.Save().success);
    EXPECT_EQ(ReadFile(path), edited);
}

// The recovery copy of a file read from disk holds its edits, not the file; laid over the same file they
// give the edited data back exactly, and over a file changed since they are refused.
TEST(PieceStore, TheRecoveryCopyOfAFileReadFromDiskHoldsItsEdits) {
    TempDir dir;
    const std::string path = dir.File("data");
    // The recovery store is rooted at a path inside the temporary directory.
    const CRecoveryStore recovery(dir.File("state"));
    std::mt19937 random(21);
    const Bytes original = RandomBytes(random, 8u << 20);
    WriteFile(path, original);
    CDataStore store;
    ASSERT_TRUE(OpenDirect(store, path));
    for (int i = 0; i < 200; ++i) {
        const Bytes bytes = RandomBytes(random, 1 + random() % 300);
        // at leaves room for the bytes after it, so deletes and overwrites stay inside the data.
        const uint64_t at = random() % (store.GetDataSize() - bytes.size());
        if (i % 3 == 0) {
            ASSERT_EQ(store.InsertData(at, bytes.data(), bytes.size(), 1, 0), 1);
        } else if (i % 3 == 1) {
            ASSERT_EQ(store.DeleteData(at, bytes.size(), 1, 0), 1);
        } else {
            ASSERT_EQ(store.WriteData(at, bytes.data(), bytes.size(), 1, 0), bytes.size());
        }
    }
    const Bytes edited = Contents(store);
    ASSERT_TRUE(store.WriteRecoveryCopy(recovery));
    EXPECT_TRUE(recovery.Has(path));
    EXPECT_TRUE(recovery.HasEdits(path));
    // The edits total at most 200 × 300 = 60000 bytes and allocate under 1 MiB, against 8 MiB for
    // a copy of the file.
    EXPECT_LT(AllocatedBytes(recovery.FileFor(path, ".kvredits")), uint64_t(1) << 20)
        << "not a copy of the file";

    CDataStore reopened;
    ASSERT_TRUE(OpenDirect(reopened, path));
    ASSERT_TRUE(reopened.RestoreRecoveryEdits(recovery));
    EXPECT_EQ(Contents(reopened), edited);
    EXPECT_TRUE(reopened.IsModified());
    // This save changes the file on disk, so the recovery edits no longer match it.
    ASSERT_TRUE(reopened.Save().success);
    EXPECT_EQ(ReadFile(path), edited);

    // The file changed since the edits were kept: they no longer fit it.
    CDataStore changed;
    ASSERT_TRUE(OpenDirect(changed, path));
    // The edits are refused: the store keeps the file's bytes and stays unmodified.
    EXPECT_FALSE(changed.RestoreRecoveryEdits(recovery));
    EXPECT_EQ(Contents(changed), edited);
    EXPECT_FALSE(changed.IsModified());
    recovery.Remove(path);
    EXPECT_FALSE(recovery.Has(path));
}

} // namespace
