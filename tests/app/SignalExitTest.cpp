/*
 * Runs the application as main() does, with termination signals watched, raises a signal inside
 * the Qt event loop and checks what is left afterwards. That means a recovery copy of unsaved
 * edits, no shared copy block, no socket in the runtime directory and written settings. The
 * fixture points XDG_RUNTIME_DIR at a private directory and writes an eight-byte data file. Start
 * builds a fresh application on that file, and a second Start in the same test sees the recovery
 * copy and asks about it through FakePrompt.
 */
#include "support/FakePrompt.h"
#include "support/TestApplication.h"
#include "support/TestEnvironment.h"

#include "app/CEditorWindow.h"
#include "app/CKIVRANApp.h"
#include "data/CRecoveryStore.h"
#include "platform/CCopyBlock.h"
#include "view/CEditActions.h"
#include "view/CMainFrame.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The endpoint files (".sock") in the channel directory.
int Endpoints(const std::string& directory) {
    int count = 0;
    // If the directory cannot be opened, the count is 0.
    if (DIR* folder = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            // Counts names longer than five characters that end in ".sock", so a bare ".sock", "."
            // and ".." are not counted.
            count += name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0;
        }
        ::closedir(folder);
    }
    return count;
}

// The program started on a file, as main() starts it, with the termination signals caught.
class SignalExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        runtime = env.dir.path().toStdString() + "/runtime";
        // The runtime directory is made with mode 700.
        ASSERT_EQ(std::system(("mkdir -m 700 -p '" + runtime + "'").c_str()), 0);
        // Whether XDG_RUNTIME_DIR was set, and its value, are saved so TearDown can restore it or
        // unset it again.
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime = saved != nullptr;
        savedRuntime = hadRuntime ? saved : "";
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        env.WriteIni("[Option]\nOption1=2\nLanguage=1\n");
        path = env.dir.path().toStdString() + "/data.bin";
        TestEnvironment::WriteFile(path, "ABCDEFGH");
    }
    void TearDown() override {
        // The application is destroyed before the variable is restored, so anything it does on
        // destruction still sees the test's runtime directory.
        app.reset();
        hadRuntime ? ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    }

    CMainFrame* Start(FakePrompt& prompt) {
        app = std::make_unique<CKIVRANApp>();
        // Signal watching is turned on before InitInstance, the order the fixture follows for
        // main().
        EXPECT_TRUE(app->WatchSignals());
        EXPECT_TRUE(app->InitInstance({QString::fromStdString(path)}, &prompt));
        return app->MainFrame();
    }

    // Sends the signal to the process from inside the event loop and runs the loop as main() does; the
    // exit code, or -1 when the signal did not end the loop.
    int RunUntilSignal(int number) {
        // raise runs from a zero-delay timer, so the signal arrives while exec is running the
        // loop.
        QTimer::singleShot(0, [number] { ::raise(number); });
        bool timedOut = false;
        QTimer guard;
        guard.setSingleShot(true);
        // If the signal does not end the loop within 20 seconds, the guard exits it with 1 and the
        // method returns -1.
        QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        guard.start(20000);
        const int status = QApplication::exec();
        return timedOut ? -1 : status;
    }

    Bytes Data(CMainFrame* frame) {
        Bytes out(frame->Store().GetDataSize());
        frame->Store().ReadData(0, out.data(), out.size());
        return out;
    }

    TestEnvironment env;
    std::string runtime;
    std::string path;
    bool hadRuntime = false;
    std::string savedRuntime;
    std::unique_ptr<CKIVRANApp> app;
};

