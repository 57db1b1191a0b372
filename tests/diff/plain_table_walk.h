#pragma once

#include "diff/line_diff.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace Folivra::Test {

// The line diff in its first, unbounded form: the whole (n + 1) x (m + 1) table of common
// subsequence lengths, then the walk that removes on a tie. The tests hold the bounded version
// to it, and the benchmark measures it as the baseline.
inline QList<Core::DiffLine> plainTableWalk(const QString &a, const QString &b)
{
    using Core::DiffOp;
    const QStringList lhs = a.split(u'\n');
    const QStringList rhs = b.split(u'\n');
    const qsizetype n = lhs.size();
    const qsizetype m = rhs.size();
    std::vector<int> table(std::size_t(n + 1) * std::size_t(m + 1), 0);
    auto at = [&](qsizetype i, qsizetype j) -> int & { return table[i * (m + 1) + j]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j)
                = lhs[i] == rhs[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
    QList<Core::DiffLine> out;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (lhs[i] == rhs[j]) {
            out.append({DiffOp::Equal, lhs[i]});
            ++i;
            ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
            out.append({DiffOp::Added, rhs[j++]});
        } else {
            out.append({DiffOp::Removed, lhs[i++]});
        }
    }
    while (i < n)
        out.append({DiffOp::Removed, lhs[i++]});
    while (j < m)
        out.append({DiffOp::Added, rhs[j++]});
    return out;
}

} // namespace Folivra::Test
