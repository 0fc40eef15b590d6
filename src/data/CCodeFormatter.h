#pragma once

#include "data/CEditCommands.h"

#include <cstdint>
#include <functional>
#include <string>

// The selected bytes written as program text: a C array, a Python bytes literal, a hexadecimal string or
// Base64. The length of the text is known before anything is built, so that a selection whose text would be
// too long is refused at once; the text is then built in one pass into room reserved once, reading the data
// a block at a time.
class CCodeFormatter {
public:
    enum Form { kCArray, kPythonBytes, kHexString, kBase64 };
    // Reads length bytes at offset into the buffer; returns how many it gave (the rest is taken as zero).
    using Reader = std::function<uint64_t(uint64_t offset, unsigned char* buffer, uint64_t length)>;

    // C arrays put this many bytes on a line.
    static constexpr uint64_t kBytesPerCLine = 12;

    // The exact length of the text of count bytes.
    static uint64_t TextLength(Form form, uint64_t count);
    // The text of the count bytes read from start. TooLarge (nothing built) when TextLength exceeds limit,
    // Aborted when the progress callback asked to stop, NoMemory when the room cannot be had.
    static CopyTextStatus Build(Form form, const Reader& read, uint64_t start, uint64_t count, uint64_t limit,
                                const CopyTextProgress& progress, std::string& text);
    // The same text written into out, which has room for exactly TextLength(form, count) characters: the
    // caller makes the room in whatever buffer the text goes on to (the clipboard's), so no copy is made.
    static CopyTextStatus BuildInto(Form form, const Reader& read, uint64_t start, uint64_t count,
                                    const CopyTextProgress& progress, char* out);
    // The whole text of a buffer in memory, for small inputs.
    static std::string Format(Form form, const unsigned char* bytes, uint64_t count);
};
