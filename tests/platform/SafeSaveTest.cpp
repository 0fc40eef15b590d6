/*
 * Tests SafeFileWriter, WholeFileReader and LockedFile against real files in throwaway directories
 * under /tmp. For SafeFileWriter it checks which permission setups let a save succeed, and whether
 * the save replaces the file (new inode) or rewrites it in place. It also checks that mode, owner
 * and group survive, that hard and symbolic links keep their form, that stale temporary files are
 * removed, and that targets other than regular files are refused. Every call that could open the
 * test FIFO runs under a FifoWatchdog, and a true Finish is reported as blocking. Cases that need
 * other owners run only when UnprivilegedRun is available and the tests run as root.
 */
#include "platform/LockedFile.h"
#include "platform/SafeFileWriter.h"
#include "platform/WholeFileReader.h"
#include "support/FifoWatchdog.h"
#include "support/UnprivilegedRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A directory that an unprivileged user may enter; removed with everything in it.
class ScratchDir {
public:
    // mkdtemp fills in the XXXXXX in place and creates the directory with mode 0700, so it is
    // widened to 0755 to let the unprivileged child enter it.
    ScratchDir() {
        char name[] = "/tmp/kivran-save-XXXXXX";
        path_ = ::mkdtemp(name);
        ::chmod(path_.c_str(), 0755);
    }
    // The recursive u+rwx comes first because cases leave 0555 directories and read-only files
    // behind, which rm could otherwise fail on; the "(void)!" discards system's result.
    ~ScratchDir() { (void)!std::system(("chmod -R u+rwx '" + path_ + "'; rm -rf '" + path_ + "'").c_str()); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a missing file yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct stat StatOf(const std::string& path) {
    struct stat info = {};
    // lstat describes a symbolic link itself rather than its target, which the S_ISLNK checks rely
    // on.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

bool Save(const std::string& path, const std::string& bytes) {
    // Uses Write's default mode for new files, which the umask test below shows becomes 0644 under
    // umask 022.
    return SafeFileWriter::Write(path, bytes.data(), bytes.size());
}

// Who owns the directory and the file before an unprivileged user saves the file.
enum class Owner { User, Root };

// One permission setup: owners and modes of the directory and of the file, and the outcome
// expected when the unprivileged user saves.
struct PermissionCase {
    const char* what;
    Owner dirOwner;
    mode_t dirMode;
    Owner fileOwner;
    mode_t fileMode;
    bool saved;
    bool inPlace; // the file keeps its inode (only checked when saved)
};

TEST(SafeFileWriter, PermissionsOfTheFileItselfDecideAndOwnersAreKept) {
    std::string reason;
    if (!UnprivilegedRun::Available(reason)) {
        GTEST_SKIP() << reason;
    }
    // The 0555 case leaves no room for a temporary file, so the save is expected in place. The
    // root-owned 0666 file must also be written in place, which is what keeps root as its owner.
    // The root 0644 file in a world-writable directory is refused, even though the directory would
    // allow a replacement, because the file's own permissions decide.
    const PermissionCase cases[] = {
        {"one's own file in one's own directory", Owner::User, 0755, Owner::User, 0640, true, false},
        {"one's own read-only file", Owner::User, 0755, Owner::User, 0444, false, false},
        {"a writable file where no temporary file can be made", Owner::User, 0555, Owner::User, 0644, true,
         true},
        {"another user's file in a world-writable directory", Owner::Root, 0777, Owner::Root, 0644, false,
         false},
        {"another user's file that one may write", Owner::Root, 0777, Owner::Root, 0666, true, true},
        {"another user's writable file in a sticky directory", Owner::Root, 01777, Owner::Root, 0666, true,
         true},
    };
    for (const PermissionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the super-user can create files owned by someone else, so those cases are skipped
        // otherwise.
        if ((c.dirOwner == Owner::Root || c.fileOwner == Owner::Root) && !UnprivilegedRun::AsRoot()) {
            continue; // files of another user can only be made by the super-user
        }
        ScratchDir scratch;
        const std::string dir = scratch.File("d");
        const std::string path = dir + "/file";
        // The directory starts at 0700 and gets its case mode only after the file is written and
        // ownership is set.
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        WriteFile(path, "original");
        if (UnprivilegedRun::AsRoot()) {
            if (c.fileOwner == Owner::User) {
                ASSERT_EQ(::chown(path.c_str(), UnprivilegedRun::Uid(), UnprivilegedRun::Gid()), 0);
            }
            if (c.dirOwner == Owner::User) {
                ASSERT_EQ(::chown(dir.c_str(), UnprivilegedRun::Uid(), UnprivilegedRun::Gid()), 0);
            }
        }
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.dirMode), 0);
        const struct stat before = StatOf(path);

        // The lambda runs as the unprivileged user in a child; 0 means saved, 1 means refused, and
        // -1 means the switch of user failed.
        const int result = UnprivilegedRun::Run([&] { return Save(path, "changed bytes") ? 0 : 1; });

        ASSERT_NE(result, -1) << "the child could not become the unprivileged user";
        EXPECT_EQ(result == 0, c.saved);
        const struct stat after = StatOf(path);
        EXPECT_EQ(ReadFile(path), c.saved ? "changed bytes" : "original");
        EXPECT_EQ(after.st_uid, before.st_uid) << "the owner is kept";
        EXPECT_EQ(after.st_gid, before.st_gid) << "the group is kept";
        // The mask 07777 includes the set-ID and sticky bits, so the mode must come back exactly.
        EXPECT_EQ(after.st_mode & 07777, c.fileMode);
        // A refused save must not touch the file either, so its inode is compared as well.
        if (!c.saved || c.inPlace) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the file was not replaced";
        } else {
            EXPECT_NE(after.st_ino, before.st_ino) << "a replacement was expected";
        }
        ::chmod(dir.c_str(), 0755);
        // Exactly one entry, the file itself, shows that no temporary file was left in the
        // directory.
        EXPECT_EQ(std::system(("test $(ls -A '" + dir + "' | wc -l) -eq 1").c_str()), 0)
            << "no temporary file is left behind";
    }
}

