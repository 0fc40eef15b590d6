#pragma once

#include <cstdint>
#include <string>

// Addresses as every part of the editor writes them: the address column, copied text, printed pages, the
// jump dialog and the status bar.

// Characters of the data size written in hexadecimal or decimal; an empty data gives 1.
int AddressDigits(uint64_t dataSize, int decimalAddress);

// Appends an address in upper-case hexadecimal padded with zeros, or in decimal padded with spaces, to at
// least `digits` characters; an address with more digits is written whole. With keepLowDigits a hexadecimal
// address is cut to its lowest min(digits, 16) digits instead, so that it never leaves its column.
void AppendAddress(std::string& text, uint64_t address, int digits, int decimalAddress,
                   bool keepLowDigits = false);
std::string FormatAddress(uint64_t address, int digits, int decimalAddress, bool keepLowDigits = false);
