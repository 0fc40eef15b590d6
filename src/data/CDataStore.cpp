#include "data/CDataStore.h"

#include "data/CDataStoreListener.h"
#include "data/CFileLoader.h"
#include "data/CLibraryDataSource.h"
#include "data/CProcessSource.h"
#include "data/CSharedMemoryDataSource.h"
#include "data/LittleEndianBytes.h"
#include "data/ReloadCompare.h"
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

constexpr size_t kEncodedPiece = 20;

std::vector<unsigned char> EncodePieces(const std::vector<Piece>& pieces) {
    std::vector<unsigned char> encoded(pieces.size() * kEncodedPiece);
    for (size_t i = 0; i < pieces.size(); ++i) {
        unsigned char* out = encoded.data() + i * kEncodedPiece;
        PutLittleEndian(out, pieces[i].source, 4);
        PutLittleEndian(out + 4, pieces[i].start, 8);
        PutLittleEndian(out + 12, pieces[i].length, 8);
    }
    return encoded;
}

std::vector<Piece> DecodePieces(const unsigned char* encoded, uint64_t length, uint64_t& bytes) {
    std::vector<Piece> pieces(static_cast<size_t>(length / kEncodedPiece));
    bytes = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const unsigned char* in = encoded + i * kEncodedPiece;
        pieces[i].source = static_cast<uint32_t>(GetLittleEndian(in, 4));
        pieces[i].start = GetLittleEndian(in + 4, 8);
        pieces[i].length = GetLittleEndian(in + 12, 8);
        bytes += pieces[i].length;
    }
    return pieces;
}

