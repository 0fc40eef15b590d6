/*
 * Checks that the settings survive a save and a load through both back ends, the INI file and the
 * typed store, and that both keep the formats and limits they are meant to have. Each test builds
 * a TestEnvironment, so the INI path and the typed store sit in a private temporary folder.
 * LoadFrom and SaveTo open a fresh SettingsStore for each pass, so every round trip really goes
 * through the files. The useRegistry argument picks the back end: 0 is the INI file and 1 is the
 * typed store. The last test checks the INI parser on its own.
 */
#include "support/TestEnvironment.h"

#include "settings/CKeyTable.h"
#include "settings/IniFile.h"
#include "settings/KivranSettings.h"
#include "settings/SettingsStore.h"
#include "settings/TypedStore.h"

#include <gtest/gtest.h>

namespace {

// Load receives the program folder because the path defaults, such as the DLL symbol file, are
// built from it.
KivranSettings LoadFrom(const TestEnvironment& env, int useRegistry) {
    SettingsStore store;
    store.Open(useRegistry, env.IniPath());
    KivranSettings s;
    s.Load(store, env.exeDir);
    return s;
}

// The face name in use is passed separately from the settings; here it is simply the stored one.
void SaveTo(const TestEnvironment& env, int useRegistry, const KivranSettings& s) {
    SettingsStore store;
    store.Open(useRegistry, env.IniPath());
    // Close is called explicitly, so the data has been written before the caller loads it again.
    s.Save(store, s.displayFont.faceName);
    store.Close();
}

// Every field changed from its default, so that a round trip proves each key is written and read back.
KivranSettings NonDefaultSettings() {
    // Each value differs from the default, so a key that is not written or not read shows up as a
    // mismatch in ExpectSame.
    KivranSettings s;
    s.mode = 2;
    s.dllFileName = "/opt/lib/libmem.so";
    s.readFuncName = "ReadMem";
    s.writeFuncName = "WriteMem";
    // 5000000000 needs more than 32 bits, so it tests the 64-bit path of both stores.
    s.dllMemorySize = 5000000000LL;
    s.dllSymbolFile = "/tmp/a b/KVRDLL.SYM";
    s.mmfName = "Block";
    s.mutexName = "";
    s.mmfMemorySize = 4096;
    s.mmfSymbolFile = "/tmp/x.SYM";
    s.elapse = 250;
    for (int i = 0; i < 6; ++i) {
        // For i = 0 this gives 0x010203, which is 66051. The INI test below looks for exactly that
        // line.
        s.textColor[i] = 0x010203u * (i + 1);
        s.bkColor[i] = 0x102030u * (i + 1);
    }
    s.displayFont.faceName = "Noto Sans Mono CJK JP";
    s.displayFont.height = -20;
    s.displayFont.weight = 700;
    s.displayFont.italic = 1;
    s.displayFont.charSet = 0;
    s.windowLeft = 10;
    s.windowTop = 20;
    s.windowRight = 810;
    s.windowBottom = 620;
    s.windowStyle = KivranSettings::kMaximizedStyle;
    s.inspectorShown = 1;
    s.disasmShown = 1;
    s.disasmArch = "mips32be";
    s.disasmSyntax = 1;
    // The value is a negative 64-bit number once it is reinterpreted as signed, so it tests that
    // the sign survives the round trip.
    s.disasmBase = static_cast<int64_t>(0xFFFFFFFF80000000ULL);
    s.optionFlags = 0x3F;
    s.maxFileSizeForMemory = 123456789012LL;
    s.maxUndoSize = 2000;
    s.language = 1;
    s.macroDir = "/home/user/マクロ";
    s.floatPrecision = 7;
    s.charSet = 1;
    s.insertMode = 1;
    s.recentFiles = {"/a/one.bin", "/b/二.bin"};
    // The second record ties command 32819 (0x8033) to key 0x41. The INI test expects
    // KeyCmd[1]=-2144141247, which is 0x80330041 read as a signed 32-bit number.
    s.keyTable = {{0x09, 'Q', 32816}, {0x1D, 0x41, 32819}};
    s.strongData = {{0x11270003u, 0xFF0FF0FFu, 4, 0x0000FF, 0xFF000000u}};
    s.printFont.faceName = "Serif";
    s.printFont.height = -12;
    s.betweenLine = 9;
    s.margin = {{1, 2, 3, 4}};
    return s;
}

// pitchAndFamily is compared even though NonDefaultSettings leaves it alone, so its default must
// also survive a round trip.
void ExpectSame(const KivranSettings& a, const KivranSettings& b) {
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.dllFileName, b.dllFileName);
    EXPECT_EQ(a.readFuncName, b.readFuncName);
    EXPECT_EQ(a.writeFuncName, b.writeFuncName);
    EXPECT_EQ(a.dllMemorySize, b.dllMemorySize);
    EXPECT_EQ(a.dllSymbolFile, b.dllSymbolFile);
    EXPECT_EQ(a.mmfName, b.mmfName);
    EXPECT_EQ(a.mutexName, b.mutexName);
    EXPECT_EQ(a.mmfMemorySize, b.mmfMemorySize);
    EXPECT_EQ(a.mmfSymbolFile, b.mmfSymbolFile);
    EXPECT_EQ(a.elapse, b.elapse);
    EXPECT_EQ(a.textColor, b.textColor);
    EXPECT_EQ(a.bkColor, b.bkColor);
    EXPECT_EQ(a.displayFont.faceName, b.displayFont.faceName);
    EXPECT_EQ(a.displayFont.height, b.displayFont.height);
    EXPECT_EQ(a.displayFont.weight, b.displayFont.weight);
    EXPECT_EQ(a.displayFont.italic, b.displayFont.italic);
    EXPECT_EQ(a.displayFont.charSet, b.displayFont.charSet);
    EXPECT_EQ(a.displayFont.pitchAndFamily, b.displayFont.pitchAndFamily);
    EXPECT_EQ(a.windowLeft, b.windowLeft);
    EXPECT_EQ(a.windowTop, b.windowTop);
    EXPECT_EQ(a.windowRight, b.windowRight);
    EXPECT_EQ(a.windowBottom, b.windowBottom);
    EXPECT_EQ(a.windowStyle, b.windowStyle);
    EXPECT_EQ(a.inspectorShown, b.inspectorShown);
    EXPECT_EQ(a.disasmShown, b.disasmShown);
    EXPECT_EQ(a.disasmArch, b.disasmArch);
    EXPECT_EQ(a.disasmSyntax, b.disasmSyntax);
    EXPECT_EQ(a.disasmBase, b.disasmBase);
    EXPECT_EQ(a.optionFlags, b.optionFlags);
    EXPECT_EQ(a.maxFileSizeForMemory, b.maxFileSizeForMemory);
    EXPECT_EQ(a.maxUndoSize, b.maxUndoSize);
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.macroDir, b.macroDir);
    EXPECT_EQ(a.floatPrecision, b.floatPrecision);
    EXPECT_EQ(a.charSet, b.charSet);
    EXPECT_EQ(a.insertMode, b.insertMode);
    EXPECT_EQ(a.recentFiles, b.recentFiles);
    EXPECT_EQ(a.keyTable, b.keyTable);
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of the shorter list.
    ASSERT_EQ(a.strongData.size(), b.strongData.size());
    for (size_t i = 0; i < a.strongData.size(); ++i) {
        EXPECT_EQ(a.strongData[i].value, b.strongData[i].value);
        EXPECT_EQ(a.strongData[i].mask, b.strongData[i].mask);
        EXPECT_EQ(a.strongData[i].size, b.strongData[i].size);
        EXPECT_EQ(a.strongData[i].textColor, b.strongData[i].textColor);
        EXPECT_EQ(a.strongData[i].bkColor, b.strongData[i].bkColor);
    }
    EXPECT_EQ(a.printFont.faceName, b.printFont.faceName);
    EXPECT_EQ(a.printFont.height, b.printFont.height);
    EXPECT_EQ(a.betweenLine, b.betweenLine);
    EXPECT_EQ(a.margin, b.margin);
}

