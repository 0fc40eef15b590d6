/*
 * Checks where the settings file goes, as seen by the code that picks its path. The first two
 * tests call the path functions directly, with a table of program folders and configuration homes
 * and with scoped changes of HOME and XDG_CONFIG_HOME. The third test runs a whole save and load
 * as an unprivileged user, inside a child whose exit code names the first check that failed.
 * ScopedEnv restores each variable it touched when its block ends, so the blocks of one test can
 * be nested and ordered freely.
 */
#include "support/TestEnvironment.h"

#include "platform/ExecutablePath.h"
#include "settings/KivranSettings.h"
#include "settings/SettingsLocation.h"
#include "settings/SettingsStore.h"
#include "support/UnprivilegedRun.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The mode is masked to the permission, setuid, setgid and sticky bits, so 0700 compares equal for
// a directory. A path that cannot be stat'ed gives 0, which no expected mode matches.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
public:
    // A null value unsets the variable for the scope. Whether the variable existed is kept apart
    // from its text, so a variable that was set to an empty string comes back as set rather than
    // as unset.
    ScopedEnv(const char* name, const char* value) : name(name) {
        const char* old = std::getenv(name);
        had = old != nullptr;
        previous = old ? old : "";
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Puts the variable back exactly as the constructor found it: set to the saved text, or
    // removed when it was not set before.
    ~ScopedEnv() {
        if (had) {
            setenv(name, previous.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    // Only the pointer is kept, so the name passed in must outlive the object; every call here
    // passes a string literal.
    const char* name;
    bool had = false;
    std::string previous;
};

TEST(SettingsLocation, TheFileStaysBesideTheProgramOnlyWhereItCanBeWritten) {
    TestEnvironment env;
    // The configuration home lives inside the environment's temporary folder, so the user path
    // stays private to the test.
    const std::string config = env.dir.path().toStdString() + "/config";
    const std::string user = config + "/KIVRAN/Kivran.ini";
    // A plain file at the program-folder position shows that an existing path is not enough: it
    // must be a folder that can be written.
    const std::string plainFile = env.exeDir + "/kivran";
    TestEnvironment::WriteFile(plainFile, "");
    const struct {
        std::string exeDir;
        std::string configHome;
        std::string expected;
    } cases[] = {
        {env.exeDir, config, env.exeDir + "/Kivran.ini"},
        {env.exeDir + "/", config, env.exeDir + "/Kivran.ini"},
        {env.exeDir + "/missing", config, user},
        {plainFile, config, user},
        {"", config, user},
        // Without any configuration folder the old place is the only one left.
        {env.exeDir + "/missing", "", env.exeDir + "/missing/Kivran.ini"},
    };
    // Each case is streamed with its program folder, so a failure shows which row it came from.
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsLocation::IniPathFor(c.exeDir, c.configHome), c.expected) << c.exeDir;
    }
}

// HOME is pinned first, so the fallback path is predictable: /home/someone gives
// /home/someone/.config.
TEST(SettingsLocation, ConfigHomeIsAnAbsoluteXdgConfigHomeElseDotConfig) {
    ScopedEnv home("HOME", "/home/someone");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/x/config");
        EXPECT_EQ(SettingsLocation::ConfigHome(), "/x/config");
    }
    {
        // A relative XDG_CONFIG_HOME is ignored and treated as though it were unset.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(SettingsLocation::ConfigHome(), "/home/someone/.config");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(SettingsLocation::ConfigHome(), "/home/someone/.config");
        EXPECT_EQ(SettingsLocation::UserIniPath(), "/home/someone/.config/KIVRAN/Kivran.ini");
    }
    {
        // With neither variable set, both paths come back empty. In the table above, an empty
        // configuration home keeps the file beside the program even when that folder is missing.
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv noHome("HOME", nullptr);
        EXPECT_EQ(SettingsLocation::ConfigHome(), "");
        EXPECT_EQ(SettingsLocation::UserIniPath(), "");
    }
}

