// Every input of the fuzz corpus runs through the compiled forms of statements and expressions and straight
// from the text; both runs must end with the same error, error line and variables.
#include "engine/FastPaths.h"
#include "fuzz/FuzzScript.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// Ends every line with a newline, including the last, so two lists join alike only if they have
// the same lines in the same order; an empty list gives an empty text.
std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) {
        s += l + "\n";
    }
    return s;
}

// Each corpus file is read whole in binary and fed as bytes. The text run is made once per input,
// and each of the three compiled modes is compared with it; the mode is set back to kCompiled
// after each run.
TEST(FuzzCorpusDifferential, CompiledAndTextPathsAgree) {
    std::filesystem::path corpus = std::filesystem::path(KIVRAN_TEST_DATA_DIR) / "engine" / "fuzz" / "corpus";
    ASSERT_TRUE(std::filesystem::is_directory(corpus));
    int inputs = 0;
    int failing = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        FastPaths::SetMode(FastPaths::Mode::kText);
        FuzzScript::Outcome text = FuzzScript::RunFor(data, bytes.size());
        for (FastPaths::Mode mode :
             {FastPaths::Mode::kCompiled, FastPaths::Mode::kCompiledEverywhere, FastPaths::Mode::kMachine}) {
            FastPaths::SetMode(mode);
            FuzzScript::Outcome compiled = FuzzScript::RunFor(data, bytes.size());
            FastPaths::SetMode(FastPaths::Mode::kCompiled);
            const int m = static_cast<int>(mode);
            EXPECT_EQ(text.error, compiled.error) << entry.path() << " mode " << m;
            EXPECT_EQ(text.line, compiled.line) << entry.path() << " mode " << m;
            EXPECT_EQ(text.lineText, compiled.lineText) << entry.path() << " mode " << m;
            EXPECT_EQ(Join(text.variables), Join(compiled.variables)) << entry.path() << " mode " << m;
        }
        // Counts the inputs whose text run stops on an error, so that the corpus must reach both
        // ends: more than ten inputs, and more than five of them failing.
        failing += text.error != 0 ? 1 : 0;
        ++inputs;
    }
    EXPECT_GT(inputs, 10);
    EXPECT_GT(failing, 5);
}

} // namespace