TEST(SettingsStore, NothingStoredGivesEveryDefault) {
    // The same defaults are expected from an empty INI file and from an empty typed store.
    for (int useRegistry : {0, 1}) {
        TestEnvironment env;
        KivranSettings s = LoadFrom(env, useRegistry);
        KivranSettings expected;
        // The expected object gets the same folder-based defaults and the default key table that
        // Load supplies, because a plain KivranSettings does not carry them.
        expected.SetPathDefaults(env.exeDir);
        expected.keyTable = CKeyTable::DefaultTable();
        ExpectSame(s, expected);
        EXPECT_EQ(s.displayFont.faceName, "ＭＳ ゴシック");
        EXPECT_EQ(s.printFont.faceName, "ＭＳ 明朝");
        EXPECT_EQ(s.dllSymbolFile, env.exeDir + "/KVRDLL.SYM");
        EXPECT_EQ(s.keyTable.size(), 16u);
        EXPECT_EQ(s.bkColor[0], 0xA00000u);
        EXPECT_EQ(s.textColor[3], 0x000000u);
    }
}

// SCOPED_TRACE tags every failure with the back end: 0 for the INI file and 1 for the typed store.
TEST(SettingsStore, EveryKeySurvivesARoundTripThroughBothStores) {
    for (int useRegistry : {0, 1}) {
        SCOPED_TRACE(useRegistry);
        TestEnvironment env;
        const KivranSettings written = NonDefaultSettings();
        SaveTo(env, useRegistry, written);
        ExpectSame(LoadFrom(env, useRegistry), written);
    }
}

