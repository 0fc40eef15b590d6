// A macro that reads every byte of a 20 MB file with GetByte(, with the file read from disk on demand
// (DIRECT) beside the same macro over the same file held in memory (the _Baseline): the ratio is the cost of
// reading through the cached blocks. ReadRangeEachByte shows what one byte costs when every read opens and
// locks the file. MacroFindByte20MB searches the file held in memory for a byte at its end.
#include "SilentHost.h"

#include "binding/CKvrVMan.h"
#include "binding/CScriptRun.h"
#include "data/CDataStore.h"
#include "data/CFileLoader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t kFileSize = 20 * 1024 * 1024;

// A temporary file that lives as long as the object.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        char name[] = "/tmp/kivran-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) {
            ::close(fd);
            path = name;
            std::ofstream(path, std::ios::binary) << bytes;
        }
    }
    ~TempFile() {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
    std::string path;
};

// 20 MB of a repeating pattern that holds no 0xFF but the last byte.
const TempFile& DataFile() {
    static const TempFile file([] {
        std::string bytes(kFileSize, '\0');
        for (uint64_t i = 0; i < kFileSize; ++i) {
            bytes[i] = static_cast<char>(i * 7 % 255);
        }
        bytes[kFileSize - 1] = static_cast<char>(0xFF);
        return bytes;
    }());
    return file;
}

void RunMacro(benchmark::State& state, const std::string& text, uint64_t maxFileSizeForMemory,
              int expectedAccess) {
    CDataStore store;
    DataSourceSettings settings;
    settings.maxFileSizeForMemory = maxFileSizeForMemory;
    store.SetSettings(settings);
    if (DataFile().path.empty() || !store.OpenFile(DataFile().path).success ||
        store.AccessFlags() != expectedAccess) {
        state.SkipWithError("the data file could not be opened as wanted");
        return;
    }
    CKvrVMan variables;
    variables.SetOwner(&store);
    SilentHost host;
    TempFile script(text);
    for (auto _ : state) {
        ScriptRunResult result = CScriptRun::Run(variables, host, script.path, CScriptRun::kMacro, 1);
        if (!result.readable || result.error != 0) {
            state.SkipWithError("script failed");
            break;
        }
    }
}

const char kGetByteMacro[] = "#maxloop 30000000\nunsigned int size = GetFileSize();\nunsigned int i = 0;\n"
                             "unsigned int sum = 0;\nwhile (i < size) {\n    sum = sum + GetByte(i);\n"
                             "    i++;\n}\n";

void MacroGetByteDirect20MB(benchmark::State& state) {
    RunMacro(state, kGetByteMacro, 1024, CDataStore::kAccessDirect);
}
BENCHMARK(MacroGetByteDirect20MB)->Unit(benchmark::kMillisecond)->Iterations(2);

void MacroGetByteDirect20MB_Baseline(benchmark::State& state) {
    RunMacro(state, kGetByteMacro, kFileSize, 0);
}
BENCHMARK(MacroGetByteDirect20MB_Baseline)->Unit(benchmark::kMillisecond)->Iterations(2);

// One byte read as every DIRECT read used to be made: open, lock, read, close.
void ReadRangeEachByte(benchmark::State& state) {
    const std::string& path = DataFile().path;
    uint64_t offset = 0;
    for (auto _ : state) {
        unsigned char byte = 0;
        benchmark::DoNotOptimize(CFileLoader::ReadRange(path, offset, &byte, 1));
        offset = (offset + 4099) % kFileSize;
    }
}
BENCHMARK(ReadRangeEachByte)->Unit(benchmark::kMicrosecond);

void MacroFindByte20MB(benchmark::State& state) {
    RunMacro(state, "int at = FindByteOffset(0xFF, 0);\n", kFileSize, 0);
}
BENCHMARK(MacroFindByte20MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
