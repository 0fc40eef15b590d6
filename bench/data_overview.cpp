// The overview strip's blocks of a 1 GiB file (zeros, then a last block of text) read from disk on demand
// (DIRECT), computed on the scanner's thread, beside cat reading the same file (the _Baseline, a process of
// its own). Both read cached pages. OverviewSketchOf1GiB stops when the strip shows the whole file (every
// sixteenth block computed, the first pass of a new start); OverviewOf1GiBInTurns gives the worker the turns
// the window gives it (the read gate opened for 6 ms, then 1 ms for the window's events), as the strip
// computes beside a window that is idle.
#include "DirectStoreBench.h"
#include "ToolsBenchFiles.h"

#include "data/CDataStore.h"
#include "data/COverviewScanner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

constexpr uint64_t kSize = uint64_t{1} << 30;

const std::string& FilePath() {
    static tools_bench::SparseFile file(kSize, std::string(65536, 'x'));
    return file.path;
}

void Check(const COverviewScanner& scanner, benchmark::State& state) {
    const COverviewScanner::Snapshot s = scanner.Take();
    if (s.done != s.BlockCount() || s.classes.back() != static_cast<uint8_t>(ByteClass::kText)) {
        state.SkipWithError("the blocks are not all computed");
    }
}

void OverviewOf1GiB(benchmark::State& state) {
    CDataStore store;
    if (!tools_bench::OpenDirect(store, FilePath(), state)) {
        return;
    }
    COverviewScanner scanner(store);
    for (auto _ : state) {
        scanner.Restart();
        if (!scanner.WaitComplete(std::chrono::minutes(5))) {
            state.SkipWithError("the blocks took too long");
            return;
        }
    }
    Check(scanner, state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(OverviewOf1GiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void OverviewOf1GiBInTurns(benchmark::State& state) {
    CDataStore store;
    if (!tools_bench::OpenDirect(store, FilePath(), state)) {
        return;
    }
    COverviewScanner scanner(store);
    scanner.HoldReads();
    for (auto _ : state) {
        scanner.Restart();
        while (scanner.HasWork()) {
            scanner.GrantReads(std::chrono::microseconds(6000));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    scanner.ReleaseReads();
    Check(scanner, state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(OverviewOf1GiBInTurns)->Unit(benchmark::kMillisecond)->UseRealTime();

// Until the strip shows the whole file: every sixteenth block computed, the first pass of a new start.
void OverviewSketchOf1GiB(benchmark::State& state) {
    CDataStore store;
    if (!tools_bench::OpenDirect(store, FilePath(), state)) {
        return;
    }
    COverviewScanner scanner(store);
    for (auto _ : state) {
        scanner.Restart();
        for (;;) {
            const COverviewScanner::Snapshot s = scanner.Take();
            bool sketched = true;
            for (size_t i = 0; i < s.BlockCount() && sketched; i += COverviewScanner::kSketchStride) {
                sketched = s.classes[i] != COverviewScanner::kPending;
            }
            if (sketched) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(OverviewSketchOf1GiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void Cat(benchmark::State& state) {
    if (FilePath().empty() || !tools_bench::RunQuietly("command -v cat")) {
        state.SkipWithError("no file or no cat");
        return;
    }
    for (auto _ : state) {
        if (!tools_bench::RunQuietly("cat '" + FilePath() + "'")) {
            state.SkipWithError("cat failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
void OverviewOf1GiB_Baseline(benchmark::State& state) {
    Cat(state);
}
BENCHMARK(OverviewOf1GiB_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void OverviewSketchOf1GiB_Baseline(benchmark::State& state) {
    Cat(state);
}
BENCHMARK(OverviewSketchOf1GiB_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
