/*
 * Tests reading and writing settings through both stores: the plain INI file (useRegistry 0) and
 * the typed per-user store (useRegistry 1). Each test makes its own TestEnvironment and
 * round-trips through LoadFrom and SaveTo, which open a fresh SettingsStore each time, so nothing
 * is held between a save and the next load. The cases cover special files standing where a
 * settings file belongs, files past a size limit, very many keys, write order, and values that
 * must read back exactly.
 */
#include "support/TestEnvironment.h"

#include "settings/CKeyTable.h"
#include "settings/IniFile.h"
#include "settings/KivranSettings.h"
#include "settings/SettingsStore.h"
#include "settings/TypedStore.h"
#include "support/FifoWatchdog.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The store is always opened with the INI path; useRegistry alone decides whether the tests see
// the INI file or the typed store's file being read.
KivranSettings LoadFrom(const TestEnvironment& env, int useRegistry) {
    SettingsStore store;
    store.Open(useRegistry, env.IniPath());
    KivranSettings s;
    s.Load(store, env.exeDir);
    return s;
}

// Saves with the settings' own face name and closes the store before returning, so a later
// LoadFrom opens it anew.
void SaveTo(const TestEnvironment& env, int useRegistry, const KivranSettings& s) {
    SettingsStore store;
    store.Open(useRegistry, env.IniPath());
    s.Save(store, s.displayFont.faceName);
    store.Close();
}

// These are the values a load yields when nothing usable was read, so matching them shows that a
// special file was not read.
void ExpectDefaults(const KivranSettings& s) {
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.language, 0);
    EXPECT_EQ(s.elapse, 100);
    EXPECT_EQ(s.maxFileSizeForMemory, 10000000);
    EXPECT_EQ(s.displayFont.height, -16);
    EXPECT_TRUE(s.recentFiles.empty());
    EXPECT_EQ(s.keyTable, CKeyTable::DefaultTable());
}

// Uses lstat so that a symbolic link reports as a link rather than as what it points at.
mode_t TypeOf(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & S_IFMT;
}

// Creates every missing directory above path with mkdir -p through the shell; a failing command
// fails the test.
void MakeParent(const std::string& path) {
    const std::string dir = path.substr(0, path.rfind('/'));
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
}

// What stands where a settings file belongs. Every kind of special file is made at path; the FIFO's path
// (for the watchdog) is returned.
enum class Special { Fifo, LinkToFifo, LinkToDevZero, LinkToDevNull };

// The FIFO is always made beside path first. For Fifo it is renamed onto path; otherwise path
// becomes a symlink to it or to a device, and the leftover FIFO is still returned for the
// watchdog.
std::string MakeSpecial(Special kind, const std::string& path) {
    MakeParent(path);
    const std::string fifo = path + ".fifo";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    switch (kind) {
    case Special::Fifo:
        EXPECT_EQ(::rename(fifo.c_str(), path.c_str()), 0);
        return path;
    case Special::LinkToFifo:
        EXPECT_EQ(::symlink(fifo.c_str(), path.c_str()), 0);
        break;
    case Special::LinkToDevZero:
        EXPECT_EQ(::symlink("/dev/zero", path.c_str()), 0);
        break;
    case Special::LinkToDevNull:
        EXPECT_EQ(::symlink("/dev/null", path.c_str()), 0);
        break;
    }
    return fifo;
}

const Special kSpecials[] = {Special::Fifo, Special::LinkToFifo, Special::LinkToDevZero,
                             Special::LinkToDevNull};

