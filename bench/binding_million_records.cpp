// A capture of 1,000,000 packets laid out by the shipped PCAP symbol file, and its SYMBOL rows dumped as
// text (Google Benchmark). The layout reports its time and peak memory per packet as counters, beside a
// plain loop that reads the same packet headers through the data store and keeps each packet's offset and
// length: the least any layout must do. A 100,000-entry ZIP archive and a 100,000-member tar archive are
// laid out by ZIP.SYM and TAR.SYM the same way, each beside Python's zipfile or tarfile listing the same
// archive in a child process. Every layout must declare one record per packet, file or member, or the
// benchmark fails. The dump writes the rows to a file beside dd writing as many bytes to the same disk.
#include "SilentHost.h"

#include "binding/CKvrVMan.h"
#include "binding/CScriptRun.h"
#include "binding/CSymbolDump.h"
#include "data/CDataStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kPackets = 1000000;
constexpr uint32_t kZipEntries = 100000;
constexpr uint32_t kTarEntries = 100000;
constexpr uint64_t kTarBlock = 512;
constexpr uint64_t kTarRecord = 10240;
constexpr uint64_t kGlobalHeader = 24;
constexpr uint64_t kRecordHeader = 16;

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

// Writes value as digits octal digits and a zero byte, as the numeric fields of a tar header hold it.
void PutOctal(char* field, size_t digits, uint64_t value) {
    for (size_t i = digits; i-- > 0;) {
        field[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    field[digits] = '\0';
}

// The ustar header of a regular file, with its checksum.
void TarHeader(char* block, const std::string& name, uint64_t size, uint64_t mtime) {
    std::memset(block, 0, kTarBlock);
    std::memcpy(block, name.data(), std::min<size_t>(name.size(), 100));
    PutOctal(block + 100, 7, 0644);
    PutOctal(block + 108, 7, 1000);
    PutOctal(block + 116, 7, 1000);
    PutOctal(block + 124, 11, size);
    PutOctal(block + 136, 11, mtime);
    block[156] = '0';
    std::memcpy(block + 257, "ustar", 6);
    std::memcpy(block + 263, "00", 2);
    std::memcpy(block + 265, "kivran", 6);
    std::memcpy(block + 297, "kivran", 6);
    // The checksum counts its own field as blanks: six digits, a zero byte and a blank.
    std::memset(block + 148, ' ', 8);
    uint64_t sum = 0;
    for (uint64_t i = 0; i < kTarBlock; ++i) {
        sum += static_cast<unsigned char>(block[i]);
    }
    PutOctal(block + 148, 6, sum);
    block[155] = ' ';
}

// A ustar archive of files of 0 to 64 bytes in 100 folders, as tar writes it: each header and its data
// padded to a block, two zero blocks, then zero blocks up to a whole 10240-byte record.
const std::string& TarArchive() {
    static const TempPath file;
    static const bool written = [] {
        std::ofstream out(file.path, std::ios::binary);
        std::string bytes;
        char block[kTarBlock];
        for (uint32_t k = 0; k < kTarEntries; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "d%03u/f%06u.txt", k / 1000, k);
            const uint64_t length = k % 65;
            TarHeader(block, name, length, 1700000000 + k);
            bytes.append(block, kTarBlock);
            if (length > 0) {
                std::string data(kTarBlock, '\0');
                for (uint64_t i = 0; i < length; ++i) {
                    data[i] = static_cast<char>('a' + (k + i) % 26);
                }
                bytes += data;
            }
            if (bytes.size() > (1u << 22)) {
                out << bytes;
                bytes.clear();
            }
        }
        const uint64_t used = static_cast<uint64_t>(out.tellp()) + bytes.size() + 2 * kTarBlock;
        bytes.append(2 * kTarBlock + (kTarRecord - used % kTarRecord) % kTarRecord, '\0');
        out << bytes;
        return static_cast<bool>(out);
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

// The records named entry[k] without a member after the index: one per packet, file or member the
// symbol file found.
uint64_t CountEntries(const CKvrVMan& variables, const std::string& entry) {
    const std::string prefix = entry + "[";
    uint64_t count = 0;
    for (size_t i = 0; i < variables.SymbolCount(); ++i) {
        const std::string name = variables.SymbolAt(i).name;
        if (name.compare(0, prefix.size(), prefix) == 0 && name.find('.') == std::string::npos) {
            ++count;
        }
    }
    return count;
}

// Lays the symbol file over the file once per iteration; the counters are per record of the format. The
// peak memory is the most any iteration added to what was resident before it. A layout that does not
// declare entry[0] to entry[records - 1] fails: a symbol file that stopped early would look fast.
void LayOut(benchmark::State& state, const std::string& file, const char* symbolFile, const char* entry,
            uint32_t records) {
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
            const uint64_t found = CountEntries(variables, entry);
            if (found != records) {
                state.SkipWithError((std::string(symbolFile) + " declared " + std::to_string(found) + " " +
                                     entry + " records, not " + std::to_string(records))
                                        .c_str());
                break;
            }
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

// What a child process printed on its standard output and how it ended.
struct ChildRun {
    bool started = false;
    int error = 0;
    int status = 0;
    std::string output;
};

// Runs python3 -c script with the arguments and waits for it; its standard output is read whole.
ChildRun RunPython(const std::string& script, const std::string& argument) {
    ChildRun run;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        run.error = errno;
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    const char* argv[] = {"python3", "-c", script.c_str(), argument.c_str(), nullptr};
    pid_t pid = 0;
    run.error = posix_spawnp(&pid, "python3", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (run.error == 0) {
        run.started = true;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) {
                run.output.append(buffer, static_cast<size_t>(got));
            }
        }
        while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pipeEnds[0]);
    return run;
}

// Python lists the archive in a child process once per iteration; the wall time of the child, start-up
// included, is the time. The script prints the number of entries, the sum of their name lengths and sizes
// (so that every entry is looked at), and the seconds the listing itself took, which is reported as a
// counter.
void ListInPython(benchmark::State& state, const std::string& file, const char* module,
                  const std::string& script, uint32_t records) {
    if (file.empty()) {
        state.SkipWithError("the data file could not be made");
        return;
    }
    double listing = 0;
    for (auto _ : state) {
        const ChildRun run = RunPython(script, file);
        state.PauseTiming();
        if (!run.started) {
            state.SkipWithError(("python3 could not be started (" + std::string(std::strerror(run.error)) +
                                 "): the baseline needs Python's " + module)
                                    .c_str());
            break;
        }
        if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
            state.SkipWithError(("python3 with " + std::string(module) + " failed on the archive").c_str());
            break;
        }
        unsigned long long entries = 0;
        unsigned long long touched = 0;
        double seconds = 0;
        if (std::sscanf(run.output.c_str(), "%llu %llu %lf", &entries, &touched, &seconds) != 3 ||
            entries != records) {
            state.SkipWithError(("python3 with " + std::string(module) + " listed " +
                                 std::to_string(entries) + " entries, not " + std::to_string(records))
                                    .c_str());
            break;
        }
        listing = seconds;
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    state.counters["listing_ms"] = listing * 1e3;
}

// Runs first: the heap that later benchmarks leave behind (a raised mmap threshold) would make its columns
// grow by copying instead of remapping.
void ZipHundredThousandEntries(benchmark::State& state) {
    LayOut(state, ZipArchive(), "ZIP.SYM", "LocalFile", kZipEntries);
}
BENCHMARK(ZipHundredThousandEntries)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// zipfile reads the central directory at the end of the archive; each entry's name and size are touched.
void ZipHundredThousandEntries_Baseline(benchmark::State& state) {
    ListInPython(state, ZipArchive(), "zipfile",
                 "import sys, time, zipfile\n"
                 "start = time.perf_counter()\n"
                 "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                 "    infos = z.infolist()\n"
                 "touched = sum(len(i.filename) + i.file_size for i in infos)\n"
                 "print(len(infos), touched, time.perf_counter() - start)\n",
                 kZipEntries);
}
BENCHMARK(ZipHundredThousandEntries_Baseline)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void TarHundredThousandEntries(benchmark::State& state) {
    LayOut(state, TarArchive(), "TAR.SYM", "Entry", kTarEntries);
}
BENCHMARK(TarHundredThousandEntries)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// tarfile reads every member's header from the start of the archive and seeks over the data.
void TarHundredThousandEntries_Baseline(benchmark::State& state) {
    ListInPython(state, TarArchive(), "tarfile",
                 "import sys, tarfile, time\n"
                 "start = time.perf_counter()\n"
                 "with tarfile.open(sys.argv[1]) as t:\n"
                 "    members = t.getmembers()\n"
                 "touched = sum(len(m.name) + m.size for m in members)\n"
                 "print(len(members), touched, time.perf_counter() - start)\n",
                 kTarEntries);
}
BENCHMARK(TarHundredThousandEntries_Baseline)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void PcapMillionPackets(benchmark::State& state) {
    LayOut(state, Capture(), "PCAP.SYM", "Packet", kPackets);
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
