/*
 * Checks the routines that list every hit of a byte pattern against a byte-by-byte reference scan,
 * and then checks that a listener keeps such a list correct as the data is edited. Each search
 * test builds data, opens it in a CDataStore (in memory, DIRECT, or through a library source) and
 * compares the offsets and flags of the FindAllResult. The second namespace wraps FollowChange in
 * a CDataStoreListener so that the store's own change notices drive it, and it compares the list
 * with a new scan after every random edit.
 */
#include "ToolsTestFiles.h"

#include "data/CDataStore.h"
#include "data/CDataStoreListener.h"
#include "data/FindAll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

// Find all lists every start offset of the pattern in a range, overlapping ones included, the same in memory,
// from disk on demand and from a user library; it stops at its limit and when progress says so.
namespace {

using tools_test::Bytes;

// Reference result: it tries every start i so that the whole pattern lies in [start, end),
// stepping by one byte so overlapping hits all count. For example, "aa" in "aaa" gives 0 and 1.
// The end is first clamped to the data size, which lets callers pass UINT64_MAX for "to the end".
// A range shorter than the pattern, such as 10..12 for three bytes, yields nothing because 10 + 3
// > 12.
std::vector<uint64_t> PlainScan(const Bytes& data, uint64_t start, uint64_t end, const Bytes& pattern) {
    std::vector<uint64_t> hits;
    end = std::min<uint64_t>(end, data.size());
    for (uint64_t i = start; i + pattern.size() <= end; ++i) {
        if (std::memcmp(data.data() + i, pattern.data(), pattern.size()) == 0) {
            hits.push_back(i);
        }
    }
    return hits;
}

// Copies the bytes into the fixed array of SearchPattern and sets its length. The caller must keep
// the bytes within that array, and the longest pattern used here is sixteen bytes.
SearchPattern MakePattern(const Bytes& bytes) {
    SearchPattern pattern;
    std::copy(bytes.begin(), bytes.end(), pattern.bytes);
    pattern.length = bytes.size();
    return pattern;
}

// One search case: a trace label, the size of the random data, the pattern and the [start, end)
// range passed to FindAll.
struct ScanCase {
    const char* what;
    size_t size;
    Bytes pattern;
    uint64_t start;
    uint64_t end;
};

// Sizes around the 4 MiB scan window and the growing DIRECT blocks, so that hits across chunk edges count.
const ScanCase kCases[] = {
    {"one byte, whole data", 100000, {'a'}, 0, UINT64_MAX},
    {"overlapping run", 70000, {'a', 'a'}, 0, UINT64_MAX},
    {"three bytes across block edges", (size_t{4} << 20) + 300000, {'a', 'b', 'c'}, 0, UINT64_MAX},
    {"range inside the data", 200000, {'b', 'a', 'd'}, 65535, 131075},
    {"sixteen bytes, rare",
     300000,
     {'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'},
     0,
     UINT64_MAX},
    {"range shorter than the pattern", 1000, {'a', 'b', 'c'}, 10, 12},
};

// Every case runs against the same temporary file twice, once loaded into memory and once read
// DIRECT. The expected list comes from PlainScan over the same bytes, so the two paths must agree
// hit for hit, and neither flag may be set.
TEST(FindAllTest, ListsWhatAPlainScanFindsInMemoryAndDirect) {
    for (const ScanCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // The data size doubles as the seed, so each case gets different but repeatable bytes.
        const Bytes data = tools_test::RandomBytes(c.size, static_cast<unsigned>(c.size), 4);
        const std::vector<uint64_t> expected = PlainScan(data, c.start, c.end, c.pattern);
        tools_test::TempFile file(data);
        for (bool direct : {false, true}) {
            SCOPED_TRACE(direct ? "DIRECT" : "memory");
            CDataStore store;
            // A new store for each mode keeps one open mode from leaking into the other.
            tools_test::OpenFile(store, file.Path(), direct);
            const FindAllResult result = FindAll(store, c.start, c.end, MakePattern(c.pattern));
            EXPECT_FALSE(result.cancelled);
            EXPECT_FALSE(result.limitReached);
            EXPECT_EQ(result.offsets, expected);
        }
    }
}

// The library source gets no file. The data reaches it through WriteData at offset 0, and the scan
// must then find in the library's memory exactly what PlainScan finds in the same 4096 bytes.
TEST(FindAllTest, ListsWhatAPlainScanFindsInALibrarySource) {
    const std::string library = std::string(KIVRAN_LIB_DIR) + "/libkvrdll.so";
    // Without the library built next to the tests there is nothing to attach, so the test stops
    // here with the path in the message.
    ASSERT_EQ(::access(library.c_str(), R_OK), 0) << library << " missing";
    const Bytes data = tools_test::RandomBytes(4096, 7, 3);
    CDataStore store;
    DataSourceSettings settings;
    settings.dllFileName = library;
    settings.dllMemorySize = data.size();
    store.SetSettings(settings);
    ASSERT_TRUE(store.AttachSource(CDataStore::kModeDll).success);
    // WriteData returns the count of bytes written, and all of them must land before the search.
    ASSERT_EQ(store.WriteData(0, data.data(), data.size(), 1, 0), data.size());
    const Bytes pattern = {'a', 'b', 'c', 'a'};
    EXPECT_EQ(FindAll(store, 0, UINT64_MAX, MakePattern(pattern)).offsets,
              PlainScan(data, 0, data.size(), pattern));
}

// Every byte is 'x', so each of the 5000 offsets is a hit. A limit of 100 therefore keeps offsets
// 0 to 99 and sets limitReached.
TEST(FindAllTest, StopsAtTheLimitWithTheFlag) {
    const Bytes data(5000, 'x');
    tools_test::TempFile file(data);
    CDataStore store;
    tools_test::OpenFile(store, file.Path(), false);
    const FindAllResult limited = FindAll(store, 0, UINT64_MAX, MakePattern({'x'}), nullptr, 100);
    EXPECT_TRUE(limited.limitReached);
    ASSERT_EQ(limited.offsets.size(), 100u);
    EXPECT_EQ(limited.offsets.back(), 99u);
    // Exactly as many hits as the limit is not "more than the limit".
    const FindAllResult exact = FindAll(store, 0, UINT64_MAX, MakePattern({'x'}), nullptr, 5000);
    EXPECT_FALSE(exact.limitReached);
    EXPECT_EQ(exact.offsets.size(), 5000u);
}

// The 12 MiB of zeros is large enough for several scan chunks, and the two 'K' bytes sit near the
// start and near the end. The progress callback must see a strictly growing scanned count and a
// total equal to the data size. When the callback returns false the scan stops with cancelled set,
// but hits found before the first progress call are kept.
TEST(FindAllTest, ProgressSeesTheScanAndCanStopIt) {
    Bytes data(size_t{12} << 20, 0);
    data[10] = 'K';
    data[data.size() - 5] = 'K';
    tools_test::TempFile file(data);
    CDataStore store;
    tools_test::OpenFile(store, file.Path(), true);
    uint64_t lastScanned = 0;
    uint64_t calls = 0;
    // Returning true lets the scan go on, and each call checks that progress only moves forward.
    SearchProgress watch = [&](uint64_t scanned, uint64_t total) {
        EXPECT_GT(scanned, lastScanned);
        EXPECT_EQ(total, data.size());
        lastScanned = scanned;
        ++calls;
        return true;
    };
    const FindAllResult all = FindAll(store, 0, UINT64_MAX, MakePattern({'K'}), &watch);
    EXPECT_GT(calls, 2u);
    EXPECT_EQ(all.offsets, (std::vector<uint64_t>{10, data.size() - 5}));

    // The stop comes after the chunk holding offset 10 has been scanned, so that hit survives
    // while the one at size - 5 is never reached.
    SearchProgress stop = [](uint64_t, uint64_t) { return false; };
    const FindAllResult stopped = FindAll(store, 0, UINT64_MAX, MakePattern({'K'}), &stop);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.offsets, std::vector<uint64_t>{10});
}

