#include "data/CDataStore.h"
#include "data/CDirectFileReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t kBlock = CDirectFileReader::kBlockSize;
constexpr std::chrono::milliseconds kNever = std::chrono::hours(1);
constexpr std::chrono::milliseconds kAlways{0};

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/kivran-direct-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempDir() {
        std::string command = "rm -rf '" + path_ + "'";
        (void)!std::system(command.c_str());
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Bytes that differ from one block to the next at the same place within the block, so that a block read
// from the wrong offset shows.
std::string Pattern(uint64_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (uint64_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251 + seed * 13) & 0xFF);
    }
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Replaces the file as an editor saving through a temporary file does: the name then leads to a new inode.
void ReplaceFile(const std::string& path, const std::string& bytes) {
    WriteFile(path + ".new", bytes);
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

std::string ReadThrough(CDirectFileReader& reader, const std::string& path, uint64_t offset, uint64_t count) {
    std::string bytes(count, '\0');
    const uint64_t got = reader.Read(path, offset, reinterpret_cast<unsigned char*>(&bytes[0]), count);
    bytes.resize(got);
    return bytes;
}

int OpenDescriptors() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dir && ::readdir(dir)) {
        ++count;
    }
    if (dir) {
        ::closedir(dir);
    }
    return count;
}

TEST(DirectFileReader, DeliversTheFileBytesAcrossBlockBoundariesAndStopsAtTheEnd) {
    TempDir dir;
    const uint64_t size = 3 * kBlock + 100;
    const std::string file = dir.File("data");
    const std::string bytes = Pattern(size, 1);
    WriteFile(file, bytes);
    struct Case {
        uint64_t offset;
        uint64_t count;
        uint64_t expected;
    };
    const Case cases[] = {
        {0, 1, 1},                               // the first byte
        {kBlock - 1, 2, 2},                      // the last byte of a block and the first of the next
        {kBlock, 1, 1},                          // exactly at a block start
        {kBlock - 100, kBlock - 1, kBlock - 1},  // the largest request served from two cached blocks
        {kBlock - 10, kBlock + 20, kBlock + 20}, // a block or more: read from the file at once
        {2 * kBlock - 5, 100000, 65641},         // the same, up to the end
        {size - 1, 1, 1},                        // the last byte
        {size - 50, 200, 50},                    // past the end: short
        {3 * kBlock, 4 * kBlock, 100},           // larger than the cache, past the end
        {10, 3 * kBlock, 3 * kBlock},            // larger than the cache
        {size, 10, 0},                           // at the end
        {size + kBlock, 10, 0},                  // beyond the end
        {UINT64_MAX - 2, 10, 0},                 // an offset near the top of the range
    };
    CDirectFileReader reader(kNever);
    for (int pass = 0; pass < 2; ++pass) { // the second pass reads from cached blocks
        for (const Case& c : cases) {
            SCOPED_TRACE("offset " + std::to_string(c.offset) + " count " + std::to_string(c.count));
            const std::string got = ReadThrough(reader, file, c.offset, c.count);
            ASSERT_EQ(got.size(), c.expected);
            EXPECT_TRUE(got == (c.expected ? bytes.substr(c.offset, c.expected) : std::string()));
        }
    }
}

TEST(DirectFileReader, ScatteredReadsOverMoreBlocksThanItCachesMatchTheFile) {
    TempDir dir;
    const uint64_t size = 9 * kBlock + 1234;
    const std::string file = dir.File("data");
    const std::string bytes = Pattern(size, 2);
    WriteFile(file, bytes);
    CDirectFileReader reader(kNever);
    std::mt19937_64 random(42);
    for (int i = 0; i < 2000; ++i) {
        const uint64_t offset = random() % (size + 10);
        const uint64_t count = 1 + random() % (i % 10 == 0 ? 70000 : 16);
        const std::string got = ReadThrough(reader, file, offset, count);
        const std::string expected = offset < size ? bytes.substr(offset, count) : std::string();
        ASSERT_TRUE(got == expected) << "offset " << offset << " count " << count;
    }
}