TEST(SafeFileWriter, ModeOwnerAndGroupSurviveAReplacement) {
    ScratchDir scratch;
    const std::string path = scratch.File("tool");
    WriteFile(path, "#!/bin/sh\n");
    // When running as root, the file is given to the unprivileged user, so the save by root must
    // keep an owner other than itself.
    if (UnprivilegedRun::AsRoot()) {
        std::string reason;
        if (UnprivilegedRun::Available(reason)) {
            ASSERT_EQ(::chown(path.c_str(), UnprivilegedRun::Uid(), UnprivilegedRun::Gid()), 0);
        }
    }
    // The set-user-ID bit is the one a change of owner would clear.
    ASSERT_EQ(::chmod(path.c_str(), 04751), 0);
    const struct stat before = StatOf(path);
    ASSERT_TRUE(Save(path, "#!/bin/sh\necho\n"));
    const struct stat after = StatOf(path);
    EXPECT_EQ(ReadFile(path), "#!/bin/sh\necho\n");
    EXPECT_EQ(after.st_mode & 07777, 04751u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

TEST(SafeFileWriter, LinksKeepTheirNature) {
    ScratchDir scratch;
    // A hard-linked file is written in place, so every name sees the new bytes; shrinking and growing both.
    const std::string first = scratch.File("first");
    const std::string second = scratch.File("second");
    WriteFile(first, "0123456789");
    ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
    // Shrinking from ten bytes to three through the second name, then growing to 300000 through
    // the first, must show through the other name each time.
    ASSERT_TRUE(Save(second, "abc"));
    EXPECT_EQ(ReadFile(first), "abc");
    const std::string big(300000, 'g');
    ASSERT_TRUE(Save(first, big));
    EXPECT_EQ(ReadFile(second), big);
    // The same inode and a link count of 2 show that neither save broke the hard link.
    EXPECT_EQ(StatOf(first).st_ino, StatOf(second).st_ino);
    EXPECT_EQ(StatOf(first).st_nlink, 2u);

    // A symbolic link, relative and dangling: the file it names is created, and the link stays a link.
    ASSERT_EQ(::mkdir(scratch.File("sub").c_str(), 0755), 0);
    const std::string link = scratch.File("link");
    // The target is relative to the link's directory and does not exist yet.
    ASSERT_EQ(::symlink("sub/target", link.c_str()), 0);
    ASSERT_TRUE(Save(link, "through the link"));
    EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
    EXPECT_EQ(ReadFile(scratch.File("sub/target")), "through the link");
    // Saved again through the link, now that the target exists.
    ASSERT_TRUE(Save(link, "again"));
    EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode));
    EXPECT_EQ(ReadFile(scratch.File("sub/target")), "again");

    // A loop of links names no file.
    ASSERT_EQ(::symlink("loop-b", scratch.File("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", scratch.File("loop-b").c_str()), 0);
    // loop-a and loop-b point at each other, so the save fails and loop-a stays a link.
    EXPECT_FALSE(Save(scratch.File("loop-a"), "x"));
    EXPECT_TRUE(S_ISLNK(StatOf(scratch.File("loop-a")).st_mode));
}

// Temporary names have the form path + ".kvrtmp." + six characters. Only the unlocked one for this
// path is expected to go: the locked one, the one for another file and the one with a longer
// suffix must stay.
TEST(SafeFileWriter, TemporaryFilesOfAKilledSaveAreRemovedAtTheNextSave) {
    ScratchDir scratch;
    const std::string path = scratch.File("doc.bin");
    WriteFile(path, "old");
    const std::string stale = path + ".kvrtmp.Ab12Cd";
    WriteFile(stale, std::string(1 << 20, 's'));
    const std::string live = path + ".kvrtmp.Live01";
    WriteFile(live, "a save in progress");
    const std::string otherFiles = scratch.File("other.bin.kvrtmp.Zz99Yy");
    WriteFile(otherFiles, "another file's");
    const std::string notOurs = path + ".kvrtmp.notes.txt";
    WriteFile(notOurs, "a name that only starts like ours");

    int held = ::open(live.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // The exclusive flock on this descriptor stands for a save still in progress; it is held until
    // after Save returns.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(Save(path, "new"));
    ::close(held);

    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_NE(::access(stale.c_str(), F_OK), 0) << "the killed save's file is gone";
    EXPECT_EQ(::access(live.c_str(), F_OK), 0) << "a file a save still holds stays";
    EXPECT_EQ(::access(otherFiles.c_str(), F_OK), 0) << "another file's temporary file stays";
    EXPECT_EQ(::access(notOurs.c_str(), F_OK), 0);
}

TEST(SafeFileWriter, OnlyRegularFilesAreWrittenAndAFifoNeverBlocks) {
    ScratchDir scratch;
    const std::string fifo = scratch.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string zeroLink = scratch.File("zero");
    ASSERT_EQ(::symlink("/dev/null", zeroLink.c_str()), 0);
    // A FIFO, a link to a character device, and a directory are each refused, and opening the FIFO
    // must not wait for a reader.
    for (const std::string& target : {fifo, zeroLink, scratch.Path()}) {
        SCOPED_TRACE(target);
        FifoWatchdog watchdog(fifo);
        EXPECT_FALSE(Save(target, "x"));
        EXPECT_FALSE(watchdog.Finish()) << "the save blocked";
    }
    // The FIFO and the link are still what they were, so nothing was put in their place.
    EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
    EXPECT_TRUE(S_ISLNK(StatOf(zeroLink).st_mode));
}

TEST(SafeFileWriter, NewFilesGetTheRequestedModeMinusTheUmask) {
    ScratchDir scratch;
    // With umask 022, the explicit 0600 stays 0600 and the default mode comes out as 0644; the old
    // umask is restored straight after the writes.
    mode_t old = ::umask(022);
    EXPECT_TRUE(SafeFileWriter::Write(scratch.File("private"), "p", 1, 0600));
    EXPECT_TRUE(SafeFileWriter::Write(scratch.File("shared"), "s", 1));
    ::umask(old);
    EXPECT_EQ(StatOf(scratch.File("private")).st_mode & 07777, 0600u);
    EXPECT_EQ(StatOf(scratch.File("shared")).st_mode & 07777, 0644u);
}

// A Unix socket bound at path, closed with the object.
class BoundSocket {
public:
    // The zero-initialised address keeps the last byte of sun_path as the terminator, since at
    // most size - 1 bytes are copied.
    explicit BoundSocket(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~BoundSocket() { ::close(fd_); }

private:
    int fd_;
};

// The bound is inclusive: ten bytes pass a bound of 10 and fail one of 9. The sparse file counts
// by its size, 2 MiB against a 1 MiB bound. Links are judged by what they point to.
TEST(WholeFileReader, ReadsOnlyRegularFilesWithinTheBoundWithoutBlocking) {
    ScratchDir scratch;
    const std::string fifo = scratch.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string zeroLink = scratch.File("zero");
    ASSERT_EQ(::symlink("/dev/zero", zeroLink.c_str()), 0);
    const std::string fifoLink = scratch.File("fifo-link");
    ASSERT_EQ(::symlink("fifo", fifoLink.c_str()), 0);
    BoundSocket socket(scratch.File("socket"));
    WriteFile(scratch.File("small"), "0123456789");
    // A sparse file: large, yet it takes no room.
    WriteFile(scratch.File("large"), "x");
    // 2 << 20 is 2097152 bytes, 2 MiB.
    ASSERT_EQ(::truncate(scratch.File("large").c_str(), 2 << 20), 0);

    using Result = WholeFileReader::Result;
    const struct {
        std::string path;
        uint64_t bound;
        Result result;
        const char* text;
    } cases[] = {
        {scratch.File("small"), 10, Result::Read, "0123456789"},
        {scratch.File("small"), 9, Result::TooLarge, ""},
        {scratch.File("large"), 1 << 20, Result::TooLarge, ""},
        {scratch.File("missing"), 100, Result::Missing, ""},
        {fifo, 100, Result::NotRegular, ""},
        {fifoLink, 100, Result::NotRegular, ""},
        {zeroLink, 100, Result::NotRegular, ""},
        {scratch.File("socket"), 100, Result::NotRegular, ""},
        {scratch.Path(), 100, Result::NotRegular, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FifoWatchdog watchdog(fifo);
        // Starting from "stale" shows that every failure leaves the output empty rather than
        // untouched.
        std::string text = "stale";
        EXPECT_EQ(WholeFileReader::Read(c.path, c.bound, text), c.result);
        EXPECT_FALSE(watchdog.Finish()) << "the read blocked";
        EXPECT_EQ(text, c.text);
    }
}

// Files of every size around the first read's end come back byte for byte, and a regular file that holds more
// than its size says (procfs gives 0) is read on to its end, or refused when that passes the bound.
TEST(WholeFileReader, ReadsToTheEndWhateverTheSizeSaid) {
    ScratchDir scratch;
    // Sizes on both sides of 512, plus 0 and a larger one, exercise the edges of the first read.
    for (size_t size : {size_t{0}, size_t{1}, size_t{511}, size_t{512}, size_t{513}, size_t{70000}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            // Each byte comes from its index, so a misplaced or dropped byte shows up in the
            // comparison.
            bytes[i] = static_cast<char>(i * 131 + 7);
        }
        const std::string path = scratch.File("sized");
        WriteFile(path, bytes);
        std::string text = "stale";
        EXPECT_EQ(WholeFileReader::Read(path, 1 << 20, text), WholeFileReader::Result::Read);
        EXPECT_EQ(text, bytes);
    }
    const std::string limits = "/proc/self/limits";
    struct stat info;
    // Run the rest only where procfs reports size 0 for a file that has content.
    if (::stat(limits.c_str(), &info) != 0 || info.st_size != 0) {
        GTEST_SKIP() << "no procfs file that is larger than its size";
    }
    const std::string expected = ReadFile(limits);
    ASSERT_GT(expected.size(), 512u);
    std::string text;
    EXPECT_EQ(WholeFileReader::Read(limits, 1 << 20, text), WholeFileReader::Result::Read);
    EXPECT_EQ(text, expected);
    // A bound one byte below the real length gives TooLarge and empties the text again.
    EXPECT_EQ(WholeFileReader::Read(limits, expected.size() - 1, text), WholeFileReader::Result::TooLarge);
    EXPECT_EQ(text, "");
}

TEST(LockedFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
    ScratchDir scratch;
    const std::string fifo = scratch.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    BoundSocket socket(scratch.File("socket"));
    // Each kind of non-regular file is refused under every lock mode, and the open must never
    // block.
    for (const std::string& path : {fifo, scratch.File("socket"), std::string("/dev/zero")}) {
        for (LockedFile::Lock lock :
             {LockedFile::Lock::Exclusive, LockedFile::Lock::Shared, LockedFile::Lock::None}) {
            SCOPED_TRACE(path);
            FifoWatchdog watchdog(fifo);
            EXPECT_FALSE(LockedFile::Open(path, lock).IsOpen());
            EXPECT_FALSE(watchdog.Finish()) << "the open blocked";
        }
    }
    // A regular file still opens and reads.
    WriteFile(scratch.File("plain"), "bytes");
    LockedFile plain = LockedFile::Open(scratch.File("plain"), LockedFile::Lock::Exclusive);
    ASSERT_TRUE(plain.IsOpen());
    char bytes[5] = {};
    // ReadAt returns the number of bytes read, here all five.
    EXPECT_EQ(plain.ReadAt(0, bytes, 5), 5u);
}

} // namespace
