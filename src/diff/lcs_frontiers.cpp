#include "diff/lcs_frontiers.h"

#include <algorithm>

namespace Folivra::Core::LineDiff {

// Diagonals with |k| <= e and the parity of e: an edit always moves to a neighbouring diagonal,
// so after e edits the parity of the diagonal is that of e. They are clipped to the grid.
int LcsFrontiers::kLow(int e) const
{
    int k = std::max(-e, -m_m);
    return (k + e) % 2 == 0 ? k : k + 1;
}

int LcsFrontiers::kHigh(int e) const
{
    int k = std::min(e, m_n);
    return (k + e) % 2 == 0 ? k : k - 1;
}

bool LcsFrontiers::build(std::span<const int> a, std::span<const int> b, qint64 maxEntries)
{
    m_n = int(a.size());
    m_m = int(b.size());
    m_x.clear();
    qint64 entries = 0;
    const int n = m_n;
    const int m = m_m;
    const int kEnd = n - m;

    // Follows equal lines from (x, y) towards the start of the texts.
    auto slide = [&](int x, int k) {
        int y = x - k;
        while (x < n && y < m && a[n - 1 - x] == b[m - 1 - y]) {
            ++x;
            ++y;
        }
        return x;
    };

    for (int e = 0;; ++e) {
        const int lo = kLow(e);
        const int hi = kHigh(e);
        const qint64 count = (hi - lo) / 2 + 1;
        entries += count;
        if (entries > maxEntries) {
            m_x = {};
            return false;
        }
        std::vector<int> &frontier = m_x.emplace_back();
        frontier.reserve(count);
        for (int k = lo; k <= hi; k += 2) {
            int x = 0;
            if (e > 0) {
                x = -1;
                // An added line of b: from diagonal k + 1, one step along y (which must stay
                // inside the grid, hence the clip to m + k).
                if (hasEntry(e - 1, k + 1))
                    x = std::max(x, std::min(entry(e - 1, k + 1), m + k));
                // A removed line of a: from diagonal k - 1, one step along x.
                if (hasEntry(e - 1, k - 1))
                    x = std::max(x, std::min(entry(e - 1, k - 1), n - 1) + 1);
            }
            frontier.push_back(slide(x, k));
        }
        if (kEnd >= lo && kEnd <= hi && (kEnd + e) % 2 == 0 && entry(e, kEnd) >= n) {
            m_distance = e;
            return true;
        }
    }
}

bool LcsFrontiers::withinEdits(int i, int j, int e) const
{
    const int x = m_n - i;
    const int k = x - (m_m - j);
    Q_ASSERT(e <= m_distance);
    // The distance of a point has the parity of its diagonal.
    if ((k + e) % 2 != 0)
        --e;
    if (!hasEntry(e, k))
        return false;
    return x <= entry(e, k);
}

} // namespace Folivra::Core::LineDiff
