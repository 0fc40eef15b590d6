#include "FrameFixture.h"
#include "support/ProgressCanceller.h"

#include "app/CFileWatchTools.h"
#include "data/DataMessage.h"
#include "settings/CKeyGroups.h"
#include "settings/CTextTable.h"
#include "settings/CommandIds.h"
#include "utilities/CFileWatchController.h"
#include "view/CColorStsBar.h"
#include "view/CDataPainter.h"
#include "view/CLongTaskProgress.h"
#include "view/CMenuBuilder.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The open file changed by another program while the real window shows it: the new bytes are shown where the
// user was, painted as different data and walked by "Jump to next different data"; with unsaved edits the
// user is asked, and each answer does what it says.
namespace {

using Bytes = std::vector<unsigned char>;
using Offsets = std::vector<uint64_t>;

constexpr uint64_t kSize = 3 * 65536;
constexpr uint64_t kCursor = 100000;
constexpr int kWaitMs = 5000;

Bytes Pattern(uint64_t size, unsigned salt) {
    Bytes bytes(size);
    for (uint64_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>((i * 13 + salt) & 0xFF);
    }
    return bytes;
}

class FileWatchTest : public FrameFixture {
protected:
    void TearDown() override {
        CTextTable::SetLanguage(1);
        FrameFixture::TearDown();
    }

