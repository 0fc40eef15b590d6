#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Saves bytes to a file so that the old contents are never lost silently.
//
// A file is normally replaced: the bytes go to a temporary file "<name>.kvrtmp.XXXXXX" beside it, which is
// flushed to disk and renamed over the target, so a failure or a kill at any point leaves the old file whole.
// The replacement keeps the file's permission bits and, where the process may set them, its owner and group.
// A file the process may not write is never touched. The file is written in place instead (all bytes, then
// cut to the new size and flushed) when it has more than one hard link, when its owner or group could not be
// kept on a replacement, or when no temporary file can be made beside it; a failure there is still reported.
// A symbolic link is followed, so the file it names is saved and the link stays a link. Temporary files that
// a killed save of the same file left behind are removed. A new file gets newFileMode minus the umask.
class SafeFileWriter {
public:
    static bool Write(const std::string& path, const void* bytes, uint64_t count,
                      unsigned newFileMode = 0666);

    // Puts length bytes at offset of the data into buffer; false stops the save (Esc, a read that failed).
    using Filler = std::function<bool(uint64_t offset, unsigned char* buffer, uint64_t length)>;
    static constexpr uint64_t kStreamBlock = 4 * 1024 * 1024;
    // Saves count bytes that fill delivers a block at a time, by the same rules as Write. Bytes that are
    // read from the target itself pass mayWriteInPlace false: where only writing in place would do, the save
    // fails instead.
    static bool WriteFrom(const std::string& path, uint64_t count, const Filler& fill, bool mayWriteInPlace,
                          unsigned newFileMode = 0666);
    // Writes the bytes of a save to fd from offset 0 in any order. fresh: fd is a new, empty file, where
    // bytes never written read as zero (holes may be left); otherwise it is the target itself, written in
    // place, and every byte must be written. False stops the save; the writer may give the reason by
    // SetLastError.
    using Writer = std::function<bool(int fd, bool fresh)>;
    // Asked once, before anything is written, when the rules call for writing the target in place; false
    // refuses, and the save fails.
    using InPlaceCheck = std::function<bool()>;
    // Saves count bytes that write puts into the file, by the same rules as Write.
    static bool WriteWith(const std::string& path, uint64_t count, const Writer& write,
                          const InPlaceCheck& mayWriteInPlace, unsigned newFileMode = 0666);
    // The errno of the last failed save of WriteFrom or WriteWith (ECANCELED when it was stopped); 0 when
    // unknown.
    static int LastError();
    static void SetLastError(int error);

    // The marker between a file's name and the random part of its temporary files.
    static constexpr const char* kTemporaryMarker = ".kvrtmp.";

private:
    static bool Save(const std::string& path, uint64_t count, const Writer& produce,
                     const InPlaceCheck& mayWriteInPlace, unsigned newFileMode);
};
