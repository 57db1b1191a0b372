/*
 * Fills the suffix-pair length table in one pass, from the last row up and each row right to left.
 */
#include "diff/lcs_table.h"

#include <algorithm>

namespace Folivra::Core::LineDiff {

LcsTable::LcsTable(std::span<const int> a, std::span<const int> b)
    : m_stride(b.size() + 1)
    , m_cells((a.size() + 1) * m_stride, 0)
{
    const int n = int(a.size());
    const int m = int(b.size());
    // Row n and column m stay zero from the constructor, since empty suffixes share nothing.
    for (int i = n - 1; i >= 0; --i) {
        quint16 *row = m_cells.data() + std::size_t(i) * m_stride;
        const quint16 *below = row + m_stride;
        for (int j = m - 1; j >= 0; --j)
            row[j] = a[i] == b[j] ? quint16(below[j + 1] + 1) : std::max(below[j], row[j + 1]);
    }
}

} // namespace Folivra::Core::LineDiff
