/*
 * Checks that the version dialog's settings-file label shows the typed store path when
 * SettingsLocation has store 1 in use, and the INI path when store 0 is in use.
 */
#include "support/TestApplication.h"
#include "support/TestEnvironment.h"

#include "settings/SettingsLocation.h"
#include "view/CVersionDlg.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(SettingsLocation, TheVersionBoxNamesTheTypedStoreWhenItHoldsTheSettings) {
    EnsureApplication();
    TestEnvironment env;
    SettingsLocation::SetInUse(1, env.IniPath());
    {
        CVersionDlg dialog;
        const QLabel* label = dialog.findChild<QLabel*>("settingsFileLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), env.TypedStorePath());
    }
    SettingsLocation::SetInUse(0, env.IniPath());
    CVersionDlg dialog;
    EXPECT_EQ(dialog.findChild<QLabel*>("settingsFileLabel")->text().toStdString(), env.IniPath());
}

} // namespace