// Exit codes of the unprivileged part: what went wrong.
enum Failure {
    // The failure codes run upward from 10, so kNotCreated is 11 and kNotBesideWritable is 15; an
    // unexpected result names the first check that failed.
    kOk = 0,
    kWrongPathReadOnly = 10,
    kNotCreated,
    kWrittenBesideReadOnly,
    kNotReadBack,
    kWrongPathWritable,
    kNotBesideWritable,
};

// An installed copy whose program folder belongs to the super-user: the settings go to the user's
// configuration folder, made on the first write; a portable copy the user owns keeps them beside itself.
TEST(SettingsLocation, AReadOnlyProgramFolderSendsTheSettingsToTheConfigFolder) {
    std::string reason;
    // The test needs a way to drop privileges. Where there is none, it is skipped with the reason
    // instead of failing.
    if (!UnprivilegedRun::Available(reason)) {
        GTEST_SKIP() << reason;
    }
    char pattern[] = "/tmp/kivran-location-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string installedBin = root + "/usr/bin";
    const std::string portableBin = root + "/portable";
    const std::string config = root + "/config";
    ASSERT_EQ(std::system(("mkdir -p '" + installedBin + "' '" + portableBin + "' '" + config + "'").c_str()),
              0);
    // Making the root 0755 lets the unprivileged child reach every folder below it. Making usr/bin
    // 0555 leaves that folder readable but not writable, as in an installed copy.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(installedBin.c_str(), 0555), 0);
    if (UnprivilegedRun::AsRoot()) {
        // When the test runs as root, the child runs as another user. That user must own the
        // configuration folder and the portable folder so it can write there, while the 0555
        // installed folder stays out of reach.
        ASSERT_EQ(::chown(config.c_str(), UnprivilegedRun::Uid(), UnprivilegedRun::Gid()), 0);
        ASSERT_EQ(::chown(portableBin.c_str(), UnprivilegedRun::Uid(), UnprivilegedRun::Gid()), 0);
    }
    const std::string expected = config + "/KIVRAN/Kivran.ini";

    // Everything in the lambda runs in the unprivileged process, and its return value is that
    // process's exit code.
    const int result = UnprivilegedRun::Run([&] {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ExecutablePath::SetPathForTesting(installedBin + "/kivran");
        const std::string path = SettingsStore::DefaultIniPath();
        if (path != expected) {
            return int(kWrongPathReadOnly);
        }
        // The language is set to a non-default 1, so the read-back further down can tell a stored
        // value from a default.
        KivranSettings settings;
        settings.language = 1;
        {
            // The store lives only inside this block, so it is closed before the checks below look
            // at the file.
            SettingsStore store;
            store.Open(0, path);
            settings.Save(store, settings.displayFont.faceName);
        }
        if (!Exists(expected)) {
            return int(kNotCreated);
        }
        if (Exists(installedBin + "/Kivran.ini")) {
            return int(kWrittenBesideReadOnly);
        }
        if (SettingsStore::ReadStoredLanguage() != 1) {
            return int(kNotReadBack);
        }
        // The same process now pretends to be a portable copy in a folder it owns, and the path
        // must switch back beside the program.
        ExecutablePath::SetPathForTesting(portableBin + "/kivran");
        if (SettingsStore::DefaultIniPath() != portableBin + "/Kivran.ini") {
            return int(kWrongPathWritable);
        }
        {
            SettingsStore store;
            store.Open(0, SettingsStore::DefaultIniPath());
            settings.Save(store, settings.displayFont.faceName);
        }
        return Exists(portableBin + "/Kivran.ini") ? int(kOk) : int(kNotBesideWritable);
    });
    EXPECT_EQ(result, kOk);
    // Only the user reads his settings folder.
    EXPECT_EQ(ModeOf(config + "/KIVRAN"), 0700u);
    ::chmod(installedBin.c_str(), 0755);
    std::system(("rm -rf '" + root + "'").c_str());
}

} // namespace
