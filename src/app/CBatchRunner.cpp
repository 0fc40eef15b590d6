/*
 * Runs the editor without a window: the command line becomes BatchOptions through a table of
 * option specs, and the data comes from DATA or from a process's memory. The named or located
 * symbol file runs first, then the macro, both through CScriptRun with a CBatchScriptHost on the
 * given streams. Only when both end without error does the one requested tool run (find-all, hash,
 * diff, stats, disasm or regions). The dumps, --save and --print-pdf run after the tool whether or
 * not a script failed. Exit status 0 is success, 1 a script error or differing files, 2 bad usage
 * or a file or process that cannot be read or written.
 */
#include "app/CBatchRunner.h"

#include "app/CBatchScriptHost.h"
#include "binding/CKvrVMan.h"
#include "binding/CScriptRun.h"
#include "binding/CSymbolDump.h"
#include "binding/CSymbolFileLocator.h"
#include "binding/SymbolFileChoice.h"
#include "data/CDataStore.h"
#include "data/CDisassembler.h"
#include "data/CRowLayout.h"
#include "data/FileCompare.h"
#include "data/ProcessDenialText.h"
#include "data/RegionScan.h"
#include "data/SearchPattern.h"
#include "data/StoreDigest.h"
#include "data/StoreStatistics.h"
#include "data/ValueFormat.h"
#include "data/ValueParse.h"
#include "engine/EngineErrors.h"
#include "engine/ScriptFile.h"
#include "engine/VariableDump.h"
#include "platform/CDigest.h"
#include "platform/CodePage932.h"
#include "platform/ExecutablePath.h"
#include "print/CPrintDocument.h"
#include "settings/KivranSettings.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPrinter>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <ostream>
#include <sys/stat.h>

