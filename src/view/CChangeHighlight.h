#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The bytes a refresh of a changing source found different from the refresh before, each shown in a highlight
// colour that fades out over a moment. Bytes are known by a key: their address for a source with addresses
// (so that a mapping appearing before them does not make them look changed), else their data offset. Only
// bytes seen by both refreshes are compared: rows scrolled into view are not "changed".
class CChangeHighlight {
public:
    // How long a change stays visible, fading from full strength to none.
    static constexpr int64_t kDurationMs = 1500;
    // Milliseconds on a steady clock; tests put their own in.
    using Clock = std::function<int64_t()>;
    // A byte seen by a refresh: its key and its value.
    using Seen = std::pair<uint64_t, unsigned char>;

    CChangeHighlight();
    void SetClock(Clock clock);

    // The bytes of this refresh, in any order: those whose value differs from the last refresh are
    // highlighted from now on. The bytes become what the next refresh compares with.
    void Note(std::vector<Seen> seen);
    // The bytes as the editor itself just wrote them: the next refresh compares with these, so that the
    // user's own typing is not shown as a change made behind the editor's back.
    void Rebase(std::vector<Seen> seen);
    // The data was replaced as a whole (another source): nothing is compared with what came before.
    void Forget();
    // Looks at the clock: changes that have faded out are dropped. True while any is still shown.
    bool Advance();
    bool Empty() const { return changedAt_.empty(); }
    // How strongly a key is highlighted at the time of the last Note or Advance: 0 (not at all) to 1 (just
    // changed).
    double Strength(uint64_t key) const;

private:
    static void SortByKey(std::vector<Seen>& seen);

    Clock clock_;
    int64_t now_ = 0;
    // Sorted by key.
    std::vector<Seen> snapshot_;
    // The keys that changed and when, sorted by key.
    std::vector<std::pair<uint64_t, int64_t>> changedAt_;
};
