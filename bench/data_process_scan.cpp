// Find all in another process's memory, region by region through process_vm_readv, beside memchr over the
// same bytes held in this process (the _Baseline). The child holds 256 MB of random bytes in 64 mappings of
// 4 MiB with an inaccessible page between them, with a planted four-byte value every 64 KiB; the scan also
// passes over the rest of the child's readable memory, and the bytes counted are all that it read.
#include "data/CProcessSource.h"
#include "data/RegionScan.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMappings = 64;
constexpr size_t kMappingSize = size_t{4} << 20;
constexpr size_t kPage = 4096;
const unsigned char kValue[4] = {0xDE, 0xC0, 0xAD, 0x0B};

// The mappings, made once, filled, and shared with the child by the fork.
std::vector<unsigned char*>& Mappings() {
    static std::vector<unsigned char*> mappings = [] {
        std::vector<unsigned char*> made;
        std::mt19937_64 random(22);
        for (size_t m = 0; m < kMappings; ++m) {
            auto* block = static_cast<unsigned char*>(::mmap(
                nullptr, kMappingSize + kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            ::mprotect(block + kMappingSize, kPage, PROT_NONE);
            for (size_t i = 0; i + 8 <= kMappingSize; i += 8) {
                const uint64_t word = random();
                std::memcpy(block + i, &word, 8);
            }
            for (size_t at = 1000; at + sizeof kValue <= kMappingSize; at += 65536) {
                std::memcpy(block + at, kValue, sizeof kValue);
            }
            made.push_back(block);
        }
        return made;
    }();
    return mappings;
}

class Child {
public:
    Child() {
        Mappings();
        if (::pipe(release) != 0) {
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::close(release[1]);
            char byte;
            while (::read(release[0], &byte, 1) < 0) {
            }
            ::_exit(0);
        }
        ::close(release[0]);
    }
    ~Child() {
        ::close(release[1]);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;

private:
    int release[2] = {-1, -1};
};

void ProcessScan256MB(benchmark::State& state) {
    Child child;
    ProcessDenial denial;
    ProcessFacts facts;
    std::unique_ptr<CProcessSource> source = CProcessSource::Open(child.pid, denial, facts);
    if (!source) {
        state.SkipWithError("cannot open the child");
        return;
    }
    for (auto _ : state) {
        std::vector<uint64_t> hits;
        ScanAddressSpans(*source, kValue, sizeof kValue, [&hits](uint64_t address) {
            hits.push_back(address);
            return true;
        });
        benchmark::DoNotOptimize(hits.data());
        state.counters["hits"] = static_cast<double>(hits.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source->Size()));
}
BENCHMARK(ProcessScan256MB)->Unit(benchmark::kMillisecond);

void ProcessScan256MB_Baseline(benchmark::State& state) {
    const std::vector<unsigned char*>& mappings = Mappings();
    for (auto _ : state) {
        size_t hits = 0;
        for (unsigned char* block : mappings) {
            const unsigned char* at = block;
            const unsigned char* end = block + kMappingSize;
            while (const void* hit = std::memchr(at, kValue[0], static_cast<size_t>(end - at))) {
                at = static_cast<const unsigned char*>(hit) + 1;
                hits += static_cast<size_t>(end - at) >= 3 && std::memcmp(at, kValue + 1, 3) == 0;
            }
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hits"] = static_cast<double>(hits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMappings * kMappingSize));
}
BENCHMARK(ProcessScan256MB_Baseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