namespace {

// The usage text is written after each parse error and, on its own, for --help.
const char kUsage[] =
    "usage: kivran --batch [--lang en|ja] [--symbols FILE.SYM | --no-symbols] [--show-symbol-file]\n"
    "                      [--macro FILE.mac] [--print-pdf OUT.pdf] [--print-vars]\n"
    "                      [--dump-symbols] [--json] [--save OUT] [DATA]\n"
    "                      [--code-sections]\n"
    "       kivran --batch [--macro FILE.mac] --stats [--blocks N] DATA\n"
    "       kivran --batch [--macro FILE.mac] --disasm ARCH OFFSET LENGTH [--base ADDR] DATA\n"
    "       kivran --batch --pid PID [--base ADDR] [--macro FILE.mac]\n"
    "                      [--regions | --find-all TYPE VALUE | --hash ALG --range START LENGTH]\n"
    "  DATA            the file to open (none: an empty buffer)\n"
    "  --symbols FILE  the symbol file to run (default: the extension of DATA + \".SYM\" from the symbol\n"
    "                  directory, when it exists: the MacroDir setting, else the program's directory\n"
    "                  when it holds symbol files, else the installed <prefix>/share/kivran; when the\n"
    "                  extension has none there, the symbol file of the format DATA's bytes show,\n"
    "                  unless the setting DetectFormat is 0)\n"
    "  --no-symbols    run no symbol file\n"
    "  --show-symbol-file\n"
    "                  first print the line \"symbol file: FILE\" naming the symbol file that runs\n"
    "                  (\"none\" when none runs)\n"
    "  --macro FILE    the macro to run after the symbol file\n"
    "  --print-vars    print the macro's variables after it ran\n"
    "  --dump-symbols  print the rows of the SYMBOL view (address, name, cells in hexadecimal)\n"
    "  --json          print the symbol table as a JSON array\n"
    "  --code-sections print the machine code the symbol file names with CodeSection(, one section per\n"
    "                  line: the architecture, the offset, the size and the address, tab-separated,\n"
    "                  the numbers as 0x and upper-case hexadecimal digits\n"
    "  --save OUT      write the data as the scripts left it to OUT\n"
    "  --print-pdf OUT write the printout of the data to the PDF file OUT: A4 pages with the saved\n"
    "                  margins, line spacing and print font, in SYMBOL rows when symbols are declared\n"
    "  --find-all TYPE VALUE\n"
    "                  print the offset of every occurrence of VALUE in DATA, one per line as 0x and\n"
    "                  upper-case hexadecimal digits, overlapping ones included; TYPE is hex, char, uchar,\n"
    "                  short, ushort, long, ulong, float, double or text, numbers in the byte order the\n"
    "                  scripts leave (little endian unless a symbol file says otherwise); a VALUE that\n"
    "                  does not parse prints the parse error with exit status 2\n"
    "  --hash ALG      print the digest of DATA in lower-case hexadecimal, two blanks and DATA, as\n"
    "                  sha256sum, b2sum and xxhsum do; ALG is md5, sha1, sha224, sha256, sha384, sha512,\n"
    "                  sha3-256, sha3-512, blake2b512, blake2s256, xxh64, xxh128 (XXH3) or crc32\n"
    "  --diff OTHER    print each run of bytes where DATA and the file OTHER differ as \"0xSTART "
    "0xLENGTH\",\n"
    "                  then \"size 0xN 0xM\" (N of DATA, M of OTHER) when the sizes differ; exit status 0\n"
    "                  when equal, 1 when they differ, 2 when either cannot be read\n"
    "  --stats [--blocks N]\n"
    "                  print one JSON object {\"size\": S, \"entropy\": E, \"histogram\": [256 counts],\n"
    "                  \"blocks\": [{\"offset\": O, \"size\": Z, \"entropy\": E}, ...]}: N blocks (default "
    "256,\n"
    "                  at most 1048576), block i from floor(i*S/N) up to floor((i+1)*S/N), S blocks of one\n"
    "                  byte when S < N, none when S is 0; Shannon entropy in bits per byte\n"
    "  --disasm ARCH OFFSET LENGTH [--base ADDR]\n"
    "                  print the machine code of DATA from OFFSET over LENGTH bytes (stopping at the end\n"
    "                  of the data) one instruction per line: 0x and the address in upper-case\n"
    "                  hexadecimal, a tab, the bytes as lower-case hexadecimal pairs separated by blanks,\n"
    "                  a tab, the mnemonic and operands (Intel syntax for x86); bytes that do not decode\n"
    "                  are shown as .byte. ARCH is x86-16, x86-32, x86-64, arm, armbe, thumb, thumbbe,\n"
    "                  arm64, mips32, mips32be, mips64, mips64be, ppc32be, ppc64, ppc64le, sparc,\n"
    "                  sparcv9, systemz or m68k; ADDR is the address of OFFSET (default: OFFSET);\n"
    "                  numbers in C syntax (0x.. or decimal). An unknown ARCH or an OFFSET past the\n"
    "                  end of the data: exit status 2\n"
    "  --pid PID       use the memory of the running process PID as DATA (it is never stopped); the\n"
    "                  macro's offsets count from the address ADDR of --base (default: the start of the\n"
    "                  first mapping), Write( writes into the process and a write that does not land is a\n"
    "                  script error naming the cause; a process that cannot be opened prints the cause\n"
    "                  with exit status 2. Addresses are printed as 0x and upper-case hexadecimal digits\n"
    "  --regions       with --pid: print one line per mapping, \"0xSTART 0xEND PERMS PATH\" (PATH empty\n"
    "                  for an anonymous mapping)\n"
    "                  --find-all with --pid prints the addresses of the hits in the readable mappings\n"
    "  --range START LENGTH\n"
    "                  with --hash: digest only LENGTH bytes from START (an offset of DATA, or an address\n"
    "                  with --pid, then printed with \"pid PID\" after the digest); a byte that cannot be\n"
    "                  read gives exit status 2\n"
    "--find-all, --hash, --diff, --stats and --disasm need DATA and look at the data as the macro left it\n"
    "(and the symbol file, when one is named with --symbols: none runs by itself for them).\n"
    "Message boxes print their text on standard output; prompts read standard input. A script error is\n"
    "reported on standard error with exit status 1; an error in the symbol file stops before the macro, but\n"
    "--dump-symbols, --json, --save and --print-pdf still show and write what there is. Exit status 2: bad\n"
    "usage, or DATA, a named symbol or macro file cannot be read, or an OUT cannot be written.\n";

// What the command line asks for.
struct BatchOptions {
    // Set from the single positional argument once parsing ends; empty means no data file.
    std::string data;
    std::string symbols;
    bool noSymbols = false;
    bool showSymbolFile = false;
    std::string macro;
    bool printVars = false;
    bool dumpSymbols = false;
    bool json = false;
    bool codeSections = false;
    std::string save;
    std::string printPdf;
    std::string findAllType;
    std::string findAllValue;
    std::string hash;
    std::string diff;
    // The byte statistics and the number of blocks of the entropy list.
    bool stats = false;
    // Accepted range 1 to kMaxStatisticsParts, checked by the --blocks spec.
    uint64_t blocks = 256;
    std::string disasmArch;
    uint64_t disasmOffset = 0;
    uint64_t disasmLength = 0;
    bool hasBase = false;
    // Set by --base. It is both the disassembly base address and, with --pid, the address that
    // macro offsets count from.
    uint64_t disasmBase = 0;
    // Another process's memory as the data.
    bool hasPid = false;
    // Checked in Parse to lie in 1..INT32_MAX, so RunBatch can narrow it to int.
    uint64_t pid = 0;
    bool regions = false;
    bool hasRange = false;
    uint64_t rangeStart = 0;
    uint64_t rangeLength = 0;
    bool help = false;
    int language = -1; // -1: the stored UI language
    // Collects every non-option argument; Parse rejects more than one.
    std::vector<std::string> positional;
};

// One command-line option. A flag's apply gets an empty value. A value option's apply gets its
// first value, from "=value" or the next argument. applySecond and applyThird always take the
// following arguments in turn.
struct OptionSpec {
    using Apply = std::function<std::string(BatchOptions&, const std::string&)>;
    const char* name;
    bool takesValue;
    // Applies the option; returns an error text, empty when the value is accepted.
    Apply apply;
    // For an option followed by two values: applies the second.
    Apply applySecond = nullptr;
    // For an option followed by three values: applies the third.
    Apply applyThird = nullptr;
};

// A number in C syntax: 0x and hexadecimal digits, 0 and octal ones, or decimal; 64 bits at most.
bool ParseNumber(const std::string& text, uint64_t& value) {
    // The leading digit is required because strtoull would also accept leading blanks, '+' and
    // '-', and a negative number would wrap. "0x1F" gives 31 and "017" gives 15 (octal). "08"
    // fails, because parsing stops at the '8', which is not an octal digit.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // ERANGE catches values above 64 bits, and the end check rejects trailing text such as "12k".
    if (errno != 0 || end == nullptr || *end != '\0') {
        return false;
    }
    value = parsed;
    return true;
}

// An option that sets a number.
OptionSpec::Apply Number(const char* what, uint64_t BatchOptions::*field,
                         bool BatchOptions::*given = nullptr) {
    // The given flag is set only after the number parsed, so a rejected --base leaves hasBase
    // false.
    return [what, field, given](BatchOptions& o, const std::string& v) {
        if (!ParseNumber(v, o.*field)) {
            return std::string(what) + " is not a number: " + v;
        }
        if (given != nullptr) {
            o.*given = true;
        }
        return std::string();
    };
}

// An option that sets a text field.
OptionSpec Text(const char* name, std::string BatchOptions::*field) {
    // Rejects an empty value, as in "--save=", which would otherwise read as "not given" later.
    return {name, true, [field](BatchOptions& o, const std::string& v) {
                if (v.empty()) {
                    return std::string("an empty value is not a file name");
                }
                o.*field = v;
                return std::string();
            }};
}

// An option that sets a flag.
OptionSpec Flag(const char* name, bool BatchOptions::*field) {
    // Ignores the value: Parse has already refused "--flag=x" for options that take none.
    return {name, false, [field](BatchOptions& o, const std::string&) {
                o.*field = true;
                return std::string();
            }};
}

// The table is built once. Parse matches the option name exactly, with no prefixes. "--batch" is
// accepted with no effect because IsBatch has already picked the mode.
const std::vector<OptionSpec>& Options() {
    static const std::vector<OptionSpec> options = {
        {"--batch", false, [](BatchOptions&, const std::string&) { return std::string(); }},
        Text("--symbols", &BatchOptions::symbols),
        Flag("--no-symbols", &BatchOptions::noSymbols),
        Flag("--show-symbol-file", &BatchOptions::showSymbolFile),
        Text("--macro", &BatchOptions::macro),
        Flag("--print-vars", &BatchOptions::printVars),
        Flag("--dump-symbols", &BatchOptions::dumpSymbols),
        Flag("--json", &BatchOptions::json),
        Flag("--code-sections", &BatchOptions::codeSections),
        Text("--save", &BatchOptions::save),
        Text("--print-pdf", &BatchOptions::printPdf),
        {"--find-all", true,
         [](BatchOptions& o, const std::string& v) {
             // The type is not checked here; PrintFindAll rejects an unknown one with exit status
             // 2.
             o.findAllType = v;
             return std::string();
         },
         [](BatchOptions& o, const std::string& v) {
             o.findAllValue = v;
             return std::string();
         }},
        {"--hash", true,
         [](BatchOptions& o, const std::string& v) {
             CDigest::Algorithm algorithm;
             // Only checks the name at parse time. The algorithm is looked up again in PrintHash,
             // which is why its result is ignored there.
             if (!CDigest::FromCommandName(v, algorithm)) {
                 return "--hash takes " + CDigest::CommandNames();
             }
             o.hash = v;
             return std::string();
         }},
        Text("--diff", &BatchOptions::diff),
        // The byte statistics.
        Flag("--stats", &BatchOptions::stats),
        {"--blocks", true,
         [](BatchOptions& o, const std::string& v) {
             const std::string error = "--blocks takes a number from 1 to 1048576";
             // At most 7 plain digits, so stoull can neither throw nor overflow. "0" and values
             // above the limit pass this test but fail the range check below.
             if (v.empty() || v.size() > 7 || v.find_first_not_of("0123456789") != std::string::npos) {
                 return error;
             }
             o.blocks = std::stoull(v);
             return o.blocks >= 1 && o.blocks <= kMaxStatisticsParts ? std::string() : error;
         }},
        {"--disasm", true,
         [](BatchOptions& o, const std::string& v) {
             if (!CDisassembler::IsArchitecture(v)) {
                 std::string names;
                 // Joins the known names with ", " for the error text.
                 for (const std::string& name : CDisassembler::ArchitectureNames()) {
                     names += (names.empty() ? "" : ", ") + name;
                 }
                 return "--disasm: unknown architecture " + v + " (one of " + names + ")";
             }
             o.disasmArch = v;
             return std::string();
         },
         Number("OFFSET", &BatchOptions::disasmOffset), Number("LENGTH", &BatchOptions::disasmLength)},
        {"--base", true, Number("ADDR", &BatchOptions::disasmBase, &BatchOptions::hasBase)},
        Flag("--help", &BatchOptions::help),
        {"--pid", true, Number("PID", &BatchOptions::pid, &BatchOptions::hasPid)},
        Flag("--regions", &BatchOptions::regions),
        {"--range", true, Number("START", &BatchOptions::rangeStart, &BatchOptions::hasRange),
         Number("LENGTH", &BatchOptions::rangeLength)},
        {"--lang", true,
         [](BatchOptions& o, const std::string& v) {
             if (v == "ja") {
                 o.language = 0;
             } else if (v == "en") {
                 o.language = 1;
             } else {
                 return std::string("--lang takes en or ja");
             }
             return std::string();
         }},
    };
    return options;
}

// Parses the arguments; returns an error text, empty on success.
std::string Parse(const std::vector<std::string>& args, BatchOptions& options) {
    // Walks the arguments once. Anything not starting with "--" (including "-"), and everything
    // after "--", is positional. "--name=value" splits at the first '='. A value taken from the
    // next argument is used even when it starts with "--". For example, "--disasm x86-64 0x10 32"
    // consumes four arguments, and "--find-all=long 5" takes its first value inline.
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            options.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& o : Options()) {
            if (name == o.name) {
                spec = &o;
            }
        }
        if (!spec) {
            return "unknown option " + name;
        }
        // A missing value is reported before apply runs, so options are never left half set.
        if (spec->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                return name + " needs a value";
            }
            value = args[++i];
        } else if (!spec->takesValue && inlineValue) {
            return name + " takes no value";
        }
        // The values are applied in order, and parsing stops at the first error text.
        std::string error = spec->apply(options, value);
        if (error.empty() && spec->applySecond) {
            if (i + 1 >= args.size()) {
                return name + " needs two values";
            }
            error = spec->applySecond(options, args[++i]);
        }
        if (error.empty() && spec->applyThird) {
            if (i + 1 >= args.size()) {
                return name + " needs three values";
            }
            error = spec->applyThird(options, args[++i]);
        }
        if (!error.empty()) {
            return error;
        }
    }
    // With two or more positionals, the error names the second one.
    if (options.positional.size() > 1) {
        return "unexpected argument " + options.positional[1];
    }
    if (!options.positional.empty()) {
        options.data = options.positional.front();
    }
    if (!options.symbols.empty() && options.noSymbols) {
        return "--symbols and --no-symbols exclude each other";
    }
    // Counts the requested tools by adding booleans as 0 or 1, so any two together are rejected.
    const int tools = !options.findAllType.empty() + !options.hash.empty() + !options.diff.empty() +
                      options.stats + !options.disasmArch.empty();
    if (tools > 1) {
        return "--find-all, --hash, --diff, --stats and --disasm exclude each other";
    }
    if (options.hasPid) {
        if (!options.data.empty()) {
            return "--pid and DATA exclude each other";
        }
        // The upper bound keeps the later static_cast<int> in RunBatch exact.
        if (options.pid == 0 || options.pid > INT32_MAX) {
            return "--pid takes a process id from 1 to 2147483647";
        }
        // With --pid, --regions counts as one more tool, so it cannot be combined with --find-all
        // or --hash.
        if (tools + options.regions > 1) {
            return "--regions, --find-all and --hash exclude each other";
        }
        if (!options.diff.empty() || options.stats || !options.disasmArch.empty()) {
            return "--diff, --stats and --disasm do not take --pid";
        }
        if (!options.hash.empty() && !options.hasRange) {
            return "--hash with --pid needs --range START LENGTH";
        }
    } else {
        // Without --pid, every tool needs a data file to look at.
        if (tools == 1 && options.data.empty()) {
            return "--find-all, --hash, --diff, --stats and --disasm need DATA";
        }
        if (options.regions) {
            return "--regions needs --pid";
        }
        // --base without --disasm is allowed only with --pid, where it sets the address base.
        if (options.hasBase && options.disasmArch.empty()) {
            return "--base belongs to --disasm or --pid";
        }
    }
    // Checked in both modes: --range only makes sense with --hash.
    if (options.hasRange && options.hash.empty()) {
        return "--range belongs to --hash";
    }
    return std::string();
}

