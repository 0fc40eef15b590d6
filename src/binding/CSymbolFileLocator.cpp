/*
 * Finds the folder that symbol files are read from and the files in it, matching names without
 * regard to ASCII case. SymbolDirectory asks HoldsSymbolFiles, which goes through one process-wide
 * FolderScans cache; the cache keys scans by path under a mutex and checks each against a fresh
 * stat before using it. FileIn tries the exact name first, then lists the folder. Every
 * file-system query uses error codes, so a missing or unreadable path reads as no match rather
 * than an exception.
 */
#include "binding/CSymbolFileLocator.h"

#include "platform/ExecutablePath.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Only a to z are folded; other bytes, including those of multi-byte names, must match exactly.
char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// This follows symbolic links, so a link to a regular file counts; any error reads as false.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Join("a", "b") and Join("a/", "b") both give "a/b".
std::string Join(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What a scan of a folder found: whether it holds a symbol file (the witness, a regular file), and the
// entries named like one that were not regular files then (a link may come to point at one).
struct FolderScan {
    bool holds = false;
    std::string witness;
    std::vector<std::string> others;
};

FolderScan ScanFolder(const std::string& dir) {
    static const std::string suffix = ".SYM";
    FolderScan scan;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be longer than the suffix, so an entry named just ".SYM" is not counted.
        if (name.size() > suffix.size() &&
            EqualIgnoringCase(name.substr(name.size() - suffix.size()), suffix)) {
            const std::string path = it->path().string();
            if (IsFile(path)) {
                scan.holds = true;
                scan.witness = path;
                return scan;
            }
            // A matching entry that is not a regular file now, such as a dangling link or a
            // folder, is remembered so the cache can notice when it becomes one.
            scan.others.push_back(path);
        }
    }
    return scan;
}

// A folder's scan, kept while the folder is the same (device and inode) and its entries are as they were:
// adding, removing or renaming an entry changes the folder's modification and status-change times. A scan is
// kept only when the modification time lies a few seconds back, so that a change within the file system's
// time granularity of it cannot go unnoticed.
class FolderScans {
public:
    bool Holds(const std::string& dir) {
        struct stat st {};
        // A folder that cannot be stat'ed is scanned every time and never cached.
        if (::stat(dir.c_str(), &st) != 0) {
            return ScanFolder(dir).holds;
        }
        std::lock_guard<std::mutex> lock(mutex);
        auto known = scans.find(dir);
        if (known != scans.end() && StillValid(known->second, st)) {
            return known->second.scan.holds;
        }
        Kept kept;
        kept.device = st.st_dev;
        kept.inode = st.st_ino;
        kept.modified = st.st_mtim;
        kept.changed = st.st_ctim;
        kept.scan = ScanFolder(dir);
        const bool holds = kept.scan.holds;
        // With the clock at 1000 s, a modification time of 997 s is kept and one of 998 s is not;
        // in the second case any older entry is dropped so it cannot be reused.
        if (st.st_mtim.tv_sec < std::time(nullptr) - kSettledSeconds) {
            scans[dir] = std::move(kept);
        } else if (known != scans.end()) {
            scans.erase(known);
        }
        return holds;
    }

private:
    static constexpr time_t kSettledSeconds = 2;
    struct Kept {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        timespec changed{};
        FolderScan scan;
    };
    static bool StillValid(const Kept& k, const struct stat& st) {
        if (k.device != st.st_dev || k.inode != st.st_ino || !SameTime(k.modified, st.st_mtim) ||
            !SameTime(k.changed, st.st_ctim)) {
            return false;
        }
        // Equal times do not show a change in what an entry points to, so the witness must still
        // be a regular file, and no remembered entry may have turned into one.
        if (k.scan.holds) {
            return IsFile(k.scan.witness);
        }
        return std::none_of(k.scan.others.begin(), k.scan.others.end(), IsFile);
    }

    std::mutex mutex;
    std::unordered_map<std::string, Kept> scans;
};

} // namespace

std::string CSymbolFileLocator::SymbolDirectory(const std::string& macroDir, const std::string& programDir) {
    std::error_code ec;
    if (!macroDir.empty() && fs::is_directory(macroDir, ec)) {
        return macroDir;
    }
    // An empty program directory is returned without a scan.
    if (programDir.empty() || HoldsSymbolFiles(programDir)) {
        return programDir;
    }
    const std::string installed = ExecutablePath::DataDirectoryOf(programDir);
    return fs::is_directory(installed, ec) ? installed : programDir;
}

std::string CSymbolFileLocator::ProgramFile(const std::string& name, const std::string& programDir) {
    const std::string beside = Join(programDir, name);
    if (programDir.empty() || IsFile(beside)) {
        return beside;
    }
    const std::string installed = Join(ExecutablePath::DataDirectoryOf(programDir), name);
    return IsFile(installed) ? installed : beside;
}

bool CSymbolFileLocator::HoldsSymbolFiles(const std::string& dir) {
    // Asked at the start of every script run.
    static FolderScans scans;
    return scans.Holds(dir);
}

// Only "/" separates folders: "a.b/c" has no extension, "x.tar.gz" gives "gz", and "name." gives
// an empty one.
std::string CSymbolFileLocator::ExtensionOf(const std::string& dataPath) {
    size_t slash = dataPath.find_last_of('/');
    std::string name = slash == std::string::npos ? dataPath : dataPath.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string CSymbolFileLocator::SymbolFileFor(const std::string& dataPath, const std::string& dir) {
    const std::string extension = ExtensionOf(dataPath);
    if (extension.empty()) {
        return std::string();
    }
    // The extension keeps its case: "photo.gif" looks for "gif.SYM" first.
    return FileIn(dir, extension + ".SYM");
}

std::string CSymbolFileLocator::FileIn(const std::string& dir, const std::string& name) {
    if (dir.empty() || name.empty()) {
        return std::string();
    }
    const std::string exact = Join(dir, name);
    if (IsFile(exact)) {
        return exact;
    }
    std::error_code ec;
    std::vector<std::string> matches;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualIgnoringCase(entry, name) && IsFile(it->path().string())) {
            matches.push_back(entry);
        }
    }
    if (matches.empty()) {
        return std::string();
    }
    // The smallest name by byte order wins, so "GIF.SYM" comes before "gif.sym".
    return Join(dir, *std::min_element(matches.begin(), matches.end()));
}
