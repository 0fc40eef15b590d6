/*
 * Copies the program's settings between a KivranSettings object and a SettingsStore, one section
 * at a time: Config, Colors, Font, Window, Option, the MRU, Accel and StrongData lists, and Print.
 * Load first resets the object to a default-constructed one with symbol-file paths under the
 * executable directory. It then reads each key with the current field as its fallback, so a key
 * the store lacks keeps its default. Save writes the same keys, with a "Number" count ahead of
 * each list, so Load can read back what Save wrote. Fonts go through LoadFont and SaveFont, and
 * the three lists go through LoadLists and SaveLists.
 */
#include "settings/KivranSettings.h"

#include "settings/CKeyTable.h"
#include "settings/SettingsStore.h"

namespace {
// Number of text and background color pairs in the Colors section, indexed 0 to 5.
const int kColorCount = 6;
// Accel entry count used when the store has no Number; DefaultTable() must hold at least this many
// records, since LoadLists indexes it below this bound.
const int kDefaultKeyCount = 16;
// A hand-edited count far beyond any real list must not stall the start-up.
const int kMaxListEntries = 4096;

// Reads the section's "Number" key and caps it, so a stored 100000 yields 4096; a negative count
// passes through, and the loops using it then run zero times.
int ListCount(SettingsStore& s, const char* section, int def) {
    int n = s.ReadInt(section, "Number", def);
    return n > kMaxListEntries ? kMaxListEntries : n;
}
} // namespace

// Fields not assigned here keep LogFont's default-constructed values; the print default below
// assigns fewer fields.
LogFont KivranSettings::DefaultDisplayFont() {
    LogFont f;
    f.faceName = "ＭＳ ゴシック";
    f.charSet = 128;
    f.clipPrecision = 2;
    f.height = -16;
    f.outPrecision = 3;
    f.pitchAndFamily = 0x31;
    f.quality = 1;
    f.weight = 400;
    return f;
}

LogFont KivranSettings::DefaultPrintFont() {
    LogFont f;
    f.faceName = "ＭＳ 明朝";
    f.charSet = 128;
    f.height = -16;
    f.weight = 400;
    return f;
}

// The paths are joined with '/', so an empty directory gives "/KVRDLL.SYM".
void KivranSettings::SetPathDefaults(const std::string& executableDirectory) {
    dllSymbolFile = executableDirectory + "/KVRDLL.SYM";
    mmfSymbolFile = executableDirectory + "/KVRMMF.SYM";
}

