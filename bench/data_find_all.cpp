// Find all over 100 MB held in memory, beside a plain memmem loop over the same bytes that advances by one
// byte after each hit (the _Baseline). The data is random with a planted four-byte value every 64 KiB.
#include "data/CDataStore.h"
#include "data/FindAll.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// FindAll100MB copies the shared 100 MB buffer into a CDataStore and collects every hit of kValue
// through FindAll. The baseline scans the same buffer with memmem. Both report the hit count and
// the bytes scanned per iteration, so their counters should match.
constexpr size_t kSize = size_t{100} << 20;
const unsigned char kValue[4] = {0xDE, 0xC0, 0xAD, 0x0B};

const std::vector<unsigned char>& Data() {
    // Built once, on first use, from a fixed seed, so every run and both benchmarks see the same
    // bytes. kSize is a multiple of 8, so the word loop fills it all.
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> bytes(kSize);
        std::mt19937_64 random(22);
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const uint64_t word = random();
            std::memcpy(bytes.data() + i, &word, 8);
        }
        // Plants at 1000, 66536, 132072 and on: 1600 copies fit, and random bytes may add a few
        // more hits.
        for (size_t at = 1000; at + sizeof kValue <= bytes.size(); at += 65536) {
            std::memcpy(bytes.data() + at, kValue, sizeof kValue);
        }
        return bytes;
    }();
    return data;
}

void FindAll100MB(benchmark::State& state) {
    CDataStore store;
    // Any result other than 1 is taken as the store failing to hold the data.
    if (store.InsertData(0, Data().data(), Data().size(), 0, 0) != 1) {
        state.SkipWithError("cannot hold 100 MB");
        return;
    }
    SearchPattern pattern;
    std::memcpy(pattern.bytes, kValue, sizeof kValue);
    pattern.length = sizeof kValue;
    for (auto _ : state) {
        FindAllResult result = FindAll(store, 0, store.GetDataSize(), pattern);
        benchmark::DoNotOptimize(result.offsets.data());
        state.counters["hits"] = static_cast<double>(result.offsets.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(FindAll100MB)->Unit(benchmark::kMillisecond);

void FindAll100MB_Baseline(benchmark::State& state) {
    const std::vector<unsigned char>& data = Data();
    for (auto _ : state) {
        std::vector<uint64_t> hits;
        const unsigned char* at = data.data();
        const unsigned char* end = data.data() + data.size();
        while (const void* hit = ::memmem(at, static_cast<size_t>(end - at), kValue, sizeof kValue)) {
            const auto* found = static_cast<const unsigned char*>(hit);
            hits.push_back(static_cast<uint64_t>(found - data.data()));
            // Moving one byte past the hit, not past the whole value, also finds overlapping hits.
            at = found + 1;
        }
        benchmark::DoNotOptimize(hits.data());
        state.counters["hits"] = static_cast<double>(hits.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(FindAll100MB_Baseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
