/*
 * Checks that the window starts and exits when a settings file is a FIFO or holds an extreme font
 * height, and that opening a FIFO as data fails without blocking. FifoWatchdog is built on the
 * FIFO before the code under test runs, and its Finish result reports whether anything blocked on
 * it.
 */
#include "FrameFixture.h"
#include "support/FakePrompt.h"
#include "support/FifoWatchdog.h"
#include "support/TestApplication.h"
#include "support/TestEnvironment.h"

#include "app/CKIVRANApp.h"
#include "settings/CKeyTable.h"
#include "view/CMainFrame.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat does not follow symbolic links; masking with S_IFMT keeps only the file-type bits for
// S_ISFIFO.
mode_t TypeOf(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & S_IFMT;
}

void MakeParent(const std::string& path) {
    // Cuts the path at its last '/' and runs mkdir -p on that directory, quoted in single quotes
    // for the shell.
    const std::string dir = path.substr(0, path.rfind('/'));
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
}

TEST(SettingsFiles, TheWindowStartsAndEndsWithAFifoForEachSettingsFile) {
    EnsureApplication();
    for (int which : {0, 1}) {
        SCOPED_TRACE(which ? "typed store" : "Kivran.ini");
        TestEnvironment env;
        const std::string path = which ? env.TypedStorePath() : env.IniPath();
        MakeParent(path);
        // The settings file is a FIFO before start-up, first in the Kivran.ini case and then in
        // the typed-store case.
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        FakePrompt prompt;
        prompt.chosenLanguage = 1;
        FifoWatchdog watchdog(path);
        {
            CKIVRANApp app;
            ASSERT_TRUE(app.InitInstance({}, &prompt));
            ASSERT_NE(app.MainFrame(), nullptr);
            // Nothing is read from the FIFO, so the key table stays the default.
            EXPECT_EQ(app.MainFrame()->Settings().keyTable, CKeyTable::DefaultTable());
            app.MainFrame()->close();
            app.ExitInstance();
        }
        EXPECT_FALSE(watchdog.Finish()) << "start-up or shutdown blocked on the FIFO";
        // After exit the path must still be a FIFO: the settings were not written over it.
        EXPECT_TRUE(S_ISFIFO(TypeOf(path)));
    }
}

TEST(SettingsFiles, ExtremeFontHeightInTheSettingsFileStartsTheWindow) {
    EnsureApplication();
    TestEnvironment env;
    env.WriteIni("[Option]\nOption1=2\nLanguage=1\n[Font]\nHeight=-2147483648\n");
    FakePrompt prompt;
    CKIVRANApp app;
    ASSERT_TRUE(app.InitInstance({}, &prompt));
    // The height is kept as INT_MIN in the settings while the font used is 512 pixels.
    EXPECT_EQ(app.MainFrame()->Settings().displayFont.height, INT_MIN);
    EXPECT_EQ(app.MainFrame()->DisplayFont().pixelSize(), 512);
    app.MainFrame()->close();
    app.ExitInstance();
}

class SpecialFileInWindow : public FrameFixture {};

TEST_F(SpecialFileInWindow, OpeningAFifoSaysCannotReadFileAndKeepsTheData) {
    Open(Bytes{1, 2, 3});
    const std::string fifo = env.exeDir + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    FifoWatchdog watchdog(fifo);
    EXPECT_FALSE(frame->OpenFile(QString::fromStdString(fifo), false));
    EXPECT_FALSE(watchdog.Finish()) << "the window blocked on the FIFO";
    ASSERT_FALSE(prompt.messages.isEmpty());
    // The failed open reports "Cannot read file" and leaves the three bytes opened before it in
    // place.
    EXPECT_EQ(prompt.messages.last(), "Cannot read file");
    EXPECT_EQ(Data(), (Bytes{1, 2, 3}));
}

} // namespace
