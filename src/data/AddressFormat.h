#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Addresses as every part of the editor writes them: the address column, copied text, printed pages, the
// jump dialog and the status bar.

// Characters of the data size written in hexadecimal or decimal; an empty data gives 1.
int AddressDigits(uint64_t dataSize, int decimalAddress);

// Appends an address in upper-case hexadecimal padded with zeros, or in decimal padded with spaces, to at
// least `digits` characters; an address with more digits is written whole. With keepLowDigits a hexadecimal
// address is cut to its lowest min(digits, 16) digits instead, so that it never leaves its column. Text is
// std::string or any text with append(count, char) and += char (copied rows write into room made for them).
template <class Text>
void AppendAddress(Text& text, uint64_t address, int digits, int decimalAddress, bool keepLowDigits = false) {
    static const char kDigits[] = "0123456789ABCDEF";
    const bool decimal = decimalAddress != 0;
    if (!decimal && keepLowDigits) {
        const int width = digits < 0 ? 0 : digits > 16 ? 16 : digits;
        for (int shift = 4 * (width - 1); shift >= 0; shift -= 4) {
            text += kDigits[(address >> shift) & 0xF];
        }
        return;
    }
    const unsigned base = decimal ? 10 : 16;
    char buffer[24];
    int length = 0;
    do {
        buffer[length++] = kDigits[address % base];
        address /= base;
    } while (address != 0);
    if (length < digits) {
        text.append(static_cast<size_t>(digits - length), decimal ? ' ' : '0');
    }
    while (length > 0) {
        text += buffer[--length];
    }
}

std::string FormatAddress(uint64_t address, int digits, int decimalAddress, bool keepLowDigits = false);
