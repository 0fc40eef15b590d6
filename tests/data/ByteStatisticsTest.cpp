/*
 * Checks CByteStatistics (per-value counts, distinct values, entropy, class, most frequent values)
 * against counts kept in a std::map and entropy worked out here, always feeding the bytes in
 * pieces of growing length. Then it drives COverviewScanner over a CDataStore. Each scanner test
 * calls Restart, waits for the background work with WaitComplete and reads the per-block classes
 * and entropies through Take. The scanner tests cover block sizing, recomputing only the touched
 * blocks after an overwrite or insertion, dropping work of a replaced generation, and computing
 * every sixteenth block first. Every generator below is deterministic, so a failure repeats from
 * run to run.
 */
#include "ToolsTestFiles.h"

#include "data/CByteStatistics.h"
#include "data/CDataStore.h"
#include "data/COverviewScanner.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <string>

// Byte statistics against values worked out here from the definition (a map of counts and -sum p log2 p),
// and the overview's blocks computed in the background over a store.
namespace {

using tools_test::Bytes;

// A fixed seed gives the same bytes on every run; each byte is bits 7 to 14 of one 32-bit draw.
Bytes Random(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(random() >> 7);
    }
    return bytes;
}

Bytes Text(size_t size) {
    const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789 times.\r\n";
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(line[(i * 7 + i / 13) % line.size()]);
    }
    return bytes;
}

// Words picked at random: text that compresses to bytes that look random, as real text does.
Bytes Prose(size_t size, unsigned seed) {
    static const char* const kWords[] = {"overview", "strip", "entropy", "block",  "data",
                                         "byte",     "value", "the",     "of",     "compressed",
                                         "text",     "zeros", "fill",    "window", "file"};
    std::mt19937 random(seed);
    Bytes bytes;
    while (bytes.size() < size) {
        const std::string word = kWords[random() % (sizeof kWords / sizeof kWords[0])];
        bytes.insert(bytes.end(), word.begin(), word.end());
        // About one separator in nine is a newline; resize then cuts the last word so the result
        // is exactly size bytes.
        bytes.push_back(random() % 9 == 0 ? '\n' : ' ');
    }
    bytes.resize(size);
    return bytes;
}

Bytes Compressed(const Bytes& input) {
    // compressBound is zlib's worst case for the input length; after level-9 compression, output
    // is shrunk to the length compress2 wrote back.
    uLongf length = compressBound(static_cast<uLong>(input.size()));
    Bytes output(length);
    EXPECT_EQ(compress2(output.data(), &length, input.data(), static_cast<uLong>(input.size()), 9), Z_OK);
    output.resize(length);
    return output;
}

// Sums p * log2(1 / p), which equals -sum p log2 p; only values that occur are in the map, so log2
// never sees zero. For {1, 2, 1, 2} each p is 0.5 and the sum is 1; empty input gives 0.
double ReferenceEntropy(const Bytes& bytes) {
    std::map<unsigned char, double> counts;
    for (unsigned char b : bytes) {
        counts[b] += 1;
    }
    double h = 0;
    for (const auto& entry : counts) {
        const double p = entry.second / static_cast<double>(bytes.size());
        h += p * std::log2(1 / p);
    }
    return h;
}

CByteStatistics InPieces(const Bytes& bytes) {
    // Pieces of odd lengths, so that the counting's tail handling is used at every piece.
    CByteStatistics stats;
    size_t at = 0;
    // Piece lengths run 1, 4, 13, 40, 121, ..., and the last piece is clipped to what remains; 8
    // bytes go in as 1 + 4 + 3.
    for (size_t piece = 1; at < bytes.size(); piece = piece * 3 + 1) {
        const size_t n = std::min(piece, bytes.size() - at);
        stats.Add(bytes.data() + at, n);
        at += n;
    }
    return stats;
}

struct Case {
    const char* name;
    Bytes bytes;
    ByteClass expected;
};

