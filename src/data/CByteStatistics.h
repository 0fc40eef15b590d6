#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// What a run of bytes mostly holds, as the overview strip colours it.
enum class ByteClass : uint8_t { kZeros, kFillFF, kText, kLowEntropy, kHighEntropy };

// The distribution of the byte values of a run of bytes fed in pieces: the histogram of the 256 values,
// Shannon's entropy in bits per byte, the distinct values, the most frequent ones, and the class of the run.
class CByteStatistics {
public:
    static constexpr int kClassCount = 5;
    // Share of zeros (of 0xFF) from which a run counts as zeros (0xFF fill): a stray byte does not change it.
    static constexpr double kFillShare = 0.98;
    // Share of printable ASCII (with tab, line feed, carriage return) from which a run counts as text.
    static constexpr double kTextShare = 0.9;
    // Entropy from which a run counts as compressed or encrypted, in bits per byte, for runs of 4 KiB and
    // more; shorter runs cannot reach it, so theirs is scaled down with the largest entropy they can have.
    static constexpr double kHighEntropy = 7.2;

    void Add(const unsigned char* bytes, size_t count);
    void AddCounts(const std::array<uint64_t, 256>& counts);
    void Clear();

    uint64_t Total() const { return total_; }
    uint64_t CountOf(unsigned char value) const { return counts_[value]; }
    const std::array<uint64_t, 256>& Histogram() const { return counts_; }
    double Entropy() const { return EntropyOf(counts_, total_); }
    int DistinctValues() const;
    // Up to n values with their counts, the most frequent first (the smaller value first among equal counts);
    // values that do not occur are left out.
    std::vector<std::pair<unsigned char, uint64_t>> MostFrequent(size_t n) const;
    ByteClass Classify() const;

    static double EntropyOf(const std::array<uint64_t, 256>& counts, uint64_t total);

private:
    std::array<uint64_t, 256> counts_{};
    uint64_t total_ = 0;
};