// Any earlier state is discarded: the object is first replaced by defaults, so a second Load does
// not mix in values from the first.
void KivranSettings::Load(SettingsStore& s, const std::string& executableDirectory) {
    KivranSettings defaults;
    defaults.SetPathDefaults(executableDirectory);
    *this = defaults;

    mode = s.ReadInt("Config", "Mode", mode);
    dllFileName = s.ReadString("Config", "DLLFileName", dllFileName);
    readFuncName = s.ReadString("Config", "ReadFuncName", readFuncName);
    writeFuncName = s.ReadString("Config", "WriteFuncName", writeFuncName);
    dllMemorySize = s.ReadInt64("Config", "DLLMemorySize", dllMemorySize);
    dllSymbolFile = s.ReadString("Config", "DLLSymbolFile", dllSymbolFile);
    mmfName = s.ReadString("Config", "MMFName", mmfName);
    mutexName = s.ReadString("Config", "MutexName", mutexName);
    mmfMemorySize = s.ReadInt64("Config", "MMFMemorySize", mmfMemorySize);
    mmfSymbolFile = s.ReadString("Config", "MMFSymbolFile", mmfSymbolFile);
    elapse = s.ReadInt("Config", "Elapse", elapse);

    for (int i = 0; i < kColorCount; ++i) {
        // Colors are stored as signed 32-bit values and cast back, so the bits survive a round
        // trip: 0xFFFFFFFF is saved as -1 and reads back as 0xFFFFFFFF.
        textColor[i] = static_cast<uint32_t>(s.ReadInt("Colors", SettingsStore::IndexedKey("TextColor", i),
                                                       static_cast<int32_t>(textColor[i])));
        bkColor[i] = static_cast<uint32_t>(
            s.ReadInt("Colors", SettingsStore::IndexedKey("BkColor", i), static_cast<int32_t>(bkColor[i])));
    }

    LoadFont(s, "Font", displayFont);

    windowTop = s.ReadInt("Window", "Top", windowTop);
    windowBottom = s.ReadInt("Window", "Bottom", windowBottom);
    windowLeft = s.ReadInt("Window", "Left", windowLeft);
    windowRight = s.ReadInt("Window", "Right", windowRight);
    windowStyle = s.ReadInt("Window", "Style", windowStyle);
    // The three shown-flags are folded to 0 or 1, so a stored 5 becomes 1.
    inspectorShown = s.ReadInt("Window", "Inspector", inspectorShown) != 0 ? 1 : 0;
    overviewShown = s.ReadInt("Window", "Overview", overviewShown) != 0 ? 1 : 0;
    disasmShown = s.ReadInt("Window", "Disassembly", disasmShown) != 0 ? 1 : 0;
    disasmArch = s.ReadString("Window", "DisasmArch", disasmArch);
    // Only a stored 1 keeps syntax 1; any other value, such as 2, becomes 0.
    disasmSyntax = s.ReadInt("Window", "DisasmSyntax", disasmSyntax) == 1 ? 1 : 0;
    disasmBase = s.ReadInt64("Window", "DisasmBase", disasmBase);

    optionFlags = s.ReadInt("Option", "Option1", optionFlags);
    maxFileSizeForMemory = s.ReadInt64("Option", "MaxFileSizeForMemory", maxFileSizeForMemory);
    editDirect = s.ReadInt("Option", "EditDirect", editDirect) != 0 ? 1 : 0;
    maxUndoSize = s.ReadInt64("Option", "MaxUndoSize", maxUndoSize);
    // The language is stored here as read; Save writes 1 only for 1 and 0 for anything else.
    language = s.ReadInt("Option", "Language", language);
    macroDir = s.ReadString("Option", "MacroDir", macroDir);
    floatPrecision = s.ReadInt("Option", "Precision", floatPrecision);
    charSet = s.ReadInt("Option", "CharCodeSet", charSet);
    // Only bit 0 of SaveBit is kept, and the fallback is 0 whatever insertMode held: SaveBit 3
    // gives 1 and SaveBit 2 gives 0.
    insertMode = s.ReadInt("Option", "SaveBit", 0) & 1;
    detectFormat = s.ReadInt("Option", "DetectFormat", detectFormat) != 0 ? 1 : 0;

    LoadLists(s);

    LoadFont(s, "Print", printFont);
    // The stored value is truncated to 16 bits.
    betweenLine = static_cast<int16_t>(s.ReadInt("Print", "BetweenLine", betweenLine));
    for (int i = 0; i < 4; ++i) {
        margin[i] =
            static_cast<int16_t>(s.ReadInt("Print", SettingsStore::IndexedKey("Margin", i), margin[i]));
    }
}

// The font is reset before reading, so fields with no key fall back to the incoming values
// captured in defaults. Byte-sized fields keep only their low 8 bits, so a Charset of 300 becomes
// 44. The face name passes through FitFaceName on load, as it does on save.
void KivranSettings::LoadFont(SettingsStore& s, const char* section, LogFont& font) {
    // Every field comes from the section; a key the section lacks keeps the value the description had.
    const LogFont defaults = font;
    font = LogFont();
    font.faceName = LogFont::FitFaceName(s.ReadString(section, "Facename", defaults.faceName));
    font.charSet = static_cast<uint8_t>(s.ReadInt(section, "Charset", defaults.charSet));
    font.clipPrecision = static_cast<uint8_t>(s.ReadInt(section, "ClipPresicion", defaults.clipPrecision));
    font.height = s.ReadInt(section, "Height", defaults.height);
    font.italic = static_cast<uint8_t>(s.ReadInt(section, "Italic", defaults.italic));
    font.outPrecision = static_cast<uint8_t>(s.ReadInt(section, "OutPrecision", defaults.outPrecision));
    font.pitchAndFamily = static_cast<uint8_t>(s.ReadInt(section, "Pitch", defaults.pitchAndFamily));
    font.quality = static_cast<uint8_t>(s.ReadInt(section, "Quality", defaults.quality));
    font.weight = s.ReadInt(section, "Weight", defaults.weight);
    font.width = s.ReadInt(section, "Width", defaults.width);
}

