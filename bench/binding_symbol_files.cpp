// Every shipped symbol file laid over its largest sample file (Google Benchmark): SymbolFile/<FORMAT> opens
// the sample as the window does, runs the symbol file the program chooses for it (by the file's extension,
// else by its bytes) and reads the row count and name width the view asks for afterwards. The samples are
// the ones the symbol-file tests use, and for a few formats they have none of, samples that Python's standard
// library writes into a temporary folder at start-up (a tar archive, gzip, bzip2 and xz files, an SQLite
// database). A folder list in KIVRAN_BENCH_SAMPLES (separated by ':') adds more, such as a folder of real
// files. The time per run is the figure to compare between builds of the engine.
#include "SilentHost.h"

#include "binding/CKvrVMan.h"
#include "binding/CScriptRun.h"
#include "binding/SymbolFileChoice.h"
#include "data/CDataStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// From the source tree the build names (a compiler cache may make __FILE__ relative).
std::string SymbolDirectory() {
    return std::string(KIVRAN_SOURCE_DIR) + "/share/symbols";
}

std::string FixtureDirectory() {
    return std::string(KIVRAN_SOURCE_DIR) + "/tests/symbols/fixtures";
}

// The formats the fixtures hold samples of today: each keeps its benchmark, skipped with the reason, when
// its sample goes missing, so that two runs always show the same rows.
const char* const kFixtureFormats[] = {"BMP", "CLASS", "ELF", "GIF", "JPG", "MACHO", "PNG", "WAV", "ZIP"};

