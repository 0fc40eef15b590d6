/*
 * Keeps recovery copies of a file's contents in a directory, in one of two kinds: the whole bytes,
 * or an edit list of pieces taken from the saved file or from stored bytes, stamped with that
 * file's size, time, inode and device. Each normalized original path maps to a stem made of a hash
 * and the base name. Beside the data or edits file, a path file holds the full path, and a copy is
 * accepted only when that path matches. Writes go to a temporary file that is synced and renamed
 * into place, and writing one kind removes the other. Reads open only regular files owned by the
 * effective user.
 */
#include "data/CRecoveryStore.h"

#include "data/LittleEndianBytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kDataSuffix = ".kvrrec";
const char* const kPathSuffix = ".path";
const char* const kEditsSuffix = ".kvredits";
const char kEditsMagic[8] = {'K', 'V', 'R', 'E', 'D', 'I', 'T', '1'};
// Magic, file size, time (seconds, nanoseconds), inode, device, piece count.
const uint64_t kEditsHeader = 8 + 6 * 8;
// Each piece takes 17 bytes: one flag byte telling whether it comes from the file, then start and
// length as 8-byte little-endian values.
const uint64_t kEditsPiece = 17;
// Base names longer than this are cut in the recovery file names (the hash tells the files apart).
const size_t kMaxBaseName = 100;
// A path file longer than 64 KiB is never read back, so a copy under such a path is never found.
const size_t kMaxPathFile = 64 * 1024;
// ReadAll, and the copying in WriteWhole, move at most 1 MiB at a time.
const uint64_t kBlockBytes = 1 << 20;

// Folds each byte in with an xor followed by a multiplication, wrapping modulo 2^64.
uint64_t Hash(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

// Opens a regular file of this user for reading without ever blocking on what stands in its place; -1
// otherwise. size gets its size.
int OpenOwnFile(const std::string& path, uint64_t& size) {
    // O_NOFOLLOW refuses a symlink in place of the file, and O_NONBLOCK keeps a FIFO from stalling
    // the open. The type and owner are then checked on the opened descriptor itself, so the file
    // that was checked is the file that is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

bool ReadAll(int fd, unsigned char* bytes, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(size - done, kBlockBytes));
        ssize_t got = ::read(fd, bytes + done, part);
        // Interrupted reads are retried. An early end of file counts as failure, so the whole size
        // must be present.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<uint64_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* bytes, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        // A short write is continued from where it stopped, and a zero count is treated as failure
        // so the loop cannot spin.
        ssize_t put = ::write(fd, bytes + done, static_cast<size_t>(size - done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<uint64_t>(put);
    }
    return true;
}

// Writes a file under a temporary name beside it (mode 0600) and renames it into place once it is whole.
bool WriteWhole(const std::string& path, uint64_t size, const CRecoveryStore::Reader& read) {
    // The pid in the temporary name keeps two running processes from sharing a temporary file. A
    // leftover from an earlier run with the same pid is removed first, because O_EXCL would refuse
    // it.
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    try {
        std::vector<unsigned char> block(static_cast<size_t>(std::min<uint64_t>(size, kBlockBytes)));
        for (uint64_t done = 0; ok && done < size;) {
            const uint64_t part = std::min<uint64_t>(size - done, block.size());
            // A reader that returns fewer bytes than asked fails the whole write, so a partial
            // copy never replaces the file already in place.
            ok = read(done, block.data(), part) == part && WriteAll(fd, block.data(), part);
            done += part;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // The data is synced before the rename so the real name does not point at unsynced bytes.
    // close runs even after a failure.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

bool MakeDirectory(const std::string& path) {
    // An existing entry of any type counts as success here; PrepareDirectory checks its type
    // afterwards.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        return true;
    }
    if (errno != ENOENT) {
        return false;
    }
    const size_t slash = path.rfind('/');
    // On ENOENT the parents are created first by recursing on the part before the last slash, each
    // with mode 0700. slash > 0 stops the recursion at the root.
    return slash != std::string::npos && slash > 0 && MakeDirectory(path.substr(0, slash)) &&
           (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
}

} // namespace

// Only absolute settings are used: XDG_STATE_HOME first, then HOME, then the password entry of the
// effective user. An empty result means no place was found, and PrepareDirectory refuses it.
std::string CRecoveryStore::DefaultDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::string(state) + "/KIVRAN";
    }
    const char* home = std::getenv("HOME");
    std::string base = home != nullptr && home[0] == '/' ? home : "";
    if (base.empty()) {
        if (const passwd* entry = ::getpwuid(::geteuid())) {
            if (entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
                base = entry->pw_dir;
            }
        }
    }
    return base.empty() ? std::string() : base + "/.local/state/KIVRAN";
}

// realpath resolves links and dot segments when the file exists. Otherwise an absolute path is
// kept as given, and a relative one is prefixed with the working directory, with no . or ..
// segments removed.
std::string CRecoveryStore::NormalPath(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    if (path[0] == '/') {
        return path;
    }
    char current[PATH_MAX];
    return ::getcwd(current, sizeof current) != nullptr ? std::string(current) + "/" + path : path;
}

CRecoveryStore::CRecoveryStore(std::string directory) : directory_(std::move(directory)) {}

// Example: /home/u/a.bin gives the directory, a slash, 16 hex digits of the hash of the whole
// path, a hyphen and a.bin.
std::string CRecoveryStore::Stem(const std::string& normalPath) const {
    char hash[32];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Hash(normalPath)));
    std::string base = normalPath.substr(normalPath.rfind('/') + 1);
    if (base.size() > kMaxBaseName) {
        // Cut before a character, not inside one.
        size_t cut = kMaxBaseName;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until it
        // sits on the first byte of a character.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        base.resize(cut);
    }
    // An empty base name, as for a path ending in '/', and the dot names get a fixed name instead.
    if (base.empty() || base == "." || base == "..") {
        base = "file";
    }
    return directory_ + "/" + hash + "-" + base;
}

