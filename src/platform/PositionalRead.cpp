/*
 * Loops pread until count bytes have arrived, so callers get one total instead of handling short
 * reads themselves.
 */
#include "platform/PositionalRead.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

uint64_t ReadFullyAt(int fd, uint64_t offset, void* destination, uint64_t count) {
    auto* out = static_cast<unsigned char*>(destination);
    uint64_t done = 0;
    while (done < count) {
        const auto chunk = static_cast<size_t>(std::min<uint64_t>(count - done, 1u << 30));
        const ssize_t got = ::pread(fd, out + done, chunk, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means end of file and a negative value other than EINTR means an error; both stop
        // the loop, and the caller only sees a total below count.
        if (got <= 0) {
            break;
        }
        done += static_cast<uint64_t>(got);
    }
    return done;
}