std::vector<Case> Cases() {
    Bytes mixed;
    // Values are 0x81 whenever i is a multiple of 7 and i % 5 otherwise, six distinct values in
    // all.
    for (int i = 0; i < 4096; ++i) {
        // A table of small numbers: few distinct values, neither text nor fill.
        mixed.push_back(static_cast<unsigned char>(i % 7 == 0 ? 0x81 : i % 5));
    }
    // A single 0x12 among 8192 bytes of 0xFF must still be classed as 0xFF fill.
    Bytes ffWithStray(8192, 0xFF);
    ffWithStray[100] = 0x12;
    return {
        {"random", Random(100000, 7), ByteClass::kHighEntropy},
        {"zeros", Bytes(70000, 0), ByteClass::kZeros},
        {"0xFF fill with a stray byte", ffWithStray, ByteClass::kFillFF},
        {"text", Text(50000), ByteClass::kText},
        {"zlib of text", Compressed(Prose(400000, 2)), ByteClass::kHighEntropy},
        {"prose", Prose(30000, 3), ByteClass::kText},
        {"small numbers", mixed, ByteClass::kLowEntropy},
        {"512 random bytes", Random(512, 3), ByteClass::kHighEntropy},
    };
}

TEST(ByteStatisticsTest, HistogramEntropyAndClassAgreeWithTheDefinition) {
    // For each case all 256 counts, the distinct count, the entropy (to 1e-9) and the class must
    // match the reference.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const CByteStatistics stats = InPieces(c.bytes);
        ASSERT_EQ(stats.Total(), c.bytes.size());
        std::map<unsigned char, uint64_t> counts;
        for (unsigned char b : c.bytes) {
            ++counts[b];
        }
        for (int v = 0; v < 256; ++v) {
            const auto found = counts.find(static_cast<unsigned char>(v));
            EXPECT_EQ(stats.CountOf(static_cast<unsigned char>(v)),
                      found == counts.end() ? 0u : found->second)
                << "value " << v;
        }
        EXPECT_EQ(stats.DistinctValues(), static_cast<int>(counts.size()));
        EXPECT_NEAR(stats.Entropy(), ReferenceEntropy(c.bytes), 1e-9);
        EXPECT_EQ(stats.Classify(), c.expected);
    }
}

TEST(ByteStatisticsTest, KnownEntropies) {
    // 40 copies of each of the 256 values give p = 1/256 for every value, hence exactly 8 bits; a
    // single repeated value gives 0, and so do statistics that never saw a byte.
    Bytes uniform;
    for (int i = 0; i < 256 * 40; ++i) {
        uniform.push_back(static_cast<unsigned char>(i));
    }
    EXPECT_DOUBLE_EQ(InPieces(uniform).Entropy(), 8.0);
    EXPECT_DOUBLE_EQ(InPieces(Bytes(1000, 0)).Entropy(), 0.0);
    EXPECT_DOUBLE_EQ(InPieces(Bytes{1, 2, 1, 2}).Entropy(), 1.0);
    EXPECT_DOUBLE_EQ(CByteStatistics().Entropy(), 0.0);
}

TEST(ByteStatisticsTest, MostFrequentValuesComeFirstTheSmallerAmongEqualCounts) {
    // Counts are 9 three times, 1 and 5 twice each, 7 once; the tie between 1 and 5 puts the
    // smaller value first, and asking for 10 returns only the 4 values present.
    const Bytes bytes{5, 9, 9, 1, 5, 9, 7, 1};
    const auto top = InPieces(bytes).MostFrequent(3);
    ASSERT_EQ(top.size(), 3u);
    using Entry = std::pair<unsigned char, uint64_t>;
    EXPECT_EQ(top[0], Entry(9, 3));
    EXPECT_EQ(top[1], Entry(1, 2));
    EXPECT_EQ(top[2], Entry(5, 2));
    EXPECT_EQ(InPieces(bytes).MostFrequent(10).size(), 4u);
}

// A store holding bytes in memory.
void Fill(CDataStore& store, const Bytes& bytes) {
    // NewBuffer gives an empty buffer first; an ASSERT failure here only returns from Fill, not
    // from the calling test.
    store.NewBuffer();
    ASSERT_EQ(store.InsertData(0, bytes.data(), bytes.size(), 0, 0), 1);
}

// Upper bound on any wait for the background scan, so a stuck worker fails the test instead of
// hanging it.
constexpr auto kWait = std::chrono::seconds(30);

