#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

namespace Folivra::Core::LineDiff {

// The edit distance (removals plus additions) from any point (i, j) of the grid of two sequences
// of line ids to their ends, answered from the frontiers of a search that starts at the end:
// for every edit count e up to the distance D of the whole sequences, and every diagonal, the
// point closest to the start that is at most e edits from the end. Along a diagonal that
// distance never grows towards the end, so one number per diagonal and e answers every point.
// Memory grows with D * D / 2, time with (n + m) * D, whatever the sizes of the sequences.
class LcsFrontiers
{
public:
    // False, with nothing kept, when more than maxEntries frontier entries would be needed.
    bool build(std::span<const int> a, std::span<const int> b, qint64 maxEntries);

    // The edit distance between the whole sequences.
    int distance() const { return m_distance; }

    // Whether (i, j) is at most e edits from the end (i <= n, j <= m, e <= distance()).
    bool withinEdits(int i, int j, int e) const;

private:
    // The search runs on the reversed sequences: x = n - i and y = m - j, diagonal k = x - y.
    int kLow(int e) const;
    int kHigh(int e) const;
    bool hasEntry(int e, int k) const { return e >= 0 && k >= kLow(e) && k <= kHigh(e); }
    int entry(int e, int k) const { return m_x[e][(k - kLow(e)) / 2]; }

    int m_n = 0;
    int m_m = 0;
    int m_distance = 0;
    // Per e and diagonal, the furthest x (closest to the start). One block per e, so that growing
    // never holds two copies of the whole.
    std::vector<std::vector<int>> m_x;
};

} // namespace Folivra::Core::LineDiff
