/*
 * Turns lists of pieces and replaced-piece records into byte blocks and back. EncodePieces writes
 * fixed 20-byte entries in little-endian order: a 4-byte source, an 8-byte start and an 8-byte
 * length. EncodeReplaced writes a varint count, three varints per piece and then the added bytes.
 * DecodeReplaced reads that form back and checks that it is consistent.
 */
#include "data/PieceRecords.h"

#include "data/LittleEndianBytes.h"

#include <algorithm>
#include <new>

namespace {

constexpr size_t kEncodedPiece = 20;

} // namespace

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
    // Trailing bytes short of a whole entry are ignored; bytes receives the sum of the piece
    // lengths.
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

bool EncodeReplaced(const CPieceTable::Replaced& replaced, std::vector<unsigned char>& encoded,
                    uint64_t& length) {
    // Upper bound of the encoding: a count and three numbers per piece of at most kMaxVarintBytes
    // each, plus the added bytes. encoded only grows, so a buffer reused across calls is not
    // reallocated; length gives the bytes used.
    const size_t needed = kMaxVarintBytes * (1 + 3 * replaced.pieces.size()) + replaced.added.size();
    try {
        if (encoded.size() < needed) {
            encoded.resize(needed);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    unsigned char* out = encoded.data();
    // Writes the same layout as the general case with a count of 1 and no added bytes, so
    // DecodeReplaced reads both alike.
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

bool DecodeReplaced(const unsigned char* encoded, uint64_t length, CPieceTable::Replaced& replaced) {
    const unsigned char* in = encoded;
    const unsigned char* end = encoded + length;
    uint64_t count = 0;
    int used = GetVarint(in, end, count);
    // Each piece takes at least three bytes, so a count above length cannot be valid; it is
    // rejected before the resize could allocate for it.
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
        // A zero from GetVarint means a truncated or overlong number; the source must also fit the
        // 32-bit field.
        if (c == 0 || source > UINT32_MAX) {
            return false;
        }
        piece.source = static_cast<uint32_t>(source);
        in += a + b + c;
        addedBytes += piece.source == CPieceTable::kAdded ? piece.length : 0;
    }
    // The bytes left must be exactly the added bytes the kAdded pieces refer to: pieces of 3 and 5
    // added bytes need 8 bytes after the last piece.
    if (static_cast<uint64_t>(end - in) != addedBytes) {
        return false;
    }
    replaced.added.assign(in, end);
    return true;
}