TEST(SettingsFiles, AFifoOrDeviceAsTheSettingsFileGivesDefaultsAndIsLeftAlone) {
    for (int useRegistry : {0, 1}) {
        for (Special kind : kSpecials) {
            SCOPED_TRACE("store " + std::to_string(useRegistry) + ", kind " + std::to_string(int(kind)));
            TestEnvironment env;
            const std::string path = useRegistry ? env.TypedStorePath() : env.IniPath();
            const std::string fifo = MakeSpecial(kind, path);
            // The file type is taken before loading so that the test can show afterwards that
            // nothing replaced what stands there.
            const mode_t type = TypeOf(path);

            // The watchdog is given the FIFO; the message on Finish below treats a true result as
            // a read or write that blocked.
            FifoWatchdog watchdog(fifo);
            EXPECT_EQ(SettingsStore::ReadUseRegistry(), 0);
            KivranSettings loaded = LoadFrom(env, useRegistry);
            KivranSettings changed = loaded;
            changed.language = 1;
            changed.elapse = 250;
            SaveTo(env, useRegistry, changed);
            // Writing the store choice also happens while the special file stands, inside the
            // watchdog's span.
            SettingsStore::WriteUseRegistry(useRegistry);
            EXPECT_FALSE(watchdog.Finish()) << "reading or writing the settings blocked";

            ExpectDefaults(loaded);
            EXPECT_EQ(TypeOf(path), type) << "what stands there is neither read nor replaced";
        }
    }
}

