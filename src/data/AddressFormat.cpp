#include "data/AddressFormat.h"

int AddressDigits(uint64_t dataSize, int decimalAddress) {
    const uint64_t base = decimalAddress ? 10 : 16;
    int digits = 1;
    for (uint64_t rest = dataSize / base; rest != 0; rest /= base) {
        ++digits;
    }
    return digits;
}

void AppendAddress(std::string& text, uint64_t address, int digits, int decimalAddress, bool keepLowDigits) {
    const bool decimal = decimalAddress != 0;
    const unsigned base = decimal ? 10 : 16;
    if (!decimal && keepLowDigits) {
        const int width = digits < 0 ? 0 : digits > 16 ? 16 : digits;
        for (int shift = 4 * (width - 1); shift >= 0; shift -= 4) {
            text += "0123456789ABCDEF"[(address >> shift) & 0xF];
        }
        return;
    }
    char buffer[24];
    int length = 0;
    do {
        buffer[length++] = "0123456789ABCDEF"[address % base];
        address /= base;
    } while (address != 0);
    if (length < digits) {
        text.append(static_cast<size_t>(digits - length), decimal ? ' ' : '0');
    }
    while (length > 0) {
        text += buffer[--length];
    }
}

std::string FormatAddress(uint64_t address, int digits, int decimalAddress, bool keepLowDigits) {
    std::string text;
    AppendAddress(text, address, digits, decimalAddress, keepLowDigits);
    return text;
}
