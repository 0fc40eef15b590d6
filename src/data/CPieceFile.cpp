#include "data/CPieceFile.h"

#include "data/IUndoRecorder.h"
#include "data/PieceRecords.h"
#include "platform/FileRangeCopy.h"
#include "platform/PositionalRead.h"
#include "platform/SafeFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameFile(const std::string& first, const std::string& second) {
    struct stat a;
    struct stat b;
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace

CPieceFile::CPieceFile(const std::string& path, uint64_t size) : path_(path) {
    pieces_ = std::make_unique<CPieceTable>(
        [this](uint32_t origin, uint64_t offset, unsigned char* destination, uint64_t count) {
            return ReadOrigin(origin, offset, destination, count);
        });
    originFds_.assign(2, -1);
    currentOrigin_ = 1;
    originSize_ = size;
    structuralSinceSave_ = false;
    pieces_->Reset(currentOrigin_, size);
    HoldCurrentFile();
}

CPieceFile::~CPieceFile() {
    pieces_.reset();
    for (int fd : originFds_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

uint64_t CPieceFile::ReadOrigin(uint32_t origin, uint64_t offset, unsigned char* destination,
                                uint64_t count) const {
    if (origin == currentOrigin_) {
        // Edits read the file they were made over, even when the path names another file by now.
        const int held = HeldFd();
        return held >= 0 ? reader_.ReadHeld(held, offset, destination, count)
                         : reader_.Read(path_, offset, destination, count);
    }
    if (origin >= originFds_.size() || originFds_[origin] < 0) {
        return 0;
    }
    return ReadFullyAt(originFds_[origin], offset, destination, count);
}

uint64_t CPieceFile::Overwrite(uint64_t offset, const unsigned char* source, uint64_t length,
                               IUndoRecorder* undo) {
    const uint64_t written = std::min(length, pieces_->Size() - offset);
    // The old bytes are kept as the pieces that held them, so an overwrite reads nothing from the disk.
    if (!pieces_->Overwrite(offset, source, written, undo != nullptr ? &replaced_ : nullptr)) {
        return 0;
    }
    if (undo != nullptr) {
        UndoChange change;
        change.offset = offset;
        change.second = source;
        // Overwritten bytes of an original (no added bytes among them) are the usual case; it needs no count.
        if (!replaced_.added.empty() && replaced_.OnlyAdded()) {
            change.kind = UndoChange::Overwrite;
            change.first = replaced_.added.data();
            change.count = written;
            undo->Record(change);
        } else if (EncodeReplaced(replaced_, encoded_, change.count)) {
            change.kind = UndoChange::OverwritePieces;
            change.first = encoded_.data();
            change.secondCount = written;
            undo->Record(change);
        } else {
            // No memory for the record: a history without it would restore wrong bytes.
            undo->Lost();
        }
    }
    return written;
}

// Undoes an overwrite recorded as pieces: the bytes are put back as the pieces that held them.
bool CPieceFile::RestoreOverwritten(uint64_t offset, const unsigned char* encoded, uint64_t length,
                                    DataChange& change) {
    CPieceTable::Replaced old;
    try {
        if (!DecodeReplaced(encoded, length, old)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint64_t total = old.TotalLength();
    const uint64_t size = pieces_->Size();
    if (offset > size || total > size - offset || !pieces_->Erase(offset, total)) {
        return false;
    }
    uint64_t at = offset;
    const unsigned char* added = old.added.data();
    std::vector<Piece> run;
    auto flush = [&]() {
        if (run.empty()) {
            return;
        }
        uint64_t bytes = 0;
        for (const Piece& piece : run) {
            bytes += piece.length;
        }
        pieces_->InsertPieces(at - bytes, run);
        run.clear();
    };
    for (const Piece& piece : old.pieces) {
        if (piece.source == CPieceTable::kAdded) {
            flush();
            pieces_->Insert(at, added, piece.length);
            added += piece.length;
        } else {
            run.push_back(piece);
        }
        at += piece.length;
    }
    flush();
    change = DataChange{offset, total, total};
    return true;
}

bool CPieceFile::Insert(uint64_t offset, const unsigned char* source, uint64_t count,
                        const std::vector<Piece>* pieces, IUndoRecorder* undo) {
    const bool inserted =
        pieces != nullptr ? pieces_->InsertPieces(offset, *pieces) : pieces_->Insert(offset, source, count);
    if (!inserted) {
        return false;
    }
    if (undo != nullptr && source != nullptr) {
        undo->RecordBytes(UndoChange::Insert, offset, source, count);
    }
    structuralSinceSave_ = structuralSinceSave_ || count > 0;
    return true;
}

bool CPieceFile::Delete(uint64_t offset, uint64_t count, IUndoRecorder* undo) {
    std::vector<unsigned char> encoded;
    if (undo != nullptr) {
        // The pieces, not the bytes: they stay readable (the added bytes are never dropped, and a file an
        // earlier save replaced is kept open), so removing gigabytes costs a record of a few pieces.
        try {
            encoded = EncodePieces(pieces_->PiecesIn(offset, count));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (!pieces_->Erase(offset, count)) {
        return false;
    }
    if (undo != nullptr) {
        UndoChange change;
        change.kind = UndoChange::DeletePieces;
        change.offset = offset;
        change.first = encoded.data();
        change.count = encoded.size();
        undo->Record(change);
    }
    structuralSinceSave_ = structuralSinceSave_ || count > 0;
    return true;
}

bool CPieceFile::Replay(const UndoChange& record, bool redo, DataChange& change) {
    if (record.kind == UndoChange::OverwritePieces && !redo) {
        return RestoreOverwritten(record.offset, record.first, record.count, change);
    }
    const uint64_t size = pieces_->Size();
    if (record.kind == UndoChange::OverwritePieces) {
        if (record.secondCount == 0 || record.offset >= size) {
            return false;
        }
        const uint64_t written = Overwrite(record.offset, record.second, record.secondCount, nullptr);
        change = DataChange{record.offset, written, written};
        return written > 0;
    }
    if (record.kind != UndoChange::DeletePieces) {
        return false;
    }
    uint64_t bytes = 0;
    const std::vector<Piece> pieces = DecodePieces(record.first, record.count, bytes);
    if (redo) {
        if (record.offset > size || bytes > size - record.offset || !Delete(record.offset, bytes, nullptr)) {
            return false;
        }
        change = DataChange{record.offset, bytes, 0};
        return true;
    }
    if (record.offset > size || bytes > UINT64_MAX - size ||
        !Insert(record.offset, nullptr, bytes, &pieces, nullptr)) {
        return false;
    }
    change = DataChange{record.offset, 0, bytes};
    return true;
}

// Same-length overwrites only: every byte of the file is where it was, so writing the added pieces where
// they stand saves the file.
bool CPieceFile::OnlyOverwritesSinceSave() const {
    if (structuralSinceSave_ || pieces_->Size() != originSize_) {
        return false;
    }
    bool inPlace = true;
    pieces_->ForEach([&](uint64_t position, const Piece& piece) {
        inPlace = piece.source == CPieceTable::kAdded ||
                  (piece.source == currentOrigin_ && piece.start == position);
        return inPlace;
    });
    return inPlace;
}

// Undo records name bytes of the file by where they stand. The bytes a save in place is about to overwrite
// are first copied into the records that name them, so that Undo still gives them back after the save.
bool CPieceFile::KeepBytesAboutToBeOverwritten(CUndoManager& undo) {
    struct Range {
        uint64_t from;
        uint64_t to;
    };
    try {
        std::vector<Range> written;
        pieces_->ForEach([&](uint64_t position, const Piece& piece) {
            if (piece.source == CPieceTable::kAdded) {
                written.push_back({position, position + piece.length});
            }
            return true;
        });
        if (written.empty()) {
            return true;
        }
        CPieceTable::Replaced old;
        CPieceTable::Replaced kept;
        return undo.RewriteRecords([&](const UndoChange& change, std::vector<unsigned char>& first) {
            if (change.kind != UndoChange::OverwritePieces ||
                !DecodeReplaced(change.first, change.count, old)) {
                return true;
            }
            kept.pieces.clear();
            kept.added.clear();
            bool touched = false;
            const unsigned char* added = old.added.data();
            for (const Piece& piece : old.pieces) {
                if (piece.source != currentOrigin_) {
                    kept.pieces.push_back(piece);
                    if (piece.source == CPieceTable::kAdded) {
                        kept.added.insert(kept.added.end(), added, added + piece.length);
                        added += piece.length;
                    }
                    continue;
                }
                uint64_t at = piece.start;
                const uint64_t end = piece.start + piece.length;
                auto range = std::upper_bound(written.begin(), written.end(), at,
                                              [](uint64_t value, const Range& r) { return value < r.to; });
                while (at < end) {
                    if (range == written.end() || range->from >= end) {
                        kept.pieces.push_back(Piece{piece.source, at, end - at});
                        break;
                    }
                    if (range->from > at) {
                        kept.pieces.push_back(Piece{piece.source, at, range->from - at});
                        at = range->from;
                    }
                    const uint64_t to = std::min(end, range->to);
                    const size_t before = kept.added.size();
                    kept.added.resize(before + static_cast<size_t>(to - at));
                    if (ReadOrigin(currentOrigin_, at, kept.added.data() + before, to - at) != to - at) {
                        return false;
                    }
                    kept.pieces.push_back(Piece{CPieceTable::kAdded, 0, to - at});
                    touched = true;
                    at = to;
                    ++range;
                }
            }
            uint64_t length = 0;
            if (!touched || !EncodeReplaced(kept, first, length)) {
                return !touched;
            }
            first.resize(static_cast<size_t>(length));
            return true;
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Each changed range is written over the old bytes where it stands: a kill leaves each byte old or new, and
// the bytes not changed (the holes of a sparse file among them) are not touched.
bool CPieceFile::WriteChangedInPlace() {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<uint64_t>(info.st_size) == originSize_;
    const unsigned char* added = pieces_->Added();
    pieces_->ForEach([&](uint64_t position, const Piece& piece) {
        if (!ok || piece.source != CPieceTable::kAdded) {
            return ok;
        }
        for (uint64_t done = 0; done < piece.length && ok;) {
            const ssize_t put =
                ::pwrite(fd, added + piece.start + done,
                         static_cast<size_t>(std::min<uint64_t>(piece.length - done, 1u << 30)),
                         static_cast<off_t>(position + done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            ok = put > 0;
            done += put > 0 ? static_cast<uint64_t>(put) : 0;
        }
        return ok;
    });
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

// Writes the pieces to fd: added bytes from memory, the bytes of an original copied by the kernel from its
// file, read through files (by origin number). In a new file the holes of a sparse original stay holes.
bool CPieceFile::WritePiecesTo(int fd, bool fresh, const std::vector<int>& files) const {
    const uint64_t total = pieces_->Size();
    uint64_t done = 0;
    const FileRangeCopy::Advance advance = [&](uint64_t bytes) {
        done += bytes;
        return !saveProgress_ || saveProgress_(done, total);
    };
    if (saveProgress_ && !saveProgress_(0, total)) {
        SafeFileWriter::SetLastError(ECANCELED);
        return false;
    }
    const unsigned char* added = pieces_->Added();
    bool ok = true;
    pieces_->ForEach([&](uint64_t position, const Piece& piece) {
        if (piece.source == CPieceTable::kAdded) {
            ok = FileRangeCopy::WriteBytes(fd, position, added + piece.start, piece.length, advance);
        } else if (piece.source < files.size() && files[piece.source] >= 0) {
            ok = FileRangeCopy::CopySparse(files[piece.source], piece.start, fd, position, piece.length,
                                           fresh, advance);
        } else {
            errno = EBADF;
            ok = false;
        }
        return ok;
    });
    // A new file ends where the data ends, also where its last bytes are a hole left unwritten.
    ok = ok && ::ftruncate(fd, static_cast<off_t>(total)) == 0;
    if (!ok) {
        SafeFileWriter::SetLastError(errno);
    }
    return ok;
}

// A copy of the file open at fd in a file without a name (beside it where its file system allows), for the
// bytes of a file that is about to be written in place; -1 when none can be made.
int CPieceFile::CopyAside(int fd) const {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        return -1;
    }
    const size_t slash = path_.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path_.substr(0, slash);
    const char* tmp = std::getenv("TMPDIR");
    int copy = -1;
    for (const std::string& place :
         {directory, std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp")}) {
        copy = ::open(place.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (copy >= 0) {
            break;
        }
    }
    if (copy < 0) {
        SafeFileWriter::SetLastError(errno);
        return -1;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    uint64_t done = 0;
    const bool copied = FileRangeCopy::CopySparse(fd, 0, copy, 0, size, true,
                                                  [&](uint64_t bytes) {
                                                      done += bytes;
                                                      return !saveProgress_ || saveProgress_(done, size);
                                                  }) &&
                        ::ftruncate(copy, static_cast<off_t>(size)) == 0;
    if (!copied) {
        SafeFileWriter::SetLastError(errno);
        ::close(copy);
        return -1;
    }
    return copy;
}

// Saves the pieces to path by the rules of SafeFileWriter. own: path is the file the pieces come from; where
// the rules call for writing it in place (other hard links, an owner a new file could not keep), its bytes
// are first copied aside and read from there. The current original is read through the descriptor the
// store holds for it, else through one opened here. keep receives a descriptor for the store to hold for
// the current original as it was before the save (the one opened here, or the copy), or -1 when the one it
// holds still serves; also on failure, when the file was being written in place (its bytes may then be
// partly new) and the copy must be read from now on.
bool CPieceFile::StreamPieces(const std::string& path, bool own, int& keep) const {
    keep = -1;
    const int held = currentOrigin_ < originFds_.size() ? originFds_[currentOrigin_] : -1;
    const int current =
        held >= 0 ? held : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (current < 0) {
        SafeFileWriter::SetLastError(errno);
        return false;
    }
    std::vector<int> files(originFds_);
    if (currentOrigin_ >= files.size()) {
        files.resize(currentOrigin_ + 1, -1);
    }
    files[currentOrigin_] = current;
    int copy = -1;
    const bool saved = SafeFileWriter::WriteWith(
        path, pieces_->Size(), [&](int fd, bool fresh) { return WritePiecesTo(fd, fresh, files); },
        [&] {
            if (!own) {
                return true;
            }
            copy = CopyAside(current);
            files[currentOrigin_] = copy;
            return copy >= 0;
        });
    if (current != held && (copy >= 0 || !saved)) {
        ::close(current);
    } else if (current != held) {
        keep = current;
    }
    if (copy >= 0) {
        keep = copy;
    }
    return saved;
}

DataNotice CPieceFile::WriteFailure() const {
    const int error = SafeFileWriter::LastError();
    if (error == 0) {
        return {DataMessage::CannotWrite, std::string()};
    }
    if (error == ECANCELED) {
        return {DataMessage::SaveStopped, std::string()};
    }
    return {DataMessage::CannotWrite, std::string(" (") + std::strerror(error) + ")"};
}

DataOutcome CPieceFile::Save(const std::string& path, CUndoManager& undo) {
    DataOutcome outcome;
    const uint64_t size = pieces_->Size();
    const bool own = path == path_ || SameFile(path, path_);
    // Written in place only over the file the pieces read: one another program put there is replaced whole.
    if (own && OnlyOverwritesSinceSave() && PathNamesHeldFile() && KeepBytesAboutToBeOverwritten(undo)) {
        if (!WriteChangedInPlace()) {
            outcome.notices.push_back(
                {DataMessage::CannotWrite, std::string(" (") + std::strerror(errno) + ")"});
            return outcome;
        }
        reader_.Forget();
        pieces_->Reset(currentOrigin_, size);
        RememberHeldFile();
        outcome.success = true;
        return outcome;
    }
    // The old bytes stay readable after the save: the undo history may still name them.
    int keep = -1;
    const bool saved = StreamPieces(path, own, keep);
    if (keep >= 0) {
        int& held = originFds_[currentOrigin_];
        if (held >= 0 && held != keep) {
            ::close(held);
        }
        held = keep;
    }
    if (!saved) {
        if (keep >= 0) {
            // Written in place and failed: the pieces read the copy of the old bytes from now on, and the
            // next save writes the whole file.
            currentOrigin_ = static_cast<uint32_t>(originFds_.size());
            originFds_.push_back(-1);
            structuralSinceSave_ = true;
            reader_.Forget();
        }
        outcome.notices.push_back(WriteFailure());
        return outcome;
    }
    currentOrigin_ = static_cast<uint32_t>(originFds_.size());
    originFds_.push_back(-1);
    originSize_ = size;
    structuralSinceSave_ = false;
    path_ = path;
    reader_.Forget();
    pieces_->Reset(currentOrigin_, size);
    HoldCurrentFile();
    outcome.success = true;
    return outcome;
}

bool CPieceFile::WriteRecoveryCopy(const CRecoveryStore& recovery) const {
    CRecoveryStore::Edits edits;
    // The bytes of their own, as ranges of the data read back through the pieces.
    struct OwnRange {
        uint64_t at;       // in the edits' bytes
        uint64_t position; // in the data
    };
    std::vector<OwnRange> own;
    uint64_t ownBytes = 0;
    try {
        if (!edits.Stamp(path_)) {
            return false;
        }
        // Bytes are named as the file's only while the file at the path is the one the pieces read.
        const int held = currentOrigin_ < originFds_.size() ? originFds_[currentOrigin_] : -1;
        struct stat heldInfo;
        const bool pathIsOrigin = held < 0 || (::fstat(held, &heldInfo) == 0 &&
                                               static_cast<uint64_t>(heldInfo.st_ino) == edits.inode &&
                                               static_cast<uint64_t>(heldInfo.st_dev) == edits.device);
        pieces_->ForEach([&](uint64_t position, const Piece& piece) {
            const bool fromFile = pathIsOrigin && piece.source == currentOrigin_;
            edits.pieces.push_back({fromFile, fromFile ? piece.start : ownBytes, piece.length});
            if (!fromFile) {
                own.push_back({ownBytes, position});
                ownBytes += piece.length;
            }
            return true;
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return recovery.WriteEdits(
        path_, edits, ownBytes, [&](uint64_t offset, unsigned char* buffer, uint64_t length) -> uint64_t {
            uint64_t done = 0;
            auto range = std::upper_bound(own.begin(), own.end(), offset,
                                          [](uint64_t value, const OwnRange& r) { return value < r.at; });
            while (done < length && range != own.begin()) {
                const OwnRange& r = *(range - 1);
                const uint64_t end = range == own.end() ? ownBytes : range->at;
                const uint64_t from = offset + done;
                const uint64_t part = std::min(length - done, end - from);
                if (pieces_->Read(r.position + (from - r.at), buffer + done, part) != part) {
                    break;
                }
                done += part;
                if (range == own.end()) {
                    break;
                }
                ++range;
            }
            return done;
        });
}

// The edits are unsaved changes that Undo does not take back.
bool CPieceFile::RestoreRecoveryEdits(const CRecoveryStore& recovery, bool& changed) {
    changed = false;
    CRecoveryStore::Edits edits;
    if (!recovery.LoadEdits(path_, edits) || !edits.Fits(path_) || edits.fileSize != originSize_) {
        return false;
    }
    if (!pieces_->Erase(0, pieces_->Size())) {
        return false;
    }
    changed = true;
    bool ok = true;
    for (const CRecoveryStore::Edits::Piece& piece : edits.pieces) {
        const uint64_t at = pieces_->Size();
        ok = ok &&
             (piece.fromFile ? pieces_->InsertPieces(at, {Piece{currentOrigin_, piece.start, piece.length}})
                             : pieces_->Insert(at, edits.bytes.data() + piece.start, piece.length));
    }
    if (!ok) {
        // No memory: the file as it is on disk rather than part of the edits.
        pieces_->Reset(currentOrigin_, originSize_);
    }
    structuralSinceSave_ = pieces_->Size() != originSize_ || !OnlyOverwritesSinceSave();
    return ok;
}

int CPieceFile::HeldFd() const {
    return currentOrigin_ < originFds_.size() ? originFds_[currentOrigin_] : -1;
}

void CPieceFile::HoldCurrentFile() {
    if (currentOrigin_ >= originFds_.size()) {
        return;
    }
    int& held = originFds_[currentOrigin_];
    if (held >= 0) {
        ::close(held);
        held = -1;
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info;
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return;
    }
    held = fd;
    RememberHeldFile();
}

void CPieceFile::RememberHeldFile() {
    struct stat info;
    const int held = HeldFd();
    if (held < 0 || ::fstat(held, &info) != 0) {
        return;
    }
    heldSize_ = static_cast<uint64_t>(info.st_size);
    heldModifiedSeconds_ = static_cast<int64_t>(info.st_mtim.tv_sec);
    heldModifiedNanoseconds_ = static_cast<int64_t>(info.st_mtim.tv_nsec);
}

bool CPieceFile::PathNamesHeldFile() const {
    const int held = HeldFd();
    struct stat open;
    struct stat named;
    return held >= 0 && ::fstat(held, &open) == 0 && ::stat(path_.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool CPieceFile::ReadsHeldFile() const {
    bool reads = false;
    pieces_->ForEach([&](uint64_t, const Piece& piece) {
        reads = piece.source == currentOrigin_;
        return !reads;
    });
    return reads;
}

bool CPieceFile::HeldFileUnchanged() const {
    struct stat info;
    const int held = HeldFd();
    return held >= 0 && ::fstat(held, &info) == 0 && static_cast<uint64_t>(info.st_size) == heldSize_ &&
           static_cast<int64_t>(info.st_mtim.tv_sec) == heldModifiedSeconds_ &&
           static_cast<int64_t>(info.st_mtim.tv_nsec) == heldModifiedNanoseconds_;
}

bool CPieceFile::SaveCopy(const std::string& path) const {
    // The file's own path is saved by Save, which also points the pieces at the saved file.
    int keep = -1;
    const bool saved = !(path == path_ || SameFile(path, path_)) && StreamPieces(path, false, keep);
    if (keep >= 0) {
        ::close(keep);
    }
    return saved;
}
