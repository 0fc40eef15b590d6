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

// A number in as few bytes as it needs: seven bits a byte, least significant first, the top bit set on
// every byte but the last (at most 10 bytes). For records that hold many small numbers.
constexpr int kMaxVarintBytes = 10;

inline int PutVarint(unsigned char* out, uint64_t value) {
    if (value < 0x80) {
        // Most numbers of a record (counts, sources, short lengths) fit in one byte.
        out[0] = static_cast<unsigned char>(value);
        return 1;
    }
    int used = 0;
    while (value >= 0x80) {
        out[used++] = static_cast<unsigned char>(value | 0x80);
        value >>= 7;
    }
    out[used++] = static_cast<unsigned char>(value);
    return used;
}

// The bytes read, 0 when the number does not end before end or is too long.
inline int GetVarint(const unsigned char* in, const unsigned char* end, uint64_t& value) {
    value = 0;
    for (int used = 0; used < kMaxVarintBytes && in + used < end; ++used) {
        value |= static_cast<uint64_t>(in[used] & 0x7F) << (7 * used);
        if ((in[used] & 0x80) == 0) {
            return used + 1;
        }
    }
    return 0;
}