// Each list is cleared before it is filled, so a repeated load replaces entries instead of
// appending to them.
void KivranSettings::LoadLists(SettingsStore& s) {
    recentFiles.clear();
    int mruCount = ListCount(s, "MRU", 0);
    for (int i = 0; i < mruCount; ++i) {
        std::string path = s.ReadString("MRU", SettingsStore::IndexedKey("MRU", i), std::string());
        // Empty paths are dropped, so the list can come out shorter than Number, and later entries
        // move down to lower indexes on the next save.
        if (!path.empty()) {
            recentFiles.push_back(path);
        }
    }

    keyTable.clear();
    const std::vector<KeyRecord> defaults = CKeyTable::DefaultTable();
    // With no stored Number, 16 entries are read. Entries past the default table fall back to zero
    // flags, zero key and zero command.
    int keyCount = ListCount(s, "Accel", kDefaultKeyCount);
    for (int i = 0; i < keyCount; ++i) {
        int32_t defFlags = i < kDefaultKeyCount ? defaults[i].flags : 0;
        // command × 65536 + key, formed in 32 unsigned bits: commands from 32768 up do not fit a signed
        // product.
        uint32_t defKeyCmd =
            i < kDefaultKeyCount ? (static_cast<uint32_t>(defaults[i].command) << 16) | defaults[i].key : 0;
        // ReadInt takes a signed default, so the packed value is reinterpreted: command 0x8001
        // with key 0x41 packs to 0x80010041, a negative int32.
        int32_t defCmd = static_cast<int32_t>(defKeyCmd);
        int32_t flags = s.ReadInt("Accel", SettingsStore::IndexedKey("fVirt", i), defFlags);
        uint32_t keyCmd =
            static_cast<uint32_t>(s.ReadInt("Accel", SettingsStore::IndexedKey("KeyCmd", i), defCmd));
        KeyRecord r;
        // The stored value is split again: the low 16 bits give the key, the high 16 bits give the
        // command, and only the low 8 bits of the flags are kept.
        r.flags = static_cast<uint8_t>(flags & 0xFF);
        r.key = static_cast<uint16_t>(keyCmd & 0xFFFF);
        r.command = static_cast<uint16_t>(keyCmd >> 16);
        keyTable.push_back(r);
    }

    // Every StrongData field defaults to 0 when its key is missing.
    strongData.clear();
    int strongCount = ListCount(s, "StrongData", 0);
    for (int i = 0; i < strongCount; ++i) {
        ColorValueRecord r;
        r.value = static_cast<uint32_t>(s.ReadInt("StrongData", SettingsStore::IndexedKey("Value", i), 0));
        r.mask = static_cast<uint32_t>(s.ReadInt("StrongData", SettingsStore::IndexedKey("Mask", i), 0));
        r.size = static_cast<uint8_t>(s.ReadInt("StrongData", SettingsStore::IndexedKey("Size", i), 0));
        r.textColor =
            static_cast<uint32_t>(s.ReadInt("StrongData", SettingsStore::IndexedKey("TextColor", i), 0));
        r.bkColor =
            static_cast<uint32_t>(s.ReadInt("StrongData", SettingsStore::IndexedKey("BkColor", i), 0));
        strongData.push_back(r);
    }
}

// When displayFaceInUse is non-empty, it is written as the display font's face name in place of
// the face held in displayFont.
void KivranSettings::Save(SettingsStore& s, const std::string& displayFaceInUse) const {
    s.WriteInt("Config", "Mode", mode);
    s.WriteString("Config", "DLLFileName", dllFileName);
    s.WriteString("Config", "ReadFuncName", readFuncName);
    s.WriteString("Config", "WriteFuncName", writeFuncName);
    s.WriteInt64("Config", "DLLMemorySize", dllMemorySize);
    s.WriteString("Config", "DLLSymbolFile", dllSymbolFile);
    s.WriteString("Config", "MMFName", mmfName);
    s.WriteString("Config", "MutexName", mutexName);
    s.WriteInt64("Config", "MMFMemorySize", mmfMemorySize);
    s.WriteString("Config", "MMFSymbolFile", mmfSymbolFile);
    s.WriteInt("Config", "Elapse", elapse);

    for (int i = 0; i < kColorCount; ++i) {
        s.WriteInt("Colors", SettingsStore::IndexedKey("TextColor", i), static_cast<int32_t>(textColor[i]));
        s.WriteInt("Colors", SettingsStore::IndexedKey("BkColor", i), static_cast<int32_t>(bkColor[i]));
    }

    SaveFont(s, "Font", displayFont, displayFaceInUse.empty() ? displayFont.faceName : displayFaceInUse);

    s.WriteInt("Window", "Top", windowTop);
    s.WriteInt("Window", "Bottom", windowBottom);
    s.WriteInt("Window", "Left", windowLeft);
    s.WriteInt("Window", "Right", windowRight);
    s.WriteInt("Window", "Style", windowStyle);
    s.WriteInt("Window", "Inspector", inspectorShown);
    s.WriteInt("Window", "Overview", overviewShown);
    s.WriteInt("Window", "Disassembly", disasmShown);
    s.WriteString("Window", "DisasmArch", disasmArch);
    s.WriteInt("Window", "DisasmSyntax", disasmSyntax);
    s.WriteInt64("Window", "DisasmBase", disasmBase);

    s.WriteInt("Option", "Option1", optionFlags);
    s.WriteInt64("Option", "MaxFileSizeForMemory", maxFileSizeForMemory);
    s.WriteInt("Option", "EditDirect", editDirect);
    s.WriteInt64("Option", "MaxUndoSize", maxUndoSize);
    // Any language other than 1 is written as 0.
    s.WriteInt("Option", "Language", language == 1 ? 1 : 0);
    s.WriteString("Option", "MacroDir", macroDir);
    s.WriteInt("Option", "Precision", floatPrecision);
    s.WriteInt("Option", "CharCodeSet", charSet);
    // Only the insert-mode bit is written into SaveBit, which matches the single bit that Load
    // reads back.
    s.WriteInt("Option", "SaveBit", insertMode ? 1 : 0);
    s.WriteInt("Option", "DetectFormat", detectFormat ? 1 : 0);

    SaveLists(s);

    SaveFont(s, "Print", printFont, printFont.faceName);
    s.WriteInt("Print", "BetweenLine", betweenLine);
    for (int i = 0; i < 4; ++i) {
        s.WriteInt("Print", SettingsStore::IndexedKey("Margin", i), margin[i]);
    }
}