// Loads the whole file only to prove it can be read; the text is discarded.
bool Readable(const std::string& path) {
    std::string text;
    return ScriptFile::Load(path, text);
}

// The symbol file DATA's extension names, from the symbol directory; when there is none and the setting
// allows it, the symbol file of the format the data's bytes show; empty when neither is found.
std::string LocateSymbolFile(const std::string& dataPath, const CDataStore& data) {
    // The directory comes from the MacroDir setting and the executable's directory. DetectFormat
    // defaults to 1, so format detection is on unless it is stored as 0.
    SettingsStore store;
    store.Open(SettingsStore::ReadUseRegistry(), SettingsStore::DefaultIniPath());
    std::string macroDir = store.ReadString("Option", "MacroDir", "");
    const bool detect = store.ReadInt("Option", "DetectFormat", 1) != 0;
    const std::string dir = CSymbolFileLocator::SymbolDirectory(macroDir, ExecutablePath::Directory());
    return ChooseSymbolFile(dataPath, data, dir, detect).path;
}

// Writes one formatted error line with the script's line text and the error message in the chosen
// language, then flushes so the report appears at once.
void Report(std::ostream& err, const std::string& path, const ScriptRunResult& result, int language) {
    err << ScriptFile::FormatReport(path, result.line, CBatchScriptHost::ForOutput(result.lineText),
                                    EngineErrors::TextUtf8(result.error, language))
        << '\n';
    err.flush();
}

