/*
 * Kills a child process at random moments while it saves an edited file, and fills a tiny file
 * system during a save, then checks what is left on disk each time. KillDuringSaves works out the
 * expected bytes in the parent with Edited, which replays through Edit the same seeded edits that
 * each forked child makes, so both sides agree byte for byte. The in-place case allows any mix of
 * old and new bytes at equal size, while the insert case allows only the whole old or the whole
 * new file. The full-disk test needs permission to mount tmpfs and skips itself otherwise.
 */
#include "data/CDataStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/kivran-save-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    // Detaches any tmpfs the full-disk test mounted on the directory before removing it; where
    // nothing is mounted the call fails and its result is ignored.
    ~TempDir() {
        ::umount2(path_.c_str(), MNT_DETACH);
        std::string command = "rm -rf '" + path_ + "'";
        (void)!std::system(command.c_str());
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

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

// The edits a child makes before it saves: overwrites only, or overwrites and one inserted byte.
void Edit(CDataStore& store, bool insert) {
    // A fixed seed makes every call repeat the same edits, which is how the parent's expected
    // bytes and each child's saved bytes come to match.
    std::mt19937 random(99);
    const uint64_t size = store.GetDataSize();
    for (int i = 0; i < 3000; ++i) {
        unsigned char bytes[64];
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(random());
        }
        // Offsets stay below size minus 64 and lengths run from 1 to 64, so each write lies inside
        // the file; this needs size to exceed 64.
        store.WriteData(random() % (size - 64), bytes, 1 + random() % 64, 1, 0);
    }
    if (insert) {
        const unsigned char byte = 0xEE;
        // The single insert comes after all overwrites, at a third of the original size, so the
        // edited data is one byte longer than the file.
        store.InsertData(size / 3, &byte, 1, 1, 0);
    }
}

Bytes Edited(const std::string& path, bool insert) {
    CDataStore store;
    DataSourceSettings settings;
    // A limit far below the 24 MiB file keeps the store working on the file read from disk rather
    // than on a copy in memory.
    settings.maxFileSizeForMemory = 1000;
    store.SetSettings(settings);
    EXPECT_TRUE(store.OpenFile(path).success);
    Edit(store, insert);
    Bytes bytes(store.GetDataSize());
    store.ReadData(0, bytes.data(), bytes.size());
    return bytes;
}

// A child saves the edited file and is killed at a random moment; afterwards every byte is old or new (a
// save in place) or the whole file is (a new file renamed over it).
void KillDuringSaves(bool insert) {
    TempDir dir;
    const std::string path = dir.File("target");
    std::mt19937 random(insert ? 17 : 23);
    // 24 MiB (24 << 20) of seeded bytes, using seed 17 for the insert case and 23 for the
    // overwrite case.
    Bytes old(24u << 20);
    for (unsigned char& b : old) {
        b = static_cast<unsigned char>(random());
    }
    WriteFile(path, old);
    const Bytes edited = Edited(path, insert);
    int sawOld = 0;
    int sawNew = 0;
    for (int round = 0; round < 12; ++round) {
        // Each round starts again from the old bytes, so no round builds on what an earlier
        // interrupted save left.
        WriteFile(path, old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child opens, edits and saves; _exit ends it without the parent's exit handlers or
        // stdio flushing, with code 3 for a failed open and 4 for a failed save.
        if (child == 0) {
            CDataStore store;
            DataSourceSettings settings;
            settings.maxFileSizeForMemory = 1000;
            store.SetSettings(settings);
            if (!store.OpenFile(path).success) {
                ::_exit(3);
            }
            Edit(store, insert);
            ::_exit(store.Save().success ? 0 : 4);
        }
        // Not a wait for anything: the moment of the kill is what varies.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 400000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child killed before finishing did not exit, and one that completed its save before the
        // kill exits 0, so only a child that ended on its own with a nonzero code fails here.
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the save failed by itself";
        const Bytes now = ReadFile(path);
        if (insert) {
            ASSERT_TRUE(now == old || now == edited) << "round " << round << ": a mixed file";
            (now == old ? sawOld : sawNew) += 1;
        } else {
            // A save in place never changes the length, and each byte must equal either the old or
            // the edited byte at its position.
            ASSERT_EQ(now.size(), old.size());
            for (size_t i = 0; i < now.size(); ++i) {
                ASSERT_TRUE(now[i] == old[i] || now[i] == edited[i]) << "round " << round << " byte " << i;
            }
            (now == old ? sawOld : sawNew) += 1;
        }
    }
    EXPECT_GT(sawOld + sawNew, 0);
}

TEST(PieceSaveSafety, KilledSaveInPlaceLeavesEachByteOldOrNew) {
    KillDuringSaves(false);
}

TEST(PieceSaveSafety, KilledSaveOfANewFileLeavesTheWholeFileOldOrNew) {
    KillDuringSaves(true);
}

// A full disk: the save says why and the file stays as it was, still open for editing.
TEST(PieceSaveSafety, FullDiskLeavesTheOriginalIntact) {
    TempDir dir;
    // A 1 MiB tmpfs holds the 700 KiB file but not a second full copy beside it, so a save that
    // writes a new file runs out of space; mounting needs privileges, hence the skip.
    if (::mount("tmpfs", dir.Path().c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "no small file system can be mounted here";
    }
    const std::string path = dir.File("data");
    Bytes old(700 * 1024);
    for (size_t i = 0; i < old.size(); ++i) {
        old[i] = static_cast<unsigned char>(i * 7);
    }
    WriteFile(path, old);
    ASSERT_EQ(ReadFile(path), old);
    CDataStore store;
    DataSourceSettings settings;
    settings.maxFileSizeForMemory = 1000;
    store.SetSettings(settings);
    ASSERT_TRUE(store.OpenFile(path).success);
    const unsigned char byte = 1;
    // An insert makes the save write the whole file anew instead of in place.
    ASSERT_EQ(store.InsertData(10, &byte, 1, 1, 0), 1);
    const DataOutcome outcome = store.Save();
    EXPECT_FALSE(outcome.success);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].message, DataMessage::CannotWrite);
    EXPECT_NE(outcome.notices[0].argument.find("No space left"), std::string::npos)
        << outcome.notices[0].argument;
    // After the failure the file on disk is unchanged, while the store still shows the insert and
    // still counts as modified.
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_TRUE(store.IsModified());
    Bytes shown(store.GetDataSize());
    ASSERT_EQ(store.ReadData(0, shown.data(), shown.size()), shown.size());
    Bytes expected = old;
    expected.insert(expected.begin() + 10, byte);
    EXPECT_EQ(shown, expected);
}

} // namespace