// A file of exactly `size` bytes that starts with `head`; sparse, so it takes no room.
void WriteSparse(const std::string& path, const std::string& head, uint64_t size) {
    MakeParent(path);
    TestEnvironment::WriteFile(path, head);
    // truncate grows the short head to the full size, and the head's values are what a successful
    // read would show.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

TEST(SettingsFiles, SettingsFilesBeyondSixteenMegabytesAreNotReadNorOverwritten) {
    const uint64_t bound = 16ull * 1024 * 1024;
    const std::string iniHead = "[Option]\nLanguage=1\n";
    const std::string typedHead = "[\"Option\"]\n\"Language\"=dword:00000001\n";
    const struct {
        int useRegistry;
        uint64_t size;
        int language;
    } cases[] = {{0, bound, 1}, {0, bound + 1, 0}, {1, bound, 1}, {1, bound + 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("store " + std::to_string(c.useRegistry) + ", size " + std::to_string(c.size));
        TestEnvironment env;
        const std::string path = c.useRegistry ? env.TypedStorePath() : env.IniPath();
        WriteSparse(path, c.useRegistry ? typedHead : iniHead, c.size);
        KivranSettings loaded = LoadFrom(env, c.useRegistry);
        EXPECT_EQ(loaded.language, c.language);
        if (c.size > bound) {
            loaded.elapse = 250;
            SaveTo(env, c.useRegistry, loaded);
            struct stat info = {};
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            // Saving after a refused read must not rewrite the file, so its size stays at bound +
            // 1.
            EXPECT_EQ(static_cast<uint64_t>(info.st_size), c.size) << "a file that was not read is kept";
        }
    }
}

TEST(SettingsFiles, AHundredThousandKeysLoadWithTheRightValues) {
    const int kKeys = 100000;
    TestEnvironment env;
    std::string ini = "[Bulk]\n";
    std::string typed = "[\"Bulk\"]\n";
    char line[64];
    for (int i = 0; i < kKeys; ++i) {
        // Each key's value encodes its index, so Key54321 reads back as "value 54321" or as the
        // dword 0000d431, which is 54321.
        std::snprintf(line, sizeof line, "Key%d=value %d\n", i, i);
        ini += line;
        std::snprintf(line, sizeof line, "\"Key%d\"=dword:%08x\n", i, static_cast<unsigned>(i));
        typed += line;
    }
    // The editor's own keys come after the bulk, and one bulk key again: the first occurrence wins.
    ini += "[Option]\nLanguage=1\n[MRU]\nNumber=2\nMRU[0]=/a\nMRU[1]=/b\n[bulk]\nkey7=late\n";
    typed += "[\"Option\"]\n\"Language\"=dword:00000001\n[\"bulk\"]\n\"key7\"=dword:ffffffff\n";
    env.WriteIni(ini);
    MakeParent(env.TypedStorePath());
    TestEnvironment::WriteFile(env.TypedStorePath(), typed);

    for (int useRegistry : {0, 1}) {
        SCOPED_TRACE(useRegistry);
        SettingsStore store;
        store.Open(useRegistry, env.IniPath());
        KivranSettings s;
        s.Load(store, env.exeDir);
        EXPECT_EQ(s.language, 1);
        for (int i : {0, 7, 54321, kKeys - 1}) {
            if (useRegistry) {
                // Section and key names match without regard to case, and key7 keeps its bulk
                // value because the later [bulk] duplicate is ignored.
                EXPECT_EQ(store.ReadInt("BULK", "key" + std::to_string(i), -1), i);
            } else {
                EXPECT_EQ(store.ReadString("BULK", "key" + std::to_string(i), ""),
                          "value " + std::to_string(i));
            }
        }
        // Key100000 lies one past the last key written, so the default comes back.
        EXPECT_EQ(store.ReadInt("Bulk", "Key" + std::to_string(kKeys), -1), -1);
        if (!useRegistry) {
            // Only the INI text carries an [MRU] section, so the recent files are checked for that
            // store alone.
            EXPECT_EQ(s.recentFiles, (std::vector<std::string>{"/a", "/b"}));
        }
    }
}

TEST(SettingsFiles, WritingKeepsTheOrderOfTheFile) {
    IniFile ini;
    // Set matches names without regard to case and updates them in place under their first
    // spelling, so B/Z turns z into 6. A new key goes at the end of its section and a new section
    // at the end of the file, each section followed by a blank line.
    ini.Parse("[B]\nz=1\na=2\n[A]\nm=3\n");
    ini.Set("b", "N", "4");
    ini.Set("C", "x", "5");
    ini.Set("B", "Z", "6");
    EXPECT_EQ(ini.Serialize(), "[B]\nz=6\na=2\nN=4\n\n[A]\nm=3\n\n[C]\nx=5\n\n");

    TestEnvironment env;
    {
        TypedStore created;
        // Load returns false while the store's file does not exist yet.
        EXPECT_FALSE(created.Load()) << "no store yet";
        created.Set("S", "z", TypedStore::Dword(1));
        created.Set("S", "a", TypedStore::String("t"));
        ASSERT_TRUE(created.Save());
    }
    struct stat info = {};
    ASSERT_EQ(::stat(env.TypedStorePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new per-user store is private";
    TypedStore store;
    ASSERT_TRUE(store.Load());
    store.Set("s", "m", TypedStore::Qword(2));
    store.Set("T", "k", TypedStore::Dword(3));
    store.Set("S", "Z", TypedStore::Dword(4));
    ASSERT_TRUE(store.Save());
    // The typed output starts with one header line, quotes every name, writes dword, sz and qword
    // values as zero-padded hex, and puts no blank lines between sections; m lands in S after z
    // and a even though it was set under "s".
    EXPECT_EQ(TestEnvironment::ReadFile(env.TypedStorePath()),
              "# KIVRAN per-user settings: typed values by section\n"
              "[\"S\"]\n\"z\"=dword:00000004\n\"a\"=sz:\"t\"\n\"m\"=qword:0000000000000002\n"
              "[\"T\"]\n\"k\"=dword:00000003\n");
}

// The overview strip is shown unless a saved [Window] Overview=0 says otherwise, in either store.
TEST(SettingsFiles, TheOverviewIsShownByDefaultAndItsStateReadsBack) {
    for (int useRegistry : {0, 1}) {
        SCOPED_TRACE(useRegistry);
        TestEnvironment env;
        KivranSettings s = LoadFrom(env, useRegistry);
        EXPECT_EQ(s.overviewShown, 1);
        // Saving 0 and then 1 shows that the stored value, not the default, is what reads back.
        s.overviewShown = 0;
        SaveTo(env, useRegistry, s);
        EXPECT_EQ(LoadFrom(env, useRegistry).overviewShown, 0);
        s.overviewShown = 1;
        SaveTo(env, useRegistry, s);
        EXPECT_EQ(LoadFrom(env, useRegistry).overviewShown, 1);
    }
}

TEST(SettingsFiles, DefaultKeyTableWithCommandsFrom32768UpReadsBack) {
    TestEnvironment env;
    const std::vector<KeyRecord> defaults = CKeyTable::DefaultTable();
    bool highCommand = false;
    for (const KeyRecord& r : defaults) {
        highCommand = highCommand || r.command >= 32768;
    }
    ASSERT_TRUE(highCommand) << "the default table exercises commands above the signed 16-bit range";
    // Both stores must return the whole default table unchanged, high commands included, when
    // nothing has been saved in this environment.
    EXPECT_EQ(LoadFrom(env, 0).keyTable, defaults);
    EXPECT_EQ(LoadFrom(env, 1).keyTable, defaults);
}

} // namespace
