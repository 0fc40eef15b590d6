// A capture of 1,000,000 packets laid out by the shipped PCAP symbol file, and its SYMBOL rows dumped as
// text (Google Benchmark). The layout reports its time and peak memory per packet as counters, beside a
// plain loop that reads the same packet headers through the data store and keeps each packet's offset and
// length: the least any layout must do. A 100,000-entry ZIP archive is laid out by ZIP.SYM the same way.
// The dump writes the rows to a file beside dd writing as many bytes to the same disk.
#include "binding/CKvrVMan.h"
#include "binding/CScriptRun.h"
#include "binding/CSymbolDump.h"
#include "binding/IScriptHost.h"
#include "data/CDataStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kPackets = 1000000;
constexpr uint32_t kZipEntries = 100000;
constexpr uint64_t kGlobalHeader = 24;
constexpr uint64_t kRecordHeader = 16;

class SilentHost : public IScriptHost {
public:
    int MessageBox(const std::string&, const std::string&, uint32_t) override { return 1; }
    bool InputData(const std::string&, const std::string&, int, std::string&) override { return false; }
    bool CopyText(const std::string&) override { return true; }
    std::string PasteText() override { return std::string(); }
    void Progress(int) override {}
    void SetRunning(CFlowManager*) override {}
};

// A temporary file name that is removed with the object.
class TempPath {
public:
    TempPath() {
        char name[] = "/tmp/kivran-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) {
            ::close(fd);
            path = name;
        }
    }
    ~TempPath() {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
    std::string path;
};

template <class T> void Put(std::string& bytes, T value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A little-endian microsecond capture of Ethernet-sized packets of 40 to 63 bytes; its path, empty when it
// could not be written.
const std::string& Capture() {
    static const TempPath file;
    static const bool written = [] {
        std::ofstream out(file.path, std::ios::binary);
        std::string bytes;
        Put<uint32_t>(bytes, 0xA1B2C3D4);
        Put<uint16_t>(bytes, 2);
        Put<uint16_t>(bytes, 4);
        Put<int32_t>(bytes, 0);
        Put<uint32_t>(bytes, 0);
        Put<uint32_t>(bytes, 65535);
        Put<uint32_t>(bytes, 1);
        for (uint32_t k = 0; k < kPackets; ++k) {
            const uint32_t length = 40 + k % 24;
            Put<uint32_t>(bytes, 1700000000 + k / 1000);
            Put<uint32_t>(bytes, k % 1000 * 1000);
            Put<uint32_t>(bytes, length);
            Put<uint32_t>(bytes, length);
            for (uint32_t i = 0; i < length; ++i) {
                bytes += static_cast<char>((k + i) & 0xFF);
            }
            if (bytes.size() > (1u << 22)) {
                out << bytes;
                bytes.clear();
            }
        }
        out << bytes;
        return static_cast<bool>(out);
    }();
    static const std::string none;
    return written ? file.path : none;
}

// Stored entries of a few bytes each in 100 folders, as zip tools write them (made by Python's zipfile).
const std::string& ZipArchive() {
    static const TempPath file;
    static const bool written = [] {
        const std::string command = "python3 -c \"import zipfile\n"
                                    "with zipfile.ZipFile('" +
                                    file.path +
                                    "', 'w') as z:\n"
                                    "    for k in range(" +
                                    std::to_string(kZipEntries) +
                                    "): z.writestr('d%03d/f%06d.txt' % (k // 1000, k), b'x' * (k % 17))\"";
        return std::system(command.c_str()) == 0;
    }();
    static const std::string none;
    return written ? file.path : none;
}

std::string SymbolFile(const char* name) {
    return std::string(KIVRAN_SOURCE_DIR) + "/share/symbols/" + name;
}

uint64_t StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) {
            return std::strtoull(line.c_str() + length, nullptr, 10);
        }
    }
    return 0;
}

// Starts a new peak of the resident memory (the kernel's "clear_refs" 5) and returns what is resident now.
// Free heap memory goes back to the system first, so that what an earlier benchmark left is not reused
// unseen.
uint64_t StartPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKilobytes("VmRSS:") * 1024;
}

uint64_t PeakSince(uint64_t resident) {
    const uint64_t peak = StatusKilobytes("VmHWM:") * 1024;
    return peak > resident ? peak - resident : 0;
}

bool Open(CDataStore& store, const std::string& path) {
    return !path.empty() && store.OpenFile(path).success;
}

// Reads the whole data once, so that the data store's block cache is full before memory is measured.
void WarmUp(CDataStore& store) {
    std::vector<unsigned char> block(1 << 20);
    for (uint64_t at = 0; at < store.GetDataSize(); at += block.size()) {
        store.ReadData(at, block.data(), block.size());
    }
}

