/*
 * Tracks which keyed bytes changed between refreshes and fades each change out over kDurationMs.
 * Note walks the sorted new bytes against the sorted snapshot and stamps keys whose value differs.
 * It merges them into changedAt_ and then calls Advance. Rebase replaces the snapshot without
 * stamping, and Strength reads the fade at the time now_ was last taken.
 */
#include "view/CChangeHighlight.h"

#include <algorithm>
#include <chrono>
#include <iterator>

// The default clock reads steady_clock in milliseconds, which never goes back as wall time can.
CChangeHighlight::CChangeHighlight()
    : clock_([] {
          return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
      }) {}

void CChangeHighlight::SetClock(Clock clock) {
    clock_ = std::move(clock);
}

// Sorting then std::unique keeps one entry per key; std::sort leaves equal keys in unspecified
// order, so which duplicate's value survives is not fixed.
void CChangeHighlight::SortByKey(std::vector<Seen>& seen) {
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) { return a.first < b.first; });
    seen.erase(std::unique(seen.begin(), seen.end(),
                           [](const Seen& a, const Seen& b) { return a.first == b.first; }),
               seen.end());
}

void CChangeHighlight::Rebase(std::vector<Seen> seen) {
    SortByKey(seen);
    snapshot_ = std::move(seen);
}

void CChangeHighlight::Note(std::vector<Seen> seen) {
    SortByKey(seen);
    now_ = clock_();
    std::vector<std::pair<uint64_t, int64_t>> fresh;
    auto before = snapshot_.begin();
    // A single forward pass over both sorted vectors, with before only advancing, so the
    // comparison is linear in their sizes. A key missing from the snapshot is never stamped.
    for (const Seen& byte : seen) {
        while (before != snapshot_.end() && before->first < byte.first) {
            ++before;
        }
        if (before != snapshot_.end() && before->first == byte.first && before->second != byte.second) {
            fresh.emplace_back(byte.first, now_);
        }
    }
    snapshot_ = std::move(seen);
    if (!fresh.empty()) {
        // A key changed again starts its moment anew: std::merge puts the fresh entry first.
        std::vector<std::pair<uint64_t, int64_t>> merged;
        merged.reserve(changedAt_.size() + fresh.size());
        std::merge(fresh.begin(), fresh.end(), changedAt_.begin(), changedAt_.end(),
                   std::back_inserter(merged),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
        merged.erase(std::unique(merged.begin(), merged.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     merged.end());
        changedAt_ = std::move(merged);
    }
    Advance();
}

void CChangeHighlight::Forget() {
    snapshot_.clear();
    changedAt_.clear();
}

bool CChangeHighlight::Advance() {
    now_ = clock_();
    changedAt_.erase(
        std::remove_if(changedAt_.begin(), changedAt_.end(),
                       [this](const auto& change) { return now_ - change.second >= kDurationMs; }),
        changedAt_.end());
    return !changedAt_.empty();
}

double CChangeHighlight::Strength(uint64_t key) const {
    auto it = std::lower_bound(changedAt_.begin(), changedAt_.end(), key,
                               [](const auto& change, uint64_t value) { return change.first < value; });
    if (it == changedAt_.end() || it->first != key) {
        return 0.0;
    }
    // Age is clamped at zero for a clock that reads behind now_. Halfway through, at 750 ms, the
    // strength is 0.5.
    const int64_t age = std::max<int64_t>(0, now_ - it->second);
    return age >= kDurationMs ? 0.0 : 1.0 - static_cast<double>(age) / static_cast<double>(kDurationMs);
}
