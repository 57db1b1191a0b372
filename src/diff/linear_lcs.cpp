#include "diff/linear_lcs.h"

#include <algorithm>
#include <unordered_map>

namespace Folivra::Core::LineDiff {

namespace {

using Pairs = std::vector<std::pair<int, int>>;

struct Point
{
    int x;
    int y;
    bool exact = true; // false: the search stopped at the cost limit, see bisect
};

// After round d - 1 of bisect: the point on either frontier with the most progress (x + y
// from its own end), as a point of the forward grid; x is -1 when it is a corner, which would
// split nothing. v1 and v2 are indexed by diagonal.
Point furthest(int n, int m, int d, const int *v1, int k1Start, int k1End, const int *v2,
    int k2Start, int k2End)
{
    Point best {-1, -1, false};
    int bestProgress = 0;
    const int last = d - 1;
    for (int k = -last + k1Start; k <= last - k1End; k += 2) {
        const int x = v1[k];
        const int y = x - k;
        if (x >= 0 && x <= n && y >= 0 && y <= m && x + y > bestProgress)
            best = {x, y, false}, bestProgress = x + y;
    }
    for (int k = -last + k2Start; k <= last - k2End; k += 2) {
        const int x = v2[k];
        const int y = x - k;
        if (x >= 0 && x <= n && y >= 0 && y <= m && x + y > bestProgress)
            best = {n - x, m - y, false}, bestProgress = x + y;
    }
    if ((best.x == 0 && best.y == 0) || (best.x == n && best.y == m))
        best.x = -1;
    return best;
}

// A point that one shortest edit path between a and b passes through, strictly inside the grid
// when the distance is at least 2, found by searching from both ends until the frontiers
// meet; x is -1 when a and b have nothing in common. After `costLimit` rounds the search stops
// and returns, not exact, the point either frontier got furthest with, x being -1 when that is
// a corner. `v` is scratch space.
Point bisect(const int *a, int n, const int *b, int m, int costLimit, std::vector<int> &v)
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
        if (d == costLimit)
            return furthest(n, m, d, v1 + vOffset, k1Start, k1End, v2 + vOffset, k2Start, k2End);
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

// The lines that occur exactly once in a and once in b, in the longest order both agree on, as
// (index in a, index in b) pairs: a patience split, which orders by itself what is merely
// reordered and costs (n + m) log(n + m) however different the texts are.
Pairs uniqueAnchors(const int *a, int n, const int *b, int m)
{
    struct Seen
    {
        int inA = 0;
        int inB = 0;
        int atB = 0;
    };
    std::unordered_map<int, Seen> seen;
    seen.reserve(std::size_t(n) + std::size_t(m));
    for (int i = 0; i < n; ++i)
        ++seen[a[i]].inA;
    for (int j = 0; j < m; ++j) {
        const auto it = seen.find(b[j]);
        if (it != seen.end() && ++it->second.inB == 1)
            it->second.atB = j;
    }
    Pairs unique;
    for (int i = 0; i < n; ++i) {
        const Seen &s = seen[a[i]];
        if (s.inA == 1 && s.inB == 1)
            unique.emplace_back(i, s.atB);
    }
    // Longest increasing run of b indices: tails[l] is the pair ending the best run of length
    // l + 1 found so far; `previous` links each pair to the one before it in its run.
    std::vector<int> tails;
    std::vector<int> previous(unique.size(), -1);
    for (int k = 0; k < int(unique.size()); ++k) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), unique[k].second,
            [&](int t, int value) { return unique[t].second < value; });
        if (at != tails.begin())
            previous[k] = *(at - 1);
        if (at == tails.end())
            tails.push_back(k);
        else
            *at = k;
    }
    Pairs anchors(tails.size());
    for (int k = tails.empty() ? -1 : tails.back(), l = int(tails.size()) - 1; k >= 0;
         k = previous[k], --l)
        anchors[l] = unique[k];
    return anchors;
}

void collect(const int *a, int n, const int *b, int m, int aStart, int bStart, int costLimit,
    Pairs &out, std::vector<int> &scratch)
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
        const Point split = bisect(a, n, b, m, costLimit, scratch);
        const Pairs anchors = split.exact ? Pairs() : uniqueAnchors(a, n, b, m);
        if (!anchors.empty()) {
            int i = 0;
            int j = 0;
            for (const auto &[ai, bj] : anchors) {
                collect(
                    a + i, ai - i, b + j, bj - j, aStart + i, bStart + j, costLimit, out, scratch);
                out.emplace_back(aStart + ai, bStart + bj);
                i = ai + 1;
                j = bj + 1;
            }
            collect(a + i, n - i, b + j, m - j, aStart + i, bStart + j, costLimit, out, scratch);
        } else if (split.x >= 0) {
            collect(a, split.x, b, split.y, aStart, bStart, costLimit, out, scratch);
            collect(a + split.x, n - split.x, b + split.y, m - split.y, aStart + split.x,
                bStart + split.y, costLimit, out, scratch);
        }
    }
    for (int t = 0; t < suffix; ++t)
        out.emplace_back(aStart + n + t, bStart + m + t);
}

} // namespace

std::vector<std::pair<int, int>> linearLcs(
    std::span<const int> a, std::span<const int> b, int costLimit)
{
    Pairs out;
    std::vector<int> scratch;
    collect(a.data(), int(a.size()), b.data(), int(b.size()), 0, 0, costLimit, out, scratch);
    return out;
}

} // namespace Folivra::Core::LineDiff
