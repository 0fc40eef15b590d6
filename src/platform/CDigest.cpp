#include "platform/CDigest.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <cstdio>
#include <limits>
#include <zlib.h>

namespace {

QCryptographicHash::Algorithm QtAlgorithm(CDigest::Algorithm algorithm) {
    switch (algorithm) {
    case CDigest::kMd5:
        return QCryptographicHash::Md5;
    case CDigest::kSha1:
        return QCryptographicHash::Sha1;
    case CDigest::kSha512:
        return QCryptographicHash::Sha512;
    case CDigest::kSha3_256:
        return QCryptographicHash::Sha3_256;
    case CDigest::kSha256:
    case CDigest::kCrc32:
        break;
    }
    return QCryptographicHash::Sha256;
}

struct AlgorithmNames {
    CDigest::Algorithm algorithm;
    const char* command;
    const char* display;
};

const AlgorithmNames kNames[] = {
    {CDigest::kCrc32, "crc32", "CRC-32"},    {CDigest::kMd5, "md5", "MD5"},
    {CDigest::kSha1, "sha1", "SHA-1"},       {CDigest::kSha256, "sha256", "SHA-256"},
    {CDigest::kSha512, "sha512", "SHA-512"}, {CDigest::kSha3_256, "sha3-256", "SHA3-256"},
};

} // namespace

CDigest::CDigest(Algorithm algorithm) : algorithm_(algorithm) {
    if (algorithm_ != kCrc32) {
        hash_ = std::make_unique<QCryptographicHash>(QtAlgorithm(algorithm_));
    }
    Reset();
}

CDigest::~CDigest() = default;

void CDigest::Reset() {
    crc_ = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
    if (hash_) {
        hash_->reset();
    }
}

void CDigest::Add(const unsigned char* bytes, size_t length) {
    // zlib takes at most a uInt per call.
    const size_t kPiece = std::numeric_limits<uInt>::max();
    while (length > 0) {
        const size_t piece = length < kPiece ? length : kPiece;
        if (hash_) {
            hash_->addData(
                QByteArrayView(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(piece)));
        } else {
            crc_ = static_cast<uint32_t>(::crc32(crc_, bytes, static_cast<uInt>(piece)));
        }
        bytes += piece;
        length -= piece;
    }
}

std::string CDigest::HexResult() {
    if (!hash_) {
        char text[9];
        std::snprintf(text, sizeof text, "%08x", crc_);
        return text;
    }
    return hash_->result().toHex().toStdString();
}

const std::vector<CDigest::Algorithm>& CDigest::All() {
    static const std::vector<Algorithm> all = {kCrc32, kMd5, kSha1, kSha256, kSha512, kSha3_256};
    return all;
}

const char* CDigest::CommandName(Algorithm algorithm) {
    for (const AlgorithmNames& names : kNames) {
        if (names.algorithm == algorithm) {
            return names.command;
        }
    }
    return "";
}

const char* CDigest::DisplayName(Algorithm algorithm) {
    for (const AlgorithmNames& names : kNames) {
        if (names.algorithm == algorithm) {
            return names.display;
        }
    }
    return "";
}

bool CDigest::FromCommandName(const std::string& name, Algorithm& algorithm) {
    for (const AlgorithmNames& names : kNames) {
        if (name == names.command) {
            algorithm = names.algorithm;
            return true;
        }
    }
    return false;
}