TEST_F(SignalExitTest, UnsavedChangesAreKeptAndOfferedAtTheNextOpen) {
    FakePrompt prompt;
    CMainFrame* frame = Start(prompt);
    ASSERT_NE(frame, nullptr);
    const unsigned char typed[] = {'x', 'y'};
    // Overwriting offsets 2 and 3 and appending at offset 8 turns ABCDEFGH into ABxyEFGH!.
    ASSERT_EQ(frame->Store().WriteData(2, typed, 2, 1, 0), 2u);
    const unsigned char appended[] = {'!'};
    ASSERT_EQ(frame->Store().InsertData(8, appended, 1, 1, 0), 1);
    // A copy holds the shared block, and the window listens on its socket.
    frame->Store().Pane(0) = PaneSelection{0, 0, 3};
    app->Window()->Edit().Copy();
    ASSERT_TRUE(frame->Session().CopyBlock().IsOpen());
    const std::string block = frame->Session().CopyBlock().Name();
    ASSERT_EQ(Endpoints(runtime + "/kivran"), 1);

    // SIGTERM ends the loop with exit code 0, is recorded as the ending signal, and no question is
    // asked.
    EXPECT_EQ(RunUntilSignal(SIGTERM), 0);
    EXPECT_EQ(app->EndingSignal(), SIGTERM);
    EXPECT_TRUE(prompt.questions.isEmpty()) << "a signal asks nothing";
    app->ExitInstance();

    EXPECT_EQ(TestEnvironment::ReadFile(path), "ABCDEFGH") << "the file itself is not written";
    // The recovery store lives under the state directory and holds the whole edited content for
    // this path.
    const CRecoveryStore recovery(env.stateDir + "/KIVRAN");
    ASSERT_TRUE(recovery.Has(path));
    Bytes kept;
    ASSERT_TRUE(recovery.Load(path, kept));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "ABxyEFGH!");
    EXPECT_FALSE(CCopyBlock::Exists(block)) << "the shared block is removed as at a normal exit";
    EXPECT_EQ(Endpoints(runtime + "/kivran"), 0) << "and so is the socket";
    EXPECT_NE(env.ReadIni().find("[Window]"), std::string::npos) << "the settings are written";

    // The next open offers the copy; Yes puts its bytes over the file as modified data.
    FakePrompt again;
    // Yes answers the single recovery question, so the copy's bytes are opened as modified data.
    again.yesNoCancelAnswer = CUserPrompt::Yes;
    frame = Start(again);
    ASSERT_EQ(again.questions.size(), 1);
    EXPECT_EQ(again.questions[0], "A recovery copy of this file exists. Open it?");
    const Bytes recovered = Data(frame);
    EXPECT_EQ(std::string(recovered.begin(), recovered.end()), "ABxyEFGH!");
    EXPECT_TRUE(frame->Store().IsModified());
    EXPECT_TRUE(frame->windowTitle().endsWith(" *")) << frame->windowTitle().toStdString();
    EXPECT_FALSE(recovery.Has(path)) << "an answered offer is not made again";
    ASSERT_TRUE(frame->Store().Save().success);
    EXPECT_EQ(TestEnvironment::ReadFile(path), "ABxyEFGH!");
    frame->close();
    app->ExitInstance();
}

// A file read from disk: the copy holds the edits over the file, and Yes lays them over it again.
TEST_F(SignalExitTest, TheEditsOfAFileReadFromDiskAreKeptAndOffered) {
    // With MaxFileSizeForMemory=4 the eight-byte file is kept as pieces over the file rather than
    // read into memory.
    env.WriteIni("[Option]\nOption1=2\nLanguage=1\nMaxFileSizeForMemory=4\n");
    FakePrompt prompt;
    CMainFrame* frame = Start(prompt);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->Store().HasPieces());
    const unsigned char typed[] = {'x', 'y'};
    ASSERT_EQ(frame->Store().WriteData(2, typed, 2, 1, 0), 2u);
    const unsigned char appended[] = {'!'};
    ASSERT_EQ(frame->Store().InsertData(8, appended, 1, 1, 0), 1);
    // Deleting offset 0 after the other edits gives ABCDEFGH → ABxyEFGH → ABxyEFGH! → BxyEFGH!.
    ASSERT_EQ(frame->Store().DeleteData(0, 1, 1, 0), 1);

    EXPECT_EQ(RunUntilSignal(SIGHUP), 0);
    app->ExitInstance();
    EXPECT_EQ(TestEnvironment::ReadFile(path), "ABCDEFGH");
    const CRecoveryStore recovery(env.stateDir + "/KIVRAN");
    ASSERT_TRUE(recovery.HasEdits(path));

    FakePrompt again;
    again.yesNoCancelAnswer = CUserPrompt::Yes;
    frame = Start(again);
    ASSERT_EQ(again.questions.size(), 1);
    // After Yes the data is still held in pieces, with the edits laid over the file.
    ASSERT_TRUE(frame->Store().HasPieces());
    const Bytes recovered = Data(frame);
    EXPECT_EQ(std::string(recovered.begin(), recovered.end()), "BxyEFGH!");
    EXPECT_TRUE(frame->Store().IsModified());
    EXPECT_FALSE(recovery.Has(path));
    ASSERT_TRUE(frame->Store().Save().success);
    EXPECT_EQ(TestEnvironment::ReadFile(path), "BxyEFGH!");
    frame->close();
    app->ExitInstance();
}

