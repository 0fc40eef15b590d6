/*
 * Tests reading and changing another process's memory through CProcessSource and CDataStore. A
 * forked child holds mappings at addresses the test knows. Each test turns those addresses into
 * offsets in the source's data with OffsetOf, then checks reads, writes with undo, scans,
 * searches, digests, the state after the process ends, and the texts that say why a process may
 * not be opened. The readable mappings lie one after another in that data. A Target must exist
 * before OpenTarget or AttachProcess is called, because its constructor forks the child.
 */
#include "data/CDataStore.h"
#include "data/CProcessSource.h"
#include "data/DataSearch.h"
#include "data/ProcessDenialText.h"
#include "data/RegionScan.h"
#include "data/StoreDigest.h"
#include "platform/CDigest.h"
#include "platform/ProcessMemory.h"
#include "support/UnprivilegedRun.h"
#include "support/WaitingChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kPage = 4096;
// 2 << 20 is 2,097,152 bytes, so the 1 MB chunk border that the scan test plants a marker across
// falls inside this buffer.
constexpr size_t kBig = 2 << 20;

// A child process with known memory at addresses the test knows: the mappings are made before the fork, so
// they lie at the same addresses in the child, whose copies the test then reads and changes. A 2 MB buffer
// holds a pattern, a page is read-only, and of three pages mapped over a one-page file only the first can be
// read. The child waits until the test ends it.
class Target {
public:
    // Every mapping is made here, before the fork at the end, so the child inherits each one at
    // the same address.
    Target() {
        big = static_cast<unsigned char*>(Map(kBig, PROT_READ | PROT_WRITE));
        for (size_t i = 0; i < kBig; ++i) {
            // Each byte depends on its index, so a read from the wrong offset compares unequal
            // with the test's own copy.
            big[i] = static_cast<unsigned char>((i * 7 + 3) ^ 0x5A);
        }
        readOnly = static_cast<unsigned char*>(Map(kPage, PROT_READ | PROT_WRITE));
        std::memset(readOnly, 0xC3, kPage);
        ::mprotect(readOnly, kPage, PROT_READ);
        char path[] = "/tmp/kivran-process-test-XXXXXX";
        const int fd = ::mkstemp(path);
        ::unlink(path);
        std::vector<unsigned char> page(kPage, 0x11);
        EXPECT_EQ(::write(fd, page.data(), kPage), static_cast<ssize_t>(kPage));
        // Three pages are mapped over a one-page file: the second and third lie wholly past the
        // file's end and cannot be accessed, even though PROT_READ allows it.
        beyondEnd = static_cast<unsigned char*>(::mmap(nullptr, 3 * kPage, PROT_READ, MAP_SHARED, fd, 0));
        ::close(fd);
        MakeHole();
        pid = waiting.Fork();
        EXPECT_GT(pid, 0);
    }
    ~Target() {
        // The child is ended before the mappings go, so the test never unmaps memory whose
        // addresses a live child still uses.
        End();
        ::munmap(big, kBig);
        ::munmap(readOnly, kPage);
        ::munmap(beyondEnd, 3 * kPage);
        ::munmap(hole, 3 * kPage);
    }
    // Lets the child exit and collects it.
    void End() {
        waiting.End();
        // A pid of -1 marks that no child is running any more.
        pid = -1;
    }
    // Three touching pages: a page of a one-page file, the page past the file's end (it cannot be read) and a
    // writable page; the marker lies at byte 100 of the first and of the last.
    static constexpr char kHoleMarker[] = "kivran-past-the-hole";
    // The anonymous three-page mapping reserves contiguous addresses; MAP_FIXED then lays the file
    // over its first two pages, so the readable file page, the unreadable page past the file's end
    // and the writable page touch.
    void MakeHole() {
        hole = static_cast<unsigned char*>(Map(3 * kPage, PROT_READ | PROT_WRITE));
        // The marker goes into the anonymous third page, which the file mapping below does not
        // replace. The "- 1" leaves out the terminating null.
        std::memcpy(hole + 2 * kPage + 100, kHoleMarker, sizeof kHoleMarker - 1);
        char path[] = "/tmp/kivran-process-hole-XXXXXX";
        const int fd = ::mkstemp(path);
        ::unlink(path);
        std::vector<unsigned char> page(kPage, 0x22);
        std::memcpy(page.data() + 100, kHoleMarker, sizeof kHoleMarker - 1);
        EXPECT_EQ(::write(fd, page.data(), kPage), static_cast<ssize_t>(kPage));
        // MAP_FIXED must land exactly at hole; at any other address the three pages would not
        // touch.
        EXPECT_EQ(::mmap(hole, 2 * kPage, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0), hole);
        ::close(fd);
    }
    static void* Map(size_t size, int protection) {
        return ::mmap(nullptr, size, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    // Converts a pointer in the test's address space to the number used as an address in the
    // child, since both share the layout.
    static uint64_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

    unsigned char* big = nullptr;
    unsigned char* readOnly = nullptr;
    unsigned char* beyondEnd = nullptr;
    unsigned char* hole = nullptr;
    WaitingChild waiting;
    pid_t pid = -1;
};

// Returns null when the child cannot be opened; the expectation prints the denial text so the
// failure names its cause, and callers ASSERT on the result.
std::unique_ptr<CProcessSource> OpenTarget(const Target& target) {
    ProcessDenial denial = ProcessDenial::None;
    ProcessFacts facts;
    std::unique_ptr<CProcessSource> source = CProcessSource::Open(target.pid, denial, facts);
    EXPECT_TRUE(source) << ProcessDenialText(denial, facts, target.pid, 1);
    return source;
}

// Fails the test when the address lies outside the source's data and then returns 0; the length of
// the run is not used.
uint64_t OffsetOf(const IDataSource& source, const void* p) {
    uint64_t offset = 0;
    uint64_t run = 0;
    EXPECT_TRUE(source.OffsetOf(Target::Address(p), offset, run));
    return offset;
}

TEST(ProcessSource, ReadsTheMappingsAtTheirAddresses) {
    Target target;
    std::unique_ptr<CProcessSource> source = OpenTarget(target);
    ASSERT_TRUE(source);
    const uint64_t at = OffsetOf(*source, target.big + 1000);
    // AddressOf must invert OffsetOf for the same point.
    EXPECT_EQ(source->AddressOf(at), Target::Address(target.big + 1000));
    std::vector<unsigned char> bytes(5000);
    // The 5000 bytes lie well inside the 2 MB buffer, so the whole read must succeed.
    ASSERT_EQ(source->Read(at, bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(std::memcmp(bytes.data(), target.big + 1000, bytes.size()), 0);

    // The data holds only the readable mappings, one after the other.
    uint64_t total = 0;
    // Every region is in the data exactly when its mapping is readable, and Size is the sum of
    // those regions' sizes.
    for (const SourceRegion& region : source->Regions()) {
        EXPECT_EQ(region.inData, region.mapping.Readable()) << region.mapping.path;
        total += region.inData ? region.mapping.Size() : 0;
    }
    EXPECT_EQ(source->Size(), total);
    uint64_t offset = 0;
    uint64_t run = 0;
    EXPECT_FALSE(source->OffsetOf(0x1000, offset, run)) << "the first page is never mapped";
}

TEST(ProcessSource, AnUnreadablePageEndsAReadShortAndSaysWhere) {
    Target target;
    std::unique_ptr<CProcessSource> source = OpenTarget(target);
    ASSERT_TRUE(source);
    // The offset lies 10 bytes before the end of the file's only page, so a 100-byte read can
    // return only those 10 bytes.
    const uint64_t at = OffsetOf(*source, target.beyondEnd + kPage - 10);
    unsigned char bytes[100];
    EXPECT_EQ(source->Read(at, bytes, sizeof bytes), 10u) << "the pages past the file's end cannot be read";
    // The last byte returned is the last byte of the file page, which was filled with 0x11.
    EXPECT_EQ(bytes[9], 0x11);
    const std::string reason = source->Reason(1);
    char address[32];
    // The reason must name the first address that could not be read, the start of the page past
    // the file, written as 0x followed by uppercase hex.
    std::snprintf(address, sizeof address, "0x%llX",
                  static_cast<unsigned long long>(Target::Address(target.beyondEnd + kPage)));
    EXPECT_NE(reason.find(address), std::string::npos) << reason;
    // Language 0 must give a reason as well.
    EXPECT_FALSE(source->Reason(0).empty());
    EXPECT_EQ(source->Read(at, bytes, 5), 5u) << "a read that succeeds clears the cause";
    EXPECT_TRUE(source->Reason(1).empty());
}

TEST(ProcessSource, WritesLandInTheProcessAlsoOnAReadOnlyPageAndUndoRestoresThem) {
    Target target;
    CDataStore store;
    ProcessDenial denial;
    ProcessFacts facts;
    ASSERT_TRUE(store.AttachProcess(target.pid, denial, facts));
    ASSERT_NE(store.Source(), nullptr);
    // Process memory cannot grow or shrink, so the store refuses inserts and deletes.
    EXPECT_FALSE(store.CanInsertOrDelete());
    const unsigned char bytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    struct Case {
        const char* what;
        const unsigned char* where;
    };
    for (const Case& c : {Case{"writable", target.big + 77}, Case{"read-only", target.readOnly + 5}}) {
        const uint64_t at = OffsetOf(*store.Source(), c.where);
        unsigned char before[4];
        std::memcpy(before, c.where, 4);
        // The write must succeed on the read-only page too; on failure the source's reason is
        // printed.
        ASSERT_EQ(store.WriteData(at, bytes, 4, 1, 0), 4u) << c.what << ": " << store.Source()->Reason(1);
        unsigned char seen[4] = {};
        ASSERT_EQ(store.ReadData(at, seen, 4), 4u);
        EXPECT_EQ(std::memcmp(seen, bytes, 4), 0) << c.what;
        // After the fork the child has its own copies of these pages, so the test's memory still
        // holds the old bytes.
        EXPECT_EQ(std::memcmp(c.where, before, 4), 0) << "our own copy is not the child's";
        uint64_t last = 0;
        ASSERT_TRUE(store.Undo(last)) << c.what;
        // Undo reports the offset of the step it undid.
        EXPECT_EQ(last, at);
        ASSERT_EQ(store.ReadData(at, seen, 4), 4u);
        EXPECT_EQ(std::memcmp(seen, before, 4), 0) << c.what << ": undo writes the old bytes back";
        ASSERT_TRUE(store.Redo(last));
        ASSERT_EQ(store.ReadData(at, seen, 4), 4u);
        EXPECT_EQ(std::memcmp(seen, bytes, 4), 0) << c.what;
    }
    // Writing into a process leaves the store unmodified, since there is nothing to save.
    EXPECT_FALSE(store.IsModified()) << "a process is not a file to save";
}

TEST(ProcessSource, TheEndedProcessKeepsWhatWasLastReadAndSaysSo) {
    Target target;
    std::unique_ptr<CProcessSource> source = OpenTarget(target);
    ASSERT_TRUE(source);
    const int pid = target.pid;
    const uint64_t at = OffsetOf(*source, target.big);
    const size_t regions = source->Regions().size();
    unsigned char seen[64];
    ASSERT_EQ(source->Read(at, seen, sizeof seen), sizeof seen);
    EXPECT_TRUE(source->Title(1).find("has ended") == std::string::npos);
    // The child exits and is collected here, and the source keeps only what it read before.
    target.End();
    unsigned char again[64] = {};
    // Bytes 8 to 39 lie inside the 64 bytes read before the end, so they are served from what was
    // last read.
    EXPECT_EQ(source->Read(at + 8, again, 32), 32u) << "the rows shown last stay";
    EXPECT_EQ(std::memcmp(again, seen + 8, 32), 0);
    // A page never read before the end gives no bytes at all.
    EXPECT_EQ(source->Read(at + 4096, again, 1), 0u) << "bytes never read are not made up";
    EXPECT_EQ(source->Write(at, seen, 4), 0u);
    EXPECT_FALSE(source->Refresh());
    EXPECT_TRUE(source->Ended());
    EXPECT_FALSE(source->Capabilities().write);
    EXPECT_EQ(source->Regions().size(), regions) << "the mappings stay as last read";
    EXPECT_EQ(source->Reason(1), "The process " + std::to_string(pid) + " has ended");
    EXPECT_NE(source->Title(1).find("has ended"), std::string::npos) << source->Title(1);

    ProcessDenial denial;
    ProcessFacts facts;
    // The child has been collected by now, so a fresh Open finds no such process.
    EXPECT_FALSE(CProcessSource::Open(pid, denial, facts));
    EXPECT_EQ(denial, ProcessDenial::NoSuchProcess);
}

TEST(ProcessSource, AZombieHasEnded) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    // The child is a zombie until it is collected; waitid with WNOWAIT waits for that without collecting.
    siginfo_t info;
    // WNOWAIT leaves the child a zombie, so Open sees it as ended rather than missing.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    ProcessDenial denial;
    ProcessFacts facts;
    EXPECT_FALSE(CProcessSource::Open(child, denial, facts));
    EXPECT_EQ(denial, ProcessDenial::Ended);
    ::waitpid(child, nullptr, 0);
}

TEST(ProcessSource, ScansFindThePatternAcrossChunksAndPassOverUnreadablePages) {
    Target target;
    std::unique_ptr<CProcessSource> source = OpenTarget(target);
    ASSERT_TRUE(source);
    // Planted in the child's copy across the 1 MB border of the scanner's chunks, and once more near the end.
    const unsigned char marker[] = "kivran-region-scan-marker";
    const size_t n = sizeof marker - 1;
    // The first marker starts 7 bytes before the 1 MB point, so it spans two chunks. The second
    // ends at the last byte of the buffer.
    const std::vector<uint64_t> planted = {Target::Address(target.big + (1 << 20) - 7),
                                           Target::Address(target.big + kBig - n)};
    for (uint64_t address : planted) {
        uint64_t offset = 0;
        uint64_t run = 0;
        ASSERT_TRUE(source->OffsetOf(address, offset, run));
        // Writing through the source puts the markers in the child's memory, not in the test's
        // copy.
        ASSERT_EQ(source->Write(offset, marker, n), n);
    }
    std::vector<uint64_t> hits;
    // The scan reports each match as an address, in ascending order, and the callback returns true
    // to keep the scan going.
    ASSERT_TRUE(ScanAddressSpans(*source, marker, n, [&hits](uint64_t address) {
        hits.push_back(address);
        return true;
    }));
    EXPECT_EQ(hits, planted);

    const unsigned char fileByte[4] = {0x11, 0x11, 0x11, 0x11};
    hits.clear();
    // Only hits inside the three-page file mapping are kept, since other memory in the child may
    // hold the same bytes.
    ScanAddressSpans(*source, fileByte, 4, [&](uint64_t address) {
        if (address >= Target::Address(target.beyondEnd) &&
            address < Target::Address(target.beyondEnd + 3 * kPage)) {
            hits.push_back(address);
        }
        return true;
    });
    // A four-byte pattern fits at 4096 - 3 = 4093 starts in the readable page of 0x11 bytes, and
    // the unreadable pages add none.
    EXPECT_EQ(hits.size(), kPage - 3) << "every start in the readable page, none in the two after it";
}

// Memory a program reserved but never touched reads as zeros: scans do not read it, yet find occurrences
// that reach into it from the one page that was touched.
TEST(ProcessSource, ScansPassOverMemoryNeverTouchedAndFindWhatReachesIntoIt) {
    // A 1 GB reservation with MAP_NORESERVE: of all its pages, only the one touched below is ever
    // backed.
    constexpr size_t kReserved = size_t{1} << 30;
    auto* reserved = static_cast<unsigned char*>(::mmap(nullptr, kReserved, PROT_READ | PROT_WRITE,
                                                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    ASSERT_NE(reserved, MAP_FAILED);
    // Whole huge pages would make the untouched neighbours of the touched page present too.
    ::madvise(reserved, kReserved, MADV_NOHUGEPAGE);
    // The touched page is in the middle, and bytes are set at both of its edges, so the patterns
    // below can reach into the untouched zero pages on either side.
    unsigned char* touched = reserved + kReserved / 2;
    touched[0] = 'C';
    touched[1] = 'D';
    touched[kPage - 2] = 'A';
    touched[kPage - 1] = 'B';
    {
        Target target;
        std::unique_ptr<CProcessSource> source = OpenTarget(target);
        ASSERT_TRUE(source);
        uint64_t probeBegin = 0;
        uint64_t probeEnd = 0;
        // When the kernel cannot tell which pages were touched, the test is skipped. The probed
        // bounds are not used.
        if (ProcessMemory::FirstTouchedPages(target.pid, Target::Address(reserved),
                                             Target::Address(reserved + kReserved), probeBegin,
                                             probeEnd) == ProcessMemory::Touched::Unknown) {
            GTEST_SKIP() << "this kernel does not tell which pages were touched";
        }
        const uint64_t start = OffsetOf(*source, reserved);
        uint64_t begin = 0;
        uint64_t end = 0;
        // From the start of the reservation, the first stretch that is not all zeros is exactly
        // the touched page, and no other stretch follows it.
        ASSERT_TRUE(source->NextNonZeroStretch(start, start + kReserved, begin, end));
        EXPECT_EQ(begin, OffsetOf(*source, touched));
        EXPECT_EQ(end, begin + kPage);
        EXPECT_FALSE(source->NextNonZeroStretch(end, start + kReserved, begin, end));

        // "AB" followed by two zeros starts 2 bytes before the end of the touched page and runs
        // into the untouched page after it.
        const unsigned char intoAfter[4] = {'A', 'B', 0, 0};
        // Two zeros followed by "CD" starts 2 bytes before the touched page, in the untouched page
        // before it.
        const unsigned char fromBefore[4] = {0, 0, 'C', 'D'};
        struct Case {
            const unsigned char* pattern;
            const unsigned char* expected;
        };
        for (const Case& c : {Case{intoAfter, touched + kPage - 2}, Case{fromBefore, touched - 2}}) {
            std::vector<uint64_t> hits;
            // Only hits inside the reservation count. Each pattern must be found exactly once, at
            // the address where it crosses a page edge.
            ASSERT_TRUE(ScanAddressSpans(*source, c.pattern, 4, [&](uint64_t address) {
                if (address >= Target::Address(reserved) && address < Target::Address(reserved + kReserved)) {
                    hits.push_back(address);
                }
                return true;
            }));
            EXPECT_EQ(hits, std::vector<uint64_t>{Target::Address(c.expected)});
        }
        CDataStore store;
        ProcessDenial denial;
        ProcessFacts facts;
        ASSERT_TRUE(store.AttachProcess(target.pid, denial, facts));
        uint64_t found = 0;
        EXPECT_TRUE(FindForward(store, OffsetOf(*store.Source(), reserved), intoAfter, 4, found));
        EXPECT_EQ(found, OffsetOf(*store.Source(), touched + kPage - 2));
        const uint64_t last = OffsetOf(*store.Source(), reserved + kReserved - 1);
        // The backward search starts from the reservation's last byte and must cross the untouched
        // upper half to reach the match.
        EXPECT_TRUE(FindBackward(store, last, fromBefore, 4, found));
        EXPECT_EQ(found, OffsetOf(*store.Source(), touched - 2))
            << "backward from the end of the reservation";
    }
    ::munmap(reserved, kReserved);
}

TEST(ProcessSource, TheWindowsScansGoOnPastAPageThatCannotBeRead) {
    Target target;
    CDataStore store;
    ProcessDenial denial;
    ProcessFacts facts;
    ASSERT_TRUE(store.AttachProcess(target.pid, denial, facts));
    const auto* marker = reinterpret_cast<const unsigned char*>(Target::kHoleMarker);
    const size_t n = sizeof Target::kHoleMarker - 1;
    const uint64_t before = OffsetOf(*store.Source(), target.hole + 100);
    const uint64_t after = OffsetOf(*store.Source(), target.hole + 2 * kPage + 100);
    // The file page, the unreadable page and the writable page touch in the address space, so
    // their data lies contiguously as well.
    ASSERT_EQ(after - before, 2 * kPage) << "touching mappings lie one after the other in the data";

    uint64_t found = 0;
    // Starting one byte past the first marker forces the forward search across the unreadable page
    // to reach the second.
    EXPECT_TRUE(FindForward(store, before + 1, marker, n, found));
    EXPECT_EQ(found, after) << "forward past the page";
    EXPECT_TRUE(FindBackward(store, after - 1, marker, n, found));
    EXPECT_EQ(found, before) << "backward past the page";
    std::vector<uint64_t> hits;
    const SearchHit keep = [&hits](uint64_t offset) {
        hits.push_back(offset);
        return true;
    };
    // before - 100 is the offset of the hole's first byte, so the scan covers all three pages and
    // a page more.
    EXPECT_TRUE(ScanOccurrences(store, before - 100, after + kPage, marker, n, keep));
    EXPECT_EQ(hits, (std::vector<uint64_t>{before, after}));
    // Nothing is found where nothing could be read, even a pattern of the bytes shown there.
    const unsigned char zeros[8] = {};
    // A run of zeros may be found past the hole, but never inside the unreadable page.
    EXPECT_FALSE(FindForward(store, before + kPage, zeros, 8, found) && found < before + 2 * kPage - 100);
}

TEST(ProcessSource, ChecksumsPassOverAPageThatCannotBeReadAndCountIt) {
    Target target;
    CDataStore store;
    ProcessDenial denial;
    ProcessFacts facts;
    ASSERT_TRUE(store.AttachProcess(target.pid, denial, facts));
    const uint64_t start = OffsetOf(*store.Source(), target.hole);
    // The digest of the bytes that can be read: the file's page, then the writable page.
    CDigest expected(CDigest::kSha256);
    std::vector<unsigned char> page(kPage);
    // The expected digest is built from the two readable pages alone, read one after the other.
    ASSERT_EQ(store.ReadData(start, page.data(), kPage), kPage);
    expected.Add(page.data(), kPage);
    ASSERT_EQ(store.ReadData(start + 2 * kPage, page.data(), kPage), kPage);
    expected.Add(page.data(), kPage);

    CDigest digest(CDigest::kSha256);
    // Starting at 7 shows that DigestRange sets the count instead of leaving the old value.
    uint64_t skipped = 7;
    ASSERT_TRUE(DigestRange(store, start, 3 * kPage, {&digest}, nullptr, &skipped));
    // Exactly the one unreadable page is skipped.
    EXPECT_EQ(skipped, kPage);
    EXPECT_EQ(digest.HexResult(), expected.HexResult());
    CDigest strict(CDigest::kSha256);
    // The overload that does not take a skip count must fail on the unreadable page.
    EXPECT_FALSE(DigestRange(store, start, 3 * kPage, strict)) << "asked for every byte, the run fails";
}

TEST(ProcessSource, ReadAddressRangeStopsAtAGap) {
    Target target;
    std::unique_ptr<CProcessSource> source = OpenTarget(target);
    ASSERT_TRUE(source);
    std::vector<unsigned char> got;
    uint64_t failedAt = 0;
    const auto keep = [&got](const unsigned char* bytes, size_t count) {
        got.insert(got.end(), bytes, bytes + count);
    };
    // The 1,000,000 bytes from big + 5 fit inside the 2 MB buffer, so the whole range is read and
    // handed to keep, possibly in several pieces.
    ASSERT_TRUE(ReadAddressRange(*source, Target::Address(target.big + 5), 1000000, keep, failedAt));
    EXPECT_EQ(std::memcmp(got.data(), target.big + 5, got.size()), 0);
    got.clear();
    // Two pages from the file mapping's start: the first is read, and the read stops at the
    // second.
    EXPECT_FALSE(ReadAddressRange(*source, Target::Address(target.beyondEnd), 2 * kPage, keep, failedAt));
    EXPECT_EQ(failedAt, Target::Address(target.beyondEnd + kPage));
    EXPECT_EQ(got.size(), kPage);
}

// Opened by a program without privileges: another user's process, and a process of the same user that is not
// dumpable. As root the test becomes "nobody" for that; as anyone else the first case is this test's parent
// chain's root-owned init.
TEST(ProcessSource, NamesTheCauseWhenAProcessMayNotBeOpened) {
    std::string reason;
    // Skipped unless the test is running as root and an unprivileged run is available.
    if (!UnprivilegedRun::Available(reason) || !UnprivilegedRun::AsRoot()) {
        GTEST_SKIP() << "needs root to start a process of another user: " << reason;
    }
    Target rootsOwn;
    const int rootPid = rootsOwn.pid;
    // In the unprivileged process, each failed check returns its own number, so a nonzero result
    // shows which check failed.
    const int result = UnprivilegedRun::Run([rootPid]() {
        ProcessDenial denial;
        ProcessFacts facts;
        // Opening a root-owned process from another user must fail with OtherUser.
        if (CProcessSource::Open(rootPid, denial, facts) || denial != ProcessDenial::OtherUser) {
            return 1;
        }
        const std::string text = ProcessDenialText(denial, facts, rootPid, 1);
        if (text.find("another user (root)") == std::string::npos ||
            text.find("CAP_SYS_PTRACE") == std::string::npos) {
            return 2;
        }
        // A child of ours as the same user: it is not dumpable after the change of user ids until it says it
        // is, so it can be opened after saying so and not before.
        int ready[2];
        if (::pipe(ready) != 0) {
            return 3;
        }
        // The first pass makes the child not dumpable, and the second makes it dumpable.
        for (int dumpable = 0; dumpable < 2; ++dumpable) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_DUMPABLE, dumpable);
                if (::write(ready[1], "x", 1) != 1) {
                    ::_exit(1);
                }
                ::pause();
                ::_exit(0);
            }
            char byte;
            // The read blocks until the child has written its byte.
            if (::read(ready[0], &byte, 1) != 1) {
                return 6;
            }
            const bool opened = static_cast<bool>(CProcessSource::Open(child, denial, facts));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            if (dumpable == 1 && !opened) {
                return 4;
            }
            if (dumpable == 0 && (opened || denial != ProcessDenial::NotDumpable)) {
                return 5;
            }
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(ProcessSource, TheCausesReadInBothLanguages) {
    ProcessFacts facts;
    // Gives the denial texts a target user to name.
    facts.targetUser = "alice";
    for (ProcessDenial denial :
         {ProcessDenial::NoSuchProcess, ProcessDenial::Ended, ProcessDenial::YamaScope,
          ProcessDenial::OtherUser, ProcessDenial::NotDumpable, ProcessDenial::NoCapability}) {
        // Each cause must include the pid in both languages, and the two texts must differ.
        const std::string english = ProcessDenialText(denial, facts, 42, 1);
        const std::string japanese = ProcessDenialText(denial, facts, 42, 0);
        EXPECT_NE(english.find("42"), std::string::npos) << english;
        EXPECT_NE(japanese.find("42"), std::string::npos) << japanese;
        EXPECT_NE(english, japanese);
    }
    // The YamaScope text must quote the ptrace_scope value for each of the settings 1 to 3.
    for (int scope = 1; scope <= 3; ++scope) {
        facts.yamaScope = scope;
        const std::string text = ProcessDenialText(ProcessDenial::YamaScope, facts, 42, 1);
        EXPECT_NE(text.find("ptrace_scope is " + std::to_string(scope)), std::string::npos) << text;
    }
    facts.yamaScope = 1;
    // At setting 1, the text must mention Run Program.
    EXPECT_NE(ProcessDenialText(ProcessDenial::YamaScope, facts, 42, 1).find("Run Program"),
              std::string::npos);
}

} // namespace