// Three ways to get no hits: a store with no data, a pattern of length zero, and a pattern longer
// than the two bytes of data.
TEST(FindAllTest, EmptyPatternAndEmptyDataFindNothing) {
    CDataStore store;
    EXPECT_TRUE(FindAll(store, 0, UINT64_MAX, MakePattern({'a'})).offsets.empty());
    tools_test::TempFile file(Bytes{'a', 'a'});
    tools_test::OpenFile(store, file.Path(), false);
    EXPECT_TRUE(FindAll(store, 0, UINT64_MAX, SearchPattern()).offsets.empty());
    EXPECT_TRUE(FindAll(store, 0, UINT64_MAX, MakePattern({'a', 'a', 'a'})).offsets.empty());
}

} // namespace

namespace {

// A listener that hands each change to FollowChange, as the find-all list does.
class Follower : public CDataStoreListener {
public:
    // The listener keeps a reference to the store, so the store must outlive it. The hits passed
    // in must already be the correct list for the scope, because FollowChange only adjusts what it
    // is given.
    Follower(const CDataStore& store, const SearchPattern& pattern, FindAllScope scope,
             std::vector<uint64_t> hits)
        : store(store), pattern(pattern), scope(scope), hits(std::move(hits)) {}
    // Each change notice updates hits and scope in place, which is how the followed list keeps
    // step with the data without a full new search.
    void OnDataChanged(const DataChange& change) override {
        FollowChange(store, pattern, change, scope, hits);
    }

