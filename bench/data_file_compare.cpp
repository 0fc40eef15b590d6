// Comparison of the data with a file, two equal files of 1 GiB (the data read from disk on demand, DIRECT),
// beside cmp comparing the same two files (the _Baseline, a process of its own). Equal files make both read
// everything; both read through the page cache.
#include "ToolsBenchFiles.h"

#include "data/CDataStore.h"
#include "data/FileCompare.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint64_t kSize = uint64_t{1} << 30;

const tools_bench::SparseFile& First() {
    static tools_bench::SparseFile file(kSize);
    return file;
}
const tools_bench::SparseFile& Second() {
    static tools_bench::SparseFile file(kSize);
    return file;
}

void CompareTwo1GiBFiles(benchmark::State& state) {
    if (First().path.empty() || Second().path.empty()) {
        state.SkipWithError("cannot make two files of 1 GiB");
        return;
    }
    CDataStore store;
    DataSourceSettings settings;
    settings.maxFileSizeForMemory = 1 << 20;
    store.SetSettings(settings);
    if (!store.OpenFile(First().path).success || store.AccessFlags() != CDataStore::kAccessDirect) {
        state.SkipWithError("the file did not open DIRECT");
        return;
    }
    for (auto _ : state) {
        const FileCompareResult result = CompareWithFile(store, Second().path, nullptr);
        if (!result.Equal()) {
            state.SkipWithError("the files compared unequal");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(CompareTwo1GiBFiles)->Unit(benchmark::kMillisecond);

void CompareTwo1GiBFiles_Baseline(benchmark::State& state) {
    if (First().path.empty() || Second().path.empty() || !tools_bench::RunQuietly("command -v cmp")) {
        state.SkipWithError("no files or no cmp");
        return;
    }
    for (auto _ : state) {
        if (!tools_bench::RunQuietly("cmp '" + First().path + "' '" + Second().path + "'")) {
            state.SkipWithError("cmp found the files unequal or failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(CompareTwo1GiBFiles_Baseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
