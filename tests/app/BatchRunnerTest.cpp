/*
 * Runs the batch entry point inside the test process, with string streams for standard input,
 * output and error, and checks the exit status and texts it leaves. The tests cover which symbol
 * file is chosen, bad usage, files that cannot be read or written, large files read from disk,
 * script errors, prompts and the clipboard, and the memory a big dump takes. RunBatch puts every
 * run in batch mode with English messages, which the expected texts depend on. CountingBuffer
 * takes the place of the output stream where the output is too big to keep. Each test writes its
 * data, scripts and settings into its own TestEnvironment directory.
 */
#include "support/PeakMemory.h"
#include "support/TestEnvironment.h"

#include "app/CBatchRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Result of one run: the status Run returned and all it wrote to standard output and standard
// error; -1 only until Run returns.
struct BatchRun {
    int status = -1;
    std::string out;
    std::string err;
};

// input becomes the run's standard input, so a script's prompts read their answers from it line by
// line; the three leading arguments come before the caller's.
BatchRun RunBatch(const std::vector<std::string>& args, const std::string& input = std::string()) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    BatchRun run;
    std::vector<std::string> all = {"--batch", "--lang", "en"};
    all.insert(all.end(), args.begin(), args.end());
    run.status = CBatchRunner::Run(all, in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Output that is counted, never kept: lines, bytes and the last line.
class CountingBuffer : public std::streambuf {
public:
    // lines counts newline characters, bytes every character; line gathers the unfinished line,
    // lastLine keeps the last complete one without its newline.
    uint64_t lines = 0;
    uint64_t bytes = 0;
    std::string line;
    std::string lastLine;

protected:
    // No put area is ever set, so every character written arrives here one at a time; eof is
    // passed back and counts nothing. At a newline the swap moves the finished line into lastLine,
    // so memory stays at about two lines however long the output grows.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            ++bytes;
            if (c == '\n') {
                ++lines;
                lastLine.swap(line);
                line.clear();
            } else {
                line += static_cast<char>(c);
            }
        }
        return c;
    }
};

using PeakMemory::PeakResidentBytes;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The same name, GIF.SYM, also exists in the program directory with another symbol, so finding
// signature in the JSON shows the MacroDir copy won; --no-symbols then gives an empty JSON array.
TEST(BatchRunner, TheSymbolFileOfTheExtensionComesFromMacroDir) {
    TestEnvironment env;
    const std::string symbols = env.dir.path().toStdString() + "/symbols";
    std::system(("mkdir -p '" + symbols + "'").c_str());
    env.WriteIni("[Option]\nMacroDir=" + symbols + "\n");
    TestEnvironment::WriteFile(symbols + "/GIF.SYM", "$char signature[3];\n");
    TestEnvironment::WriteFile(env.exeDir + "/GIF.SYM", "$char other;\n");
    const std::string data = env.dir.path().toStdString() + "/photo.gif";
    TestEnvironment::WriteFile(data, "GIF89a");

    BatchRun run = RunBatch({"--json", data});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "\"name\": \"signature\"")) << run.out;

    BatchRun none = RunBatch({"--json", "--no-symbols", data});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "[]\n");
}

// MacroDir names a folder that does not exist, so the program directory is searched; its symbol
// file name is lower case while the data's extension is upper case, and the match is still made.
TEST(BatchRunner, WithoutMacroDirTheProgramDirectoryHoldsTheSymbolFiles) {
    TestEnvironment env;
    env.WriteIni("[Option]\nMacroDir=" + env.dir.path().toStdString() + "/missing\n");
    TestEnvironment::WriteFile(env.exeDir + "/gif.sym", "$short header;\n");
    const std::string data = env.dir.path().toStdString() + "/PHOTO.GIF";
    TestEnvironment::WriteFile(data, "GIF89a");

    BatchRun run = RunBatch({"--json", data});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "\"name\": \"header\"")) << run.out;

    // A file without an extension has no symbol file, and a missing symbol file is no error.
    const std::string plain = env.dir.path().toStdString() + "/README";
    TestEnvironment::WriteFile(plain, "text");
    EXPECT_EQ(RunBatch({"--json", plain}).out, "[]\n");
    const std::string other = env.dir.path().toStdString() + "/x.png";
    TestEnvironment::WriteFile(other, "png");
    BatchRun missing = RunBatch({"--json", other});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "[]\n");
    EXPECT_EQ(missing.err, "");
}

