// SHA-256 of a 1 GiB file read from disk on demand (DIRECT), beside sha256sum digesting the same file (the
// _Baseline, a process of its own). Both read the file through the page cache.
#include "ToolsBenchFiles.h"

#include "data/CDataStore.h"
#include "data/StoreDigest.h"
#include "platform/CDigest.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint64_t kSize = uint64_t{1} << 30;

const std::string& FilePath() {
    static tools_bench::SparseFile file(kSize);
    return file.path;
}

void Sha256Of1GiB(benchmark::State& state) {
    if (FilePath().empty()) {
        state.SkipWithError("cannot make a file of 1 GiB");
        return;
    }
    CDataStore store;
    DataSourceSettings settings;
    settings.maxFileSizeForMemory = 1 << 20;
    store.SetSettings(settings);
    if (!store.OpenFile(FilePath()).success || store.AccessFlags() != CDataStore::kAccessDirect) {
        state.SkipWithError("the file did not open DIRECT");
        return;
    }
    for (auto _ : state) {
        CDigest digest(CDigest::kSha256);
        if (!DigestRange(store, 0, kSize, digest)) {
            state.SkipWithError("the digest failed");
            return;
        }
        benchmark::DoNotOptimize(digest.HexResult());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(Sha256Of1GiB)->Unit(benchmark::kMillisecond);

void Sha256Of1GiB_Baseline(benchmark::State& state) {
    if (FilePath().empty() || !tools_bench::RunQuietly("command -v sha256sum")) {
        state.SkipWithError("no file or no sha256sum");
        return;
    }
    for (auto _ : state) {
        if (!tools_bench::RunQuietly("sha256sum '" + FilePath() + "'")) {
            state.SkipWithError("sha256sum failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(Sha256Of1GiB_Baseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
