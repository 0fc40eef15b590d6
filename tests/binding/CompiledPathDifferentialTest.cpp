// Every script conformance case runs straight from the text, through the compiled forms of statements and
// expressions, and on the machine, over the same data and with the same answers from the user; every run must
// leave the same variables, symbols, data, messages and error report as the text run.
#include "BindingHarness.h"

#include "binding/CScriptRun.h"
#include "engine/FastPaths.h"
#include "engine/VariableDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixtures a case's comments ask for ("// data hex:", "// data:", "// symbols:", "// stdin:", "//
// lang:").
struct CaseFixtures {
    // Bytes inserted into the store before the run; when this is empty the store is left empty.
    std::vector<unsigned char> data;
    std::string symbols;
    // One answer per "// stdin:" line, handed in order to the fake host.
    std::vector<std::string> answers;
    // 1 unless "// lang: ja" sets 0; the value is passed to CScriptRun::Run unchanged.
    int language = 1;
};

CaseFixtures ReadFixtures(const fs::path& path) {
    CaseFixtures f;
    std::istringstream lines(ReadAll(path.string()));
    std::string line;
    while (std::getline(lines, line)) {
        // Strips a trailing CR so fixtures saved with CRLF line ends parse the same way.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The marker may follow code on the same line; only the first "// " on the line is used.
        size_t at = line.find("// ");
        if (at == std::string::npos) {
            continue;
        }
        std::string comment = line.substr(at + 3);
        // Text after a fixed prefix with leading spaces removed; text made only of spaces gives an
        // empty string.
        auto value = [&](size_t skip) {
            std::string v = comment.substr(skip);
            size_t b = v.find_first_not_of(' ');
            return b == std::string::npos ? std::string() : v.substr(b);
        };
        // rfind(x, 0) == 0 is a prefix test. Hex bytes are separated by whitespace, so "// data
        // hex: 12 AB" appends 0x12 and 0xAB, and several such lines accumulate.
        if (comment.rfind("data hex:", 0) == 0) {
            std::istringstream hex(comment.substr(9));
            std::string byte;
            while (hex >> byte) {
                f.data.push_back(static_cast<unsigned char>(std::stoul(byte, nullptr, 16)));
            }
        } else if (comment.rfind("data: ", 0) == 0) {
            // File paths are relative to the case's own folder, and this assign replaces any bytes
            // gathered so far.
            std::string bytes = ReadAll((path.parent_path() / value(6)).string());
            f.data.assign(bytes.begin(), bytes.end());
        } else if (comment.rfind("symbols: ", 0) == 0) {
            f.symbols = (path.parent_path() / value(9)).string();
        } else if (comment.rfind("stdin: ", 0) == 0) {
            // Kept verbatim after "stdin: ", so extra leading spaces stay in the answer, unlike
            // the fields read through value().
            f.answers.push_back(comment.substr(7));
        } else if (comment.rfind("lang: ", 0) == 0) {
            f.language = value(6) == "ja" ? 0 : 1;
        }
    }
    return f;
}

// Everything a run leaves behind that a user or a later script could see.
struct Outcome {
    // One line per CScriptRun::Run call: the symbol file's line first when there is one, then the
    // macro's line.
    std::vector<std::string> report;
    std::vector<std::string> variables;
    std::vector<std::string> symbols;
    std::vector<unsigned char> data;
    std::vector<std::string> host;

    // Every field takes part, so any difference in report, variables, symbols, data or host
    // traffic marks the case as differing.
    bool operator==(const Outcome& o) const {
        return report == o.report && variables == o.variables && symbols == o.symbols && data == o.data &&
               host == o.host;
    }
};

// Flattens a run result into one line; the " error=0 " text in the macro's line is what the test
// searches for when counting failing cases.
void Describe(std::vector<std::string>& out, const char* what, const ScriptRunResult& r) {
    out.push_back(std::string(what) + " readable=" + std::to_string(r.readable) +
                  " error=" + std::to_string(r.error) + " line=" + std::to_string(r.line) +
                  " text=" + r.lineText + " aborted=" + std::to_string(r.aborted) + " message=" + r.message +
                  " littleEndian=" + std::to_string(r.littleEndian));
}

