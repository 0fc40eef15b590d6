// Digests of a 1 GiB file read from disk on demand (DIRECT), each beside its reference tool digesting the
// same file (the _Baseline, a process of its own): openssl dgst, b2sum, xxhsum, and zlib's crc32 driven by
// Python. Both read the file through the page cache. Digests1GiBInOnePass computes every digest as the
// checksum dialog does, beside the slowest digest alone (its _Baseline).
#include "DirectStoreBench.h"
#include "ToolsBenchFiles.h"

#include "data/CDataStore.h"
#include "data/StoreDigest.h"
#include "platform/CDigest.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each benchmark either opens the same 1 GiB file through tools_bench::OpenDirect and feeds it to
// one or more CDigest objects in a single DigestRange pass, or runs an outside command on the
// file's path through RunTool. RegisterEachDigest adds one pair per algorithm of CDigest::All() at
// start-up, with ReferenceCommand choosing the command. main registers them before the run so that
// filters see them. Every benchmark reports the bytes it read, so the results compare as
// throughput.
constexpr uint64_t kSize = uint64_t{1} << 30;

// Made once, on the first call, and shared by every benchmark here. An empty path means it could
// not be made, which RunTool checks.
const std::string& FilePath() {
    static tools_bench::SparseFile file(kSize);
    return file.path;
}

void DigestsOf1GiB(benchmark::State& state, const std::vector<CDigest::Algorithm>& algorithms) {
    CDataStore store;
    if (!tools_bench::OpenDirect(store, FilePath(), state)) {
        return;
    }
    // Fresh digest objects each iteration, so no pass continues the state of the one before. owned
    // keeps them alive while DigestRange gets plain pointers.
    for (auto _ : state) {
        std::vector<std::unique_ptr<CDigest>> owned;
        std::vector<CDigest*> digests;
        for (CDigest::Algorithm algorithm : algorithms) {
            owned.push_back(std::make_unique<CDigest>(algorithm));
            digests.push_back(owned.back().get());
        }
        if (!DigestRange(store, 0, kSize, digests)) {
            state.SkipWithError("the digest failed");
            return;
        }
        // Reading each hex result keeps the finished digests from being optimized away.
        for (CDigest* digest : digests) {
            benchmark::DoNotOptimize(digest->HexResult());
        }
    }
    // Bytes are counted per iteration, so three iterations report 3 × 2^30 bytes and the output
    // shows throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void Sha256Of1GiB(benchmark::State& state) {
    DigestsOf1GiB(state, {CDigest::kSha256});
}
BENCHMARK(Sha256Of1GiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunTool(benchmark::State& state, const std::string& tool, const std::string& command) {
    if (FilePath().empty() || !tools_bench::RunQuietly("command -v " + tool)) {
        state.SkipWithError(("no file or no " + tool).c_str());
        return;
    }
    for (auto _ : state) {
        // The path goes last, in single quotes. For the crc32 command it becomes sys.argv[1] of
        // the Python program.
        if (!tools_bench::RunQuietly(command + " '" + FilePath() + "'")) {
            state.SkipWithError((tool + " failed").c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void Sha256Of1GiB_Baseline(benchmark::State& state) {
    RunTool(state, "sha256sum", "sha256sum");
}
BENCHMARK(Sha256Of1GiB_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tool that prints each digest as --hash does.
std::string ReferenceCommand(CDigest::Algorithm algorithm) {
    switch (algorithm) {
    case CDigest::kBlake2b512:
        return "b2sum";
    case CDigest::kXxh64:
        return "xxhsum -H64";
    case CDigest::kXxh128:
        return "xxhsum -H128";
    case CDigest::kCrc32:
        return "python3 -c 'import sys, zlib\n"
               "c = 0\n"
               "with open(sys.argv[1], \"rb\") as f:\n"
               "    for b in iter(lambda: f.read(1 << 20), b\"\"):\n"
               "        c = zlib.crc32(b, c)\n"
               "print(\"%08x\" % c)'";
    default:
        return std::string("openssl dgst -") + CDigest::CommandName(algorithm);
    }
}

void RegisterEachDigest() {
    for (CDigest::Algorithm algorithm : CDigest::All()) {
        const std::string name = std::string("Digest1GiB_") + CDigest::CommandName(algorithm);
        benchmark::RegisterBenchmark(
            name.c_str(), [algorithm](benchmark::State& state) { DigestsOf1GiB(state, {algorithm}); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        const std::string command = ReferenceCommand(algorithm);
        benchmark::RegisterBenchmark((name + "_Baseline").c_str(),
                                     [command](benchmark::State& state) {
                                         // The first word of the command is what must exist:
                                         // "xxhsum -H64" checks for xxhsum, and the crc32 line
                                         // checks for python3.
                                         RunTool(state, command.substr(0, command.find(' ')), command);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void Digests1GiBInOnePass(benchmark::State& state) {
    DigestsOf1GiB(state, CDigest::All());
}
BENCHMARK(Digests1GiBInOnePass)->Unit(benchmark::kMillisecond)->UseRealTime();

void Digests1GiBInOnePass_Baseline(benchmark::State& state) {
    // One algorithm alone, beside the pass that computes all of them together.
    DigestsOf1GiB(state, {CDigest::kSha3_512});
}
BENCHMARK(Digests1GiBInOnePass_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    RegisterEachDigest();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