// The SYMBOL rows as Copy puts them on the clipboard, one line per row.
void DumpSymbols(std::ostream& out, CDataStore& store, const CKvrVMan& vman) {
    CSymbolDump::Write(out, store, vman, &CBatchScriptHost::ForOutput);
}

std::string JsonString(const std::string& text) {
    std::string utf8 = CodePage932::ToUtf8(text);
    std::string json = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            json += escape;
        } else {
            json += static_cast<char>(c);
        }
    }
    return json + "\"";
}

// An empty table prints "[]". Otherwise one object per line, with a comma after each object but
// the last.
void PrintJson(std::ostream& out, const CKvrVMan& vman) {
    const size_t count = vman.SymbolCount();
    if (count == 0) {
        out << "[]\n";
        return;
    }
    out << "[\n";
    for (size_t i = 0; i < count; ++i) {
        CKvrVMan::Record r = vman.SymbolAt(i);
        out << "  {\"name\": " << JsonString(r.name) << ", \"type\": " << JsonString(r.type)
            << ", \"offset\": " << r.offset << ", \"count\": " << r.count
            << ", \"elementSize\": " << r.elementSize << ", \"rows\": " << r.rows << "}"
            << (i + 1 < count ? "," : "") << "\n";
    }
    out << "]\n";
}

