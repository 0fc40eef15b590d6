#pragma once

#include "data/CPieceTable.h"

#include <cstdint>
#include <vector>

// The undo records of edits of a file held as pieces name the pieces that held the bytes rather than the
// bytes themselves.

// Pieces as 20 bytes each: source (4), start (8), length (8), little-endian.
std::vector<unsigned char> EncodePieces(const std::vector<Piece>& pieces);
// Reads back what EncodePieces wrote; bytes receives the pieces' total length.
std::vector<Piece> DecodePieces(const unsigned char* encoded, uint64_t length, uint64_t& bytes);

// The old bytes of an overwrite as its undo record keeps them, in varints since most are small: the number
// of pieces, each piece's source, start and length, then the bytes of the pieces of added bytes one after
// another.
// The vector only grows, so that encoding one overwrite after another allocates nothing; length receives the
// bytes used. False when there is no memory for it.
bool EncodeReplaced(const CPieceTable::Replaced& replaced, std::vector<unsigned char>& encoded,
                    uint64_t& length);
// Reads back what EncodeReplaced wrote; false when the record is not whole.
bool DecodeReplaced(const unsigned char* encoded, uint64_t length, CPieceTable::Replaced& replaced);
