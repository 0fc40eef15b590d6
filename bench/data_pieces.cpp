// Editing files read from disk: inserts and deletes anywhere in a huge file, many scattered overwrites, a
// replace-all of a million hits beside the same writes into memory, and saves beside a plain copy.
#include "data/CDataStore.h"
#include "data/CReplaceAllRunner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t kGiB = uint64_t(1) << 30;

// A file of the given size: sparse (all holes) or written out.
std::string MakeFile(const std::string& name, uint64_t size, bool written) {
    const std::string path = "/tmp/kivran-bench-pieces-" + std::to_string(::getpid()) + "-" + name;
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) {
        return std::string();
    }
    if (written) {
        std::vector<unsigned char> block(8 << 20, 0x5A);
        for (uint64_t done = 0; done < size; done += block.size()) {
            if (::write(fd, block.data(), std::min<uint64_t>(block.size(), size - done)) <= 0) {
                break;
            }
        }
    } else if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        return std::string();
    }
    // On the disk before anything is timed: a save and its reference both start with nothing to write back.
    ::fsync(fd);
    ::close(fd);
    return path;
}

bool OpenDirect(CDataStore& store, const std::string& path) {
    DataSourceSettings settings;
    settings.maxFileSizeForMemory = 1000;
    store.SetSettings(settings);
    return !path.empty() && store.OpenFile(path).success && store.HasPieces();
}

// Resident memory in bytes, from /proc.
uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    uint64_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

double Percentile(std::vector<double>& values, double fraction) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0
                          : values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// 100,000 one-byte inserts and as many deletes at random offsets of a 100 GiB sparse file.
void InsertDeleteOneByteIn100GiB(benchmark::State& state) {
    const std::string path = MakeFile("huge", 100 * kGiB, false);
    CDataStore store;
    if (!OpenDirect(store, path)) {
        state.SkipWithError("cannot make a 100 GiB sparse file");
        return;
    }
    std::mt19937_64 random(1);
    std::vector<double> inserts;
    std::vector<double> deletes;
    const unsigned char byte = 0x42;
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            const uint64_t size = store.GetDataSize();
            auto start = std::chrono::steady_clock::now();
            store.InsertData(random() % size, &byte, 1, 1, 0);
            auto middle = std::chrono::steady_clock::now();
            store.DeleteData(random() % (size - 1), 1, 1, 0);
            auto end = std::chrono::steady_clock::now();
            inserts.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
            deletes.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
        }
    }
    state.counters["insert_p99_us"] = Percentile(inserts, 0.99);
    state.counters["delete_p99_us"] = Percentile(deletes, 0.99);
    ::unlink(path.c_str());
}
BENCHMARK(InsertDeleteOneByteIn100GiB)->Iterations(1)->Unit(benchmark::kMillisecond);

// 1,000,000 scattered one-byte overwrites of a 10 GiB file: the memory they cost, then reading a screen.
void ScatteredOverwritesOf10GiB(benchmark::State& state) {
    const std::string path = MakeFile("ten", 10 * kGiB, false);
    CDataStore store;
    if (!OpenDirect(store, path)) {
        state.SkipWithError("cannot make a 10 GiB sparse file");
        return;
    }
    const uint64_t before = ResidentBytes();
    std::mt19937_64 random(2);
    const unsigned char byte = 0x42;
    for (int i = 0; i < 1000000; ++i) {
        store.WriteData(random() % store.GetDataSize(), &byte, 1, 1, 0);
    }
    state.counters["more_memory_MB"] = static_cast<double>(ResidentBytes() - before) / 1e6;
    unsigned char screen[50 * 16];
    uint64_t at = 0;
    for (auto _ : state) {
        at = (at + 7919 * 4096) % (store.GetDataSize() - sizeof screen);
        benchmark::DoNotOptimize(store.ReadData(at, screen, sizeof screen));
    }
    ::unlink(path.c_str());
}
BENCHMARK(ScatteredOverwritesOf10GiB)->Unit(benchmark::kMicrosecond);

