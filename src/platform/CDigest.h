#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A checksum or message digest computed over bytes given in any number of pieces, so that data of any size
// is digested without being held whole. The message digests come from OpenSSL's libcrypto, XXH64 and
// XXH3-128 from libxxhash, CRC-32 from zlib.
class CDigest {
public:
    enum Algorithm {
        kMd5,
        kSha1,
        kSha224,
        kSha256,
        kSha384,
        kSha512,
        kSha3_256,
        kSha3_512,
        kBlake2b512,
        kBlake2s256,
        kXxh64,
        kXxh128,
        kCrc32,
    };

    explicit CDigest(Algorithm algorithm);
    ~CDigest();
    CDigest(const CDigest&) = delete;
    CDigest& operator=(const CDigest&) = delete;

    void Add(const unsigned char* bytes, size_t length);
    // The digest of everything added, in lower-case hexadecimal as the reference tools print it (sha256sum,
    // b2sum, openssl dgst; xxhsum's canonical big-endian form; CRC-32 as eight digits). The digest may be
    // read once; Reset starts a new one. Empty when the library could not compute it.
    std::string HexResult();
    void Reset();

    // Every algorithm, in the order the checksum dialog lists them.
    static const std::vector<Algorithm>& All();
    // The name on the command line ("md5", "sha256", "blake2b512", "xxh128", "crc32", ...).
    static const char* CommandName(Algorithm algorithm);
    // The name shown to the user ("SHA-256", "BLAKE2b-512", "XXH3-128", ...).
    static const char* DisplayName(Algorithm algorithm);
    // The algorithm a command-line name stands for; false for an unknown name.
    static bool FromCommandName(const std::string& name, Algorithm& algorithm);
    // Every command-line name, separated by ", " (for messages and help).
    static std::string CommandNames();

private:
    struct State;

    Algorithm algorithm_;
    std::unique_ptr<State> state_;
};