TEST(DirectFileReader, AFileReplacedOrRewrittenIsSeenOnceItIsComparedAgain) {
    TempDir dir;
    const std::string file = dir.File("data");
    const std::string first = Pattern(2 * kBlock, 3);
    const std::string second = Pattern(2 * kBlock, 4);
    WriteFile(file, first);
    CDirectFileReader cached(kNever);
    CDirectFileReader everyRead(kAlways);
    ASSERT_EQ(ReadThrough(cached, file, kBlock - 2, 4), first.substr(kBlock - 2, 4));
    ASSERT_EQ(ReadThrough(everyRead, file, kBlock - 2, 4), first.substr(kBlock - 2, 4));

    ReplaceFile(file, second); // a new inode of the same size
    EXPECT_EQ(ReadThrough(cached, file, kBlock - 2, 4), first.substr(kBlock - 2, 4))
        << "the blocks are kept until the recheck interval has passed";
    EXPECT_EQ(ReadThrough(everyRead, file, kBlock - 2, 4), second.substr(kBlock - 2, 4));
    cached.Forget();
    EXPECT_EQ(ReadThrough(cached, file, kBlock - 2, 4), second.substr(kBlock - 2, 4));

    // Rewritten in place, shorter: same inode, another size.
    const std::string third = Pattern(kBlock + 3, 5);
    WriteFile(file, third);
    EXPECT_EQ(ReadThrough(everyRead, file, kBlock - 2, 10), third.substr(kBlock - 2, 5));

    // Removed: nothing is delivered from the blocks of the file that was there.
    ASSERT_EQ(std::remove(file.c_str()), 0);
    EXPECT_EQ(ReadThrough(everyRead, file, 0, 4), "");
    // Another path is another file.
    const std::string other = dir.File("other");
    WriteFile(other, second);
    EXPECT_EQ(ReadThrough(cached, other, kBlock - 2, 4), second.substr(kBlock - 2, 4));
}

TEST(DirectFileReader, KeepsNoDescriptorOpenAndReadsWhileAnotherProcessHoldsTheFile) {
    TempDir dir;
    const std::string file = dir.File("data");
    const std::string bytes = Pattern(5 * kBlock, 6);
    WriteFile(file, bytes);
    CDirectFileReader reader(kNever);
    const int before = OpenDescriptors();
    for (uint64_t offset = 0; offset < bytes.size(); offset += kBlock / 2) {
        ASSERT_EQ(ReadThrough(reader, file, offset, 3), bytes.substr(offset, 3));
    }
    EXPECT_EQ(OpenDescriptors(), before);
    // A writer may take its exclusive lock between reads; and reads go on while it holds it.
    const int writer = ::open(file.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    reader.Forget();
    EXPECT_EQ(ReadThrough(reader, file, kBlock + 1, 3), bytes.substr(kBlock + 1, 3));
    ::close(writer);
}

TEST(DirectFileReader, TheStoreShowsAReplacedFileWhenItIsOpenedAgain) {
    TempDir dir;
    const std::string file = dir.File("data");
    const std::string first = Pattern(kBlock + 10, 7);
    const std::string second = Pattern(kBlock + 10, 8);
    WriteFile(file, first);
    CDataStore store;
    DataSourceSettings settings;
    settings.maxFileSizeForMemory = 16;
    store.SetSettings(settings);
    ASSERT_TRUE(store.OpenFile(file).success);
    ASSERT_EQ(store.AccessFlags(), CDataStore::kAccessDirect);
    unsigned char byte = 0;
    ASSERT_EQ(store.ReadData(kBlock, &byte, 1), 1u);
    EXPECT_EQ(byte, static_cast<unsigned char>(first[kBlock]));
    ReplaceFile(file, second);
    ASSERT_TRUE(store.OpenFile(file).success);
    ASSERT_EQ(store.ReadData(kBlock, &byte, 1), 1u);
    EXPECT_EQ(byte, static_cast<unsigned char>(second[kBlock]));
}

} // namespace