TEST(OverviewScannerTest, BlocksOfAFileOfKnownParts) {
    // Four 64 KiB parts (zeros, text, random, 0xFF fill) so each block's expected class is its
    // part index, i * blockSize / part.
    const uint64_t part = 64 * 1024;
    Bytes bytes(part, 0);
    const Bytes text = Text(part);
    const Bytes random = Random(part, 11);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), random.begin(), random.end());
    bytes.insert(bytes.end(), part, 0xFF);
    tools_test::TempFile file(bytes);
    // The same file is scanned once loaded into memory and once read from disk, and both must give
    // the same blocks.
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "read from disk" : "in memory");
        CDataStore store;
        tools_test::OpenFile(store, file.Path(), direct);
        COverviewScanner scanner(store);
        scanner.Restart();
        ASSERT_TRUE(scanner.WaitComplete(kWait));
        const COverviewScanner::Snapshot s = scanner.Take();
        ASSERT_EQ(s.blockSize, COverviewScanner::kMinBlockSize);
        ASSERT_EQ(s.BlockCount(), bytes.size() / s.blockSize);
        ASSERT_EQ(s.done, s.BlockCount());
        const ByteClass expected[] = {ByteClass::kZeros, ByteClass::kText, ByteClass::kHighEntropy,
                                      ByteClass::kFillFF};
        for (size_t i = 0; i < s.BlockCount(); ++i) {
            ASSERT_EQ(s.classes[i], static_cast<uint8_t>(expected[i * s.blockSize / part])) << "block " << i;
            const Bytes piece(bytes.begin() + static_cast<std::ptrdiff_t>(i * s.blockSize),
                              bytes.begin() + static_cast<std::ptrdiff_t>((i + 1) * s.blockSize));
            // Entropies are held in thousandths; the tolerance of just over half a thousandth
            // requires the stored value to be the exact entropy rounded.
            ASSERT_NEAR(s.entropies[i] / 1000.0, ReferenceEntropy(piece), 0.0006) << "block " << i;
        }
    }
}

TEST(OverviewScannerTest, BlockSizeKeepsTheCountBounded) {
    EXPECT_EQ(COverviewScanner::BlockSizeFor(0), COverviewScanner::kMinBlockSize);
    // 8 MiB is exactly 16384 blocks of 512; one byte more doubles the block size rather than
    // adding a block.
    EXPECT_EQ(COverviewScanner::BlockSizeFor(512 * 16384), 512u);
    EXPECT_EQ(COverviewScanner::BlockSizeFor(512 * 16384 + 1), 1024u);
    const uint64_t sixGiB = 6ull << 30;
    const uint64_t block = COverviewScanner::BlockSizeFor(sixGiB);
    // For 6 GiB the chosen size keeps the rounded-up block count within kMaxBlocks, while half
    // that size would exceed it.
    EXPECT_LE((sixGiB + block - 1) / block, COverviewScanner::kMaxBlocks);
    EXPECT_GT((sixGiB + block / 2 - 1) / (block / 2), COverviewScanner::kMaxBlocks);
}

TEST(OverviewScannerTest, AnOverwriteRecomputesOnlyItsBlocks) {
    CDataStore store;
    Fill(store, Bytes(1 << 20, 0));
    COverviewScanner scanner(store);
    scanner.Restart();
    ASSERT_TRUE(scanner.WaitComplete(kWait));
    const uint64_t before = scanner.BlocksComputed();
    ASSERT_EQ(before, (1u << 20) / COverviewScanner::kMinBlockSize);

    // Random bytes over two blocks, starting in the middle of block 10.
    const Bytes random = Random(COverviewScanner::kMinBlockSize, 5);
    // The 512 written bytes span offsets 5376 to 5887, touching block 10 (5120 to 5631) and block
    // 11 (5632 to 6143) and no other.
    const uint64_t at = 10 * COverviewScanner::kMinBlockSize + 256;
    ASSERT_EQ(store.WriteData(at, random.data(), random.size(), 0, 0), random.size());
    scanner.Changed(DataChange{at, random.size(), random.size()});
    ASSERT_TRUE(scanner.WaitComplete(kWait));
    EXPECT_EQ(scanner.BlocksComputed() - before, 2u);
    const COverviewScanner::Snapshot s = scanner.Take();
    EXPECT_EQ(s.classes[9], static_cast<uint8_t>(ByteClass::kZeros));
    EXPECT_NE(s.classes[10], static_cast<uint8_t>(ByteClass::kZeros));
    EXPECT_NE(s.classes[11], static_cast<uint8_t>(ByteClass::kZeros));
    EXPECT_EQ(s.classes[12], static_cast<uint8_t>(ByteClass::kZeros));
}

