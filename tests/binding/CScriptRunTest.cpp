/*
 * Tests CScriptRun::Run end to end. Each test builds a RunFixture whose data store, variable
 * manager and fake host stand in for the main window, writes a script into a temporary folder, and
 * runs it as a macro or symbol file. It then checks the returned ScriptRunResult and what the
 * host, store and variable manager hold afterwards. The cases cover include lookup, symbol files
 * resetting the table while macros keep it, one-run variables, the loop limit, unreadable and
 * empty files, error text in both languages, UTF-8 conversion, aborts and undo of partial edits.
 */
#include "BindingHarness.h"
#include "TempFolder.h"

#include "binding/CScriptRun.h"
#include "engine/EngineErrors.h"
#include "engine/VariableDump.h"
#include "platform/CodePage932.h"
#include "platform/ExecutablePath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The main window's side of a run: its data, its variable manager and a host.
struct RunFixture {
    // Holds the bytes scripts read and write, along with the undo history that the failed-macro
    // test walks back.
    CDataStore store;
    // Symbols declared by one Run stay here for later Runs on the same fixture, which is what the
    // symbol-versus-macro tests rely on.
    CKvrVMan vman;
    FakeScriptHost host;
    TempFolder folder;

    // Data goes in at offset 0; an empty vector leaves the store empty rather than inserting zero
    // bytes.
    explicit RunFixture(const std::vector<unsigned char>& data = {}) {
        if (!data.empty()) {
            store.InsertData(0, data.data(), data.size(), 0, 0);
        }
        vman.SetOwner(&store);
    }

    // Language 1 yields the English error text and 0 the Japanese text, as the report tests show.
    ScriptRunResult Run(const std::string& name, const std::string& text, CScriptRun::Kind kind,
                        int language = 1) {
        // folder.Write returns the full path of the written file, so the run reads exactly what
        // the test wrote.
        return CScriptRun::Run(vman, host, folder.Write(name, text), kind, language);
    }

    // Copies out the whole store, skipping ReadData when there is nothing to read.
    std::vector<unsigned char> Data() const {
        std::vector<unsigned char> bytes(store.GetDataSize());
        if (!bytes.empty()) {
            store.ReadData(0, bytes.data(), bytes.size());
        }
        return bytes;
    }
};

// A name with no slash gives "." and a name whose only slash is the first character gives "/".
TEST(CScriptRun, IncludeDirOfIsTheTextBeforeTheLastSlash) {
    EXPECT_EQ(CScriptRun::IncludeDirOf("/a/b/c.mac"), "/a/b");
    EXPECT_EQ(CScriptRun::IncludeDirOf("b/c.mac"), "b");
    EXPECT_EQ(CScriptRun::IncludeDirOf("c.mac"), ".");
    EXPECT_EQ(CScriptRun::IncludeDirOf("/c.mac"), "/");
}

TEST(CScriptRun, IncludesAreFoundBesideTheScript) {
    RunFixture f;
    // The include sits in sub/, beside the script, and not in the temporary folder's root.
    f.folder.Write("sub/defs.h", "int fromInclude = 7;\n");
    ScriptRunResult r =
        f.Run("sub/main.mac", "#include \"defs.h\"\nMessageBox(tostr(fromInclude));\n", CScriptRun::kMacro);
    EXPECT_TRUE(r.readable);
    EXPECT_EQ(r.error, 0) << r.message;
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "7");
}