Outcome RunCase(const fs::path& path, FastPaths::Mode mode) {
    const CaseFixtures fixtures = ReadFixtures(path);
    // The mode is set before both runs, so the symbol file and the macro both execute on the path
    // under test.
    FastPaths::SetMode(mode);
    Outcome o;
    CDataStore store;
    if (!fixtures.data.empty()) {
        store.InsertData(0, fixtures.data.data(), fixtures.data.size(), 0, 0);
    }
    CKvrVMan vman;
    vman.SetOwner(&store);
    FakeScriptHost host;
    host.answers.assign(fixtures.answers.begin(), fixtures.answers.end());
    if (!fixtures.symbols.empty()) {
        Describe(o.report, "symbols",
                 CScriptRun::Run(vman, host, fixtures.symbols, CScriptRun::kSymbolFile, fixtures.language));
    }
    Describe(o.report, "macro",
             CScriptRun::Run(vman, host, path.string(), CScriptRun::kMacro, fixtures.language,
                             [&](const CKvrVMan& v) { o.variables = VariableDump::Lines(v); }));
    // Symbols and data are read back under one fixed mode, so the readback itself cannot differ
    // between the paths being compared.
    FastPaths::SetMode(FastPaths::Mode::kCompiled);
    for (size_t i = 0; i < vman.SymbolCount(); ++i) {
        CKvrVMan::Record r = vman.SymbolAt(i);
        o.symbols.push_back(r.type + " " + r.name + " @" + std::to_string(r.offset) + " x" +
                            std::to_string(r.count) + " rows " + std::to_string(r.rows));
    }
    // Reads back the store's final contents, including any edits the script made.
    o.data.resize(store.GetDataSize());
    if (!o.data.empty()) {
        store.ReadData(0, o.data.data(), o.data.size());
    }
    for (const auto& m : host.messages) {
        o.host.push_back("message " + m.text + " | " + m.caption + " | " + std::to_string(m.style));
    }
    for (const auto& p : host.prompts) {
        o.host.push_back("prompt " + p.prompt + " | " + p.title + " | " + std::to_string(p.valueType));
    }
    o.host.push_back("clipboard " + host.clipboard);
    for (int percent : host.progress) {
        o.host.push_back("progress " + std::to_string(percent));
    }
    return o;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) {
        s += l + "\n";
    }
    return s;
}

TEST(CompiledPathDifferential, EveryConformanceScriptGivesTheSameOutcomeOnEveryPath) {
    const fs::path root = fs::path(KIVRAN_TEST_DATA_DIR) / "scripts";
    ASSERT_TRUE(fs::is_directory(root));
    std::vector<fs::path> cases;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".mac") {
            cases.push_back(entry.path());
        }
    }
    // Sorted to give a stable order, since directory iteration order is unspecified.
    std::sort(cases.begin(), cases.end());
    // Guards against a wrong data path that finds only a handful of cases and passes trivially.
    ASSERT_GT(cases.size(), 100u);
    int withVariables = 0;
    int withErrors = 0;
    for (const fs::path& path : cases) {
        const Outcome text = RunCase(path, FastPaths::Mode::kText);
        // Both other paths are compared against the text run, which serves as the reference.
        for (FastPaths::Mode mode : {FastPaths::Mode::kCompiledEverywhere, FastPaths::Mode::kMachine}) {
            const Outcome other = RunCase(path, mode);
            EXPECT_TRUE(text == other) << path << "\n--- text path\n"
                                       << Join(text.report) << Join(text.variables) << Join(text.host)
                                       << "--- mode " << static_cast<int>(mode) << "\n"
                                       << Join(other.report) << Join(other.variables) << Join(other.host);
        }
        withVariables += text.variables.empty() ? 0 : 1;
        // report.back() is always the macro's line, because it is pushed last, so this counts
        // cases whose macro ended with a nonzero error.
        withErrors += text.report.back().find(" error=0 ") == std::string::npos ? 1 : 0;
    }
    // The comparison means something only when the cases leave variables behind and fail in many ways.
    EXPECT_GT(withVariables, 80);
    EXPECT_GT(withErrors, 40);
}

} // namespace