// Lays the symbol file over the file once per iteration; the counters are per record of the format. The
// peak memory is the most any iteration added to what was resident before it.
void LayOut(benchmark::State& state, const std::string& file, const char* symbolFile, uint32_t records) {
    CDataStore store;
    if (!Open(store, file)) {
        state.SkipWithError("the data file could not be made");
        return;
    }
    WarmUp(store);
    uint64_t peak = 0;
    size_t symbols = 0;
    uint64_t tableBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        uint64_t resident = 0;
        {
            CKvrVMan variables;
            resident = StartPeak();
            state.ResumeTiming();
            variables.SetOwner(&store);
            SilentHost host;
            const ScriptRunResult result =
                CScriptRun::Run(variables, host, SymbolFile(symbolFile), CScriptRun::kSymbolFile, 1);
            if (!result.readable || result.error != 0) {
                state.SkipWithError(("the symbol file failed: " + result.message).c_str());
                break;
            }
            symbols = variables.SymbolCount();
            tableBytes = variables.SymbolTableBytes();
            state.PauseTiming();
            peak = std::max(peak, PeakSince(resident));
        }
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    state.counters["symbols"] = static_cast<double>(symbols);
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(records) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_bytes_per_record"] = static_cast<double>(peak) / records;
    state.counters["table_bytes_per_record"] = static_cast<double>(tableBytes) / records;
}

// Runs first: the heap that later benchmarks leave behind (a raised mmap threshold) would make its columns
// grow by copying instead of remapping.
void ZipHundredThousandEntries(benchmark::State& state) {
    LayOut(state, ZipArchive(), "ZIP.SYM", kZipEntries);
}
BENCHMARK(ZipHundredThousandEntries)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void PcapMillionPackets(benchmark::State& state) {
    LayOut(state, Capture(), "PCAP.SYM", kPackets);
}
BENCHMARK(PcapMillionPackets)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same packets walked by a plain loop through the same data store, keeping offset and length of each.
void PcapMillionPackets_Baseline(benchmark::State& state) {
    CDataStore store;
    if (!Open(store, Capture())) {
        state.SkipWithError("the data file could not be made");
        return;
    }
    WarmUp(store);
    uint64_t peak = 0;
    for (auto _ : state) {
        const uint64_t resident = StartPeak();
        std::vector<std::pair<uint64_t, uint32_t>> packets;
        const uint64_t size = store.GetDataSize();
        uint64_t at = kGlobalHeader;
        while (size - at >= kRecordHeader) {
            unsigned char header[kRecordHeader];
            store.ReadData(at, header, sizeof header);
            uint32_t length = 0;
            std::memcpy(&length, header + 8, 4);
            length = static_cast<uint32_t>(std::min<uint64_t>(length, size - at - kRecordHeader));
            packets.emplace_back(at, length);
            at += kRecordHeader + length;
        }
        benchmark::DoNotOptimize(packets.data());
        peak = std::max(peak, PeakSince(resident));
    }
    state.counters["peak_bytes_per_record"] = static_cast<double>(peak) / kPackets;
}
BENCHMARK(PcapMillionPackets_Baseline)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The SYMBOL rows of the laid-out capture written to a file, about 470 MB of text.
uint64_t dumpedBytes = 0;

void DumpMillionPackets(benchmark::State& state) {
    CDataStore store;
    if (!Open(store, Capture())) {
        state.SkipWithError("the data file could not be made");
        return;
    }
    CKvrVMan variables;
    variables.SetOwner(&store);
    SilentHost host;
    const ScriptRunResult result =
        CScriptRun::Run(variables, host, SymbolFile("PCAP.SYM"), CScriptRun::kSymbolFile, 1);
    if (!result.readable || result.error != 0) {
        state.SkipWithError("the symbol file failed");
        return;
    }
    TempPath output;
    for (auto _ : state) {
        std::ofstream out(output.path, std::ios::binary | std::ios::trunc);
        if (!CSymbolDump::Write(out, store, variables, nullptr)) {
            state.SkipWithError("the rows could not be written");
            break;
        }
        out.close();
        dumpedBytes =
            static_cast<uint64_t>(std::ifstream(output.path, std::ios::binary | std::ios::ate).tellg());
    }
    state.SetBytesProcessed(static_cast<int64_t>(dumpedBytes * state.iterations()));
}
BENCHMARK(DumpMillionPackets)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// dd writing as many bytes as the dump wrote to a file on the same disk.
void DumpMillionPackets_Baseline(benchmark::State& state) {
    if (dumpedBytes == 0) {
        state.SkipWithError("the dump did not run");
        return;
    }
    TempPath output;
    const uint64_t blocks = (dumpedBytes + (1 << 20) - 1) >> 20;
    const std::string command =
        "dd if=/dev/zero of=" + output.path + " bs=1M count=" + std::to_string(blocks) + " status=none";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("dd failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(blocks << 20) * state.iterations());
}
BENCHMARK(DumpMillionPackets_Baseline)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