// A symbol file copied into another folder without the helpers it includes finds them in the folder of
// the shipped symbol files (here a program folder that holds symbol files); a helper beside the script wins.
TEST(CScriptRun, IncludesNotBesideTheScriptAreFoundWithTheShippedSymbolFiles) {
    RunFixture f;
    f.folder.Write("program/ZIP.SYM", "$char Signature[2];\n");
    f.folder.Write("program/lib/HELPER.INC", "int fromLib = 5;\n");
    // The executable path points into program/, so that folder counts as the one holding the
    // shipped symbol files.
    ExecutablePath::SetPathForTesting(f.folder.Path() + "/program/kivran");
    ScriptRunResult shipped = f.Run(
        "copies/mine.mac", "#include \"lib/HELPER.INC\"\nMessageBox(tostr(fromLib));\n", CScriptRun::kMacro);
    f.folder.Write("beside/lib/HELPER.INC", "int fromLib = 6;\n");
    ScriptRunResult beside = f.Run(
        "beside/mine.mac", "#include \"lib/HELPER.INC\"\nMessageBox(tostr(fromLib));\n", CScriptRun::kMacro);
    // An include found neither beside the script nor with the shipped files fails with
    // kErrorCannotFindFile.
    ScriptRunResult missing =
        f.Run("copies/other.mac", "#include \"lib/MISSING.INC\"\nMessageBox(1);\n", CScriptRun::kMacro);
    // Reset before the assertions so that a failing ASSERT cannot leave the fake path set for
    // later tests.
    ExecutablePath::SetPathForTesting(std::string());
    EXPECT_EQ(shipped.error, 0) << shipped.message;
    EXPECT_EQ(beside.error, 0) << beside.message;
    EXPECT_EQ(missing.error, kErrorCannotFindFile);
    ASSERT_EQ(f.host.messages.size(), 2u);
    EXPECT_EQ(f.host.messages[0].text, "5");
    EXPECT_EQ(f.host.messages[1].text, "6");
}

TEST(CScriptRun, ASymbolFileStartsFromAnEmptyTable) {
    // 32 zero bytes give the $ declarations data to lie on.
    RunFixture f(std::vector<unsigned char>(32));
    ASSERT_EQ(
        f.Run("one.sym", "#bigendian\nstruct S { char a; };\n$char a; $char b;", CScriptRun::kSymbolFile)
            .error,
        0);
    ASSERT_EQ(f.vman.SymbolCount(), 2u);
    // The second file names S again without an error, because symbol files start from an empty
    // table.
    ScriptRunResult r = f.Run("two.sym", "struct S { short s; };\n$S x;", CScriptRun::kSymbolFile);
    EXPECT_EQ(r.error, 0) << r.message;
    ASSERT_EQ(f.vman.SymbolCount(), 1u);
    EXPECT_EQ(f.vman.SymbolAt(0).name, "x");
    // Only x, a two-byte short at offset 0, remains, so the next offset is 2. The second file
    // lacks #bigendian, so endianness falls back to little.
    EXPECT_EQ(f.vman.GetNextOffset(), 2u);
    EXPECT_EQ(f.vman.IsBigEndian(), 0);
    EXPECT_EQ(r.littleEndian, 1);
}

TEST(CScriptRun, AMacroKeepsTheSymbolsAndToleratesRedefinitions) {
    RunFixture f(std::vector<unsigned char>(32));
    ASSERT_EQ(f.Run("s.sym", "#bigendian\ntypedef char BYTE;\nstruct S { char a; };\n$S s; $BYTE b;",
                    CScriptRun::kSymbolFile)
                  .error,
              0);
    ScriptRunResult r = f.Run("m.mac",
                              "typedef char BYTE;\nstruct S { char a; };\n"
                              "MessageBox(tostr(GetCurrentOffset()));",
                              CScriptRun::kMacro);
    EXPECT_EQ(r.error, 0) << r.message;
    EXPECT_EQ(f.vman.SymbolCount(), 2u);
    EXPECT_EQ(f.vman.IsBigEndian(), 1);
    EXPECT_EQ(r.littleEndian, 0);
    ASSERT_EQ(f.host.messages.size(), 1u);
    // s and b take one byte each, so the macro continues from offset 2, left by the symbol file.
    EXPECT_EQ(f.host.messages[0].text, "2");

    // The same redefinitions in a symbol file are errors.
    ScriptRunResult again =
        f.Run("t.sym", "struct S { char a; };\nstruct S { char a; };", CScriptRun::kSymbolFile);
    // The same duplicate struct that a macro tolerates fails here with error 18.
    EXPECT_EQ(again.error, 18);
}

