/*
 * Checks CDigest against fixed known-answer pairs and the round trip of algorithm command names,
 * then checks that DigestRange over a CDataStore, opened either into memory or read from disk,
 * gives the same hex text as one Add call over the same bytes. DigestRange reports progress
 * through a SearchProgress callback with the bytes done so far and the range total, and a false
 * return from the callback stops it and makes it return false. The several-digest form takes raw
 * pointers whose digests are owned by a vector of unique_ptr that must outlive the call.
 */
#include "ToolsTestFiles.h"

#include "data/CDataStore.h"
#include "data/StoreDigest.h"
#include "platform/CDigest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

// Digests of the data: the published test vectors of each algorithm, the same value however the bytes are
// cut into pieces or wherever they come from, and a range of the data alone.
namespace {

using tools_test::Bytes;

// One known-answer case: the message is NUL-terminated text, and the digest is the exact text
// HexResult must return, compared as a string.
struct Vector {
    CDigest::Algorithm algorithm;
    const char* message;
    const char* digest;
};

// Several algorithms also have an empty-message case, which checks that an Add of zero bytes still
// gives the fixed digest of nothing.
const Vector kVectors[] = {
    {CDigest::kCrc32, "123456789", "cbf43926"},
    {CDigest::kCrc32, "", "00000000"},
    {CDigest::kMd5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {CDigest::kMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {CDigest::kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {CDigest::kSha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {CDigest::kSha512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
     "454d4423643ce80e2a9ac94fa54ca49f"},
    {CDigest::kSha3_256, "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
    {CDigest::kSha3_256, "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
    {CDigest::kSha224, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {CDigest::kSha384, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {CDigest::kSha3_512, "abc",
     "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340b4"
     "c"
     "f408d5a56592f8274eec53f0"},
    // RFC 7693's examples.
    {CDigest::kBlake2b512, "abc",
     "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa"
     "8"
     "dbf1925ab92386edd4009923"},
    {CDigest::kBlake2s256, "abc", "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982"},
    // xxHash's canonical (big-endian) form, as xxhsum prints it.
    {CDigest::kXxh64, "abc", "44bc2cf5ad770999"},
    {CDigest::kXxh64, "", "ef46db3751d8e999"},
    {CDigest::kXxh128, "abc", "06b05ab6733a618578af5f94892f3950"},
    {CDigest::kXxh128, "", "99aa06d3014798d86001c324468d497f"},
};

TEST(StoreDigestTest, PublishedVectors) {
    for (const Vector& v : kVectors) {
        // Without the trace, a failure inside the loop would show only the shared line and not
        // which algorithm and message failed.
        SCOPED_TRACE(std::string(CDigest::CommandName(v.algorithm)) + " of \"" + v.message + "\"");
        CDigest digest(v.algorithm);
        // The length comes from the text, so the terminating NUL is not digested, and "" adds zero
        // bytes.
        digest.Add(reinterpret_cast<const unsigned char*>(v.message), std::string(v.message).size());
        EXPECT_EQ(digest.HexResult(), v.digest);
    }
}

// For each algorithm in All(), the name from CommandName must parse back to the same enumerator;
// back is only a starting value that a successful parse overwrites.
TEST(StoreDigestTest, CommandNamesRoundTrip) {
    for (CDigest::Algorithm a : CDigest::All()) {
        CDigest::Algorithm back = CDigest::kMd5;
        ASSERT_TRUE(CDigest::FromCommandName(CDigest::CommandName(a), back));
        EXPECT_EQ(back, a);
    }
    // Near-miss and uppercase spellings must be refused, so a caller cannot rely on loose or
    // case-blind matching.
    CDigest::Algorithm unused;
    EXPECT_FALSE(CDigest::FromCommandName("sha225", unused));
    EXPECT_FALSE(CDigest::FromCommandName("xxh3", unused));
    EXPECT_FALSE(CDigest::FromCommandName("SHA256", unused));
}

// Gives the reference result, one Add over bytes[from, from + length); the caller must keep from +
// length within bytes.
std::string OneShot(CDigest::Algorithm algorithm, const Bytes& bytes, size_t from, size_t length) {
    CDigest digest(algorithm);
    digest.Add(bytes.data() + from, length);
    return digest.HexResult();
}

TEST(StoreDigestTest, DataInPiecesFromMemoryAndDiskGivesTheOneShotDigest) {
    // More than two pieces, with a last piece that is not full.
    const Bytes data = tools_test::RandomBytes(2 * kDigestPieceSize + 12345, 11, 256);
    tools_test::TempFile file(data);
    // False keeps the default settings and loads the file into memory; true sets
    // maxFileSizeForMemory to 16 so the store reads from disk, and OpenFile asserts which mode was
    // taken.
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "DIRECT" : "memory");
        CDataStore store;
        tools_test::OpenFile(store, file.Path(), direct);
        for (CDigest::Algorithm a : CDigest::All()) {
            SCOPED_TRACE(CDigest::CommandName(a));
            CDigest whole(a);
            // A length of UINT64_MAX must be cut at the end of the store, since the result has to
            // equal the digest of exactly data.size() bytes.
            ASSERT_TRUE(DigestRange(store, 0, UINT64_MAX, whole));
            EXPECT_EQ(whole.HexResult(), OneShot(a, data, 0, data.size()));
            CDigest part(a);
            // Starting at 1000 with length kDigestPieceSize + 7, the range starts off a piece
            // boundary and crosses one.
            ASSERT_TRUE(DigestRange(store, 1000, kDigestPieceSize + 7, part));
            EXPECT_EQ(part.HexResult(), OneShot(a, data, 1000, kDigestPieceSize + 7));
        }
    }
}

TEST(StoreDigestTest, ProgressSeesEveryPieceAndCanStop) {
    // Exactly three full pieces, so each report should fall on a piece end and total should stay
    // the file size.
    const Bytes data(3 * kDigestPieceSize, 0x11);
    tools_test::TempFile file(data);
    CDataStore store;
    tools_test::OpenFile(store, file.Path(), true);
    std::vector<uint64_t> seen;
    SearchProgress watch = [&](uint64_t done, uint64_t total) {
        EXPECT_EQ(total, data.size());
        seen.push_back(done);
        return true;
    };
    CDigest digest(CDigest::kSha256);
    EXPECT_TRUE(DigestRange(store, 0, UINT64_MAX, digest, &watch));
    // The done values are running byte counts after each piece, not piece sizes.
    EXPECT_EQ(seen, (std::vector<uint64_t>{kDigestPieceSize, 2 * kDigestPieceSize, 3 * kDigestPieceSize}));
    // Returning false on the first report must end the digest and make DigestRange return false.
    SearchProgress stop = [](uint64_t, uint64_t) { return false; };
    CDigest stopped(CDigest::kSha256);
    EXPECT_FALSE(DigestRange(store, 0, UINT64_MAX, stopped, &stop));
}

} // namespace

namespace {

// One owned digest per algorithm, in All() order, so owned[i] matches CDigest::All()[i] in the
// checks below.
std::vector<std::unique_ptr<CDigest>> EveryDigest() {
    std::vector<std::unique_ptr<CDigest>> owned;
    for (CDigest::Algorithm a : CDigest::All()) {
        owned.push_back(std::make_unique<CDigest>(a));
    }
    return owned;
}

// The pointers do not own anything; owned must stay alive while DigestRange uses them.
std::vector<CDigest*> Pointers(const std::vector<std::unique_ptr<CDigest>>& owned) {
    std::vector<CDigest*> digests;
    for (const auto& digest : owned) {
        digests.push_back(digest.get());
    }
    return digests;
}

TEST(StoreDigestTest, SeveralDigestsInOnePassEqualSeparateOnes) {
    // More pieces than the ring of read buffers holds, so that buffers are reused while slow digests lag.
    const Bytes data = tools_test::RandomBytes(9 * kDigestPieceSize + 99, 5, 256);
    tools_test::TempFile file(data);
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "DIRECT" : "memory");
        CDataStore store;
        tools_test::OpenFile(store, file.Path(), direct);
        const auto owned = EveryDigest();
        std::vector<uint64_t> seen;
        SearchProgress watch = [&](uint64_t done, uint64_t) {
            seen.push_back(done);
            return true;
        };
        // The range starts at byte 3 and runs 9 * kDigestPieceSize + 96 bytes, so every piece sits
        // 3 bytes off the file's own piece grid.
        ASSERT_TRUE(DigestRange(store, 3, UINT64_MAX, Pointers(owned), &watch));
        for (size_t i = 0; i < owned.size(); ++i) {
            EXPECT_EQ(owned[i]->HexResult(), OneShot(CDigest::All()[i], data, 3, data.size() - 3))
                << CDigest::CommandName(CDigest::All()[i]);
        }
        // Ten reports: nine full pieces plus the 96-byte tail of the range.
        ASSERT_EQ(seen.size(), 10u) << "each piece told once, when every digest has taken it";
        EXPECT_EQ(seen.back(), data.size() - 3);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }
}

TEST(StoreDigestTest, SeveralDigestsStopWhenTheProgressSaysSo) {
    // stopAtTwo answers true at kDigestPieceSize and false at 2 * kDigestPieceSize; last staying
    // at that value shows that no report comes after the stop.
    const Bytes data(20 * kDigestPieceSize, 0x5a);
    tools_test::TempFile file(data);
    CDataStore store;
    tools_test::OpenFile(store, file.Path(), true);
    const auto owned = EveryDigest();
    uint64_t last = 0;
    SearchProgress stopAtTwo = [&](uint64_t done, uint64_t) {
        last = done;
        return done < 2 * kDigestPieceSize;
    };
    EXPECT_FALSE(DigestRange(store, 0, UINT64_MAX, Pointers(owned), &stopAtTwo));
    EXPECT_EQ(last, 2 * kDigestPieceSize);
}

} // namespace