TEST(SettingsStore, SettingsFileHoldsTheKeysVerbatimInUtf8) {
    TestEnvironment env;
    SaveTo(env, 0, NonDefaultSettings());
    const std::string text = env.ReadIni();
    // Some entries stop at "=" because only the key's presence is checked, not its value.
    for (const char* line : {"[Config]",
                             "Mode=2",
                             "DLLMemorySize=5000000000",
                             "[Colors]",
                             "TextColor[0]=66051",
                             "BkColor[5]=",
                             "[Font]",
                             "ClipPresicion=",
                             "[Accel]",
                             "Number=2",
                             "fVirt[1]=29",
                             "KeyCmd[1]=-2144141247",
                             "[MRU]",
                             "MRU[1]=/b/二.bin",
                             "[StrongData]",
                             "Mask[0]=",
                             "[Print]",
                             "Margin[3]=4",
                             "BetweenLine=9",
                             "MacroDir=/home/user/マクロ"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Bracketed key names such as TextColor[0] must be written as they are; a percent-encoded
    // bracket would break older readers of the file.
    EXPECT_EQ(text.find("%5B"), std::string::npos);
}

TEST(SettingsStore, TypedStoreKeepsDwordQwordAndStringApart) {
    TestEnvironment env;
    SaveTo(env, 1, NonDefaultSettings());
    const std::string text = TestEnvironment::ReadFile(env.TypedStorePath());
    // Each value type keeps its own tag: Mode is a dword, 5000000000 is the qword
    // 000000012a05f200, and strings are sz.
    EXPECT_NE(text.find("\"Mode\"=dword:00000002"), std::string::npos);
    EXPECT_NE(text.find("\"DLLMemorySize\"=qword:000000012a05f200"), std::string::npos);
    EXPECT_NE(text.find("\"MMFName\"=sz:\"Block\""), std::string::npos);
    EXPECT_NE(text.find("\"Number\"=dword:"), std::string::npos);

    // Queries behave like registry queries of a fixed buffer size.
    SettingsStore store;
    store.Open(1, env.IniPath());
    // Reading a qword into a 4-byte int fails as a whole and gives back the default of 77, not a
    // truncated value.
    EXPECT_EQ(store.ReadInt("Config", "DLLMemorySize", 77), 77); // 8 bytes do not fit 4
    // A dword read as a 64-bit value succeeds and gives 2.
    EXPECT_EQ(store.ReadInt64("Config", "Mode", 0), 2);          // 4 bytes fill the low half
    EXPECT_EQ(store.ReadString("Config", "Missing", "dflt"), "dflt");
}

// The flag itself always lives in the typed store, whichever back end the settings use. It is
// stored at the root, under an empty section.
TEST(SettingsStore, UseRegistryLivesInTheTypedStoreAsDword) {
    TestEnvironment env;
    EXPECT_EQ(SettingsStore::ReadUseRegistry(), 0);
    SettingsStore::WriteUseRegistry(1);
    EXPECT_EQ(SettingsStore::ReadUseRegistry(), 1);
    // A value of another type counts as 0.
    TypedStore store;
    store.Load();
    // The flag is written back as the string "1" through a raw TypedStore. Only a dword counts, so
    // the reader returns 0.
    store.Set("", "UseRegistry", TypedStore::String("1"));
    store.Save();
    EXPECT_EQ(SettingsStore::ReadUseRegistry(), 0);
}

struct AccelCase {
    const char* ini;
    size_t expectedCount;
};

TEST(SettingsStore, AccelCountsDecideTheKeyTable) {
    // Number=0 gives an empty table and Number=20 gives twenty entries. With no [Accel] section,
    // the table is the 16 defaults.
    const AccelCase cases[] = {
        {"[Accel]\nNumber=0\n", 0},
        {"[Accel]\nNumber=20\n", 20},
        {"", 16},
    };
    for (const AccelCase& c : cases) {
        TestEnvironment env;
        env.WriteIni(c.ini);
        KivranSettings s = LoadFrom(env, 0);
        ASSERT_EQ(s.keyTable.size(), c.expectedCount) << c.ini;
        // When Number is larger than the 16 defaults and holds no entries, the defaults fill the
        // front and all-zero records fill the rest.
        if (c.expectedCount == 20) {
            const auto defaults = CKeyTable::DefaultTable();
            for (int i = 0; i < 16; ++i) {
                EXPECT_EQ(s.keyTable[i], defaults[i]);
            }
            for (int i = 16; i < 20; ++i) {
                EXPECT_EQ(s.keyTable[i], (KeyRecord{0, 0, 0}));
            }
        }
    }
}

TEST(SettingsStore, EmptyRecentFileEntriesAreSkipped) {
    TestEnvironment env;
    // Number=4 is read as four slots. MRU[1] is empty and MRU[2] is missing, so only /x/a and /x/d
    // remain, in slot order.
    env.WriteIni("[MRU]\nNumber=4\nMRU[0]=/x/a\nMRU[1]=\nMRU[3]=/x/d\n");
    EXPECT_EQ(LoadFrom(env, 0).recentFiles, (std::vector<std::string>{"/x/a", "/x/d"}));
}

TEST(SettingsStore, HandWrittenWindowsFileLoads) {
    TestEnvironment env;
    // CR LF line ends, spaces around "=", a quoted value, lower-case names, and a face name in code page 932.
    std::string text =
        "[font]\r\nHeight = -20\r\nFacename=\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e\r\n"
        "[Config]\r\nDLLFileName=\"C:\\kvr\\KVRDLL.DLL\"\r\nelapse=50\r\n[Option]\r\nLanguage=7\r\n";
    // The face name arrives as code page 932 bytes and must load as the UTF-8 name the assertion
    // expects. Section and key names match whatever their case.
    env.WriteIni(text);
    KivranSettings s = LoadFrom(env, 0);
    EXPECT_EQ(s.displayFont.height, -20);
    EXPECT_EQ(s.displayFont.faceName, "ＭＳ ゴシック");
    EXPECT_EQ(s.dllFileName, "C:\\kvr\\KVRDLL.DLL");
    EXPECT_EQ(s.elapse, 50);
    // The loader keeps an out-of-range language as it is, so 7 comes back as 7.
    EXPECT_EQ(s.language, 7); // clamped when the window is created
    // The file has no Weight key, so the default weight of 400 is kept.
    EXPECT_EQ(s.displayFont.weight, 400);
}

TEST(SettingsStore, LongStringsAreCutToTheProfileBuffer) {
    TestEnvironment env;
    std::string longName(300, 'x');
    env.WriteIni("[Config]\nMMFName=" + longName + "\n");
    // Reading from the INI file truncates a 300-character value to its first 254 characters.
    EXPECT_EQ(LoadFrom(env, 0).mmfName, std::string(254, 'x'));
    // The typed store refuses a value longer than its buffer and keeps the default.
    SettingsStore store;
    store.Open(1, env.IniPath());
    // Writing the same 300-character value to the typed store through WriteString is refused. The
    // load that follows falls back to the default name.
    store.WriteString("Config", "MMFName", longName);
    store.Close();
    EXPECT_EQ(LoadFrom(env, 1).mmfName, "KVRMMF");
}

TEST(SettingsStore, ShutdownWritesTheFaceActuallyInUse) {
    TestEnvironment env;
    SettingsStore store;
    store.Open(0, env.IniPath());
    // A default settings object is saved with a different face, so loading back proves it is the
    // second argument of Save that is stored, not displayFont.
    KivranSettings().Save(store, "Noto Sans Mono CJK JP");
    store.Close();
    EXPECT_EQ(LoadFrom(env, 0).displayFont.faceName, "Noto Sans Mono CJK JP");
}

TEST(IniFile, FirstOccurrenceWinsAndSectionsAreCaseInsensitive) {
    IniFile ini;
    // The keys k and K are the same key, so the first value, 1, wins. The sections [A] and [a]
    // merge, so j is found under "A".
    ini.Parse("[A]\nk=1\nK=2\n[a]\nj=3\n; comment\n");
    std::string v;
    ASSERT_TRUE(ini.Get("a", "K", v));
    EXPECT_EQ(v, "1");
    ASSERT_TRUE(ini.Get("A", "J", v));
    EXPECT_EQ(v, "3");
    EXPECT_FALSE(ini.Get("B", "k", v));
}

} // namespace