TEST_F(SignalExitTest, NoKeepsTheFileAndDropsTheCopy) {
    const CRecoveryStore recovery(env.stateDir + "/KIVRAN");
    const std::string kept = "kept bytes";
    ASSERT_TRUE(
        recovery.Write(path, kept.size(), [&kept](uint64_t offset, unsigned char* buffer, uint64_t n) {
            std::copy_n(kept.data() + offset, n, buffer);
            return n;
        }));
    FakePrompt prompt;
    // No keeps the file's own bytes, unmodified, and the copy is removed.
    prompt.yesNoCancelAnswer = CUserPrompt::No;
    CMainFrame* frame = Start(prompt);
    ASSERT_EQ(prompt.questions.size(), 1);
    const Bytes data = Data(frame);
    EXPECT_EQ(std::string(data.begin(), data.end()), "ABCDEFGH");
    EXPECT_FALSE(frame->Store().IsModified());
    EXPECT_FALSE(recovery.Has(path));
    frame->close();
    app->ExitInstance();
}

// Answers the recovery offer only after a signal has come and been handled, as when the program is ended
// while the question is open.
class SignalDuringQuestion : public FakePrompt {
public:
    // Raises SIGTERM and lets processEvents handle it before giving the configured answer, so the
    // signal is taken while the question is open.
    Answer AskYesNo(QWidget* parent, const QString& text) override {
        ::raise(SIGTERM);
        QApplication::processEvents();
        return FakePrompt::AskYesNo(parent, text);
    }
};

TEST_F(SignalExitTest, ASignalWhileTheOfferIsOpenKeepsTheCopy) {
    const CRecoveryStore recovery(env.stateDir + "/KIVRAN");
    const std::string kept = "kept";
    ASSERT_TRUE(
        recovery.Write(path, kept.size(), [&kept](uint64_t offset, unsigned char* buffer, uint64_t n) {
            std::copy_n(kept.data() + offset, n, buffer);
            return n;
        }));
    SignalDuringQuestion prompt;
    prompt.yesNoCancelAnswer = CUserPrompt::No;
    Start(prompt);
    ASSERT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(app->EndingSignal(), SIGTERM);
    app->ExitInstance();
    // Although the prompt answers No, the copy stays, because the signal came before the answer.
    EXPECT_TRUE(recovery.Has(path)) << "the question was not answered by the user";
    EXPECT_EQ(TestEnvironment::ReadFile(path), "ABCDEFGH");
    // The exit asked for outside the main loop would stop the next event loop of this test program at once;
    // running the main loop once takes it back.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

TEST_F(SignalExitTest, WithoutChangesASignalLeavesNothingBehind) {
    struct Case {
        const char* what;
        int number;
    };
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct sigaction inherited {};
        ::sigaction(c.number, nullptr, &inherited);
        if (c.number == SIGHUP && inherited.sa_handler == SIG_IGN) {
            // Started under nohup: the program leaves SIGHUP ignored, as it should.
            continue;
        }
        FakePrompt prompt;
        CMainFrame* frame = Start(prompt);
        ASSERT_NE(frame, nullptr);
        frame->Store().Pane(0) = PaneSelection{0, 0, 3};
        app->Window()->Edit().Copy();
        const std::string block = frame->Session().CopyBlock().Name();
        ASSERT_TRUE(CCopyBlock::Exists(block));
        EXPECT_EQ(RunUntilSignal(c.number), 0);
        EXPECT_EQ(app->EndingSignal(), c.number);
        app->ExitInstance();
        EXPECT_FALSE(CCopyBlock::Exists(block));
        EXPECT_EQ(Endpoints(runtime + "/kivran"), 0);
        EXPECT_FALSE(CRecoveryStore(env.stateDir + "/KIVRAN").Has(path)) << "nothing unsaved, nothing kept";
        // The application is destroyed at the end of each case, so the next Start builds a new
        // one.
        app.reset();
    }
}

TEST_F(SignalExitTest, ANormalExitKeepsNoRecoveryCopy) {
    FakePrompt prompt;
    prompt.yesNoCancelAnswer = CUserPrompt::No;
    CMainFrame* frame = Start(prompt);
    const unsigned char typed[] = {'z'};
    ASSERT_EQ(frame->Store().WriteData(0, typed, 1, 1, 0), 1u);
    // Closing with an unsaved change asks one question; No discards the change, and a normal exit
    // leaves no recovery copy.
    frame->close();
    ASSERT_EQ(prompt.questions.size(), 1) << "Save changes ?";
    app->ExitInstance();
    EXPECT_EQ(TestEnvironment::ReadFile(path), "ABCDEFGH");
    EXPECT_FALSE(CRecoveryStore(env.stateDir + "/KIVRAN").Has(path));
}

} // namespace