    const CDataStore& store;
    SearchPattern pattern;
    FindAllScope scope;
    std::vector<uint64_t> hits;
};

// After random insertions, deletions and overwrites (which make and break occurrences, across the ends of
// old ones), the followed list is exactly what a new search of the whole data finds.
TEST(FindAllFollowTest, TheListFollowsEveryChangeAsANewSearchWouldFindIt) {
    // A fixed seed makes the 300 steps repeat exactly, so a failing step number can be reproduced.
    std::mt19937 random(17);
    const Bytes pattern = {'a', 'b', 'a'};
    CDataStore store;
    const Bytes start = tools_test::RandomBytes(4000, 3, 2); // only 'a' and 'b': many overlapping hits
    tools_test::TempFile file(start);
    tools_test::OpenFile(store, file.Path(), false);
    // The scope starts as the whole data and the list as a full scan of it, which matches what a
    // user's find-all over everything would hold.
    Follower follower(store, MakePattern(pattern), FindAllScope{0, start.size()},
                      PlainScan(start, 0, 4000, pattern));
    // From here on every InsertData, DeleteData and WriteData below reaches the follower before
    // the check.
    store.AddListener(&follower);
    for (int step = 0; step < 300; ++step) {
        const uint64_t size = store.GetDataSize();
        // The insert position may equal the size, which appends. Deletions and overwrites need at
        // < size and are clipped to size - at, so no step goes past the end.
        const uint64_t at = random() % (size + 1);
        const Bytes bytes = tools_test::RandomBytes(1 + random() % 5, static_cast<unsigned>(step), 2);
        switch (random() % 3) {
        case 0:
            ASSERT_EQ(store.InsertData(at, bytes.data(), bytes.size(), 1, 0), 1);
            break;
        case 1:
            if (at < size) {
                ASSERT_EQ(store.DeleteData(at, std::min<uint64_t>(bytes.size(), size - at), 1, 0), 1);
            }
            break;
        default:
            if (at < size) {
                store.WriteData(at, bytes.data(), std::min<uint64_t>(bytes.size(), size - at), 1, 0);
            }
            break;
        }
        Bytes now(store.GetDataSize());
        store.ReadData(0, now.data(), now.size());
        // A new full read and scan of the current data is the truth the followed list must equal.
        // The scope must also grow and shrink with the data so that it still covers 0 to size.
        ASSERT_EQ(follower.hits, PlainScan(now, 0, now.size(), pattern)) << "step " << step;
        ASSERT_EQ(follower.scope.start, 0u) << "step " << step;
        ASSERT_EQ(follower.scope.end, now.size()) << "step " << step;
    }
    // The follower is destroyed before the store, so it must leave the listener list first or the
    // store would keep a dangling pointer.
    store.RemoveListener(&follower);
}

} // namespace
