#pragma once

#include <cstdint>

// Numbers of the records the store and the undo history keep in byte blocks, written least significant byte
// first whatever the machine, so that a block means the same on every host.
inline void PutLittleEndian(unsigned char* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

inline uint64_t GetLittleEndian(const unsigned char* in, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | in[i];
    }
    return value;
}
