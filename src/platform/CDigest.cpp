/*
 * Computes message digests and checksums for the algorithms listed in kInfo, putting three
 * libraries behind one interface. The constructor allocates the state its algorithm needs and
 * calls Reset; the caller then feeds bytes with Add and reads a lowercase hex string from
 * HexResult. Any failure from libcrypto or xxHash sets good to false, after which Add does nothing
 * and HexResult returns an empty string. The name lookups and All() walk kInfo, so its order is
 * the order of All() and CommandNames().
 */
#include "platform/CDigest.h"

#include <openssl/evp.h>
#include <xxhash.h>
#if defined(__x86_64__)
// XXH3 through the library's dispatcher, which takes the widest vector unit the processor has (AVX2 where
// there is one) as xxhsum does, rather than the SSE2 the library is built for.
#include <xxh_x86dispatch.h>
#endif
#include <zlib.h>

#include <limits>

namespace {

struct AlgorithmInfo {
    CDigest::Algorithm algorithm;
    const char* command;
    const char* display;
    // The name libcrypto fetches it by (empty for those of libxxhash and zlib).
    const char* openssl;
};

// One row per algorithm; its position is also the index into the fetched digest array in
// FetchedMd.
const AlgorithmInfo kInfo[] = {
    {CDigest::kMd5, "md5", "MD5", "MD5"},
    {CDigest::kSha1, "sha1", "SHA-1", "SHA1"},
    {CDigest::kSha224, "sha224", "SHA-224", "SHA224"},
    {CDigest::kSha256, "sha256", "SHA-256", "SHA256"},
    {CDigest::kSha384, "sha384", "SHA-384", "SHA384"},
    {CDigest::kSha512, "sha512", "SHA-512", "SHA512"},
    {CDigest::kSha3_256, "sha3-256", "SHA3-256", "SHA3-256"},
    {CDigest::kSha3_512, "sha3-512", "SHA3-512", "SHA3-512"},
    {CDigest::kBlake2b512, "blake2b512", "BLAKE2b-512", "BLAKE2B-512"},
    {CDigest::kBlake2s256, "blake2s256", "BLAKE2s-256", "BLAKE2S-256"},
    {CDigest::kXxh64, "xxh64", "XXH64", ""},
    {CDigest::kXxh128, "xxh128", "XXH3-128", ""},
    {CDigest::kCrc32, "crc32", "CRC-32", ""},
};

// An algorithm missing from the table gets the first row's names.
const AlgorithmInfo& Info(CDigest::Algorithm algorithm) {
    for (const AlgorithmInfo& info : kInfo) {
        if (info.algorithm == algorithm) {
            return info;
        }
    }
    return kInfo[0];
}

// The message digest of libcrypto, fetched once per process (a fetch per digest costs a lock and a lookup).
const EVP_MD* FetchedMd(CDigest::Algorithm algorithm) {
    struct Fetched {
        EVP_MD* md[sizeof kInfo / sizeof kInfo[0]] = {};
        // Entries with an empty libcrypto name stay null, and so does one whose fetch fails, which
        // Reset turns into good = false.
        Fetched() {
            for (size_t i = 0; i < sizeof kInfo / sizeof kInfo[0]; ++i) {
                if (*kInfo[i].openssl != '\0') {
                    md[i] = EVP_MD_fetch(nullptr, kInfo[i].openssl, nullptr);
                }
            }
        }
        ~Fetched() {
            for (EVP_MD* one : md) {
                EVP_MD_free(one);
            }
        }
    };
    // A function-local static is initialised once even with several threads, and its destructor
    // frees the fetched digests at exit.
    static const Fetched fetched;
    for (size_t i = 0; i < sizeof kInfo / sizeof kInfo[0]; ++i) {
        if (kInfo[i].algorithm == algorithm) {
            return fetched.md[i];
        }
    }
    return nullptr;
}

// Two lowercase digits per byte, high nibble first: byte 0xA5 becomes a5.
std::string Hex(const unsigned char* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

} // namespace

struct CDigest::State {
    EVP_MD_CTX* evp = nullptr;
    XXH64_state_t* xxh64 = nullptr;
    XXH3_state_t* xxh3 = nullptr;
    uint32_t crc = 0;
    // False once libcrypto refused the digest: the result is then empty rather than wrong.
    bool good = true;