    // Opens kSize bytes held in memory or read from disk, with the cursor (and so the rows shown) at kCursor.
    void OpenWatched(bool fromDisk) {
        const uint64_t limit = fromDisk ? 1000 : 100000000;
        frame->Settings().maxFileSizeForMemory = static_cast<int64_t>(limit);
        DataSourceSettings settings = frame->Store().Settings();
        settings.maxFileSizeForMemory = limit;
        frame->Store().SetSettings(settings);
        path = env.exeDir + "/watched.bin";
        original = Pattern(kSize, 0);
        TestEnvironment::WriteFile(path, std::string(original.begin(), original.end()));
        ASSERT_TRUE(frame->OpenFile(QString::fromStdString(path), false));
        ASSERT_EQ(frame->Store().HasPieces(), fromDisk);
        // Marks a file had when it was last closed come back with it; these tests set their own.
        frame->Store().ClearMarks();
        frame->MoveCursorTo(kCursor);
        QApplication::processEvents();
        ASSERT_GT(View()->TopRow(0), 0u);
    }
    // Another program's write over the file where it stands, with a time of its own (a write in the clock
    // tick of the opening would leave the times as they were).
    void WriteInPlace(const Bytes& bytes) {
        static int64_t seconds = 1000000000;
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ++seconds;
        ASSERT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }
    // Another program's new file put in its place by a rename.
    void ReplaceByRename(const Bytes& bytes) {
        const std::string temporary = env.exeDir + "/watched.tmp";
        TestEnvironment::WriteFile(temporary, std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
    }
    void Change(const Bytes& bytes, bool byRename) {
        if (byRename) {
            ReplaceByRename(bytes);
        } else {
            WriteInPlace(bytes);
        }
    }
    bool WaitForData(const Bytes& expected) {
        return QTest::qWaitFor([&] { return Data() == expected; }, kWaitMs);
    }
    bool WaitForQuestions(int count) {
        return QTest::qWaitFor([&] { return prompt.questions.size() >= count; }, kWaitMs);
    }
    Offsets Differences() {
        const auto& list = frame->Differences().Offsets();
        return Offsets(list.begin(), list.end());
    }
    QColor SurfaceColour(uint64_t offset) {
        QApplication::processEvents();
        const QRect cell = CDataPainter::CellRect(View()->Inputs(), View()->View(0), 0, offset);
        return View()->Surface().pixelColor(cell.left() + 1, cell.top() + 1);
    }
    QColor Background(int index) { return CDataPainter::Color(frame->Settings().bkColor[index]); }
    static QString Question(TextId id, int language) {
        return QString::fromStdString(CTextTable::Text(id, language)).arg("watched.bin");
    }
    CFileWatchController& Watch() { return window->FileWatch().Controller(); }

    std::string path;
    Bytes original;
};

TEST_F(FileWatchTest, ChangedBytesAreShownWhereTheUserWasAndPaintedAsDifferentData) {
    struct Case {
        const char* name;
        bool fromDisk;
        bool byRename;
    };
    for (const Case& c : {Case{"memory, in place", false, false}, Case{"memory, renamed", false, true},
                          Case{"disk, in place", true, false}, Case{"disk, renamed", true, true}}) {
        SCOPED_TRACE(c.name);
        OpenWatched(c.fromDisk);
        ASSERT_TRUE(frame->Store().AddMark(kCursor + 8));
        ASSERT_TRUE(frame->Store().AddMark(kSize - 1));
        const uint64_t top = View()->TopRow(0);
        // Two bytes on the rows shown and one far off.
        Bytes changed = original;
        changed[kCursor + 3] ^= 0xFF;
        changed[kCursor + 4] ^= 0xFF;
        changed[180000] ^= 0xFF;
        Change(changed, c.byRename);

        ASSERT_TRUE(WaitForData(changed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Differences().empty(); }, kWaitMs));
        // Held in memory every changed byte is known; read from disk, those of the blocks read before: the
        // rows shown among them.
        if (c.fromDisk) {
            const Offsets found = Differences();
            EXPECT_GE(found.size(), 2u);
            EXPECT_EQ(Offsets(found.begin(), found.begin() + std::min<size_t>(2, found.size())),
                      (Offsets{kCursor + 3, kCursor + 4}));
            for (const uint64_t offset : found) {
                EXPECT_NE(changed[offset], original[offset]) << offset;
            }
        } else {
            EXPECT_EQ(Differences(), (Offsets{kCursor + 3, kCursor + 4, 180000}));
        }
        EXPECT_EQ(Cursor(), kCursor);
        EXPECT_EQ(View()->TopRow(0), top);
        EXPECT_EQ(frame->Store().Marks(), (std::vector<uint64_t>{kCursor + 8, kSize - 1}));
        EXPECT_FALSE(frame->Store().IsModified());
        EXPECT_TRUE(prompt.questions.isEmpty());
        EXPECT_EQ(SurfaceColour(kCursor + 3), Background(5));
        EXPECT_EQ(SurfaceColour(kCursor + 4), Background(5));
        EXPECT_EQ(SurfaceColour(kCursor + 5), Background(0));

        frame->OnCommand(ID_COMPARE_NEXT);
        EXPECT_EQ(Cursor(), kCursor + 3);
        frame->OnCommand(ID_COMPARE_NEXT);
        EXPECT_EQ(Cursor(), kCursor + 4);

        // A file that shrinks takes the marks past its end with it; the watch follows the replaced file on.
        Bytes shorter(changed.begin(), changed.begin() + kCursor + 100);
        Change(shorter, c.byRename);
        ASSERT_TRUE(WaitForData(shorter));
        EXPECT_EQ(frame->Store().Marks(), (std::vector<uint64_t>{kCursor + 8}));
        EXPECT_EQ(frame->StatusBarPanes()->PaneText(CStatusPanes::kPaneMemory),
                  QString(c.fromDisk ? "DIRECT" : ""));
    }
}

// Another process writes into the file, as a tool patching a firmware image does.
TEST_F(FileWatchTest, AnotherProcessWriteIsShownAndPainted) {
    OpenWatched(false);
    const QString script = QString("printf 'ZZ' | dd of='%1' bs=1 seek=%2 conv=notrunc status=none && "
                                   "touch -d @1234567890 '%1'")
                               .arg(QString::fromStdString(path))
                               .arg(kCursor + 6);
    ASSERT_EQ(QProcess::execute("/bin/sh", {"-c", script}), 0);
    Bytes changed = original;
    changed[kCursor + 6] = 'Z';
    changed[kCursor + 7] = 'Z';
    ASSERT_TRUE(WaitForData(changed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Differences().empty(); }, kWaitMs));
    EXPECT_EQ(Differences(), (Offsets{kCursor + 6, kCursor + 7}));
    EXPECT_EQ(SurfaceColour(kCursor + 7), Background(5));
}

