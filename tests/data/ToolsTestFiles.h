#pragma once

#include "data/CDataStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// Temporary files and stores for the find-all, digest and file comparison tests.
namespace tools_test {

using Bytes = std::vector<unsigned char>;

// A temporary file removed at the end of the test.
class TempFile {
public:
    explicit TempFile(const Bytes& contents) {
        char pattern[] = "/tmp/kivran-tools-XXXXXX";
        const int fd = ::mkstemp(pattern);
        path_ = pattern;
        if (fd >= 0) {
            size_t written = 0;
            while (written < contents.size()) {
                const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
                if (n <= 0) {
                    break;
                }
                written += static_cast<size_t>(n);
            }
            ::close(fd);
        }
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Random bytes from a small alphabet, so that partial and overlapping matches are frequent.
inline Bytes RandomBytes(size_t size, unsigned seed, int alphabet = 4) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, alphabet - 1);
    Bytes bytes(size);
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>('a' + pick(random));
    }
    return bytes;
}

// Opens path in store either into memory or read from disk on demand (DIRECT).
inline void OpenFile(CDataStore& store, const std::string& path, bool direct) {
    DataSourceSettings settings;
    if (direct) {
        settings.maxFileSizeForMemory = 16;
    }
    store.SetSettings(settings);
    ASSERT_TRUE(store.OpenFile(path).success);
    ASSERT_EQ(store.AccessFlags() == CDataStore::kAccessDirect, direct);
}

} // namespace tools_test