// The formats whose samples are made at start-up, and the Python program that makes them in the folder it
// is given.
const char* const kMadeFormats[] = {"BZ2", "GZ", "SQLITE", "TAR", "XZ"};
const char* const kMakeSamples = R"py(import bz2, gzip, io, lzma, os, sqlite3, sys, tarfile
out = sys.argv[1]
text = b"".join(b"line %d of the sample text, repeated with small changes\n" % i for i in range(20000))
# A tar archive of 200 small files in 10 folders, each folder also a member.
with tarfile.open(os.path.join(out, "sample.tar"), "w", format=tarfile.USTAR_FORMAT) as t:
    for k in range(200):
        if k % 20 == 0:
            folder = tarfile.TarInfo("d%02d" % (k // 20))
            folder.type = tarfile.DIRTYPE
            t.addfile(folder)
        data = text[k * 37:k * 37 + k % 700]
        info = tarfile.TarInfo("d%02d/f%03d.txt" % (k // 20, k))
        info.size = len(data)
        info.mtime = 1700000000 + k
        t.addfile(info, io.BytesIO(data))
# Three gzip members one after the other, the first with its file name.
with open(os.path.join(out, "sample.gz"), "wb") as f:
    with gzip.GzipFile("sample.txt", "wb", fileobj=f, mtime=1700000000) as g:
        g.write(text[:200000])
    f.write(gzip.compress(text[200000:400000], mtime=1700000000))
    f.write(gzip.compress(text, mtime=1700000000))
# bzip2 in blocks of 100 kB, so that the stream holds several blocks.
with open(os.path.join(out, "sample.bz2"), "wb") as f:
    f.write(bz2.compress(text * 3, compresslevel=1))
# Two xz streams, the second with a check of its own kind.
with open(os.path.join(out, "sample.xz"), "wb") as f:
    f.write(lzma.compress(text, format=lzma.FORMAT_XZ))
    f.write(lzma.compress(text[:100000], format=lzma.FORMAT_XZ, check=lzma.CHECK_SHA256))
# A database of two tables and an index, several pages each.
db = sqlite3.connect(os.path.join(out, "sample.sqlite"))
db.execute("create table item (id integer primary key, name text, size integer)")
db.execute("create table note (item integer, body text)")
db.executemany("insert into item values (?, ?, ?)", [(k, "item %d" % k, k * 7) for k in range(2000)])
db.executemany("insert into note values (?, ?)", [(k, "note %d " % k * 5) for k in range(0, 2000, 3)])
db.execute("create index item_name on item (name)")
db.commit()
db.close()
)py";

// A temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/kivran-bench-samples-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempFolder() {
        if (!path.empty()) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
    std::string path;
};

// The folder of the samples made at start-up; empty when Python could not make them.
std::string MadeSampleDirectory() {
    static const TempFolder folder;
    static const bool made = [] {
        if (folder.path.empty()) {
            return false;
        }
        const std::string script = folder.path + "/make-samples.py";
        std::ofstream(script) << kMakeSamples;
        const bool ok = std::system(("python3 " + script + " " + folder.path).c_str()) == 0;
        fs::remove(script);
        return ok;
    }();
    return made ? folder.path : std::string();
}

// The sample a symbol file is laid over: the largest file it was chosen for.
struct Sample {
    std::string symbolFile;
    std::string data;
    uint64_t size = 0;
};

std::vector<std::string> SampleDirectories() {
    std::vector<std::string> dirs{FixtureDirectory()};
    if (!MadeSampleDirectory().empty()) {
        dirs.push_back(MadeSampleDirectory());
    }
    if (const char* extra = std::getenv("KIVRAN_BENCH_SAMPLES")) {
        std::stringstream list(extra);
        std::string dir;
        while (std::getline(list, dir, ':')) {
            if (!dir.empty()) {
                dirs.push_back(dir);
            }
        }
    }
    return dirs;
}

// The format of a symbol file: its name without ".SYM".
std::string FormatOf(const std::string& symbolFile) {
    return fs::path(symbolFile).stem().string();
}

// Every regular file of the folders, by the format of the symbol file the program chooses for it.
std::map<std::string, Sample> FindSamples() {
    std::map<std::string, Sample> samples;
    for (const std::string& dir : SampleDirectories()) {
        std::error_code error;
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            if (!it->is_regular_file(error)) {
                continue;
            }
            const std::string path = it->path().string();
            CDataStore store;
            if (!store.OpenFile(path).success) {
                continue;
            }
            const SymbolFileChoice choice = ChooseSymbolFile(path, store, SymbolDirectory(), true);
            if (choice.path.empty()) {
                continue;
            }
            Sample& best = samples[FormatOf(choice.path)];
            // The largest sample; of equal ones the first by name, so that every run picks the same.
            const uint64_t size = store.GetDataSize();
            if (best.data.empty() || size > best.size || (size == best.size && path < best.data)) {
                best = Sample{choice.path, path, size};
            }
        }
    }
    return samples;
}

// Opens the sample, then runs its symbol file once per iteration into the same variables, as the window
// runs it again on the file it has open.
void LayOutSample(benchmark::State& state, const Sample& sample) {
    if (sample.data.empty()) {
        state.SkipWithError("no sample of this format: in tests/symbols/fixtures, or made by python3");
        return;
    }
    CDataStore store;
    if (!store.OpenFile(sample.data).success) {
        state.SkipWithError(("the sample cannot be opened: " + sample.data).c_str());
        return;
    }
    CKvrVMan variables;
    variables.SetOwner(&store);
    SilentHost host;
    size_t symbols = 0;
    uint64_t rows = 0;
    for (auto _ : state) {
        const ScriptRunResult result =
            CScriptRun::Run(variables, host, sample.symbolFile, CScriptRun::kSymbolFile, 1);
        if (!result.readable || result.error != 0) {
            state.SkipWithError((fs::path(sample.symbolFile).filename().string() + " failed on " +
                                 fs::path(sample.data).filename().string() + ": " + result.message)
                                    .c_str());
            break;
        }
        symbols = variables.SymbolCount();
        rows = variables.GetSymbolRows();
        benchmark::DoNotOptimize(variables.GetNameWidth());
        if (symbols == 0) {
            state.SkipWithError((fs::path(sample.symbolFile).filename().string() + " laid out nothing over " +
                                 fs::path(sample.data).filename().string())
                                    .c_str());
            break;
        }
    }
    state.SetLabel(fs::path(sample.data).filename().string());
    state.counters["bytes"] = static_cast<double>(sample.size);
    state.counters["symbols"] = static_cast<double>(symbols);
    state.counters["rows"] = static_cast<double>(rows);
}

void RegisterSamples() {
    static std::map<std::string, Sample> samples = FindSamples();
    for (const char* format : kFixtureFormats) {
        samples[format];
    }
    for (const char* format : kMadeFormats) {
        samples[format];
    }
    for (const auto& [format, sample] : samples) {
        const Sample* kept = &sample;
        benchmark::RegisterBenchmark(("SymbolFile/" + format).c_str(), [kept](benchmark::State& state) {
            LayOutSample(state, *kept);
        })->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RegisterSamples();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
