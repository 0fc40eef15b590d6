#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCryptographicHash;

// A checksum or message digest computed over bytes given in any number of pieces, so that data of any size
// is digested without being held whole. CRC-32 comes from zlib, the others from Qt's QCryptographicHash.
class CDigest {
public:
    enum Algorithm { kCrc32, kMd5, kSha1, kSha256, kSha512, kSha3_256 };

    explicit CDigest(Algorithm algorithm);
    ~CDigest();
    CDigest(const CDigest&) = delete;
    CDigest& operator=(const CDigest&) = delete;

    void Add(const unsigned char* bytes, size_t length);
    // The digest of everything added, in lower-case hexadecimal (CRC-32 as eight digits). The digest may be
    // read once; Reset starts a new one.
    std::string HexResult();
    void Reset();

    // Every algorithm, in the order the checksum dialog lists them.
    static const std::vector<Algorithm>& All();
    // The name on the command line ("crc32", "md5", "sha1", "sha256", "sha512", "sha3-256").
    static const char* CommandName(Algorithm algorithm);
    // The name shown to the user ("CRC-32", "SHA-256", ...).
    static const char* DisplayName(Algorithm algorithm);
    // The algorithm a command-line name stands for; false for an unknown name.
    static bool FromCommandName(const std::string& name, Algorithm& algorithm);

private:
    Algorithm algorithm_;
    uint32_t crc_ = 0;
    std::unique_ptr<QCryptographicHash> hash_;
};