std::string CRecoveryStore::DataFile(const std::string& path) const {
    return Stem(NormalPath(path)) + kDataSuffix;
}

std::string CRecoveryStore::PathFile(const std::string& path) const {
    return Stem(NormalPath(path)) + kPathSuffix;
}

std::string CRecoveryStore::FileFor(const std::string& path, const std::string& suffix) const {
    return Stem(NormalPath(path)) + suffix;
}

bool CRecoveryStore::PrepareDirectory() const {
    if (directory_.empty() || directory_[0] != '/' || !MakeDirectory(directory_)) {
        return false;
    }
    // Only a real directory of this user, closed to everyone else, holds copies of the user's data.
    struct stat info;
    // lstat is used rather than stat, so a symlink in the directory's place is refused. Any group
    // or other permission bits are then removed.
    if (::lstat(directory_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return false;
    }
    return (info.st_mode & 077) == 0 || ::chmod(directory_.c_str(), 0700) == 0;
}

bool CRecoveryStore::Write(const std::string& path, uint64_t size, const Reader& read) const {
    const std::string original = NormalPath(path);
    if (original.empty() || !read || !PrepareDirectory()) {
        return false;
    }
    const std::string stem = Stem(original);
    // The bytes first: a side file without them offers nothing.
    if (!WriteWhole(stem + kDataSuffix, size, read)) {
        return false;
    }
    ::unlink((stem + kEditsSuffix).c_str());
    // The path file is written after the bytes, and Has finds no copy without it.
    return WritePathFile(stem, original);
}

bool CRecoveryStore::WritePathFile(const std::string& stem, const std::string& original) const {
    const auto* name = reinterpret_cast<const unsigned char*>(original.data());
    return WriteWhole(stem + kPathSuffix, original.size(),
                      [name](uint64_t offset, unsigned char* buffer, uint64_t length) {
                          std::copy_n(name + offset, length, buffer);
                          return length;
                      });
}

// Records the identity the saved file has now. Fits compares every field, so a change in size,
// modification time to the nanosecond, inode or device makes an edit list no longer fit.
bool CRecoveryStore::Edits::Stamp(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    fileSize = static_cast<uint64_t>(info.st_size);
    modifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    inode = static_cast<uint64_t>(info.st_ino);
    device = static_cast<uint64_t>(info.st_dev);
    return true;
}

bool CRecoveryStore::Edits::Fits(const std::string& path) const {
    Edits now;
    return now.Stamp(path) && now.fileSize == fileSize && now.modifiedSeconds == modifiedSeconds &&
           now.modifiedNanoseconds == modifiedNanoseconds && now.inode == inode && now.device == device;
}

// The file holds the header, the piece table and then byteCount stored bytes. The table is built
// in memory, and the stored bytes are pulled through read while the file is written.
bool CRecoveryStore::WriteEdits(const std::string& path, const Edits& edits, uint64_t byteCount,
                                const Reader& read) const {
    const std::string original = NormalPath(path);
    if (original.empty() || !read || !PrepareDirectory()) {
        return false;
    }
    std::vector<unsigned char> table;
    try {
        table.resize(static_cast<size_t>(kEditsHeader + kEditsPiece * edits.pieces.size()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    unsigned char* out = std::copy_n(kEditsMagic, 8, table.data());
    // Six 8-byte values follow the magic in the order LoadEdits expects. Negative times are stored
    // as their two's-complement bit patterns.
    for (uint64_t value : {edits.fileSize, static_cast<uint64_t>(edits.modifiedSeconds),
                           static_cast<uint64_t>(edits.modifiedNanoseconds), edits.inode, edits.device,
                           static_cast<uint64_t>(edits.pieces.size())}) {
        PutLittleEndian(out, value, 8);
        out += 8;
    }
    for (const Edits::Piece& piece : edits.pieces) {
        out[0] = piece.fromFile ? 1 : 0;
        PutLittleEndian(out + 1, piece.start, 8);
        PutLittleEndian(out + 9, piece.length, 8);
        out += kEditsPiece;
    }
    const std::string stem = Stem(original);
    const uint64_t tableSize = table.size();
    const bool written = WriteWhole(stem + kEditsSuffix, tableSize + byteCount,
                                    [&](uint64_t offset, unsigned char* buffer, uint64_t length) -> uint64_t {
                                        uint64_t done = 0;
                                        if (offset < tableSize) {
                                            done = std::min(length, tableSize - offset);
                                            std::copy_n(table.data() + offset, done, buffer);
                                        }
                                        if (done < length) {
                                            const uint64_t at = offset + done - tableSize;
                                            done += read(at, buffer + done, length - done);
                                        }
                                        return done;
                                    });
    if (!written) {
        return false;
    }
    ::unlink((stem + kDataSuffix).c_str());
    return WritePathFile(stem, original);
}

// Either kind counts, but only after the path file names exactly this path. The files are opened
// only to check that they are regular files owned by the user, and then closed.
bool CRecoveryStore::Has(const std::string& path) const {
    const std::string original = NormalPath(path);
    if (original.empty() || directory_.empty()) {
        return false;
    }
    const std::string stem = Stem(original);
    if (!HasPathFile(stem, original)) {
        return false;
    }
    uint64_t size = 0;
    int fd = OpenOwnFile(stem + kDataSuffix, size);
    if (fd < 0) {
        fd = OpenOwnFile(stem + kEditsSuffix, size);
    }
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool CRecoveryStore::HasEdits(const std::string& path) const {
    const std::string original = NormalPath(path);
    if (original.empty() || directory_.empty()) {
        return false;
    }
    const std::string stem = Stem(original);
    uint64_t size = 0;
    const int fd = HasPathFile(stem, original) ? OpenOwnFile(stem + kEditsSuffix, size) : -1;
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool CRecoveryStore::LoadEdits(const std::string& path, Edits& edits) const {
    edits = Edits();
    uint64_t size = 0;
    const int fd = HasEdits(path) ? OpenOwnFile(FileFor(path, kEditsSuffix), size) : -1;
    if (fd < 0) {
        return false;
    }
    bool ok = false;
    try {
        std::vector<unsigned char> header(kEditsHeader);
        // The header must be complete and begin with the magic before any value in it is used.
        ok = size >= kEditsHeader && ReadAll(fd, header.data(), kEditsHeader) &&
             std::equal(kEditsMagic, kEditsMagic + 8, header.begin());
        uint64_t values[6] = {};
        for (int i = 0; ok && i < 6; ++i) {
            values[i] = GetLittleEndian(header.data() + 8 + 8 * i, 8);
        }
        const uint64_t count = values[5];
        // The piece count is checked against what the file can hold by division, so a huge count
        // cannot overflow the table size or force a huge allocation. The size check before it
        // keeps the subtraction from wrapping.
        ok = ok && count <= (size - kEditsHeader) / kEditsPiece;
        if (ok) {
            edits.fileSize = values[0];
            edits.modifiedSeconds = static_cast<int64_t>(values[1]);
            edits.modifiedNanoseconds = static_cast<int64_t>(values[2]);
            edits.inode = values[3];
            edits.device = values[4];
            std::vector<unsigned char> table(static_cast<size_t>(count * kEditsPiece));
            ok = ReadAll(fd, table.data(), table.size());
            edits.pieces.resize(static_cast<size_t>(count));
            // Everything after the table is stored bytes. Pieces taken from the file are bounded
            // by the recorded file size, and the others by this count.
            const uint64_t byteCount = size - kEditsHeader - table.size();
            for (size_t i = 0; ok && i < edits.pieces.size(); ++i) {
                const unsigned char* in = table.data() + i * kEditsPiece;
                Edits::Piece& piece = edits.pieces[i];
                piece.fromFile = in[0] == 1;
                piece.start = GetLittleEndian(in + 1, 8);
                piece.length = GetLittleEndian(in + 9, 8);
                const uint64_t limit = piece.fromFile ? edits.fileSize : byteCount;
                // The flag must be exactly 0 or 1. The bounds are tested as start <= limit and
                // length <= limit - start so that no sum can overflow.
                ok = in[0] <= 1 && piece.start <= limit && piece.length <= limit - piece.start;
            }
            if (ok) {
                edits.bytes.resize(static_cast<size_t>(byteCount));
                ok = ReadAll(fd, edits.bytes.data(), byteCount);
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ::close(fd);
    // On any failure edits is reset, so a caller never sees a partly filled list.
    if (!ok) {
        edits = Edits();
    }
    return ok;
}

bool CRecoveryStore::HasPathFile(const std::string& stem, const std::string& original) const {
    uint64_t size = 0;
    int fd = OpenOwnFile(stem + kPathSuffix, size);
    if (fd < 0) {
        return false;
    }
    std::string named;
    // The file is read only when its size equals the length of the path, so a longer or shorter
    // name fails without being read.
    if (size == original.size() && size <= kMaxPathFile) {
        named.resize(static_cast<size_t>(size));
        if (!ReadAll(fd, reinterpret_cast<unsigned char*>(&named[0]), size)) {
            named.clear();
        }
    }
    ::close(fd);
    // Another file whose path has the same hash and base name is not this one.
    return named == original;
}

bool CRecoveryStore::Load(const std::string& path, std::vector<unsigned char>& bytes) const {
    bytes.clear();
    // Has also accepts a copy that exists only as an edit list; then opening the data file fails
    // and Load returns false.
    if (!Has(path)) {
        return false;
    }
    uint64_t size = 0;
    const int fd = OpenOwnFile(DataFile(path), size);
    if (fd < 0) {
        return false;
    }
    bool ok = false;
    try {
        // A size beyond what the vector can hold is handled like a failed allocation.
        if (size > bytes.max_size()) {
            throw std::bad_alloc();
        }
        bytes.resize(static_cast<size_t>(size));
        ok = ReadAll(fd, bytes.data(), size);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ::close(fd);
    if (!ok) {
        // Swapping with an empty vector releases the memory as well as the contents.
        std::vector<unsigned char>().swap(bytes);
    }
    return ok;
}

// Removes each of the three files that can exist for the path; the result of each unlink is
// ignored.
void CRecoveryStore::Remove(const std::string& path) const {
    const std::string original = NormalPath(path);
    if (original.empty() || directory_.empty()) {
        return;
    }
    const std::string stem = Stem(original);
    ::unlink((stem + kPathSuffix).c_str());
    ::unlink((stem + kDataSuffix).c_str());
    ::unlink((stem + kEditsSuffix).c_str());
}
