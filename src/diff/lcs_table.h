#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

namespace Folivra::Core::LineDiff {

// The full table of longest-common-subsequence lengths between every pair of suffixes of two
// sequences of line ids. Cells are 16-bit, so min(a.size(), b.size()) must stay below 65536.
class LcsTable
{
public:
    LcsTable(std::span<const int> a, std::span<const int> b);

    // The cells a table for these sizes needs, and whether their values fit a cell.
    static qint64 cellsFor(qsizetype n, qsizetype m) { return qint64(n + 1) * (m + 1); }
    static bool fits(qsizetype n, qsizetype m) { return qMin(n, m) < 65536; }

    int at(int i, int j) const { return m_cells[std::size_t(i) * m_stride + j]; }

    // Whether dropping a[i] from the suffixes starting at (i, j) keeps the longest common
    // subsequence as long.
    bool dropKeepsLength(int i, int j) const { return at(i + 1, j) == at(i, j); }

private:
    std::size_t m_stride;
    std::vector<quint16> m_cells;
};

} // namespace Folivra::Core::LineDiff
