#pragma once

// Opening a benchmark's large file as the editor opens a file over the memory limit: read from disk on
// demand.
#include "data/CDataStore.h"
#include "data/DataSourceSettings.h"

#include <benchmark/benchmark.h>

#include <string>

namespace tools_bench {

// Opens path DIRECT in store; false, with the reason given to state, when the file was not made or did not
// open DIRECT.
inline bool OpenDirect(CDataStore& store, const std::string& path, benchmark::State& state) {
    if (path.empty()) {
        state.SkipWithError("cannot make the benchmark's file");
        return false;
    }
    DataSourceSettings settings;
    settings.maxFileSizeForMemory = 1 << 20;
    store.SetSettings(settings);
    if (!store.OpenFile(path).success || store.AccessFlags() != CDataStore::kAccessDirect) {
        state.SkipWithError("the file did not open DIRECT");
        return false;
    }
    return true;
}

} // namespace tools_bench