// Qt's diagnostics (a missing runtime directory, font substitutions) are not part of batch mode's output.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Only critical and fatal messages reach standard error; warnings, debug and info messages are
    // dropped.
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::cerr << message.toStdString() << '\n';
    }
}

// Pages need a GUI application object. Batch mode makes one on the offscreen platform, so that no display is
// needed; fonts still come from fontconfig.
class OffscreenGui {
public:
    // Makes an application only when none exists. qputenv overwrites any platform already set, so
    // a PDF never needs a display. own is declared after argc and argv, so it is destroyed before
    // them.
    OffscreenGui() {
        if (QCoreApplication::instance() == nullptr) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            own = std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    // True for an existing QGuiApplication as well as an owned one. A bare QCoreApplication gives
    // false, and then no PDF is written.
    bool Ready() const { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

private:
    int argc = 1;
    char name[7] = "kivran";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> own;
};

// The printout as the editor shows the data after opening it: SYMBOL rows when the symbol file declared any,
// else 1BYTE HEX, in the byte order the scripts left, with the saved print settings.
bool WritePdf(const std::string& path, const CDataStore& store, const CKvrVMan& vman, int language) {
    // Swaps in the quiet handler for the whole print and restores it after gui's scope closes, so
    // messages from tearing down the application are quiet too.
    const QtMessageHandler previous = qInstallMessageHandler(QuietQtMessages);
    bool written = false;
    {
        OffscreenGui gui;
        if (gui.Ready()) {
            KivranSettings settings;
            SettingsStore saved;
            saved.Open(SettingsStore::ReadUseRegistry(), SettingsStore::DefaultIniPath());
            // Loads the saved settings, so margins, line spacing, print font and float precision
            // match the window's printout.
            settings.Load(saved, ExecutablePath::Directory());
            saved.Close();

            const int floatWidth = 20;
            // SYMBOL rows when the symbol file declared any, else 1BYTE HEX. The width 20 is also
            // given to the value format below.
            CRowLayout layout(vman.GetSymbolRows() > 0 ? kSizeSymbol : kSize1Byte, kTypeHex, floatWidth);
            layout.SetSymbols(&vman);
            ValueFormatOptions format;
            // The format's flag is the inverse of the table's big-endian flag.
            format.littleEndian = vman.IsBigEndian() ? 0 : 1;
            format.charSet = settings.charSet == 1 ? 1 : 0;
            format.floatWidth = floatWidth;
            format.floatPrecision = settings.floatPrecision;
            // Brings the width and precision pair into the range the format accepts before use.
            ClampFloatFormat(format.floatWidth, format.floatPrecision);
            PrintOptions print;
            for (size_t i = 0; i < 4; ++i) {
                print.margins.margin[i] = settings.margin[i];
            }
            print.margins.betweenLine = settings.betweenLine;
            print.font = settings.printFont;

            CPrintDocument document(store);
            document.SetLayout(layout);
            document.SetFormat(format);
            document.SetOptions(print);
            document.SetLanguage(language);
            std::unique_ptr<QPrinter> printer = CPrintDocument::MakePdfPrinter(QString::fromStdString(path));
            // Only the Printed outcome counts as written; any other outcome makes RunBatch exit
            // with status 2.
            written = document.Print(*printer, 1, INT64_MAX, 1, true) == PrintOutcome::Printed;
        }
    }
    qInstallMessageHandler(previous);
    return written;
}

// The input types by their names on the command line.
bool InputTypeFromName(const std::string& name, int& inputType) {
    // The type is kInputHex plus the name's index, so "short" gives kInputHex + 3. The order here
    // has to follow the order of the input type constants.
    static const char* const kNames[] = {"hex",  "char",  "uchar", "short",  "ushort",
                                         "long", "ulong", "float", "double", "text"};
    for (int i = 0; i < static_cast<int>(sizeof kNames / sizeof kNames[0]); ++i) {
        if (name == kNames[i]) {
            inputType = kInputHex + i;
            return true;
        }
    }
    return false;
}

// Upper-case hexadecimal with a 0x prefix: 255 gives "0xFF". 24 characters hold the prefix, 16
// digits and the terminator.
std::string HexOffset(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIX64, value);
    return text;
}

// The character set of typed text: 1 (UTF-16) when the settings say so.
int StoredCharSet() {
    SettingsStore store;
    store.Open(SettingsStore::ReadUseRegistry(), SettingsStore::DefaultIniPath());
    // Only a stored 1 gives 1; any other value gives 0.
    return store.ReadInt("Option", "CharCodeSet", 0) == 1 ? 1 : 0;
}

// The value arrives as UTF-8 and is converted to code page 932 before the pattern is built with
// the byte order and stored character set. An empty pattern is refused. With --pid, the readable
// spans are scanned and addresses printed; otherwise the whole store is scanned and offsets
// printed. The callback returns true so the scan continues to the end.
int PrintFindAll(const BatchOptions& options, const CDataStore& store, int littleEndian, int language,
                 std::ostream& out, std::ostream& err) {
    int inputType = kInputHex;
    if (!InputTypeFromName(options.findAllType, inputType)) {
        err << "kivran: --find-all takes hex, char, uchar, short, ushort, long, ulong, float, double or "
               "text\n";
        return 2;
    }
    SearchPattern pattern;
    const std::string value = CodePage932::FromUtf8(options.findAllValue);
    const int code = BuildSearchPattern(inputType, value, littleEndian, StoredCharSet(), pattern);
    if (code != kParseOk) {
        err << ParseErrorText(code, language) << '\n';
        return 2;
    }
    if (pattern.length == 0) {
        err << "kivran: an empty value cannot be searched for\n";
        return 2;
    }
    const SearchHit print = [&out](uint64_t offset) {
        out << HexOffset(offset) << '\n';
        return true;
    };
    if (options.hasPid && store.Source() != nullptr) {
        ScanAddressSpans(*store.Source(), pattern.bytes, pattern.length, print);
        return 0;
    }
    ScanOccurrences(store, 0, store.GetDataSize(), pattern.bytes, pattern.length, print);
    return 0;
}

int PrintHash(const BatchOptions& options, const CDataStore& store, int language, std::ostream& out,
              std::ostream& err) {
    CDigest::Algorithm algorithm = CDigest::kSha256;
    // The name was already checked in Parse, so the default kSha256 is always replaced.
    CDigest::FromCommandName(options.hash, algorithm);
    CDigest digest(algorithm);
    const IDataSource* process = options.hasPid ? store.Source() : nullptr;
    if (process != nullptr) {
        uint64_t failedAt = 0;
        const auto add = [&digest](const unsigned char* bytes, size_t count) { digest.Add(bytes, count); };
        // Feeds each chunk read from the process to the digest. When a read fails, the source's
        // own reason is printed if it has one, else an address text for failedAt with EFAULT.
        if (!ReadAddressRange(*process, options.rangeStart, options.rangeLength, add, failedAt)) {
            const std::string reason = process->Reason(language);
            err << "kivran: " << (reason.empty() ? ProcessAddressText(failedAt, EFAULT, language) : reason)
                << '\n';
            return 2;
        }
    } else if (options.hasRange && options.rangeStart + options.rangeLength > store.GetDataSize()) {
        err << "kivran: --range: the data has " << HexOffset(store.GetDataSize()) << " bytes\n";
        return 2;
    } else if (!DigestRange(store, options.hasRange ? options.rangeStart : 0,
                            options.hasRange ? options.rangeLength : store.GetDataSize(), digest)) {
        err << "kivran: cannot read the data file " << options.data << '\n';
        return 2;
    }
    const std::string value = digest.HexResult();
    // An empty result means the algorithm is not available, which is reported as a failure rather
    // than printed as a digest.
    if (value.empty()) {
        err << "kivran: the digest " << options.hash << " is not available\n";
        return 2;
    }
    // Two blanks and the name, as sha256sum prints, with "pid N" in place of the file name for a
    // process.
    out << value << "  " << (options.hasPid ? "pid " + std::to_string(options.pid) : options.data) << '\n';
    return 0;
}

int PrintDiff(const BatchOptions& options, const CDataStore& store, std::ostream& out, std::ostream& err) {
    // Each differing run is printed as soon as it is found. The size line and the status follow
    // once the comparison ends.
    const DifferenceRun print = [&out](uint64_t start, uint64_t length) {
        out << HexOffset(start) << ' ' << HexOffset(length) << '\n';
        return true;
    };
    const FileCompareResult result = CompareWithFile(store, options.diff, print);
    if (!result.readable) {
        // Flushes the runs already printed before the error, so the two streams keep their order.
        out.flush();
        err << "kivran: cannot read " << options.diff << '\n';
        return 2;
    }
    if (!result.SameSize()) {
        out << "size " << HexOffset(result.dataSize) << ' ' << HexOffset(result.otherSize) << '\n';
    }
    return result.Equal() ? 0 : 1;
}

// Nine decimals, so 8 bits per byte prints as "8.000000000".
std::string EntropyText(double entropy) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9f", entropy);
    return text;
}

