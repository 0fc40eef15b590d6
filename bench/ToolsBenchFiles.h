#pragma once

// Large files for the find-all, digest and file comparison benchmarks: sparse files of zeros (no disk space)
// read once before measuring, so that both sides of each comparison read cached pages.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace tools_bench {

class SparseFile {
public:
    explicit SparseFile(uint64_t size) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern =
            std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/kivran-bench-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            return;
        }
        const bool made = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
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