TEST(CScriptRun, OrdinaryVariablesLiveForOneRun) {
    RunFixture f(std::vector<unsigned char>(8));
    std::vector<std::string> seen;
    ScriptRunResult r = CScriptRun::Run(f.vman, f.host, f.folder.Write("v.sym", "int v = 3; $char c;"),
                                        CScriptRun::kSymbolFile, 1,
                                        [&seen](const CKvrVMan& v) { seen = VariableDump::Lines(v); });
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"v = 3"}));
    EXPECT_EQ(f.vman.VariableCount(), 0u);
    EXPECT_EQ(f.vman.SymbolCount(), 1u);

    ScriptRunResult m = f.Run("m.mac", "int w;\nw = v;", CScriptRun::kMacro);
    // v did not outlive the symbol-file run, so the macro's reference to it fails with error 5.
    EXPECT_EQ(m.error, 5);
    EXPECT_EQ(f.vman.VariableCount(), 0u);
}

TEST(CScriptRun, TheRunIsKnownToTheHostWhileItLasts) {
    RunFixture f;
    f.Run("a.mac", "MessageBox(\"x\");", CScriptRun::kMacro);
    // The host is told true when the run starts and false when it ends, and it holds no running
    // script afterwards.
    EXPECT_EQ(f.host.runningLog, (std::vector<bool>{true, false}));
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_TRUE(f.host.messages[0].duringRun);
    EXPECT_EQ(f.host.running, nullptr);
}

TEST(CScriptRun, LoopsAreLimitedToAThousand) {
    RunFixture f;
    // Exactly 1000 iterations pass, while one more fails with error 22.
    EXPECT_EQ(f.Run("ok.mac", "int i = 0; while (i < 1000) i = i + 1;", CScriptRun::kMacro).error, 0);
    EXPECT_EQ(f.Run("over.mac", "int i = 0; while (i < 1001) i = i + 1;", CScriptRun::kMacro).error, 22);
}

TEST(CScriptRun, UnreadableAndEmptyScripts) {
    RunFixture f;
    // A missing file and a directory are both unreadable, and neither yields any message.
    ScriptRunResult missing =
        CScriptRun::Run(f.vman, f.host, f.folder.Path() + "/none.mac", CScriptRun::kMacro, 1);
    EXPECT_FALSE(missing.readable);
    EXPECT_TRUE(missing.message.empty());
    ScriptRunResult folder = CScriptRun::Run(f.vman, f.host, f.folder.Path(), CScriptRun::kMacro, 1);
    EXPECT_FALSE(folder.readable);

    ScriptRunResult empty = f.Run("empty.mac", "", CScriptRun::kMacro);
    EXPECT_TRUE(empty.readable);
    EXPECT_EQ(empty.error, 0);
    EXPECT_TRUE(empty.message.empty());
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(CScriptRun, TheErrorReportNamesFileLineAndText) {
    RunFixture f;
    // CRLF line endings are stripped from lineText, and lines count from 1.
    const std::string path = f.folder.Write("crlf.mac", "int a;\r\nint b;\r\n  nothing(1);\r\nint c;\r\n");
    ScriptRunResult r = CScriptRun::Run(f.vman, f.host, path, CScriptRun::kMacro, 1);
    EXPECT_TRUE(r.readable);
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(r.lineText, "  nothing(1);");
    // The report holds a title, then "File:" and the path, then "Line", the number and the line
    // text, then the error text.
    EXPECT_EQ(r.message, "Macro Error\nFile:" + path + "\nLine3   nothing(1);\nUnknown function");

    ScriptRunResult ja = CScriptRun::Run(f.vman, f.host, path, CScriptRun::kMacro, 0);
    EXPECT_EQ(ja.message, "Macro Error\nFile:" + path + "\nLine3   nothing(1);\n" + EngineErrors::Text(1, 0));
}

TEST(CScriptRun, DataErrorsAreReportedInTheRunsLanguage) {
    RunFixture f({1, 2});
    // GetDword needs four bytes but the store has only two, so it fails with error 23.
    ScriptRunResult en = f.Run("r.mac", "GetDword(0);", CScriptRun::kMacro, 1);
    EXPECT_EQ(en.error, 23);
    EXPECT_NE(en.message.find("\ncannot read file"), std::string::npos) << en.message;
    ScriptRunResult ja = f.Run("r.mac", "GetDword(0);", CScriptRun::kMacro, 0);
    EXPECT_NE(ja.message.find(CodePage932::FromUtf8("ファイルのデータを読めません。")), std::string::npos);
    // GetLanguage returns the language passed to Run.
    ScriptRunResult language = f.Run("l.mac", "MessageBox(tostr(GetLanguage()));", CScriptRun::kMacro, 0);
    ASSERT_EQ(language.error, 0);
    EXPECT_EQ(f.host.messages.back().text, "0");
}

TEST(CScriptRun, Utf8ScriptsReachTheEngineAsCodePage932) {
    RunFixture f;
    // The leading UTF-8 byte order mark is dropped, and the text is converted so that MessageBox
    // receives code page 932 bytes.
    ScriptRunResult r = f.Run("u.mac",
                              "\xEF\xBB\xBF"
                              "string s = \"日本\";\nMessageBox(s);",
                              CScriptRun::kMacro);
    ASSERT_EQ(r.error, 0) << r.message;
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, CodePage932::FromUtf8("日本"));
}