    // Only the pointer its algorithm uses is set; the others stay null.
    ~State() {
        EVP_MD_CTX_free(evp);
        XXH64_freeState(xxh64);
        XXH3_freeState(xxh3);
    }
};

CDigest::CDigest(Algorithm algorithm) : algorithm_(algorithm), state_(std::make_unique<State>()) {
    switch (algorithm_) {
    case kXxh64:
        state_->xxh64 = XXH64_createState();
        break;
    case kXxh128:
        state_->xxh3 = XXH3_createState();
        break;
    case kCrc32:
        break;
    default:
        state_->evp = EVP_MD_CTX_new();
        break;
    }
    Reset();
}

CDigest::~CDigest() = default;

void CDigest::Reset() {
    State& s = *state_;
    s.good = true;
    switch (algorithm_) {
    case kXxh64:
        s.good = s.xxh64 != nullptr && XXH64_reset(s.xxh64, 0) == XXH_OK;
        break;
    case kXxh128:
        s.good = s.xxh3 != nullptr && XXH3_128bits_reset(s.xxh3) == XXH_OK;
        break;
    case kCrc32:
        // crc32 with a null buffer returns zlib's starting value.
        s.crc = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
        break;
    default: {
        const EVP_MD* md = FetchedMd(algorithm_);
        // A missing context or an unfetched digest leaves good false, and the digest then reports
        // nothing.
        s.good = s.evp != nullptr && md != nullptr && EVP_DigestInit_ex(s.evp, md, nullptr) == 1;
        break;
    }
    }
}

void CDigest::Add(const unsigned char* bytes, size_t length) {
    State& s = *state_;
    if (!s.good) {
        return;
    }
    switch (algorithm_) {
    case kXxh64:
        s.good = XXH64_update(s.xxh64, bytes, length) == XXH_OK;
        break;
    case kXxh128:
        s.good = XXH3_128bits_update(s.xxh3, bytes, length) == XXH_OK;
        break;
    case kCrc32: {
        // zlib takes at most a uInt per call.
        const size_t kPiece = std::numeric_limits<uInt>::max();
        // Larger inputs are fed in pieces; where uInt is 32 bits, 4294967300 bytes go as
        // 4294967295 and then 5.
        while (length > 0) {
            const size_t piece = length < kPiece ? length : kPiece;
            s.crc = static_cast<uint32_t>(::crc32(s.crc, bytes, static_cast<uInt>(piece)));
            bytes += piece;
            length -= piece;
        }
        break;
    }
    default:
        s.good = EVP_DigestUpdate(s.evp, bytes, length) == 1;
        break;
    }
}

std::string CDigest::HexResult() {
    State& s = *state_;
    if (!s.good) {
        return std::string();
    }
    switch (algorithm_) {
    case kXxh64: {
        XXH64_canonical_t canonical;
        // The canonical form stores the hash big-endian, so the hex reads most significant byte
        // first.
        XXH64_canonicalFromHash(&canonical, XXH64_digest(s.xxh64));
        return Hex(canonical.digest, sizeof canonical.digest);
    }
    case kXxh128: {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(s.xxh3));
        return Hex(canonical.digest, sizeof canonical.digest);
    }
    case kCrc32: {
        // Most significant byte first: a CRC of 0x1234ABCD prints as 1234abcd.
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(s.crc >> 24), static_cast<unsigned char>(s.crc >> 16),
            static_cast<unsigned char>(s.crc >> 8), static_cast<unsigned char>(s.crc)};
        return Hex(bytes, sizeof bytes);
    }
    default: {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        // A final step that fails marks the state bad, so the result is empty.
        s.good = EVP_DigestFinal_ex(s.evp, value, &length) == 1;
        return s.good ? Hex(value, length) : std::string();
    }
    }
}

const std::vector<CDigest::Algorithm>& CDigest::All() {
    static const std::vector<Algorithm> all = [] {
        std::vector<Algorithm> list;
        for (const AlgorithmInfo& info : kInfo) {
            list.push_back(info.algorithm);
        }
        return list;
    }();
    return all;
}

const char* CDigest::CommandName(Algorithm algorithm) {
    return Info(algorithm).command;
}

const char* CDigest::DisplayName(Algorithm algorithm) {
    return Info(algorithm).display;
}

// Exact, case-sensitive match on the command name; when nothing matches, algorithm is left as it
// was.
bool CDigest::FromCommandName(const std::string& name, Algorithm& algorithm) {
    for (const AlgorithmInfo& info : kInfo) {
        if (name == info.command) {
            algorithm = info.algorithm;
            return true;
        }
    }
    return false;
}

std::string CDigest::CommandNames() {
    std::string names;
    for (const AlgorithmInfo& info : kInfo) {
        // The separator goes only between names, giving md5, sha1, sha224 and so on.
        names += names.empty() ? "" : ", ";
        names += info.command;
    }
    return names;
}