// Computes the whole-data histogram and entropy together with options.blocks block entropies in
// one pass over the data, then writes them as one JSON line.
int PrintStats(const BatchOptions& options, const CDataStore& store, std::ostream& out, std::ostream& err) {
    CByteStatistics whole;
    std::vector<PartEntropy> blocks;
    if (!RangeStatistics(store, 0, store.GetDataSize(), options.blocks, whole, blocks)) {
        err << "kivran: cannot read the data file " << options.data << '\n';
        return 2;
    }
    out << "{\"size\": " << whole.Total() << ", \"entropy\": " << EntropyText(whole.Entropy())
        << ", \"histogram\": [";
    for (int v = 0; v < 256; ++v) {
        out << (v > 0 ? ", " : "") << whole.CountOf(static_cast<unsigned char>(v));
    }
    out << "], \"blocks\": [";
    for (size_t i = 0; i < blocks.size(); ++i) {
        out << (i > 0 ? ", " : "") << "{\"offset\": " << blocks[i].offset << ", \"size\": " << blocks[i].size
            << ", \"entropy\": " << EntropyText(blocks[i].entropy) << "}";
    }
    out << "]}\n";
    return 0;
}

int PrintDisassembly(const BatchOptions& options, const CDataStore& store, std::ostream& out,
                     std::ostream& err) {
    // Only the start must lie inside the data; decoding itself stops at the end of the data.
    if (options.disasmOffset >= store.GetDataSize()) {
        err << "kivran: --disasm: offset " << HexOffset(options.disasmOffset)
            << " is past the end of the data (" << HexOffset(store.GetDataSize()) << " bytes)\n";
        return 2;
    }
    CDisassembler disassembler;
    if (!disassembler.Open(options.disasmArch)) {
        err << "kivran: --disasm: Capstone cannot decode " << options.disasmArch << '\n';
        return 2;
    }
    const uint64_t base = options.hasBase ? options.disasmBase : options.disasmOffset;
    disassembler.DecodeRange(store, options.disasmOffset, options.disasmLength, base,
                             [&out](const DisasmInstruction& instruction) {
                                 out << instruction.Line() << '\n';
                                 return true;
                             });
    return 0;
}