// The face is passed separately from the font so that the caller can store a face other than the
// one held in the description; it is fitted with FitFaceName as on load.
void KivranSettings::SaveFont(SettingsStore& s, const char* section, const LogFont& font,
                              const std::string& face) {
    s.WriteString(section, "Facename", LogFont::FitFaceName(face));
    s.WriteInt(section, "Charset", font.charSet);
    s.WriteInt(section, "ClipPresicion", font.clipPrecision);
    s.WriteInt(section, "Height", font.height);
    s.WriteInt(section, "Italic", font.italic);
    s.WriteInt(section, "OutPrecision", font.outPrecision);
    s.WriteInt(section, "Pitch", font.pitchAndFamily);
    s.WriteInt(section, "Quality", font.quality);
    s.WriteInt(section, "Weight", font.weight);
    s.WriteInt(section, "Width", font.width);
}

// Each list writes its Number as its current size, then its entries at indexes 0 to size-1, in the
// same key layout that LoadLists reads.
void KivranSettings::SaveLists(SettingsStore& s) const {
    s.WriteInt("MRU", "Number", static_cast<int32_t>(recentFiles.size()));
    for (size_t i = 0; i < recentFiles.size(); ++i) {
        s.WriteString("MRU", SettingsStore::IndexedKey("MRU", static_cast<int>(i)), recentFiles[i]);
    }

    s.WriteInt("Accel", "Number", static_cast<int32_t>(keyTable.size()));
    for (size_t i = 0; i < keyTable.size(); ++i) {
        const KeyRecord& r = keyTable[i];
        s.WriteInt("Accel", SettingsStore::IndexedKey("fVirt", static_cast<int>(i)), r.flags);
        // Packs the command into the high 16 bits and the key into the low 16 bits, the inverse of
        // the split in LoadLists.
        s.WriteInt("Accel", SettingsStore::IndexedKey("KeyCmd", static_cast<int>(i)),
                   static_cast<int32_t>((static_cast<uint32_t>(r.command) << 16) | r.key));
    }

    s.WriteInt("StrongData", "Number", static_cast<int32_t>(strongData.size()));
    for (size_t i = 0; i < strongData.size(); ++i) {
        const ColorValueRecord& r = strongData[i];
        int idx = static_cast<int>(i);
        s.WriteInt("StrongData", SettingsStore::IndexedKey("Value", idx), static_cast<int32_t>(r.value));
        s.WriteInt("StrongData", SettingsStore::IndexedKey("Mask", idx), static_cast<int32_t>(r.mask));
        s.WriteInt("StrongData", SettingsStore::IndexedKey("Size", idx), r.size);
        s.WriteInt("StrongData", SettingsStore::IndexedKey("TextColor", idx),
                   static_cast<int32_t>(r.textColor));
        s.WriteInt("StrongData", SettingsStore::IndexedKey("BkColor", idx), static_cast<int32_t>(r.bkColor));
    }
}