// The writes of a replace-all with 1,000,000 same-length hits in a 1 GiB file read from disk, beside the
// same writes into a block in memory.
void ReplaceMillionHits(CDataStore& store, benchmark::State& state) {
    const uint64_t step = store.GetDataSize() / 1000000;
    const unsigned char replacement[4] = {1, 2, 3, 4};
    const uint64_t before = ResidentBytes();
    for (auto _ : state) {
        store.BeginBatch();
        for (uint64_t hit = 0; hit < 1000000; ++hit) {
            store.WriteData(hit * step, replacement, 4, 1, hit > 0 ? 1 : 0);
        }
        store.EndBatch();
    }
    state.counters["more_memory_MB"] = static_cast<double>(ResidentBytes() - before) / 1e6;
}

void ReplaceAllMillionHitsDirect1GiB(benchmark::State& state) {
    const std::string path = MakeFile("one", kGiB, false);
    CDataStore store;
    if (!OpenDirect(store, path)) {
        state.SkipWithError("cannot make a 1 GiB sparse file");
        return;
    }
    store.SetUndoLimit(256000000);
    ReplaceMillionHits(store, state);
    ::unlink(path.c_str());
}
BENCHMARK(ReplaceAllMillionHitsDirect1GiB)->Iterations(1)->Unit(benchmark::kMillisecond);

void ReplaceAllMillionHitsDirect1GiB_Baseline(benchmark::State& state) {
    CDataStore store;
    std::vector<unsigned char> bytes(64 << 20, 0);
    store.InsertData(0, bytes.data(), bytes.size(), 0, 0);
    store.SetUndoLimit(256000000);
    ReplaceMillionHits(store, state);
}
BENCHMARK(ReplaceAllMillionHitsDirect1GiB_Baseline)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole replace-all (the search and the writes, one undo step) of 1,000,000 four-byte hits in a 1 GiB
// file, read from disk, beside the same replace-all of the file held in memory.
const unsigned char kHitPattern[4] = {0xC1, 0xA5, 0x7E, 0x11};

std::string MakeFileWithHits() {
    const std::string path = "/tmp/kivran-bench-pieces-" + std::to_string(::getpid()) + "-hits";
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) {
        return std::string();
    }
    const uint64_t step = kGiB / 1000000;
    std::vector<unsigned char> block(step * 1000, 0x5A);
    for (uint64_t at = 0; at + sizeof kHitPattern <= block.size(); at += step) {
        std::copy(kHitPattern, kHitPattern + sizeof kHitPattern, block.begin() + static_cast<long>(at));
    }
    bool ok = true;
    for (int i = 0; i < 1000 && ok; ++i) {
        ok = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    }
    ::close(fd);
    return ok ? path : std::string();
}

void RunReplaceAll(benchmark::State& state, uint64_t maxFileSizeForMemory) {
    const std::string path = MakeFileWithHits();
    ReplaceAllRequest request;
    std::copy(kHitPattern, kHitPattern + 4, request.pattern.bytes);
    request.pattern.length = 4;
    const unsigned char replacement[4] = {1, 2, 3, 4};
    std::copy(replacement, replacement + 4, request.replacement.bytes);
    request.replacement.length = 4;
    std::atomic<bool> stop{false};
    uint64_t count = 0;
    // Made and dropped outside the timing: dropping a gigabyte in memory is not part of a replace-all.
    std::unique_ptr<CDataStore> store;
    for (auto _ : state) {
        state.PauseTiming();
        store = std::make_unique<CDataStore>();
        DataSourceSettings settings;
        settings.maxFileSizeForMemory = maxFileSizeForMemory;
        store->SetSettings(settings);
        store->SetUndoLimit(256000000);
        if (path.empty() || !store->OpenFile(path).success) {
            state.SkipWithError("cannot make the 1 GiB file");
            break;
        }
        request.rangeEnd = store->GetDataSize();
        const uint64_t before = ResidentBytes();
        state.ResumeTiming();
        count = CReplaceAllRunner::Run(*store, request, stop, nullptr).count;
        state.PauseTiming();
        state.counters["more_memory_MB"] = static_cast<double>(ResidentBytes() - before) / 1e6;
        store.reset();
        state.ResumeTiming();
    }
    state.counters["hits"] = static_cast<double>(count);
    ::unlink(path.c_str());
}