// The tool a batch run was asked for, after the scripts; -1 when none was.
int RunTool(const BatchOptions& options, const CDataStore& store, const CKvrVMan& vman, int language,
            std::ostream& out, std::ostream& err) {
    // Parse lets at most one tool through, so the order of these tests does not change the result.
    // The scripts have already run, and the tool sees the bytes and byte order they left.
    if (!options.findAllType.empty()) {
        return PrintFindAll(options, store, vman.IsBigEndian() ? 0 : 1, language, out, err);
    }
    if (!options.hash.empty()) {
        return PrintHash(options, store, language, out, err);
    }
    if (!options.diff.empty()) {
        return PrintDiff(options, store, out, err);
    }
    if (options.stats) {
        return PrintStats(options, store, out, err);
    }
    if (!options.disasmArch.empty()) {
        return PrintDisassembly(options, store, out, err);
    }
    // Regions exist only for an attached process; otherwise this falls through to -1.
    if (options.regions && store.Source() != nullptr) {
        for (const SourceRegion& region : store.Source()->Regions()) {
            const MemoryMapping& m = region.mapping;
            out << HexOffset(m.start) << ' ' << HexOffset(m.end) << ' ' << m.permissions << ' ' << m.path
                << '\n';
        }
        return 0;
    }
    // -1 means no tool was asked for, and the caller keeps its status.
    return -1;
}

// A batch run opens a file as the window does: the same memory limit, the same choice for files read from
// disk.
DataSourceSettings StoredFileSettings() {
    // Reads the same options the window uses. A negative stored limit becomes 0, and a missing one
    // keeps DataSourceSettings' default. EditDirect is on unless it is stored as 0.
    SettingsStore stored;
    stored.Open(SettingsStore::ReadUseRegistry(), SettingsStore::DefaultIniPath());
    DataSourceSettings settings;
    const int64_t limit = stored.ReadInt64("Option", "MaxFileSizeForMemory",
                                           static_cast<int64_t>(settings.maxFileSizeForMemory));
    settings.maxFileSizeForMemory = limit < 0 ? 0 : static_cast<uint64_t>(limit);
    settings.editDirect = stored.ReadInt("Option", "EditDirect", 1) != 0;
    return settings;
}

// --save to the data file itself is a Save: a file read from disk then goes on from the saved file.
bool SaveTo(CDataStore& store, const std::string& path) {
    struct stat target;
    struct stat data;
    // The target counts as the data file when the path is the same string or names the same device
    // and inode, which covers "./a.bin" beside "a.bin" and hard links. Then Save is used; any
    // other path gets a copy through SaveFile.
    const bool own = !store.FilePath().empty() &&
                     (path == store.FilePath() ||
                      (::stat(path.c_str(), &target) == 0 && ::stat(store.FilePath().c_str(), &data) == 0 &&
                       target.st_dev == data.st_dev && target.st_ino == data.st_ino));
    return own ? store.Save().success : store.SaveFile(path);
}