// The old bytes of an overwrite as its undo record keeps them, in varints since most are small: the number
// of pieces, each piece's source, start and length, then the bytes of the pieces of added bytes one after
// another.
// The vector only grows, so that encoding one overwrite after another allocates nothing; length receives the
// bytes used.
bool EncodeReplaced(const CPieceTable::Replaced& replaced, std::vector<unsigned char>& encoded,
                    uint64_t& length) {
    const size_t needed = kMaxVarintBytes * (1 + 3 * replaced.pieces.size()) + replaced.added.size();
    try {
        if (encoded.size() < needed) {
            encoded.resize(needed);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    unsigned char* out = encoded.data();
    if (replaced.pieces.size() == 1 && replaced.added.empty()) {
        // The usual record of a replace-all over a file read from disk: one piece of an original.
        const Piece& piece = replaced.pieces.front();
        *out++ = 1;
        out += PutVarint(out, piece.source);
        out += PutVarint(out, piece.start);
        out += PutVarint(out, piece.length);
        length = static_cast<uint64_t>(out - encoded.data());
        return true;
    }
    out += PutVarint(out, replaced.pieces.size());
    for (const Piece& piece : replaced.pieces) {
        out += PutVarint(out, piece.source);
        out += PutVarint(out, piece.start);
        out += PutVarint(out, piece.length);
    }
    out = std::copy(replaced.added.begin(), replaced.added.end(), out);
    length = static_cast<uint64_t>(out - encoded.data());
    return true;
}

// Reads back what EncodeReplaced wrote; false when the record is not whole.
bool DecodeReplaced(const unsigned char* encoded, uint64_t length, CPieceTable::Replaced& replaced) {
    const unsigned char* in = encoded;
    const unsigned char* end = encoded + length;
    uint64_t count = 0;
    int used = GetVarint(in, end, count);
    if (used == 0 || count > length) {
        return false;
    }
    in += used;
    replaced.pieces.resize(static_cast<size_t>(count));
    uint64_t addedBytes = 0;
    for (Piece& piece : replaced.pieces) {
        uint64_t source = 0;
        int a = GetVarint(in, end, source);
        int b = a > 0 ? GetVarint(in + a, end, piece.start) : 0;
        int c = b > 0 ? GetVarint(in + a + b, end, piece.length) : 0;
        if (c == 0 || source > UINT32_MAX) {
            return false;
        }
        piece.source = static_cast<uint32_t>(source);
        in += a + b + c;
        addedBytes += piece.source == CPieceTable::kAdded ? piece.length : 0;
    }
    if (static_cast<uint64_t>(end - in) != addedBytes) {
        return false;
    }
    replaced.added.assign(in, end);
    return true;
}

// Writes added bytes at position of fd, in blocks so that progress is told and the save may be stopped.
bool WriteAddedAt(int fd, const unsigned char* bytes, uint64_t count, uint64_t position,
                  const FileRangeCopy::Advance& advance) {
    constexpr uint64_t kBlock = 8u << 20;
    for (uint64_t done = 0; done < count;) {
        const ssize_t put = ::pwrite(fd, bytes + done, static_cast<size_t>(std::min(count - done, kBlock)),
                                     static_cast<off_t>(position + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            errno = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<uint64_t>(put);
        if (advance && !advance(static_cast<uint64_t>(put))) {
            errno = ECANCELED;
            return false;
        }
    }
    return true;
}

bool SameFile(const std::string& first, const std::string& second) {
    struct stat a;
    struct stat b;
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::unique_ptr<unsigned char[]> ZeroedBlock(uint64_t size) {
    if (size > SIZE_MAX) {
        return nullptr;
    }
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]());
}

bool Overlaps(const unsigned char* pointer, const unsigned char* block, uint64_t blockSize) {
    return block != nullptr && pointer >= block && pointer < block + blockSize;
}

} // namespace

CDataStore::CDataStore() {
    data_ = ZeroedBlock(kInitialCapacity);
    dataCapacity_ = data_ ? kInitialCapacity : 0;
}

CDataStore::~CDataStore() {
    DropPieces();
}

// ---------------------------------------------------------------------------------------------------------
// A file read from disk, held as pieces

bool CDataStore::DirectEditable() const {
    return pieces_ != nullptr && accessFlags_ == kAccessDirect && settings_.editDirect;
}

bool CDataStore::CanEdit() const {
    return mode_ == kModeFile && ((data_ && accessFlags_ == 0) || DirectEditable());
}

uint64_t CDataStore::ReadOrigin(uint32_t origin, uint64_t offset, unsigned char* destination,
                                uint64_t count) const {
    if (origin == currentOrigin_) {
        // Edits read the file they were made over, even when the path names another file by now.
        const int held = HeldFd();
        return held >= 0 ? directReader_.ReadHeld(held, offset, destination, count)
                         : directReader_.Read(filePath_, offset, destination, count);
    }
    if (origin >= originFds_.size() || originFds_[origin] < 0) {
        return 0;
    }
    return ReadFullyAt(originFds_[origin], offset, destination, count);
}

void CDataStore::OpenPieces(uint64_t size) {
    DropPieces();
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

void CDataStore::DropPieces() {
    pieces_.reset();
    for (int fd : originFds_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    originFds_.clear();
    currentOrigin_ = 0;
    originSize_ = 0;
    structuralSinceSave_ = false;
}

uint64_t CDataStore::WritePieces(uint64_t offset, const unsigned char* source, uint64_t length,
                                 int recordUndo, int linkToPrevious) {
    if (!DirectEditable() || offset >= dataSize_) {
        return 0;
    }
    const uint64_t written = std::min(length, dataSize_ - offset);
    // The old bytes are kept as the pieces that held them, so an overwrite reads nothing from the disk.
    if (!pieces_->Overwrite(offset, source, written, recordUndo ? &replaced_ : nullptr)) {
        return 0;
    }
    if (recordUndo) {
        UndoChange change;
        change.offset = offset;
        change.second = source;
        // Overwritten bytes of an original (no added bytes among them) are the usual case; it needs no count.
        if (!replaced_.added.empty() && replaced_.OnlyAdded()) {
            change.kind = UndoChange::Overwrite;
            change.first = replaced_.added.data();
            change.count = written;
            undo_.AddUndoRecord(change, linkToPrevious);
        } else if (EncodeReplaced(replaced_, encoded_, change.count)) {
            change.kind = UndoChange::OverwritePieces;
            change.first = encoded_.data();
            change.secondCount = written;
            undo_.AddUndoRecord(change, linkToPrevious);
        } else {
            // No memory for the record: a history without it would restore wrong bytes.
            undo_.ResetUndo();
        }
    }
    SetModified(1);
    if (recordUndo) {
        NotifyUndo();
    }
    NotifyChange(DataChange{offset, written, written});
    return written;
}

// Undoes an overwrite recorded as pieces: the bytes are put back as the pieces that held them.
void CDataStore::RestoreOverwritten(uint64_t offset, const unsigned char* encoded, uint64_t length) {
    CPieceTable::Replaced old;
    try {
        if (!DirectEditable() || !DecodeReplaced(encoded, length, old)) {
            return;
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    const uint64_t total = old.TotalLength();
    if (offset > dataSize_ || total > dataSize_ - offset || !pieces_->Erase(offset, total)) {
        return;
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
    SetModified(1);
    NotifyChange(DataChange{offset, total, total});
}

int CDataStore::InsertPieces(uint64_t offset, const unsigned char* source, uint64_t count,
                             const std::vector<Piece>* pieces, int recordUndo, int linkToPrevious) {
    if (!DirectEditable() || offset > dataSize_ || count > UINT64_MAX - dataSize_) {
        return 0;
    }
    const bool inserted =
        pieces != nullptr ? pieces_->InsertPieces(offset, *pieces) : pieces_->Insert(offset, source, count);
    if (!inserted) {
        return 0;
    }
    if (recordUndo && source != nullptr) {
        UndoChange change;
        change.kind = UndoChange::Insert;
        change.offset = offset;
        change.first = source;
        change.count = count;
        undo_.AddUndoRecord(change, linkToPrevious);
    }
    dataSize_ = pieces_->Size();
    AfterResize(true, offset, count, recordUndo);
    return 1;
}

int CDataStore::DeletePieces(uint64_t offset, uint64_t count, int recordUndo, int linkToPrevious) {
    if (!DirectEditable() || offset > dataSize_ || count > dataSize_ - offset) {
        return 0;
    }
    std::vector<unsigned char> encoded;
    if (recordUndo) {
        // The pieces, not the bytes: they stay readable (the added bytes are never dropped, and a file an
        // earlier save replaced is kept open), so removing gigabytes costs a record of a few pieces.
        try {
            encoded = EncodePieces(pieces_->PiecesIn(offset, count));
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    if (!pieces_->Erase(offset, count)) {
        return 0;
    }
    if (recordUndo) {
        UndoChange change;
        change.kind = UndoChange::DeletePieces;
        change.offset = offset;
        change.first = encoded.data();
        change.count = encoded.size();
        undo_.AddUndoRecord(change, linkToPrevious);
    }
    dataSize_ = pieces_->Size();
    AfterResize(false, offset, count, recordUndo);
    return 1;
}

void CDataStore::AfterResize(bool insertion, uint64_t offset, uint64_t count, int recordUndo) {
    if (pieces_) {
        structuralSinceSave_ = structuralSinceSave_ || count > 0;
    }
    SetModified(1);
    if (!(optionFlags_ & kOptionDynamicMarkOff)) {
        ShiftMarks(insertion, offset, count);
    }
    if (split_) {
        ShiftOtherPane(insertion, offset, count);
    }
    if (recordUndo) {
        NotifyUndo();
    }
    NotifyChange(insertion ? DataChange{offset, 0, count} : DataChange{offset, count, 0});
    NotifySize();
}

// Same-length overwrites only: every byte of the file is where it was, so writing the added pieces where
// they stand saves the file.
bool CDataStore::OnlyOverwritesSinceSave() const {
    if (structuralSinceSave_ || dataSize_ != originSize_) {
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
bool CDataStore::KeepBytesAboutToBeOverwritten() {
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
        return undo_.RewriteRecords([&](const UndoChange& change, std::vector<unsigned char>& first) {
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
bool CDataStore::WriteChangedInPlace() {
    const int fd = ::open(filePath_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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
bool CDataStore::WritePiecesTo(int fd, bool fresh, const std::vector<int>& files) const {
    const uint64_t total = dataSize_;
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
            ok = WriteAddedAt(fd, added + piece.start, piece.length, position, advance);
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
int CDataStore::CopyAside(int fd) const {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        return -1;
    }
    const size_t slash = filePath_.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : filePath_.substr(0, slash);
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
bool CDataStore::StreamPieces(const std::string& path, bool own, int& keep) const {
    keep = -1;
    const int held = currentOrigin_ < originFds_.size() ? originFds_[currentOrigin_] : -1;
    const int current =
        held >= 0 ? held : ::open(filePath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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
        path, dataSize_, [&](int fd, bool fresh) { return WritePiecesTo(fd, fresh, files); },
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

DataNotice CDataStore::WriteFailure() const {
    const int error = SafeFileWriter::LastError();
    if (error == 0) {
        return {DataMessage::CannotWrite, std::string()};
    }
    if (error == ECANCELED) {
        return {DataMessage::SaveStopped, std::string()};
    }
    return {DataMessage::CannotWrite, std::string(" (") + std::strerror(error) + ")"};
}

// Saves the pieces to path (the file's own path for Save). Afterwards the pieces are one piece over the
// saved file; the file it replaced stays open while earlier pieces in the undo history may read it.
DataOutcome CDataStore::SavePieces(const std::string& path) {
    DataOutcome outcome;
    const bool own = path == filePath_ || SameFile(path, filePath_);
    // Written in place only over the file the pieces read: one another program put there is replaced whole.
    if (own && OnlyOverwritesSinceSave() && PathNamesHeldFile() && KeepBytesAboutToBeOverwritten()) {
        if (!WriteChangedInPlace()) {
            outcome.notices.push_back(
                {DataMessage::CannotWrite, std::string(" (") + std::strerror(errno) + ")"});
            return outcome;
        }
        directReader_.Forget();
        pieces_->Reset(currentOrigin_, dataSize_);
        RememberHeldFile();
        SetModified(0);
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
            directReader_.Forget();
        }
        outcome.notices.push_back(WriteFailure());
        return outcome;
    }
    currentOrigin_ = static_cast<uint32_t>(originFds_.size());
    originFds_.push_back(-1);
    originSize_ = dataSize_;
    structuralSinceSave_ = false;
    const bool renamed = filePath_ != path;
    filePath_ = path;
    directReader_.Forget();
    pieces_->Reset(currentOrigin_, dataSize_);
    HoldCurrentFile();
    SetModified(0);
    if (renamed) {
        NotifySource();
    }
    outcome.success = true;
    return outcome;
}

// The recovery copy of unsaved data: the bytes of data held in memory; for a file read from disk its edits
// over the file (the pieces, and the bytes that are not the file's where they stand), not a copy of it.
bool CDataStore::WriteRecoveryCopy(const CRecoveryStore& recovery) const {
    if (mode_ != kModeFile || modified_ == 0 || filePath_.empty()) {
        return false;
    }
    if (!pieces_) {
        return recovery.Write(filePath_, dataSize_,
                              [this](uint64_t offset, unsigned char* buffer, uint64_t length) {
                                  return ReadData(offset, buffer, length);
                              });
    }
    CRecoveryStore::Edits edits;
    // The bytes of their own, as ranges of the data read back through the pieces.
    struct OwnRange {
        uint64_t at;       // in the edits' bytes
        uint64_t position; // in the data
    };
    std::vector<OwnRange> own;
    uint64_t ownBytes = 0;
    try {
        if (!edits.Stamp(filePath_)) {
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
        filePath_, edits, ownBytes, [&](uint64_t offset, unsigned char* buffer, uint64_t length) -> uint64_t {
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

// Lays the recovery copy's edits over the file just opened from disk, as unsaved changes that Undo does
// not take back; false (nothing changed) when there are none or the file is not the one they were made
// over.
bool CDataStore::RestoreRecoveryEdits(const CRecoveryStore& recovery) {
    CRecoveryStore::Edits edits;
    if (!DirectEditable() || !recovery.LoadEdits(filePath_, edits) || !edits.Fits(filePath_) ||
        edits.fileSize != originSize_) {
        return false;
    }
    const uint64_t oldSize = dataSize_;
    if (!pieces_->Erase(0, pieces_->Size())) {
        return false;
    }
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
    dataSize_ = pieces_->Size();
    structuralSinceSave_ = dataSize_ != originSize_ || !OnlyOverwritesSinceSave();
    SetModified(ok ? 1 : 0);
    NotifyChange(DataChange{0, oldSize, dataSize_});
    NotifySize();
    return ok;
}

// ---------------------------------------------------------------------------------------------------------
// The six data operations

uint64_t CDataStore::GetDataSize() const {
    if (mode_ == kModeFile) {
        return dataSize_;
    }
    return source_ ? source_->Size() : 0;
}

uint64_t CDataStore::ReadFileMode(uint64_t offset, unsigned char* destination, uint64_t length) const {
    if (offset >= dataSize_) {
        return 0;
    }
    uint64_t count = std::min(length, dataSize_ - offset);
    if (pieces_) {
        // Unedited, the file is read as it was before it could be edited: straight from the disk.
        if (pieces_->IsWholeOrigin(currentOrigin_)) {
            return directReader_.Read(filePath_, offset, destination, count);
        }
        return pieces_->Read(offset, destination, count);
    }
    if (data_) {
        std::memcpy(destination, data_.get() + offset, count);
        return count;
    }
    if ((accessFlags_ & kAccessDirect) && !filePath_.empty()) {
        return directReader_.Read(filePath_, offset, destination, count);
    }
    return 0;
}

uint64_t CDataStore::ReadData(uint64_t offset, unsigned char* destination, uint64_t length) const {
    if (destination == nullptr || length == 0) {
        return 0;
    }
    if (mode_ == kModeFile) {
        return ReadFileMode(offset, destination, length);
    }
    return source_ ? source_->Read(offset, destination, length) : 0;
}

uint64_t CDataStore::WriteData(uint64_t offset, const unsigned char* source, uint64_t length, int recordUndo,
                               int linkToPrevious) {
    if (source == nullptr || length == 0) {
        return 0;
    }
    uint64_t written = 0;
    if (mode_ == kModeFile && pieces_) {
        return WritePieces(offset, source, length, recordUndo, linkToPrevious);
    }
    if (mode_ == kModeFile) {
        if (!data_ || offset >= dataSize_) {
            return 0;
        }
        written = std::min(length, dataSize_ - offset);
        if (recordUndo) {
            UndoChange change;
            change.kind = UndoChange::Overwrite;
            change.offset = offset;
            change.first = data_.get() + offset;
            change.second = source;
            change.count = written;
            undo_.AddUndoRecord(change, linkToPrevious);
        }
        std::memmove(data_.get() + offset, source, written);
        SetModified(1);
        if (recordUndo) {
            NotifyUndo();
        }
    } else {
        return WriteSource(offset, source, length, recordUndo, linkToPrevious);
    }
    if (written > 0) {
        NotifyChange(DataChange{offset, written, written});
    }
    return written;
}

uint64_t CDataStore::WriteSource(uint64_t offset, const unsigned char* source, uint64_t length,
                                 int recordUndo, int linkToPrevious) {
    if (!source_ || !source_->Capabilities().write) {
        return 0;
    }
    // A source whose writes are undone keeps the bytes it held before: read first, then overwrite only what
    // could be read, so that the undo step restores exactly what was written.
    std::vector<unsigned char> before;
    const bool undoable = recordUndo && source_->Capabilities().undoableWrites;
    if (undoable) {
        before.resize(length);
        length = source_->Read(offset, before.data(), length);
        if (length == 0) {
            return 0;
        }
    }
    const uint64_t written = source_->Write(offset, source, length);
    if (undoable && written > 0) {
        UndoChange change;
        change.kind = UndoChange::Overwrite;
        change.offset = offset;
        change.first = before.data();
        change.second = source;
        change.count = written;
        undo_.AddUndoRecord(change, linkToPrevious);
        NotifyUndo();
    }
    if (written > 0) {
        NotifyChange(DataChange{offset, written, written});
    }
    return written;
}

bool CDataStore::GrowFor(uint64_t count) {
    if (dataSize_ + count <= dataCapacity_) {
        return true;
    }
    uint64_t increment = std::max(kMinimumGrowth, dataSize_ + count - dataCapacity_);
    if (increment > UINT64_MAX - dataCapacity_) {
        return false;
    }
    std::unique_ptr<unsigned char[]> grown = ZeroedBlock(dataCapacity_ + increment);
    if (!grown) {
        return false;
    }
    std::memcpy(grown.get(), data_.get(), dataSize_);
    data_ = std::move(grown);
    dataCapacity_ += increment;
    return true;
}

int CDataStore::InsertData(uint64_t offset, const unsigned char* source, uint64_t count, int recordUndo,
                           int linkToPrevious) {
    if (mode_ == kModeFile && pieces_ && (source != nullptr || count == 0)) {
        return InsertPieces(offset, source, count, nullptr, recordUndo, linkToPrevious);
    }
    if (!CanInsertOrDelete() || offset > dataSize_ || (source == nullptr && count > 0) ||
        count > UINT64_MAX - dataSize_) {
        return 0;
    }
    // Bytes taken from the block itself would move or be freed under the copy.
    std::vector<unsigned char> ownCopy;
    if (count > 0 && Overlaps(source, data_.get(), dataCapacity_)) {
        ownCopy.assign(source, source + count);
        source = ownCopy.data();
    }
    if (!GrowFor(count)) {
        return 0;
    }
    if (recordUndo) {
        UndoChange change;
        change.kind = UndoChange::Insert;
        change.offset = offset;
        change.first = source;
        change.count = count;
        undo_.AddUndoRecord(change, linkToPrevious);
    }
    unsigned char* at = data_.get() + offset;
    std::memmove(at + count, at, dataSize_ - offset);
    if (count > 0) {
        std::memcpy(at, source, count);
    }
    dataSize_ += count;
    AfterResize(true, offset, count, recordUndo);
    return 1;
}

int CDataStore::DeleteData(uint64_t offset, uint64_t count, int recordUndo, int linkToPrevious) {
    if (mode_ == kModeFile && pieces_) {
        return DeletePieces(offset, count, recordUndo, linkToPrevious);
    }
    if (!CanInsertOrDelete() || offset > dataSize_ || count > dataSize_ - offset) {
        return 0;
    }
    if (recordUndo) {
        UndoChange change;
        change.kind = UndoChange::Delete;
        change.offset = offset;
        change.first = data_.get() + offset;
        change.count = count;
        undo_.AddUndoRecord(change, linkToPrevious);
    }
    unsigned char* at = data_.get() + offset;
    std::memmove(at, at + count, dataSize_ - offset - count);
    dataSize_ -= count;
    // Bytes beyond the size stay zero, as the block's spare room always is.
    std::memset(data_.get() + dataSize_, 0, count);
    AfterResize(false, offset, count, recordUndo);
    return 1;
}

bool CDataStore::CurrentSelection(uint64_t& start, uint64_t& end) const {
    const PaneSelection& pane = Pane(CurrentPane());
    if (!pane.HasSelection()) {
        return false;
    }
    start = std::min(pane.selAnchor, pane.selEnd);
    end = std::min(std::max(pane.selAnchor, pane.selEnd), GetDataSize());
    return true;
}

void CDataStore::SetModified(int flag) {
    int32_t value = flag ? 1 : 0;
    if (value == modified_) {
        return;
    }
    modified_ = value;
    NotifyModified();
}

void CDataStore::ShiftOtherPane(bool insertion, uint64_t position, uint64_t count) {
    PaneSelection& other = panes_[1 - currentPane_];
    auto shift = [&](uint64_t& value) {
        if (value < position) {
            return;
        }
        if (insertion) {
            value += count;
        } else {
            value = value <= position + count ? position : value - count;
        }
    };
    bool selected = other.HasSelection();
    shift(other.cursor);
    if (selected) {
        shift(other.selAnchor);
        shift(other.selEnd);
    } else {
        // Without a selection both ends stay on the cursor.
        other.selAnchor = other.cursor;
        other.selEnd = other.cursor;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Undo and redo

void CDataStore::SetUndoLimit(uint64_t bytes) {
    undo_.SetUndoLimit(bytes);
    NotifyUndo();
}

void CDataStore::ApplyUndoRecord(const UndoChange& change) {
    switch (change.kind) {
    case UndoChange::Insert:
        DeleteData(change.offset, change.count, 0, 0);
        break;
    case UndoChange::Delete:
        InsertData(change.offset, change.first, change.count, 0, 0);
        break;
    case UndoChange::Overwrite:
        WriteData(change.offset, change.first, change.count, 0, 0);
        break;
    case UndoChange::OverwritePieces:
        RestoreOverwritten(change.offset, change.first, change.count);
        break;
    case UndoChange::DeletePieces:
        if (pieces_) {
            uint64_t bytes = 0;
            const std::vector<Piece> pieces = DecodePieces(change.first, change.count, bytes);
            InsertPieces(change.offset, nullptr, bytes, &pieces, 0, 0);
        }
        break;
    }
}

void CDataStore::ApplyRedoRecord(const UndoChange& change) {
    switch (change.kind) {
    case UndoChange::Insert:
        InsertData(change.offset, change.first, change.count, 0, 0);
        break;
    case UndoChange::Delete:
        DeleteData(change.offset, change.count, 0, 0);
        break;
    case UndoChange::Overwrite:
        WriteData(change.offset, change.second, change.count, 0, 0);
        break;
    case UndoChange::OverwritePieces:
        WriteData(change.offset, change.second, change.secondCount, 0, 0);
        break;
    case UndoChange::DeletePieces: {
        uint64_t bytes = 0;
        DecodePieces(change.first, change.count, bytes);
        DeleteData(change.offset, bytes, 0, 0);
        break;
    }
    }
}

bool CDataStore::Undo(uint64_t& lastOffset) {
    return Replay(false, lastOffset);
}

bool CDataStore::Redo(uint64_t& lastOffset) {
    return Replay(true, lastOffset);
}

// Replays one step: records linked to each other are applied together.
bool CDataStore::Replay(bool redo, uint64_t& lastOffset) {
    bool applied = false;
    UndoChange change;
    int linked = 0;
    while (redo ? undo_.TakeRedoRecord(change, linked, 1) : undo_.TakeUndoRecord(change, linked, 1)) {
        if (redo) {
            ApplyRedoRecord(change);
        } else {
            ApplyUndoRecord(change);
        }
        lastOffset = change.offset;
        applied = true;
        if (!linked) {
            break;
        }
    }
    if (applied) {
        NotifyUndo();
    }
    return applied;
}

// ---------------------------------------------------------------------------------------------------------
// File commands

void CDataStore::ReleaseBlock() {
    DropPieces();
    data_.reset();
    dataSize_ = 0;
    dataCapacity_ = 0;
}

void CDataStore::ResetView() {
    panes_[0] = PaneSelection();
    panes_[1] = PaneSelection();
    currentPane_ = 0;
    split_ = false;
}

void CDataStore::NewBuffer() {
    ReleaseBlock();
    data_ = ZeroedBlock(kInitialCapacity);
    dataCapacity_ = data_ ? kInitialCapacity : 0;
    dll_.Unload();
    mode_ = kModeFile;
    accessFlags_ = 0;
    SetModified(0);
    marks_.clear();
    markNames_.clear();
    ResetView();
    undo_.ResetUndo();
    filePath_.clear();
    NotifySource();
}

// Loads a file as OpenFile and ReloadFile do: a file read from disk that may be edited is edited like any
// other, so the message that it is view only is left out.
CFileLoader::Result CDataStore::LoadForEditing(const std::string& path) const {
    CFileLoader::Result loaded = CFileLoader::Load(path, settings_.maxFileSizeForMemory);
    if (loaded.success && settings_.editDirect && loaded.accessFlags == kAccessDirect) {
        auto& notices = loaded.notices;
        notices.erase(std::remove_if(notices.begin(), notices.end(),
                                     [](const DataNotice& notice) {
                                         return notice.message == DataMessage::FileTooLargeViewMode;
                                     }),
                      notices.end());
    }
    return loaded;
}

// Takes the loaded file of filePath_ as the data: its block in memory, or pieces over the file on disk.
void CDataStore::AdoptLoaded(CFileLoader::Result& loaded) {
    DropPieces();
    directReader_.Reset();
    data_ = std::move(loaded.block);
    dataSize_ = loaded.size;
    dataCapacity_ = loaded.capacity;
    accessFlags_ = loaded.accessFlags;
    if (!data_) {
        OpenPieces(dataSize_);
    }
}

DataOutcome CDataStore::OpenFile(const std::string& path) {
    DataOutcome outcome;
    CFileLoader::Result loaded = LoadForEditing(path);
    outcome.notices = std::move(loaded.notices);
    if (!loaded.success) {
        recentFiles_.Remove(path);
        return outcome;
    }
    filePath_ = path;
    AdoptLoaded(loaded);
    mode_ = kModeFile;
    SetModified(0);
    marks_.clear();
    markNames_.clear();
    ResetView();
    undo_.ResetUndo();
    recentFiles_.Add(path);
    outcome.success = true;
    NotifySource();
    return outcome;
}

bool CDataStore::SaveFile(const std::string& path) const {
    if (mode_ == kModeFile && pieces_) {
        // The file's own path is saved by Save, which also points the pieces at the saved file.
        int keep = -1;
        const bool saved =
            !(path == filePath_ || SameFile(path, filePath_)) && StreamPieces(path, false, keep);
        if (keep >= 0) {
            ::close(keep);
        }
        return saved;
    }
    if (mode_ == kModeFile) {
        return data_ && SafeFileWriter::Write(path, data_.get(), dataSize_);
    }
    uint64_t size = GetDataSize();
    std::unique_ptr<unsigned char[]> bytes = ZeroedBlock(size == 0 ? 1 : size);
    if (!bytes) {
        return false;
    }
    ReadData(0, bytes.get(), size);
    return SafeFileWriter::Write(path, bytes.get(), size);
}

DataOutcome CDataStore::Save() {
    DataOutcome outcome;
    if (mode_ != kModeFile || filePath_.empty()) {
        return outcome;
    }
    if (pieces_) {
        return SavePieces(filePath_);
    }
    if (!SaveFile(filePath_)) {
        outcome.notices.push_back({DataMessage::CannotWrite, std::string()});
        return outcome;
    }
    SetModified(0);
    outcome.success = true;
    return outcome;
}

DataOutcome CDataStore::SaveAs(const std::string& path) {
    DataOutcome outcome;
    if (mode_ == kModeFile && pieces_) {
        return SavePieces(path);
    }
    if (!SaveFile(path)) {
        outcome.notices.push_back({DataMessage::CannotWrite, std::string()});
        return outcome;
    }
    if (mode_ == kModeFile && filePath_ != path) {
        filePath_ = path;
        NotifySource();
    }
    SetModified(0);
    outcome.success = true;
    return outcome;
}

// ---------------------------------------------------------------------------------------------------------
// Data sources

DataOutcome CDataStore::LoadDll() {
    return dll_.Load(settings_.dllFileName, settings_.readFuncName, settings_.writeFuncName);
}

DataOutcome CDataStore::AttachSource(int32_t mode) {
    DataOutcome outcome;
    if (mode == kModeDll) {
        ReleaseBlock();
        outcome = LoadDll();
        SwitchSource(mode, std::make_unique<CLibraryDataSource>(dll_, settings_));
    } else {
        dll_.Unload();
        if (mode == kModeSharedMemory) {
            ReleaseBlock();
            SwitchSource(mode, std::make_unique<CSharedMemoryDataSource>(settings_));
        } else {
            SwitchSource(mode, nullptr);
        }
    }
    outcome.success = mode != kModeDll || dll_.IsLoaded();
    NotifySource();
    return outcome;
}

bool CDataStore::AttachProcess(int pid, ProcessDenial& denial, ProcessFacts& facts) {
    std::unique_ptr<CProcessSource> process = CProcessSource::Open(pid, denial, facts);
    if (!process) {
        return false;
    }
    ReleaseBlock();
    dll_.Unload();
    SwitchSource(kModeProcess, std::move(process));
    // The history of other data does not apply to the process.
    undo_.ResetUndo();
    SetModified(0);
    NotifyUndo();
    NotifySource();
    return true;
}

// Marks belong to the data they were set on; cursors are kept inside the new data.
void CDataStore::SwitchSource(int32_t mode, std::unique_ptr<IDataSource> source) {
    const int32_t previous = mode_;
    mode_ = mode;
    source_ = std::move(source);
    if (mode != previous && !marks_.empty()) {
        marks_.clear();
        markNames_.clear();
        NotifyMarks();
    }
    ClampCursors();
}

void CDataStore::ClampCursors() {
    uint64_t size = GetDataSize();
    for (PaneSelection& pane : panes_) {
        pane.cursor = std::min(pane.cursor, size);
        pane.selAnchor = std::min(pane.selAnchor, size);
        pane.selEnd = std::min(pane.selEnd, size);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Marks

bool CDataStore::AddMark(uint64_t offset) {
    auto at = std::lower_bound(marks_.begin(), marks_.end(), offset);
    if (at != marks_.end() && *at == offset) {
        return false;
    }
    markNames_.insert(markNames_.begin() + (at - marks_.begin()), std::string());
    marks_.insert(at, offset);
    NotifyMarks();
    return true;
}

bool CDataStore::RemoveMark(uint64_t offset) {
    auto at = std::lower_bound(marks_.begin(), marks_.end(), offset);
    if (at == marks_.end() || *at != offset) {
        return false;
    }
    markNames_.erase(markNames_.begin() + (at - marks_.begin()));
    marks_.erase(at);
    NotifyMarks();
    return true;
}

void CDataStore::ClearMarks() {
    if (!marks_.empty()) {
        marks_.clear();
        markNames_.clear();
        NotifyMarks();
    }
}

void CDataStore::ShiftMarks(bool insertion, uint64_t position, uint64_t count) {
    if (count == 0) {
        return;
    }
    auto first = std::lower_bound(marks_.begin(), marks_.end(), position);
    if (first == marks_.end()) {
        return;
    }
    // Each kept mark takes its name along to its new index.
    size_t kept = static_cast<size_t>(first - marks_.begin());
    const uint64_t end = position + count;
    for (size_t i = kept; i < marks_.size(); ++i) {
        uint64_t moved = 0;
        if (insertion) {
            // A mark pushed past the largest offset cannot be held any more and is dropped.
            if (marks_[i] > UINT64_MAX - count) {
                continue;
            }
            moved = marks_[i] + count;
        } else {
            if (marks_[i] < end) {
                continue;
            }
            moved = marks_[i] - count;
        }
        marks_[kept] = moved;
        if (kept != i) {
            markNames_[kept] = std::move(markNames_[i]);
        }
        ++kept;
    }
    marks_.resize(kept);
    markNames_.resize(kept);
    NotifyMarks();
}

const std::string& CDataStore::MarkName(size_t index) const {
    static const std::string kNone;
    return index < markNames_.size() ? markNames_[index] : kNone;
}

void CDataStore::MoveMarks(const std::vector<uint64_t>& offsets) {
    std::vector<std::pair<uint64_t, size_t>> moved;
    for (size_t i = 0; i < marks_.size() && i < offsets.size(); ++i) {
        if (offsets[i] != kDropMark) {
            moved.emplace_back(offsets[i], i);
        }
    }
    std::stable_sort(moved.begin(), moved.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<uint64_t> marks;
    std::vector<std::string> names;
    for (const auto& [offset, index] : moved) {
        if (marks.empty() || marks.back() != offset) {
            marks.push_back(offset);
            names.push_back(std::move(markNames_[index]));
        }
    }
    if (marks != marks_) {
        marks_ = std::move(marks);
        markNames_ = std::move(names);
        NotifyMarks();
    }
}

bool CDataStore::SetMarkName(uint64_t offset, const std::string& name) {
    auto at = std::lower_bound(marks_.begin(), marks_.end(), offset);
    if (at == marks_.end() || *at != offset) {
        return false;
    }
    markNames_[static_cast<size_t>(at - marks_.begin())] = name;
    NotifyMarks();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Notifications

void CDataStore::AddListener(CDataStoreListener* listener) {
    if (listener != nullptr &&
        std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void CDataStore::RemoveListener(CDataStoreListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void CDataStore::BeginBatch() {
    ++batchDepth_;
}

void CDataStore::EndBatch() {
    if (batchDepth_ == 0 || --batchDepth_ > 0) {
        return;
    }
    const PendingNotes notes = pending_;
    pending_ = PendingNotes();
    if (notes.source) {
        NotifySource();
    }
    if (notes.change) {
        NotifyChange(notes.merged);
    }
    if (notes.size) {
        NotifySize();
    }
    if (notes.modified) {
        NotifyModified();
    }
    if (notes.undo) {
        NotifyUndo();
    }
    if (notes.marks) {
        NotifyMarks();
    }
}

void CDataStore::NotifyChange(const DataChange& change) {
    if (batchDepth_ > 0) {
        pending_.merged = pending_.change ? DataChange::Merged(pending_.merged, change) : change;
        pending_.change = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnDataChanged(change);
    }
}

void CDataStore::NotifySize() {
    if (batchDepth_ > 0) {
        pending_.size = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnSizeChanged(GetDataSize());
    }
}

void CDataStore::NotifyModified() {
    if (batchDepth_ > 0) {
        pending_.modified = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnModifiedChanged(modified_ != 0);
    }
}

void CDataStore::NotifyUndo() {
    if (batchDepth_ > 0) {
        pending_.undo = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnUndoChanged();
    }
}

void CDataStore::NotifyMarks() {
    if (batchDepth_ > 0) {
        pending_.marks = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnMarksChanged();
    }
}

void CDataStore::NotifySource() {
    if (batchDepth_ > 0) {
        pending_.source = true;
        return;
    }
    for (CDataStoreListener* listener : listeners_) {
        listener->OnSourceChanged();
        listener->OnSizeChanged(GetDataSize());
        listener->OnMarksChanged();
        listener->OnUndoChanged();
    }
}

// ---------------------------------------------------------------------------------------------------------
// The file changed by another program

int CDataStore::HeldFd() const {
    return pieces_ && currentOrigin_ < originFds_.size() ? originFds_[currentOrigin_] : -1;
}

void CDataStore::HoldCurrentFile() {
    if (!pieces_ || currentOrigin_ >= originFds_.size()) {
        return;
    }
    int& held = originFds_[currentOrigin_];
    if (held >= 0) {
        ::close(held);
        held = -1;
    }
    const int fd = ::open(filePath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info;
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return;
    }
    held = fd;
    RememberHeldFile();
}

void CDataStore::RememberHeldFile() {
    struct stat info;
    const int held = HeldFd();
    if (held < 0 || ::fstat(held, &info) != 0) {
        return;
    }
    heldSize_ = static_cast<uint64_t>(info.st_size);
    heldModifiedSeconds_ = static_cast<int64_t>(info.st_mtim.tv_sec);
    heldModifiedNanoseconds_ = static_cast<int64_t>(info.st_mtim.tv_nsec);
}

bool CDataStore::PathNamesHeldFile() const {
    const int held = HeldFd();
    struct stat open;
    struct stat named;
    return held >= 0 && ::fstat(held, &open) == 0 && ::stat(filePath_.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool CDataStore::EditsReadHeldFile() const {
    if (mode_ != kModeFile || !pieces_ || !IsModified()) {
        return false;
    }
    bool reads = false;
    pieces_->ForEach([&](uint64_t, const Piece& piece) {
        reads = piece.source == currentOrigin_;
        return !reads;
    });
    return reads;
}

bool CDataStore::EditedDataExact() const {
    if (!EditsReadHeldFile()) {
        return true;
    }
    struct stat info;
    const int held = HeldFd();
    return held >= 0 && ::fstat(held, &info) == 0 && static_cast<uint64_t>(info.st_size) == heldSize_ &&
           static_cast<int64_t>(info.st_mtim.tv_sec) == heldModifiedSeconds_ &&
           static_cast<int64_t>(info.st_mtim.tv_nsec) == heldModifiedNanoseconds_;
}

DataOutcome CDataStore::ReloadFile(const ChangedRun& changed) {
    DataOutcome outcome;
    if (mode_ != kModeFile || filePath_.empty()) {
        return outcome;
    }
    CFileLoader::Result loaded = LoadForEditing(filePath_);
    outcome.notices = std::move(loaded.notices);
    if (!loaded.success) {
        return outcome;
    }
    // What was shown until now, to tell the changed bytes by: the whole block of a file held in memory, the
    // blocks seen of a file read from disk.
    const uint64_t oldSize = dataSize_;
    const std::unique_ptr<unsigned char[]> oldBlock = std::move(data_);
    std::vector<CDirectFileReader::KeptBlock> oldBlocks;
    if (!oldBlock && pieces_) {
        oldBlocks = directReader_.TakeBlocksBeforeChange();
    }
    AdoptLoaded(loaded);
    undo_.ResetUndo();
    ClampCursors();
    const auto past = std::lower_bound(marks_.begin(), marks_.end(), dataSize_);
    const bool marksCut = past != marks_.end();
    markNames_.resize(static_cast<size_t>(past - marks_.begin()));
    marks_.erase(past, marks_.end());
    SetModified(0);
    NotifyChange(DataChange{0, oldSize, dataSize_});
    NotifySize();
    NotifyUndo();
    if (marksCut) {
        NotifyMarks();
    }
    if (changed) {
        if (oldBlock) {
            CompareReloadedWithHeld(oldBlock.get(), oldSize, *this, changed);
        } else {
            CompareReloadedWithBlocks(oldBlocks, oldSize, *this, changed);
        }
    }
    outcome.success = true;
    return outcome;
}