void ReplaceAllRunMillionHitsDirect1GiB(benchmark::State& state) {
    RunReplaceAll(state, 1000);
}
BENCHMARK(ReplaceAllRunMillionHitsDirect1GiB)->Iterations(1)->Unit(benchmark::kMillisecond);

void ReplaceAllRunMillionHitsDirect1GiB_Baseline(benchmark::State& state) {
    RunReplaceAll(state, 2 * kGiB);
}
BENCHMARK(ReplaceAllRunMillionHitsDirect1GiB_Baseline)->Iterations(1)->Unit(benchmark::kMillisecond);

// Saving after one inserted byte of a 2 GiB file, beside copying it with cp and syncing the copy.
void SaveAfterOneInsertOf2GiB(benchmark::State& state) {
    const std::string path = MakeFile("two", 2 * kGiB, true);
    CDataStore store;
    if (!OpenDirect(store, path)) {
        state.SkipWithError("cannot make a 2 GiB file");
        return;
    }
    const unsigned char byte = 1;
    for (auto _ : state) {
        store.InsertData(12345, &byte, 1, 1, 0);
        if (!store.Save().success) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    ::unlink(path.c_str());
}
BENCHMARK(SaveAfterOneInsertOf2GiB)->Iterations(2)->Unit(benchmark::kMillisecond);

void SaveAfterOneInsertOf2GiB_Baseline(benchmark::State& state) {
    const std::string path = MakeFile("two-copy", 2 * kGiB, true);
    const std::string copy = path + ".copy";
    const std::string command = "cp --reflink=never '" + path + "' '" + copy + "' && sync '" + copy + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
    }
    ::unlink(copy.c_str());
    ::unlink(path.c_str());
}
BENCHMARK(SaveAfterOneInsertOf2GiB_Baseline)->Iterations(2)->Unit(benchmark::kMillisecond);

// Saving one overwritten byte of a 10 GiB file: written where it stands.
void SaveOneOverwrittenByteOf10GiB(benchmark::State& state) {
    const std::string path = MakeFile("ten-save", 10 * kGiB, false);
    CDataStore store;
    if (!OpenDirect(store, path)) {
        state.SkipWithError("cannot make a 10 GiB sparse file");
        return;
    }
    unsigned char byte = 0;
    for (auto _ : state) {
        ++byte;
        store.WriteData(5 * kGiB, &byte, 1, 1, 0);
        if (!store.Save().success) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    ::unlink(path.c_str());
}
BENCHMARK(SaveOneOverwrittenByteOf10GiB)->Unit(benchmark::kMillisecond);

// Opening a 6 GiB file (read from disk, as files over the size for memory are) and reading its first screen,
// beside opening the file and reading the same bytes with plain calls.
void OpenSixGiBFile(benchmark::State& state) {
    const std::string path = MakeFile("six", 6 * kGiB, false);
    const uint64_t before = ResidentBytes();
    unsigned char screen[50 * 16];
    for (auto _ : state) {
        CDataStore store;
        if (!store.OpenFile(path).success || !store.HasPieces()) {
            state.SkipWithError("cannot open a 6 GiB file");
            break;
        }
        benchmark::DoNotOptimize(store.ReadData(0, screen, sizeof screen));
        state.counters["more_memory_MB"] = static_cast<double>(ResidentBytes() - before) / 1e6;
    }
    ::unlink(path.c_str());
}
BENCHMARK(OpenSixGiBFile)->Unit(benchmark::kMicrosecond);

void OpenSixGiBFile_Baseline(benchmark::State& state) {
    const std::string path = MakeFile("six-plain", 6 * kGiB, false);
    unsigned char screen[50 * 16];
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            state.SkipWithError("cannot open a 6 GiB file");
            break;
        }
        benchmark::DoNotOptimize(::pread(fd, screen, sizeof screen, 0));
        ::close(fd);
    }
    ::unlink(path.c_str());
}
BENCHMARK(OpenSixGiBFile_Baseline)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