TEST(CScriptRun, AnAbortedRunReportsNothing) {
    RunFixture f(std::vector<unsigned char>(100));
    // The fake host asks to abort once reported progress reaches 5.
    f.host.abortAtPercent = 5;
    // Each loop pass declares a one-byte symbol over the 100-byte store. The run stops at five
    // symbols, and the unknown call at the end is never reached or reported.
    ScriptRunResult r = f.Run("long.sym", "int i = 0; while (i < 50) { $char c; i = i + 1; }\nnothing();",
                              CScriptRun::kSymbolFile);
    EXPECT_TRUE(r.aborted);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(f.vman.SymbolCount(), 5u);
    EXPECT_EQ(f.host.progress.back(), 5);
}

TEST(CScriptRun, ChangesOfAFailedMacroStayAndUndoOneByOne) {
    RunFixture f({1, 2, 3, 4});
    // Each edit is its own undo step: the Delete leaves 2,3,4, and the two writes turn that into
    // A,3,4 and then A,B,4.
    ScriptRunResult r =
        f.Run("c.mac", "Delete(0, 1);\nWrite(0, 'A');\nWrite(1, 'B');\nnothing();", CScriptRun::kMacro);
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(r.line, 4);
    EXPECT_EQ(f.Data(), (std::vector<unsigned char>{'A', 'B', 4}));
    uint64_t last = 0;
    ASSERT_TRUE(f.store.Undo(last));
    EXPECT_EQ(f.Data(), (std::vector<unsigned char>{'A', 3, 4}));
    ASSERT_TRUE(f.store.Undo(last));
    EXPECT_EQ(f.Data(), (std::vector<unsigned char>{2, 3, 4}));
    ASSERT_TRUE(f.store.Undo(last));
    EXPECT_EQ(f.Data(), (std::vector<unsigned char>{1, 2, 3, 4}));
    // Three undos restore the original bytes, and nothing older is left to undo.
    EXPECT_FALSE(f.store.CanUndo());
}

TEST(CScriptRun, InternalMessagesReachTheHostAsAMessageBox) {
    RunFixture f;
    // Using a plain struct variable as a statement yields an internal message rather than an
    // error. The host receives it as a style-0 MessageBox while the run still reports error 0.
    ScriptRunResult r = f.Run("e.mac", "struct S { int a; };\nS s;\ns;\n", CScriptRun::kMacro);
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "Missing type in CalcVariable");
    EXPECT_EQ(f.host.messages[0].style, 0u);
}

} // namespace