TEST(OverviewScannerTest, AnInsertionShiftsTheLaterBlocksAndEndsExact) {
    CDataStore store;
    Bytes bytes(64 * 1024, 0);
    const Bytes random = Random(8 * 1024, 9);
    bytes.insert(bytes.end(), random.begin(), random.end());
    Fill(store, bytes);
    COverviewScanner scanner(store);
    scanner.Restart();
    ASSERT_TRUE(scanner.WaitComplete(kWait));

    // A whole text block inserted at the front moves the random part one block on.
    const Bytes text = Text(COverviewScanner::kMinBlockSize);
    ASSERT_EQ(store.InsertData(0, text.data(), text.size(), 0, 0), 1);
    // DataChange here is position 0, nothing replaced, text.size() bytes added, matching the
    // insertion just made.
    scanner.Changed(DataChange{0, 0, text.size()});
    ASSERT_TRUE(scanner.WaitComplete(kWait));
    const COverviewScanner::Snapshot s = scanner.Take();
    ASSERT_EQ(s.BlockCount(), store.GetDataSize() / s.blockSize);
    EXPECT_EQ(s.classes[0], static_cast<uint8_t>(ByteClass::kText));
    // 64 KiB of zeros is 128 blocks, so after one inserted block the first random block is 129 and
    // block 128 is still zeros.
    const size_t firstRandom = 1 + 64 * 1024 / s.blockSize;
    EXPECT_EQ(s.classes[firstRandom - 1], static_cast<uint8_t>(ByteClass::kZeros));
    EXPECT_EQ(s.classes[firstRandom], static_cast<uint8_t>(ByteClass::kHighEntropy));
    EXPECT_EQ(s.classes.back(), static_cast<uint8_t>(ByteClass::kHighEntropy));
}

TEST(OverviewScannerTest, ReplacedDataCancelsTheOldGeneration) {
    CDataStore store;
    // 4 MiB of random data gives the worker plenty of old blocks it could still be working on when
    // the data is replaced.
    Fill(store, Random(4 << 20, 1));
    COverviewScanner scanner(store);
    // The worker waits at the gate with its first block of the old data.
    scanner.HoldReads();
    scanner.Restart();
    const uint64_t oldGeneration = scanner.Generation();
    Fill(store, Bytes(8192, 0));
    scanner.Restart();
    // The second Restart must start a new generation, so anything the held worker computes for the
    // old one is thrown away.
    EXPECT_GT(scanner.Generation(), oldGeneration);
    scanner.ReleaseReads();
    ASSERT_TRUE(scanner.WaitComplete(kWait));
    // Not one block of the old data was finished: only the 16 blocks of the new data were computed.
    EXPECT_EQ(scanner.BlocksComputed(), 8192u / COverviewScanner::kMinBlockSize);
    const COverviewScanner::Snapshot s = scanner.Take();
    EXPECT_EQ(s.dataSize, 8192u);
    for (uint8_t c : s.classes) {
        EXPECT_EQ(c, static_cast<uint8_t>(ByteClass::kZeros));
    }
}

TEST(OverviewScannerTest, EverySixteenthBlockComesFirstThenTheRest) {
    CDataStore store;
    Fill(store, Random(32 << 20, 6));
    COverviewScanner scanner(store);
    scanner.HoldReads();
    scanner.Restart();
    const size_t stride = COverviewScanner::kSketchStride;
    bool partly = false;
    // Each turn lets the worker read for 100 microseconds and then inspects a snapshot, so
    // intermediate states are seen, not only the final one.
    while (scanner.HasWork()) {
        scanner.GrantReads(std::chrono::microseconds(100));
        const COverviewScanner::Snapshot s = scanner.Take();
        size_t sketch = 0;
        size_t others = 0;
        for (size_t i = 0; i < s.BlockCount(); ++i) {
            if (s.classes[i] != COverviewScanner::kPending) {
                ++(i % stride == 0 ? sketch : others);
            }
        }
        // No other block is computed before every sixteenth one is.
        ASSERT_TRUE(others == 0 || sketch == (s.BlockCount() + stride - 1) / stride)
            << sketch << " " << others;
        partly = partly || (others > 0 && others + sketch < s.BlockCount());
    }
    scanner.ReleaseReads();
    // The check above saw the refinement under way, not only the end.
    EXPECT_TRUE(partly);
    const COverviewScanner::Snapshot s = scanner.Take();
    EXPECT_EQ(s.done, s.BlockCount());
    EXPECT_EQ(scanner.BlocksComputed(), s.BlockCount());
}

TEST(OverviewScannerTest, EmptyDataHasNoBlocks) {
    // Even with nothing to scan, WaitComplete must report completion and the snapshot must hold
    // zero blocks.
    CDataStore store;
    store.NewBuffer();
    COverviewScanner scanner(store);
    scanner.Restart();
    ASSERT_TRUE(scanner.WaitComplete(kWait));
    EXPECT_EQ(scanner.Take().BlockCount(), 0u);
}

} // namespace