TEST_F(FileWatchTest, TheWindowsOwnSavesAreNotTakenForChanges) {
    for (const bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "disk" : "memory");
        OpenWatched(fromDisk);
        Type("AB");
        frame->OnCommand(ID_FILE_SAVE);
        ASSERT_FALSE(frame->Store().IsModified());
        ASSERT_TRUE(frame->Store().CanUndo());
        // What the timer does once the system reported the save.
        QApplication::processEvents();
        Watch().CheckNow();
        EXPECT_TRUE(frame->Store().CanUndo()) << "not read anew: the undo history is still there";
        EXPECT_TRUE(prompt.questions.isEmpty());
        // Still watched after the save replaced or rewrote the file.
        Bytes changed = Data();
        changed[kCursor + 1] ^= 0x0F;
        Change(changed, !fromDisk);
        // Read from disk, the new bytes show before the file is read anew: the painting tells the reload.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Differences().empty(); }, kWaitMs));
        EXPECT_EQ(Data(), changed);
        EXPECT_EQ(Differences(), (Offsets{kCursor + 1}));
    }
}

// Unsaved edits: Cancel keeps them, No reads the file anew, Yes saves the edited data elsewhere first.
TEST_F(FileWatchTest, WithUnsavedEditsTheUserChooses) {
    for (const bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "disk, replaced by a rename" : "memory, written in place");
        prompt.questions.clear();
        OpenWatched(fromDisk);
        Type("AB");
        const Bytes edited = Data();
        ASSERT_NE(edited, original);

        prompt.yesNoCancelAnswer = CUserPrompt::Cancel;
        Bytes changed = Pattern(kSize, 7);
        Change(changed, fromDisk);
        ASSERT_TRUE(WaitForQuestions(1));
        EXPECT_EQ(prompt.questions[0], Question(T_WATCH_ASK_EDITS, 1));
        QApplication::processEvents();
        frame->Store().RecheckDirectFile();
        EXPECT_EQ(Data(), edited) << "kept: a file replaced by a rename is still read from the old one";
        EXPECT_TRUE(frame->Store().IsModified());

        prompt.yesNoCancelAnswer = CUserPrompt::Yes;
        prompt.saveName = QString::fromStdString(env.exeDir + "/edited-copy.bin");
        changed = Pattern(kSize, 9);
        Change(changed, fromDisk);
        ASSERT_TRUE(WaitForData(changed));
        EXPECT_EQ(prompt.questions.size(), 2);
        const std::string copy = TestEnvironment::ReadFile(prompt.saveName.toStdString());
        EXPECT_EQ(Bytes(copy.begin(), copy.end()), edited);
        EXPECT_FALSE(frame->Store().IsModified());

        Type("CD");
        prompt.yesNoCancelAnswer = CUserPrompt::No;
        changed = Pattern(kSize, 11);
        Change(changed, fromDisk);
        ASSERT_TRUE(WaitForData(changed));
        EXPECT_EQ(prompt.questions.size(), 3);
        EXPECT_FALSE(frame->Store().CanUndo());
    }
}

// The Save As the question offers writes a file read from disk with progress: Esc stops it, nothing is
// written, the edits stay and the file is not read anew.
TEST_F(FileWatchTest, TheSaveAsTheQuestionOffersShowsProgressAndEscStopsIt) {
    OpenWatched(true);
    Type("AB");
    const Bytes edited = Data();
    CLongTaskProgress::SetShowDelayMs(0);
    // Esc on the progress dialog once it shows, as the user would press it.
    ProgressCanceller canceller;
    prompt.yesNoCancelAnswer = CUserPrompt::Yes;
    prompt.saveName = QString::fromStdString(env.exeDir + "/stopped-copy.bin");
    Change(Pattern(kSize, 5), true);
    const bool told = QTest::qWaitFor([&] { return !prompt.messages.isEmpty(); }, kWaitMs);
    canceller.Stop();
    CLongTaskProgress::SetShowDelayMs(500);
    ASSERT_TRUE(told) << "the stopped save is reported";
    EXPECT_TRUE(canceller.Seen());
    EXPECT_EQ(prompt.messages.last(), QString::fromStdString(DataMessageText(DataMessage::SaveStopped, 1)));
    EXPECT_FALSE(QFile::exists(prompt.saveName));
    frame->Store().RecheckDirectFile();
    EXPECT_EQ(Data(), edited) << "the edits stay, read from the old file";
    EXPECT_TRUE(frame->Store().IsModified());
}

