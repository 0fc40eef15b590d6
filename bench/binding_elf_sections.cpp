// The shipped ELF symbol file over an object file with 4000 sections (Google Benchmark), beside a plain loop
// that reads the same section headers through the data store and orders them by offset: what the layout costs
// per section against the least any layout must do.
#include "SilentHost.h"

#include "binding/CKvrVMan.h"
#include "binding/CScriptRun.h"
#include "data/CDataStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kSections = 4000;
constexpr uint64_t kHeaderSize = 64;
constexpr uint64_t kEntrySize = 64;

template <class T> void Put(std::vector<unsigned char>& bytes, uint64_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// A little-endian ELF64 relocatable file as an assembler writes one: the header, the section contents (a few
// bytes each), the section names, then the section header table (a null entry, the sections, the names).
std::vector<unsigned char> ManySectionObject() {
    std::string names(1, '\0');
    std::vector<uint32_t> nameAt;
    for (uint32_t i = 0; i < kSections; ++i) {
        nameAt.push_back(static_cast<uint32_t>(names.size()));
        names += ".text.function_number_" + std::to_string(i) + '\0';
    }
    const auto shstrtabName = static_cast<uint32_t>(names.size());
    names += std::string(".shstrtab") + '\0';

    std::vector<unsigned char> bytes(kHeaderSize);
    std::vector<std::pair<uint64_t, uint64_t>> placed;
    for (uint32_t i = 0; i < kSections; ++i) {
        const uint64_t length = 1 + i % 7;
        placed.emplace_back(bytes.size(), length);
        bytes.insert(bytes.end(), length, static_cast<unsigned char>(0x90));
    }
    const uint64_t namesAt = bytes.size();
    bytes.insert(bytes.end(), names.begin(), names.end());
    while (bytes.size() % 8 != 0) {
        bytes.push_back(0);
    }
    const uint64_t tableAt = bytes.size();
    const uint32_t count = kSections + 2;
    bytes.resize(tableAt + count * kEntrySize);
    auto entry = [&](uint32_t index, uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        const uint64_t at = tableAt + index * kEntrySize;
        Put<uint32_t>(bytes, at, name);
        Put<uint32_t>(bytes, at + 4, type);
        Put<uint64_t>(bytes, at + 24, offset);
        Put<uint64_t>(bytes, at + 32, size);
        Put<uint64_t>(bytes, at + 48, 1);
    };
    for (uint32_t i = 0; i < kSections; ++i) {
        entry(i + 1, nameAt[i], 1, placed[i].first, placed[i].second);
    }
    entry(kSections + 1, shstrtabName, 3, namesAt, names.size());

    const unsigned char ident[16] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    std::memcpy(bytes.data(), ident, sizeof ident);
    Put<uint16_t>(bytes, 16, 1);    // relocatable
    Put<uint16_t>(bytes, 18, 0x3E); // x86-64
    Put<uint32_t>(bytes, 20, 1);
    Put<uint64_t>(bytes, 0x28, tableAt);
    Put<uint16_t>(bytes, 0x34, static_cast<uint16_t>(kHeaderSize));
    Put<uint16_t>(bytes, 0x3A, static_cast<uint16_t>(kEntrySize));
    Put<uint16_t>(bytes, 0x3C, static_cast<uint16_t>(count));
    Put<uint16_t>(bytes, 0x3E, static_cast<uint16_t>(count - 1));
    return bytes;
}

void Load(CDataStore& store) {
    const std::vector<unsigned char> bytes = ManySectionObject();
    store.InsertData(0, bytes.data(), bytes.size(), 0, 0);
}

// From the source tree the build names (a compiler cache may make __FILE__ relative).
std::string ElfSymbolFile() {
    return std::string(KIVRAN_SOURCE_DIR) + "/share/symbols/ELF.SYM";
}

void ElfManySections(benchmark::State& state) {
    CDataStore store;
    Load(store);
    CKvrVMan variables;
    variables.SetOwner(&store);
    SilentHost host;
    size_t symbols = 0;
    for (auto _ : state) {
        ScriptRunResult result =
            CScriptRun::Run(variables, host, ElfSymbolFile(), CScriptRun::kSymbolFile, 1);
        if (!result.readable || result.error != 0) {
            state.SkipWithError(("the symbol file failed: " + result.message).c_str());
            break;
        }
        symbols = variables.SymbolCount();
    }
    state.counters["symbols"] = static_cast<double>(symbols);
}
BENCHMARK(ElfManySections)->Unit(benchmark::kMillisecond);

// Every section header read once through the data store, the offsets sorted, the names read.
void ElfManySections_Baseline(benchmark::State& state) {
    CDataStore store;
    Load(store);
    for (auto _ : state) {
        unsigned char header[kHeaderSize];
        store.ReadData(0, header, sizeof header);
        uint64_t tableAt = 0;
        uint16_t count = 0;
        std::memcpy(&tableAt, header + 0x28, 8);
        std::memcpy(&count, header + 0x3C, 2);
        uint16_t namesIndex = 0;
        std::memcpy(&namesIndex, header + 0x3E, 2);
        unsigned char namesEntry[kEntrySize];
        store.ReadData(tableAt + namesIndex * kEntrySize, namesEntry, sizeof namesEntry);
        uint64_t namesAt = 0;
        std::memcpy(&namesAt, namesEntry + 24, 8);
        std::vector<std::pair<uint64_t, uint32_t>> order;
        std::vector<std::string> names(count);
        for (uint32_t i = 0; i < count; ++i) {
            unsigned char entry[kEntrySize];
            store.ReadData(tableAt + i * kEntrySize, entry, sizeof entry);
            uint64_t offset = 0;
            std::memcpy(&offset, entry + 24, 8);
            order.emplace_back(offset, i);
            char name[256];
            uint32_t nameAt = 0;
            std::memcpy(&nameAt, entry, 4);
            const uint64_t got =
                store.ReadData(namesAt + nameAt, reinterpret_cast<unsigned char*>(name), sizeof name - 1);
            name[got] = '\0';
            names[i] = name;
        }
        std::stable_sort(order.begin(), order.end());
        benchmark::DoNotOptimize(order.data());
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(ElfManySections_Baseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
