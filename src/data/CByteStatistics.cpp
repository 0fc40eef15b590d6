/*
 * Builds a histogram of the 256 byte values step by step and derives summary figures from it. Add
 * counts raw bytes in pieces of at most 2^30 through CountPiece. AddCounts merges a histogram
 * counted elsewhere, and both keep total_ equal to the sum of counts_. Entropy, DistinctValues,
 * MostFrequent and Classify read only counts_ and total_, so they can be asked between additions;
 * Clear starts over.
 */
#include "data/CByteStatistics.h"

#include <algorithm>
#include <cmath>

namespace {

// Counts in four tables so that runs of one value do not wait on the same counter; 32-bit counters are
// emptied into the totals before they can overflow.
constexpr size_t kPiece = size_t(1) << 30;

void CountPiece(const unsigned char* bytes, size_t count, std::array<uint64_t, 256>& totals) {
    uint32_t tables[4][256] = {};
    size_t i = 0;
    // The main loop takes four bytes per step, one table each. The tail loop below counts the 0 to
    // 3 leftover bytes in table 0.
    for (; i + 4 <= count; i += 4) {
        ++tables[0][bytes[i]];
        ++tables[1][bytes[i + 1]];
        ++tables[2][bytes[i + 2]];
        ++tables[3][bytes[i + 3]];
    }
    for (; i < count; ++i) {
        ++tables[0][bytes[i]];
    }
    for (int v = 0; v < 256; ++v) {
        totals[v] += uint64_t(tables[0][v]) + tables[1][v] + tables[2][v] + tables[3][v];
    }
}

bool IsTextByte(int value) {
    return (value >= 0x20 && value < 0x7F) || value == '\t' || value == '\n' || value == '\r';
}

} // namespace

void CByteStatistics::Add(const unsigned char* bytes, size_t count) {
    total_ += count;
    while (count > 0) {
        const size_t piece = std::min(count, kPiece);
        CountPiece(bytes, piece, counts_);
        bytes += piece;
        count -= piece;
    }
}

void CByteStatistics::AddCounts(const std::array<uint64_t, 256>& counts) {
    for (int v = 0; v < 256; ++v) {
        counts_[v] += counts[v];
        total_ += counts[v];
    }
}

void CByteStatistics::Clear() {
    counts_.fill(0);
    total_ = 0;
}

int CByteStatistics::DistinctValues() const {
    return static_cast<int>(std::count_if(counts_.begin(), counts_.end(), [](uint64_t c) { return c != 0; }));
}

std::vector<std::pair<unsigned char, uint64_t>> CByteStatistics::MostFrequent(size_t n) const {
    std::vector<std::pair<unsigned char, uint64_t>> values;
    for (int v = 0; v < 256; ++v) {
        if (counts_[v] != 0) {
            values.emplace_back(static_cast<unsigned char>(v), counts_[v]);
        }
    }
    // Sorting is by descending count only. stable_sort keeps the ascending value order of the
    // collecting loop among equal counts, which gives the smaller value first.
    std::stable_sort(values.begin(), values.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (values.size() > n) {
        values.resize(n);
    }
    return values;
}

ByteClass CByteStatistics::Classify() const {
    if (total_ == 0) {
        return ByteClass::kZeros;
    }
    const double total = static_cast<double>(total_);
    // The checks run in the order zeros, 0xFF fill, text, entropy, and the first that holds wins.
    // A run of 98% zeros is therefore zeros, not low entropy.
    if (counts_[0] >= kFillShare * total) {
        return ByteClass::kZeros;
    }
    if (counts_[0xFF] >= kFillShare * total) {
        return ByteClass::kFillFF;
    }
    uint64_t text = 0;
    for (int v = 0; v < 256; ++v) {
        if (IsTextByte(v)) {
            text += counts_[v];
        }
    }
    if (text >= kTextShare * total) {
        return ByteClass::kText;
    }
    // A run of n bytes has at most log2(n) bits per byte (n < 256); 4 KiB of random bytes come close to 8.
    const double reachable = std::log2(std::min(total, 256.0));
    // For a run of 100 bytes, log2(100) ≈ 6.64, so the threshold is 7.2 × 6.64 / 8 × 0.97 ≈ 5.80.
    const double threshold = total >= 4096 ? kHighEntropy : kHighEntropy * reachable / 8.0 * 0.97;
    return Entropy() >= threshold ? ByteClass::kHighEntropy : ByteClass::kLowEntropy;
}

double CByteStatistics::EntropyOf(const std::array<uint64_t, 256>& counts, uint64_t total) {
    if (total == 0) {
        return 0.0;
    }
    const double n = static_cast<double>(total);
    double sum = 0.0;
    for (uint64_t c : counts) {
        // Zero counts are skipped because log2(0) is minus infinity, while their share of the sum
        // is zero.
        if (c != 0) {
            const double p = static_cast<double>(c) / n;
            sum -= p * std::log2(p);
        }
    }
    return sum;
}