// Edits over a file read from disk that another program rewrote in place read bytes that changed under them:
// the question says so and offers no Save As.
TEST_F(FileWatchTest, EditsOverAFileChangedInPlaceCannotBeKeptSafely) {
    OpenWatched(true);
    Type("AB");
    prompt.yesNoCancelAnswer = CUserPrompt::Cancel; // answers No to a yes/no question
    Bytes changed = Pattern(kSize, 3);
    WriteInPlace(changed);
    ASSERT_TRUE(WaitForQuestions(1));
    EXPECT_EQ(prompt.questions[0], Question(T_WATCH_ASK_UNSAFE, 1));
    EXPECT_TRUE(frame->Store().IsModified());

    prompt.yesNoCancelAnswer = CUserPrompt::Yes;
    prompt.saveName = QString::fromStdString(env.exeDir + "/never.bin");
    changed[0] ^= 1;
    WriteInPlace(changed);
    ASSERT_TRUE(WaitForData(changed));
    EXPECT_FALSE(QFile::exists(prompt.saveName)) << "no save of data that is no longer exact";
}

// Reload from Disk reads the file even when its times do not tell a change, and asks before edits are lost.
TEST_F(FileWatchTest, ReloadFromDiskReadsTheFileAnewAndAsksFirstWithEdits) {
    OpenWatched(false);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    Bytes changed = original;
    changed[kCursor + 2] ^= 0x11;
    WriteInPlace(changed);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    Watch().CheckNow();
    EXPECT_EQ(Data(), original) << "nothing tells the watch that the file changed";

    frame->OnCommand(ID_FILE_RELOAD);
    EXPECT_EQ(Data(), changed);
    EXPECT_EQ(Differences(), (Offsets{kCursor + 2}));
    EXPECT_EQ(Cursor(), kCursor);
    EXPECT_TRUE(prompt.questions.isEmpty());

    Type("AB");
    const Bytes edited = Data();
    prompt.yesNoCancelAnswer = CUserPrompt::No;
    frame->OnCommand(ID_FILE_RELOAD);
    ASSERT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(prompt.questions[0], Question(T_RELOAD_DISCARDS_EDITS, 1));
    EXPECT_EQ(Data(), edited);
    prompt.yesNoCancelAnswer = CUserPrompt::Yes;
    frame->OnCommand(ID_FILE_RELOAD);
    EXPECT_EQ(Data(), changed);
    EXPECT_FALSE(frame->Store().IsModified());
}

// A long command reading the data on another thread keeps it as it is; the file is read once it ended.
TEST_F(FileWatchTest, DataInUseIsNotReplacedUnderTheCommandUsingIt) {
    OpenWatched(true);
    View()->SetDeferred(true);
    Bytes changed = original;
    changed[kCursor] ^= 0x80;
    WriteInPlace(changed);
    Watch().CheckNow();
    EXPECT_TRUE(frame->Differences().Empty());
    View()->SetDeferred(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Differences().empty(); }, kWaitMs));
    EXPECT_EQ(Differences(), (Offsets{kCursor}));
    EXPECT_EQ(Data(), changed);
}

TEST_F(FileWatchTest, TheQuestionsAreAskedInTheWindowsLanguage) {
    for (const TextId id : {T_WATCH_ASK_EDITS, T_WATCH_ASK_UNSAFE, T_WATCH_SAVE_TITLE, T_RELOAD_FILE,
                            T_RELOAD_DISCARDS_EDITS}) {
        EXPECT_FALSE(CTextTable::Text(id, 0).empty());
        EXPECT_FALSE(CTextTable::Text(id, 1).empty());
        EXPECT_NE(CTextTable::Text(id, 0), CTextTable::Text(id, 1));
    }
    // The command is in the File menu and on the Keycode page's File group.
    ASSERT_NE(frame->Menus()->Action(ID_FILE_RELOAD), nullptr);
    EXPECT_EQ(frame->Menus()->Action(ID_FILE_RELOAD)->text(), "Reloa&d from Disk");
    int group = -1;
    int index = -1;
    EXPECT_TRUE(CKeyGroups::Find(ID_FILE_RELOAD, group, index));
    EXPECT_EQ(group, 0);

    CTextTable::SetLanguage(0);
    OpenWatched(false);
    Type("AB");
    ReplaceByRename(Pattern(kSize, 5));
    ASSERT_TRUE(WaitForQuestions(1));
    EXPECT_EQ(prompt.questions[0], Question(T_WATCH_ASK_EDITS, 0));
}

} // namespace
