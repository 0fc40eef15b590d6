/*
 * Checks CompareWithFile against a byte-by-byte reference, with the store opened both in memory
 * and read from disk. It also checks that missing or unreadable paths are reported, and that the
 * comparison stops early when the progress callback or the run callback returns false. Each run
 * the comparer hands to its callback is collected as a (start, length) pair, and the list must
 * equal the reference exactly and in order.
 */
#include "ToolsTestFiles.h"

#include "data/CDataStore.h"
#include "data/FileCompare.h"

#include <gtest/gtest.h>

#include <utility>

// Comparing the data with a file gives the runs of differing bytes over the common part, in memory and read
// from disk on demand, across piece boundaries, and tells the two sizes.
namespace {

using tools_test::Bytes;
using DiffRun = std::pair<uint64_t, uint64_t>;

// Reference result: runs of differing bytes over the first min(a.size(), b.size()) bytes only, so
// a size difference adds no run. For a = {1,2,3,4} and b = {1,9,9,4,5} it gives the single run (1,
// 2).
std::vector<DiffRun> PlainRuns(const Bytes& a, const Bytes& b) {
    std::vector<DiffRun> runs;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common;) {
        if (a[i] == b[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < common && a[j] != b[j]) {
            ++j;
        }
        runs.emplace_back(i, j - i);
        i = j;
    }
    return runs;
}

struct DiffCase {
    const char* what;
    Bytes data;
    Bytes other;
};

// XOR with a nonzero value always changes the byte, so each listed index becomes a differing byte,
// and neighbouring indexes merge into one run.
Bytes Changed(Bytes bytes, std::initializer_list<size_t> at) {
    for (size_t i : at) {
        bytes[i] ^= 0x5A;
    }
    return bytes;
}

TEST(FileCompareTest, RunsMatchAPlainComparison) {
    const Bytes big = tools_test::RandomBytes((size_t{4} << 20) + 1000, 3, 256);
    Bytes grown = big;
    grown.resize(big.size() + 17, 0);
    const size_t edge = size_t{4} << 20;
    // Indexes 255 to 257 form one run of three, and edge - 2 to edge + 1 form a run of four across
    // the boundary the case names; "other file longer" differs only past the common part, so it
    // has no runs yet is not Equal.
    const DiffCase cases[] = {
        {"equal", big, big},
        {"single bytes and a run across the piece edge", big,
         Changed(big, {0, 255, 256, 257, edge - 2, edge - 1, edge, edge + 1, big.size() - 1})},
        {"everything differs", Bytes(3000, 1), Bytes(3000, 2)},
        {"other file longer", big, grown},
        {"other file shorter", grown, Changed(big, {100})},
        {"other file empty", big, Bytes()},
    };
    for (const DiffCase& c : cases) {
        SCOPED_TRACE(c.what);
        tools_test::TempFile dataFile(c.data);
        tools_test::TempFile otherFile(c.other);
        for (bool direct : {false, true}) {
            SCOPED_TRACE(direct ? "DIRECT" : "memory");
            CDataStore store;
            tools_test::OpenFile(store, dataFile.Path(), direct);
            std::vector<DiffRun> runs;
            const FileCompareResult result =
                CompareWithFile(store, otherFile.Path(), [&](uint64_t s, uint64_t n) {
                    runs.emplace_back(s, n);
                    return true;
                });
            const std::vector<DiffRun> expected = PlainRuns(c.data, c.other);
            EXPECT_TRUE(result.readable);
            EXPECT_EQ(runs, expected);
            EXPECT_EQ(result.dataSize, c.data.size());
            EXPECT_EQ(result.otherSize, c.other.size());
            uint64_t differing = 0;
            for (const DiffRun& r : expected) {
                differing += r.second;
            }
            // differingBytes counts only bytes inside runs, so the zero padding of the longer file
            // adds nothing.
            EXPECT_EQ(result.differingBytes, differing);
            EXPECT_EQ(result.Equal(), c.data == c.other);
        }
    }
}

TEST(FileCompareTest, AMissingOrUnreadableFileIsReported) {
    CDataStore store;
    EXPECT_FALSE(CompareWithFile(store, "/nonexistent/kivran-other", nullptr).readable);
    // A directory path is expected to be unreadable, just like a missing one.
    EXPECT_FALSE(CompareWithFile(store, "/tmp", nullptr).readable);
}

TEST(FileCompareTest, ProgressCanStopAndTheCallerCanEndEarly) {
    const Bytes data(size_t{9} << 20, 0);
    Bytes other = data;
    other[1] = 1;
    other[3] = 1;
    other.back() = 1;
    tools_test::TempFile dataFile(data);
    tools_test::TempFile otherFile(other);
    CDataStore store;
    tools_test::OpenFile(store, dataFile.Path(), true);

    SearchProgress stop = [](uint64_t, uint64_t) { return false; };
    int runs = 0;
    const FileCompareResult stopped = CompareWithFile(
        store, otherFile.Path(),
        [&](uint64_t, uint64_t) {
            ++runs;
            return true;
        },
        &stop);
    EXPECT_TRUE(stopped.cancelled);
    // The differences at 1 and 3 are two runs and the last byte is a third; a progress callback
    // that refuses to go on leaves that last run unreported and marks the result cancelled.
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(stopped.Equal());

    runs = 0;
    const FileCompareResult ended = CompareWithFile(store, otherFile.Path(), [&](uint64_t, uint64_t) {
        ++runs;
        return false;
    });
    EXPECT_FALSE(ended.cancelled);
    // Returning false from the run callback ends the comparison after the first run, and this is
    // not counted as a cancellation.
    EXPECT_EQ(runs, 1);
}

} // namespace
