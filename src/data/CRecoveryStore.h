#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Recovery copies of unsaved data, written when the program is ended by a signal and offered the next time
// the same file is opened. They live in a directory only this user may enter ($XDG_STATE_HOME/KIVRAN, by
// default ~/.local/state/KIVRAN), one per original file: the bytes in "<hash>-<base name>.kvrrec" and, in
// "<hash>-<base name>.path" beside it, the original path the hash was made from. A copy counts only when
// both files are there, are this user's regular files and the side file names the file being opened; each
// file is written under a temporary name and renamed into place, so nothing half-written is ever offered.
// For a file read from disk on demand the copy holds its edits instead ("<hash>-<base name>.kvredits"): the
// data as pieces of the file and bytes of their own, with the file's size, time and inode, so that they
// are applied only to the file they were made over.
class CRecoveryStore {
public:
    // The edits of a file read from disk. A piece is `length` bytes at `start` of the file (fromFile) or
    // of the edits' own bytes.
    struct Edits {
        struct Piece {
            bool fromFile = false;
            uint64_t start = 0;
            uint64_t length = 0;
        };
        // The file as the edits were made over it.
        uint64_t fileSize = 0;
        int64_t modifiedSeconds = 0;
        int64_t modifiedNanoseconds = 0;
        uint64_t inode = 0;
        uint64_t device = 0;
        std::vector<Piece> pieces;
        std::vector<unsigned char> bytes; // filled by LoadEdits
        // Whether the file at path is still the one the edits were made over.
        bool Fits(const std::string& path) const;
        // Sets the size, time and inode from the file at path; false when it cannot be looked at.
        bool Stamp(const std::string& path);
    };

    // Reads length bytes at offset into the buffer; returns how many it gave.
    using Reader = std::function<uint64_t(uint64_t offset, unsigned char* buffer, uint64_t length)>;

    // $XDG_STATE_HOME/KIVRAN when that variable is an absolute path, else $HOME/.local/state/KIVRAN; empty
    // when neither is known.
    static std::string DefaultDirectory();
    // The absolute form of a path under which its recovery copy is known: relative to the current directory
    // when relative, with symbolic links resolved while the file exists.
    static std::string NormalPath(const std::string& path);

    explicit CRecoveryStore(std::string directory = DefaultDirectory());

    const std::string& Directory() const { return directory_; }
    // The two files of the recovery copy of a path.
    std::string DataFile(const std::string& path) const;
    std::string PathFile(const std::string& path) const;
    // A file of this folder that belongs to a path, named as its recovery copy is but with another suffix
    // (other per-file records live beside the copies).
    std::string FileFor(const std::string& path, const std::string& suffix) const;
    // Makes the folder when it is missing; false unless it is a directory of this user's, closed to others.
    bool PrepareDirectory() const;

    // Writes size bytes, read a block at a time, as the recovery copy of path, replacing an older one.
    // False when the directory cannot be made (or is not this user's alone) or a write fails; an older copy
    // then stays as it was.
    bool Write(const std::string& path, uint64_t size, const Reader& read) const;
    // Writes the edits as the recovery copy of path, their own bytes (byteCount of them) read through read;
    // replaces an older copy of either kind.
    bool WriteEdits(const std::string& path, const Edits& edits, uint64_t byteCount,
                    const Reader& read) const;
    // Whether a recovery copy of path is there to offer (bytes or edits).
    bool Has(const std::string& path) const;
    // Whether that copy holds edits.
    bool HasEdits(const std::string& path) const;
    // The recovery copy's edits; false when there are none, they cannot be read whole or are not well made.
    bool LoadEdits(const std::string& path, Edits& edits) const;
    // The recovery copy's bytes; false when there is none, it cannot be read whole or memory runs out.
    bool Load(const std::string& path, std::vector<unsigned char>& bytes) const;
    // Removes the recovery copy of path (both files).
    void Remove(const std::string& path) const;

private:
    std::string Stem(const std::string& normalPath) const;
    bool HasPathFile(const std::string& stem, const std::string& original) const;
    bool WritePathFile(const std::string& stem, const std::string& original) const;

    std::string directory_;
};
