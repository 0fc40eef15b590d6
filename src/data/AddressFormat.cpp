/*
 * Out-of-line address helpers built on the AppendAddress template.
 */
#include "data/AddressFormat.h"

int AddressDigits(uint64_t dataSize, int decimalAddress) {
    const uint64_t base = decimalAddress ? 10 : 16;
    int digits = 1;
    // This counts the digits of dataSize itself: 0x1000 in hex gives 0x100, 0x10 and 0x1, so 4.
    for (uint64_t rest = dataSize / base; rest != 0; rest /= base) {
        ++digits;
    }
    return digits;
}

std::string FormatAddress(uint64_t address, int digits, int decimalAddress, bool keepLowDigits) {
    std::string text;
    AppendAddress(text, address, digits, decimalAddress, keepLowDigits);
    return text;
}
