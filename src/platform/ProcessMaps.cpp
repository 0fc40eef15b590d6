/*
 * Turns /proc/PID/maps text into MemoryMapping records. ReadProcessMaps reads the whole file and
 * then hands the text to ParseProcessMaps. The parser takes any maps text and drops lines it
 * cannot parse.
 */
#include "platform/ProcessMaps.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {

bool ParseLine(const std::string& line, MemoryMapping& mapping) {
    char permissions[8] = {};
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    int pathAt = -1;
    // start-end perms offset dev inode path: the path begins after the inode and its padding.
    if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %7s %" SCNx64 " %*s %*s %n", &start, &end,
                    permissions, &offset, &pathAt) < 4 ||
        end < start) {
        return false;
    }
    mapping.start = start;
    mapping.end = end;
    mapping.permissions = permissions;
    mapping.fileOffset = offset;
    // An anonymous mapping ends after the inode, so pathAt lands at the end of the line or is
    // never set, and the path stays empty.
    mapping.path =
        pathAt >= 0 && static_cast<size_t>(pathAt) < line.size() ? line.substr(pathAt) : std::string();
    return true;
}

} // namespace

std::vector<MemoryMapping> ParseProcessMaps(const std::string& text) {
    std::vector<MemoryMapping> mappings;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        MemoryMapping mapping;
        if (ParseLine(line, mapping)) {
            mappings.push_back(std::move(mapping));
        }
    }
    return mappings;
}

bool ReadProcessMaps(int pid, std::vector<MemoryMapping>& mappings, int& error) {
    const std::string path = "/proc/" + std::to_string(pid) + "/maps";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    std::string text;
    // The file is read in a loop until read returns 0, because a single read may return only part
    // of it.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            ::close(fd);
            return false;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    // Success sets error to 0, even when no line parsed and mappings is empty.
    mappings = ParseProcessMaps(text);
    error = 0;
    return true;
}