int RunBatch(const BatchOptions& options, int language, std::istream& in, std::ostream& out,
             std::ostream& err) {
    // Runs one batch in order: open the data or attach the process, check that the named script
    // files can be read, run the symbol file and the macro, then the tool, the dumps, the save and
    // the PDF. The read checks come before any script runs, so a missing file exits with 2 before
    // anything is printed.
    CDataStore store;
    store.SetSettings(StoredFileSettings());
    if (!options.data.empty() && !store.OpenFile(options.data).success) {
        err << "kivran: cannot read the data file " << options.data << '\n';
        return 2;
    }
    if (options.hasPid) {
        ProcessDenial denial = ProcessDenial::None;
        ProcessFacts facts;
        const int pid = static_cast<int>(options.pid);
        if (!store.AttachProcess(pid, denial, facts)) {
            err << "kivran: " << ProcessDenialText(denial, facts, pid, language) << '\n';
            return 2;
        }
    }
    if (!options.symbols.empty() && !Readable(options.symbols)) {
        err << "kivran: cannot read the symbol file " << options.symbols << '\n';
        return 2;
    }
    if (!options.macro.empty() && !Readable(options.macro)) {
        err << "kivran: cannot read the macro file " << options.macro << '\n';
        return 2;
    }

    CBatchScriptHost host(in, out, err, language);
    CKvrVMan vman;
    vman.SetOwner(&store);
    if (options.hasPid) {
        const std::vector<AddressSpan> spans = AddressSpans(*store.Source());
        // Macro offsets count from --base, else from the first readable span's address, or 0 when
        // the process has none.
        vman.SetAddressBase(options.hasBase ? options.disasmBase : spans.empty() ? 0 : spans.front().address);
    }
    int status = 0;

    // --find-all, --hash, --diff, --stats and --disasm look at the bytes alone: the symbol file of the data
    // runs for them only when it is named, so that a large file is not laid out for nothing.
    const bool bytesOnly = options.regions || !options.findAllType.empty() || !options.hash.empty() ||
                           !options.diff.empty() || options.stats || !options.disasmArch.empty();
    std::string symbolFile = options.symbols;
    // A symbol file is located only for a data file when no tool is asked for; --symbols still
    // runs one for a tool.
    if (symbolFile.empty() && !options.noSymbols && !bytesOnly && !options.data.empty()) {
        symbolFile = LocateSymbolFile(options.data, store);
    }
    if (options.showSymbolFile) {
        // Flushed before the run, so that a run stopped from outside still tells which file was running.
        out << "symbol file: " << (symbolFile.empty() ? std::string("none") : symbolFile) << std::endl;
    }
    if (!symbolFile.empty()) {
        ScriptRunResult r = CScriptRun::Run(vman, host, symbolFile, CScriptRun::kSymbolFile, language);
        // An unreadable located file is passed over silently, since a named file was already
        // checked above. Only an error inside a readable file sets status 1.
        if (r.readable && r.error != 0) {
            out.flush();
            Report(err, symbolFile, r, language);
            status = 1;
        }
    }

    // After a symbol file error the macro does not run.
    if (status == 0 && !options.macro.empty()) {
        std::vector<std::string> variables;
        ScriptRunResult r =
            CScriptRun::Run(vman, host, options.macro, CScriptRun::kMacro, language, [&](const CKvrVMan& v) {
                if (options.printVars) {
                    variables = VariableDump::Lines(v);
                }
            });
        if (!r.readable) {
            err << "kivran: cannot read the macro file " << options.macro << '\n';
            return 2;
        }
        for (const std::string& line : variables) {
            out << CBatchScriptHost::ForOutput(line) << '\n';
        }
        if (r.error != 0) {
            out.flush();
            Report(err, options.macro, r, language);
            // A failed Write( into a process adds its cause after the script error line.
            if (!vman.WriteFailure(language).empty()) {
                err << vman.WriteFailure(language) << '\n';
            }
            status = 1;
        }
    }

    // The tool runs only after clean scripts. Its -1 for "no tool" leaves status at 0.
    if (status == 0) {
        const int toolStatus = RunTool(options, store, vman, language, out, err);
        if (toolStatus >= 0) {
            status = toolStatus;
        }
    }
    // The dumps, save and PDF run even after a script error and show the state the scripts left.
    if (options.dumpSymbols) {
        DumpSymbols(out, store, vman);
    }
    if (options.json) {
        PrintJson(out, vman);
    }
    if (options.codeSections) {
        for (const CodeSection& section : vman.CodeSections()) {
            out << section.architecture << '\t' << HexOffset(section.offset) << '\t'
                << HexOffset(section.size) << '\t' << HexOffset(section.address) << '\n';
        }
    }
    // Flushes standard output before a save or PDF failure can write to standard error.
    out.flush();
    if (!options.save.empty() && !SaveTo(store, options.save)) {
        err << "kivran: cannot write " << options.save << '\n';
        return 2;
    }
    // A failed save returns 2 before this, so no PDF is written then.
    if (!options.printPdf.empty() && !WritePdf(options.printPdf, store, vman, language)) {
        err << "kivran: cannot write " << options.printPdf << '\n';
        return 2;
    }
    return status;
}

} // namespace

const char* CBatchRunner::Usage() {
    return kUsage;
}

// "--batch" anywhere in the arguments selects batch mode, even after "--".
bool CBatchRunner::IsBatch(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--batch") {
            return true;
        }
    }
    return false;
}

int CBatchRunner::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return Run(args, std::cin, out, err);
}

// A parse error prints the message and the usage with exit status 2. --help is honoured only when
// the whole command line parses. An explicit --lang wins over the stored language. Running out of
// memory during the run gives exit status 1.
int CBatchRunner::Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      std::ostream& err) {
    BatchOptions options;
    std::string error = Parse(args, options);
    if (!error.empty()) {
        err << "kivran: " << error << '\n' << kUsage;
        return 2;
    }
    if (options.help) {
        out << kUsage;
        return 0;
    }
    int language = options.language >= 0 ? options.language : SettingsStore::ReadStoredLanguage();
    try {
        return RunBatch(options, language, in, out, err);
    } catch (const std::bad_alloc&) {
        err << "kivran: out of memory\n";
        return 1;
    }
}
