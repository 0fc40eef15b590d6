/*
 * Tests the process-inspection helpers. It checks that memory-map text is parsed into
 * MemoryMapping records, and that gathered ProcessFacts plus an errno value lead to one
 * ProcessDenial cause. It also checks gathering facts for a live and a nonexistent pid, and
 * listing and filtering process entries. The diagnosis cases all start from one same-user baseline
 * and change only one or two facts, so each expectation shows which fact decides the cause. The
 * gathering and listing tests inspect the test process itself on the running system.
 */
#include "platform/ProcessAccess.h"
#include "platform/ProcessList.h"
#include "platform/ProcessMaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

TEST(ProcessMaps, ParsesEveryFormOfLine) {
    const std::string text =
        "55d0c0a00000-55d0c0a02000 r--p 00000000 08:01 1234                       /usr/bin/target\n"
        "55d0c2000000-55d0c2021000 rw-p 00000000 00:00 0                          [heap]\n"
        "7f0000000000-7f0000001000 ---p 00000000 00:00 0 \n"
        "7f0000001000-7f0000002000 rw-s 00001000 00:05 77                         /dev/shm/a name (deleted)\n"
        "not a mapping line\n"
        "7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0                          [stack]";
    const std::vector<MemoryMapping> maps = ParseProcessMaps(text);
    // Six lines go in and five mappings come out, so the line that is not a mapping is dropped
    // without stopping the parse of the stack line after it.
    ASSERT_EQ(maps.size(), 5u);
    EXPECT_EQ(maps[0].start, 0x55d0c0a00000u);
    EXPECT_EQ(maps[0].end, 0x55d0c0a02000u);
    EXPECT_EQ(maps[0].permissions, "r--p");
    EXPECT_EQ(maps[0].path, "/usr/bin/target");
    EXPECT_TRUE(maps[0].Readable());
    EXPECT_FALSE(maps[0].Writable());
    EXPECT_EQ(maps[1].path, "[heap]");
    // The third line ends in a blank after the inode, yet its path still comes back empty.
    EXPECT_EQ(maps[2].path, "") << "an anonymous mapping has no path";
    EXPECT_FALSE(maps[2].Readable());
    // The offset field is read as hexadecimal: "00001000" becomes 0x1000, which is 4096.
    EXPECT_EQ(maps[3].fileOffset, 0x1000u);
    EXPECT_EQ(maps[3].path, "/dev/shm/a name (deleted)") << "blanks inside a path are kept";
    EXPECT_EQ(maps[4].path, "[stack]") << "the last line needs no line end";
}

// Baseline with no reason for a denial: the process exists, and our uid, its uid and the owner of
// its proc entry are all 1000. Each case below alters only what it is about.
ProcessFacts SameUser() {
    ProcessFacts facts;
    facts.exists = true;
    facts.ourUid = 1000;
    facts.targetUid = 1000;
    facts.procOwnerUid = 1000;
    facts.targetUser = "user";
    return facts;
}

