#include "support/FakePrompt.h"
#include "support/TestApplication.h"
#include "support/TestEnvironment.h"

#include "app/CKIVRANApp.h"
#include "platform/ExecutablePath.h"
#include "view/CMainFrame.h"
#include "view/CVersionDlg.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The window of a copy whose program folder cannot take the settings file: nothing is written on start,
// the file appears in the configuration folder at exit, and the version box names it.
TEST(SettingsLocation, TheWindowWritesItsSettingsToTheConfigFolderAtExit) {
    EnsureApplication();
    TestEnvironment env;
    const std::string bin = env.exeDir + "/missing";
    ExecutablePath::SetPathForTesting(bin + "/kivran");
    const std::string expected = env.dir.path().toStdString() + "/config/KIVRAN/Kivran.ini";
    FakePrompt prompt;
    prompt.chosenLanguage = 1;
    CKIVRANApp app;
    ASSERT_TRUE(app.InitInstance({}, &prompt));
    EXPECT_EQ(app.SettingsPath(), expected);
    EXPECT_FALSE(Exists(expected));
    {
        CVersionDlg dialog(app.MainFrame());
        const QLabel* label = dialog.findChild<QLabel*>("settingsFileLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), expected);
    }
    app.MainFrame()->close();
    app.ExitInstance();
    EXPECT_TRUE(Exists(expected));
    EXPECT_NE(TestEnvironment::ReadFile(expected).find("Language=1"), std::string::npos);
    EXPECT_FALSE(Exists(bin));
}

} // namespace
