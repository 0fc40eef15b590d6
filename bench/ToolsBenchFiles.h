#pragma once

// Large files for the benchmarks that read from disk: sparse files of zeros (no disk space), optionally
// ending in given bytes, read once before measuring, so that both sides of each comparison read cached pages.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace tools_bench {

class SparseFile {
public:
    // A file of size bytes whose last bytes are tail (zeros before it); path is empty when it cannot be made.
    explicit SparseFile(uint64_t size, const std::string& tail = std::string()) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern =
            std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kivran-bench-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            return;
        }
        const bool made =
            tail.size() <= size && ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
            (tail.empty() || ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) ==
                                 static_cast<ssize_t>(tail.size()));
        ::close(fd);
        if (made) {
            path = pattern;
            WarmPageCache();
        } else {
            ::unlink(pattern.c_str());
        }
    }
    ~SparseFile() {
        if (!path.empty()) {
            ::unlink(path.c_str());
        }
    }
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;

    std::string path;

private:
    void WarmPageCache() const {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[1 << 22]);
        while (::read(fd, buffer.get(), 1 << 22) > 0) {
        }
        ::close(fd);
    }
};

// Runs a shell command with its output discarded; true when it exited 0.
inline bool RunQuietly(const std::string& command) {
    return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

} // namespace tools_bench
