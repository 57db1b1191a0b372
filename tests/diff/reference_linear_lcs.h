#pragma once

// The linear-memory search as it stood before it was given a cost limit, kept verbatim so the
// tests can hold the limited search to it wherever the limit is never reached.

#include <span>
#include <utility>
#include <vector>

namespace Folivra::Test::ReferenceLinearLcs {

using Pairs = std::vector<std::pair<int, int>>;

struct Point
{
    int x;
    int y;
};

// A point that one shortest edit path between a and b passes through, strictly inside the grid
// when the distance is at least 2, found by searching from both ends until the frontiers
// meet; x is -1 when a and b have nothing in common. `v` is scratch space.
inline Point bisect(const int *a, int n, const int *b, int m, std::vector<int> &v)
{
    const int maxD = (n + m + 1) / 2;
    const int vOffset = maxD;
    const int vLength = 2 * maxD + 2; // room for the neighbours of the outermost diagonals
    v.assign(2 * std::size_t(vLength), -1);
    int *v1 = v.data();
    int *v2 = v.data() + vLength;
    v1[vOffset + 1] = 0;
    v2[vOffset + 1] = 0;
    const int delta = n - m;
    // With an odd delta the forward search is the one that meets the reverse frontier.
    const bool front = delta % 2 != 0;
    // Diagonals that ran off the grid are skipped from then on.
    int k1Start = 0, k1End = 0, k2Start = 0, k2End = 0;

    for (int d = 0; d < maxD; ++d) {
        for (int k1 = -d + k1Start; k1 <= d - k1End; k1 += 2) {
            const int k1Offset = vOffset + k1;
            int x1 = (k1 == -d || (k1 != d && v1[k1Offset - 1] < v1[k1Offset + 1]))
                ? v1[k1Offset + 1]
                : v1[k1Offset - 1] + 1;
            int y1 = x1 - k1;
            while (x1 < n && y1 < m && a[x1] == b[y1]) {
                ++x1;
                ++y1;
            }
            v1[k1Offset] = x1;
            if (x1 > n) {
                k1End += 2;
            } else if (y1 > m) {
                k1Start += 2;
            } else if (front) {
                const int k2Offset = vOffset + delta - k1;
                if (k2Offset >= 0 && k2Offset < vLength && v2[k2Offset] != -1
                    && x1 >= n - v2[k2Offset])
                    return {x1, y1};
            }
        }
        for (int k2 = -d + k2Start; k2 <= d - k2End; k2 += 2) {
            const int k2Offset = vOffset + k2;
            int x2 = (k2 == -d || (k2 != d && v2[k2Offset - 1] < v2[k2Offset + 1]))
                ? v2[k2Offset + 1]
                : v2[k2Offset - 1] + 1;
            int y2 = x2 - k2;
            while (x2 < n && y2 < m && a[n - x2 - 1] == b[m - y2 - 1]) {
                ++x2;
                ++y2;
            }
            v2[k2Offset] = x2;
            if (x2 > n) {
                k2End += 2;
            } else if (y2 > m) {
                k2Start += 2;
            } else if (!front) {
                const int k1Offset = vOffset + delta - k2;
                if (k1Offset >= 0 && k1Offset < vLength && v1[k1Offset] != -1) {
                    const int x1 = v1[k1Offset];
                    if (x1 >= n - x2)
                        return {x1, x1 - (k1Offset - vOffset)};
                }
            }
        }
    }
    return {-1, -1};
}

inline void collect(const int *a, int n, const int *b, int m, int aStart, int bStart, Pairs &out,
    std::vector<int> &scratch)
{
    int prefix = 0;
    while (prefix < n && prefix < m && a[prefix] == b[prefix]) {
        out.emplace_back(aStart + prefix, bStart + prefix);
        ++prefix;
    }
    a += prefix;
    b += prefix;
    n -= prefix;
    m -= prefix;
    aStart += prefix;
    bStart += prefix;
    int suffix = 0;
    while (suffix < n && suffix < m && a[n - 1 - suffix] == b[m - 1 - suffix])
        ++suffix;
    n -= suffix;
    m -= suffix;

    // With both ends trimmed and both sides non-empty the distance is at least 2, so the split
    // point lies strictly inside and both halves are smaller.
    if (n > 0 && m > 0) {
        const Point split = bisect(a, n, b, m, scratch);
        if (split.x >= 0) {
            collect(a, split.x, b, split.y, aStart, bStart, out, scratch);
            collect(a + split.x, n - split.x, b + split.y, m - split.y, aStart + split.x,
                bStart + split.y, out, scratch);
        }
    }
    for (int t = 0; t < suffix; ++t)
        out.emplace_back(aStart + n + t, bStart + m + t);
}

inline std::vector<std::pair<int, int>> linearLcs(std::span<const int> a, std::span<const int> b)
{
    Pairs out;
    std::vector<int> scratch;
    collect(a.data(), int(a.size()), b.data(), int(b.size()), 0, 0, out, scratch);
    return out;
}

} // namespace Folivra::Test::ReferenceLinearLcs