TEST(ProcessAccess, DiagnosesTheCauseFromTheFacts) {
    struct Case {
        const char* what;
        ProcessFacts facts;
        int error;
        ProcessDenial expected;
    };
    std::vector<Case> cases;
    ProcessFacts f = SameUser();
    f.exists = false;
    cases.push_back({"gone", f, ESRCH, ProcessDenial::NoSuchProcess});
    f = SameUser();
    f.ended = true;
    cases.push_back({"zombie", f, EPERM, ProcessDenial::Ended});
    // The facts say the process exists, but the call failed with ESRCH, so it ended between
    // gathering and the call.
    cases.push_back({"ended under our hands", SameUser(), ESRCH, ProcessDenial::Ended});
    cases.push_back({"not a denial", SameUser(), EFAULT, ProcessDenial::None});
    f = SameUser();
    f.targetUid = 0;
    f.procOwnerUid = 0;
    // Target uid and proc owner both differ from ours, which points to another user; in the next
    // case only the proc owner differs, which the expected result ties to a non-dumpable process.
    cases.push_back({"another user", f, EACCES, ProcessDenial::OtherUser});
    f = SameUser();
    f.procOwnerUid = 0;
    cases.push_back({"not dumpable", f, EPERM, ProcessDenial::NotDumpable});
    f = SameUser();
    f.yamaScope = 1;
    cases.push_back({"yama 1, not a descendant", f, EPERM, ProcessDenial::YamaScope});
    // f keeps Yama scope 1; being an ancestor lifts the Yama reason, so the cause falls through to
    // the missing capability.
    f.isAncestor = true;
    cases.push_back({"yama 1 allows a descendant", f, EPERM, ProcessDenial::NoCapability});
    f = SameUser();
    f.yamaScope = 2;
    cases.push_back({"yama 2", f, EPERM, ProcessDenial::YamaScope});
    // Still scope 2, now with the capability; scope 3 then denies even with it.
    f.hasPtraceCapability = true;
    cases.push_back({"yama 2 with the capability", f, EPERM, ProcessDenial::NoCapability});
    f.yamaScope = 3;
    cases.push_back({"yama 3 stops even the capability", f, EPERM, ProcessDenial::YamaScope});
    f = SameUser();
    f.targetUid = 0;
    f.hasPtraceCapability = true;
    // Holding the capability, a differing target uid is not blamed; the missing capability is
    // reported instead.
    cases.push_back({"capability: another user is no reason", f, EPERM, ProcessDenial::NoCapability});
    for (const Case& c : cases) {
        EXPECT_EQ(DiagnoseProcessAccess(c.facts, c.error), c.expected) << c.what;
    }
}

TEST(ProcessAccess, GathersTheFactsOfThisProcessAndOfNone) {
    const ProcessFacts own = GatherProcessFacts(static_cast<int>(::getpid()));
    EXPECT_TRUE(own.exists);
    EXPECT_FALSE(own.ended);
    EXPECT_EQ(own.targetUid, static_cast<uint32_t>(::getuid()));
    EXPECT_FALSE(own.targetUser.empty());
    // A negative pid names no process, so the facts report that it does not exist.
    const ProcessFacts none = GatherProcessFacts(-5);
    EXPECT_FALSE(none.exists);
}

TEST(ProcessList, ListsThisProcessAndLeavesKernelThreadsOut) {
    const std::vector<ProcessEntry> entries = ListProcesses();
    const int own = static_cast<int>(::getpid());
    auto it =
        std::find_if(entries.begin(), entries.end(), [own](const ProcessEntry& e) { return e.pid == own; });
    ASSERT_NE(it, entries.end());
    // The command line of the test binary is expected to contain its name.
    EXPECT_NE(it->commandLine.find("test_platform"), std::string::npos) << it->commandLine;
    EXPECT_FALSE(it->user.empty());
    for (const ProcessEntry& e : entries) {
        EXPECT_NE(e.pid, 2) << "kthreadd is the kernel's";
        // rfind with position 0 is a starts-with test, so no entry may begin with "kworker".
        EXPECT_NE(e.name.rfind("kworker", 0), 0u) << e.name;
    }
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; }));
}

// Filter rule under test: the empty filter matches, words are compared without regard to case, and
// every word must appear in some field. The pid is matched as text, so "471" is found in 4711.
TEST(ProcessList, FilterWordsMustAllOccurInAnyCase) {
    ProcessEntry entry;
    entry.pid = 4711;
    entry.name = "Editor";
    entry.user = "alice";
    entry.commandLine = "/usr/bin/editor --file notes.txt";
    EXPECT_TRUE(ProcessMatches(entry, ""));
    EXPECT_TRUE(ProcessMatches(entry, "edit"));
    EXPECT_TRUE(ProcessMatches(entry, "ALICE notes"));
    EXPECT_TRUE(ProcessMatches(entry, "471"));
    EXPECT_FALSE(ProcessMatches(entry, "alice bob"));
}

} // namespace