// Each case is misuse: two symbol options that conflict, an unknown option, two data files, an
// unsupported language, an option without its value, a flag given a value. args.front() labels a
// failure; --help instead succeeds with the usage on standard output.
TEST(BatchRunner, BadUsageIsStatusTwoWithTheUsage) {
    TestEnvironment env;
    const std::string data = env.dir.path().toStdString() + "/d.bin";
    TestEnvironment::WriteFile(data, "x");
    const std::vector<std::vector<std::string>> cases = {
        {"--symbols", data, "--no-symbols"},
        {"--unknown"},
        {data, data},
        {"--lang=fr"},
        {"--macro"},
        {"--json=1"},
    };
    for (const auto& args : cases) {
        BatchRun run = RunBatch(args);
        EXPECT_EQ(run.status, 2) << args.front();
        EXPECT_TRUE(Contains(run.err, "usage: kivran --batch")) << args.front();
    }
    BatchRun help = RunBatch({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Contains(help.out, "[--dump-symbols] [--json] [--save OUT] [DATA]"));
}

// A missing data, macro or symbol file, or a directory given as the macro, are all status 2, as is
// a save into a folder that does not exist. With no data file the macro starts from empty data, so
// its Add leaves exactly AB.
TEST(BatchRunner, FilesThatCannotBeReadOrWritten) {
    TestEnvironment env;
    const std::string root = env.dir.path().toStdString();
    TestEnvironment::WriteFile(root + "/m.mac", "Add(\"AB\");\n");
    EXPECT_EQ(RunBatch({root + "/none.bin"}).status, 2);
    EXPECT_EQ(RunBatch({"--macro", root + "/none.mac"}).status, 2);
    EXPECT_EQ(RunBatch({"--symbols", root + "/none.sym"}).status, 2);
    EXPECT_EQ(RunBatch({"--macro", root}).status, 2);
    BatchRun save = RunBatch({"--macro", root + "/m.mac", "--save", root + "/no/such/folder/out"});
    EXPECT_EQ(save.status, 2);
    EXPECT_TRUE(Contains(save.err, "cannot write"));

    ASSERT_EQ(RunBatch({"--macro", root + "/m.mac", "--save", root + "/out"}).status, 0);
    EXPECT_EQ(TestEnvironment::ReadFile(root + "/out"), "AB");
}

// A file over the memory limit of the settings is read from disk and still edited and saved, to another
// file or to itself; with EditDirect=0 it stays as it is but can still be saved elsewhere.
TEST(BatchRunner, AFileReadFromDiskIsEditedAndSavedAsTheSettingsSay) {
    TestEnvironment env;
    const std::string root = env.dir.path().toStdString();
    const std::string data = root + "/d.bin";
    // Traced on the 16 bytes 0123456789ABCDEF: Write(1, "xy") gives 0xy3456789ABCDEF and Delete(0,
    // 1) then gives xy3456789ABCDEF, the text every save below must hold.
    TestEnvironment::WriteFile(root + "/m.mac", "Write(1, \"xy\");\nDelete(0, 1);\n");
    // The limit of 10 is below the 16 bytes of the data, so the file is read from disk rather than
    // held in memory.
    env.WriteIni("[Option]\nMaxFileSizeForMemory=10\n");
    TestEnvironment::WriteFile(data, "0123456789ABCDEF");
    BatchRun copy = RunBatch({"--macro", root + "/m.mac", "--save", root + "/out", data});
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(TestEnvironment::ReadFile(root + "/out"), "xy3456789ABCDEF");
    EXPECT_EQ(TestEnvironment::ReadFile(data), "0123456789ABCDEF");
    // Saving onto the data file itself, which is also the file being read.
    BatchRun itself = RunBatch({"--macro", root + "/m.mac", "--save", data, data});
    ASSERT_EQ(itself.status, 0) << itself.err;
    EXPECT_EQ(TestEnvironment::ReadFile(data), "xy3456789ABCDEF");

    // With EditDirect=0 the edit still reaches the copy; on failure the run's error text explains
    // why.
    env.WriteIni("[Option]\nMaxFileSizeForMemory=10\nEditDirect=0\n");
    BatchRun viewOnly = RunBatch({"--macro", root + "/m.mac", "--save", root + "/out2", data});
    EXPECT_EQ(TestEnvironment::ReadFile(root + "/out2"), "xy3456789ABCDEF") << viewOnly.err;
}

TEST(BatchRunner, ASymbolErrorStopsBeforeTheMacroButTheOutputsStillCome) {
    TestEnvironment env;
    const std::string root = env.dir.path().toStdString();
    TestEnvironment::WriteFile(root + "/s.sym", "$char a;\nnothing();\n");
    TestEnvironment::WriteFile(root + "/m.mac", "MessageBox(\"macro ran\");\n");
    TestEnvironment::WriteFile(root + "/d.bin", std::string("\x01\x02", 2));
    BatchRun run = RunBatch({"--symbols", root + "/s.sym", "--macro", root + "/m.mac", "--json", "--save",
                             root + "/out", root + "/d.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(Contains(run.out, "macro ran"));
    EXPECT_TRUE(Contains(run.out, "\"name\": \"a\""));
    EXPECT_EQ(run.err, "Macro Error\nFile:" + root + "/s.sym\nLine2 nothing();\nUnknown function\n");
    EXPECT_EQ(TestEnvironment::ReadFile(root + "/out"), std::string("\x01\x02", 2));
}

TEST(BatchRunner, MessagesPromptsAndTheClipboard) {
    TestEnvironment env;
    const std::string root = env.dir.path().toStdString();
    TestEnvironment::WriteFile(root + "/m.mac", "int v = 1;\n"
                                                "InputData(\"Value?\", \"t\", &v);\n"
                                                "Copy(\"c\" + tostr(v));\n"
                                                "MessageBox(Paste());\n"
                                                "MessageBox(\"日本語\");\n");
    // Two answer lines: the first, x, is refused with the error on standard error, and the second,
    // 7, is taken, as v = 7 from --print-vars shows. Copy and Paste meet in one run, so the
    // message is c7; messages go to standard output and the Japanese text passes through
    // unchanged.
    BatchRun run = RunBatch({"--macro", root + "/m.mac", "--print-vars"}, "x\r\n7\r\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "c7\n日本語\nv = 7\n");
    EXPECT_EQ(run.err, "Value?\nFind illegal charactor\n");
}

// --dump-symbols writes its rows as it makes them: the memory it takes does not grow with its output (about
// 4 characters per byte of data here, 128 MB for 32 MB).
TEST(BatchRunner, DumpSymbolsWritesRowsAsItGoes) {
    TestEnvironment env;
    // 32 << 20 is 33554432 bytes; each byte holds its offset modulo 256.
    constexpr uint64_t kBytes = 32 << 20;
    const std::string data = env.dir.path().toStdString() + "/big.bin";
    const std::string symbols = env.dir.path().toStdString() + "/head.sym";
    TestEnvironment::WriteFile(symbols, "$char head[4];\n");
    {
        std::string bytes(kBytes, '\0');
        for (uint64_t i = 0; i < kBytes; ++i) {
            bytes[i] = static_cast<char>(i);
        }
        TestEnvironment::WriteFile(data, bytes);
    }
    // The peak is reset just before the run, so peak - before measures only what the run added.
    ASSERT_TRUE(PeakMemory::ResetPeakResident());
    const uint64_t before = PeakResidentBytes();
    std::istringstream in;
    CountingBuffer counted;
    std::ostream out(&counted);
    std::ostringstream err;
    const int status = CBatchRunner::Run(
        {"--batch", "--lang", "en", "--symbols", symbols, "--dump-symbols", data}, in, out, err);
    const uint64_t peak = PeakResidentBytes();
    EXPECT_EQ(status, 0) << err.str();
    // One row for head, then the rest 16 bytes to a row.
    EXPECT_EQ(counted.lines, 1 + (kBytes - 4 + 15) / 16);
    EXPECT_GT(counted.bytes, 3 * kBytes);
    // The last row starts at 4 + 16 * 2097151 = 33554420, 0x1FFFFF4, and holds the final 12 bytes.
    EXPECT_EQ(counted.lastLine.substr(0, 9), "1FFFFF4  ") << counted.lastLine;
    // The data itself, and room for a block of rows; never the whole text.
    if (PeakMemory::kMeaningful) {
        EXPECT_LT(peak - before, kBytes + (16 << 20)) << "peak " << (peak - before);
    }
}

// Which symbol file runs, as --show-symbol-file names it: the extension's file first, else the file of the
// format the bytes show, none when neither exists or the setting DetectFormat is 0, the named file with
// --symbols, none with --no-symbols.
TEST(BatchRunner, TheSymbolFileComesFromTheExtensionElseFromTheBytes) {
    TestEnvironment env;
    const std::string root = env.dir.path().toStdString();
    const std::string zipSym = env.exeDir + "/ZIP.SYM";
    const std::string gifSym = env.exeDir + "/GIF.SYM";
    TestEnvironment::WriteFile(zipSym, "$char ZipSignature[4];\n");
    TestEnvironment::WriteFile(gifSym, "$char GifSignature[6];\n");
    const std::string zipBytes = std::string("PK\x03\x04\x14\0\0\0", 8);
    TestEnvironment::WriteFile(root + "/some.jar", zipBytes);
    TestEnvironment::WriteFile(root + "/archive", zipBytes);
    TestEnvironment::WriteFile(root + "/zip-bytes.gif", zipBytes);
    TestEnvironment::WriteFile(root + "/words.txt", "plain words\n");
    TestEnvironment::WriteFile(root + "/own.sym", "$char Own;\n");

    struct Case {
        std::vector<std::string> args;
        std::string symbolFile;
        std::string firstSymbol;
    };
    // some.jar has no symbol file of its own extension and archive has no extension, so both fall
    // back to ZIP.SYM from their bytes; zip-bytes.gif holds the same bytes but its extension wins
    // and GIF.SYM runs.
    const std::vector<Case> cases = {
        {{root + "/some.jar"}, zipSym, "ZipSignature"},
        {{root + "/archive"}, zipSym, "ZipSignature"},
        {{root + "/zip-bytes.gif"}, gifSym, "GifSignature"},
        {{root + "/words.txt"}, "none", ""},
        {{"--symbols", root + "/own.sym", root + "/some.jar"}, root + "/own.sym", "Own"},
        {{"--no-symbols", root + "/some.jar"}, "none", ""},
    };
    // The first output line names the chosen file and the JSON follows; with no symbols the JSON
    // is the empty array on the next line.
    auto check = [&](const Case& c, const std::string& expectedFile, const std::string& expectedSymbol) {
        std::vector<std::string> args = {"--show-symbol-file", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        BatchRun run = RunBatch(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string firstLine = run.out.substr(0, run.out.find('\n'));
        EXPECT_EQ(firstLine, "symbol file: " + expectedFile) << c.args.back();
        if (expectedSymbol.empty()) {
            EXPECT_TRUE(Contains(run.out, "\n[]\n")) << run.out;
        } else {
            EXPECT_TRUE(Contains(run.out, "\"name\": \"" + expectedSymbol + "\"")) << run.out;
        }
    };
    for (const Case& c : cases) {
        check(c, c.symbolFile, c.firstSymbol);
    }
    // With DetectFormat=0 only the bytes-based choice is lost: the first two cases find nothing,
    // while the .gif case still gets GIF.SYM from its extension.
    env.WriteIni("[Option]\nDetectFormat=0\n");
    check(cases[0], "none", "");
    check(cases[1], "none", "");
    check(cases[2], gifSym, "GifSignature");
}

} // namespace
