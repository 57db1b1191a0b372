#include "diff/line_diff.h"

#include "diff/lcs_frontiers.h"
#include "diff/lcs_table.h"
#include "diff/linear_lcs.h"

#include <QHash>
#include <QList>
#include <QStringView>
#include <QStringView>

#include <algorithm>
#include <climits>
#include <vector>

// The result is defined by a walk over the table L of longest-common-subsequence lengths of
// every pair of suffixes: at (i, j) equal lines are reported equal; otherwise a[i] is removed
// when L[i + 1][j] >= L[i][j + 1], else b[j] is added. Holding L for two 20 000-line texts takes
// gigabytes, so this file walks the same path while asking only the questions the walk asks:
//
// - The common prefix is what the walk reports first, as equal lines.
// - Below a common suffix S, L is the L of the texts without S, plus |S|, so the walk takes the
//   same steps until one side's middle runs out. From there what is left of one text ends with
//   all that is left of the other, and the walk reduces to matching greedily (walkTail).
// - A line of the middle of a that never occurs in the middle of b leaves L unchanged when it
//   is dropped, so the walk removes it as soon as it reaches it; a line of b that never occurs
//   in a is invisible to L as well. Every remaining question is "does dropping a[i] keep L?",
//   asked about the shorter sequences of lines that occur on both sides.
// - That question is answered by the edit distances to the end (LcsFrontiers), small when the
//   texts differ little: dropping a[i] keeps L exactly when it brings the walk one edit closer
//   to the end, and the walk stays on a shortest path, so its distance to the end is always the
//   total distance minus the edits made so far. Otherwise the full table answers it while the
//   table is small (LcsTable).
// - When both would be too large, a linear-memory search finds one longest common subsequence
//   (or, for long texts reordered or unrelated throughout, a common subsequence found in bounded
//   time), and each changed run is reported removed lines first, as the walk does.

namespace Folivra::Core {

namespace LineDiff {

namespace {

class Differ
{
public:
    Differ(const QString &a, const QString &b);

    Result run(const Limits &limits);

private:
    void numberLines();
    void trimAndKeepShared();
    template <typename DropKeepsLength>
    void walk(DropKeepsLength dropKeepsLength);
    void walkTail(int i, int j);
    void reportMatches(const std::vector<std::pair<int, int>> &matches);

    void report(DiffOp op, QStringView text) { m_out.append(DiffLine {op, text.toString()}); }

    // Views into the two texts, which outlive the differ: only the lines reported become
    // strings of their own.
    QList<QStringView> m_a;
    QList<QStringView> m_b;
    std::vector<int> m_idA; // equal lines, equal ids
    std::vector<int> m_idB;
    int m_idCount = 0;

    // The middle, between the common prefix and the common suffix: [m_prefix, m_aEnd) of a and
    // [m_prefix, m_bEnd) of b.
    int m_prefix = 0;
    int m_aEnd = 0;
    int m_bEnd = 0;

    // Per middle line: whether it also occurs in the other text's middle.
    std::vector<char> m_sharedA;
    std::vector<char> m_sharedB;
    // The shared middle lines in order: their ids, and their indices in the whole text.
    std::vector<int> m_keptA;
    std::vector<int> m_keptB;
    std::vector<int> m_keptLineA;
    std::vector<int> m_keptLineB;

    QList<DiffLine> m_out;
};

Differ::Differ(const QString &a, const QString &b)
    : m_a(QStringView(a).split(u'\n'))
    , m_b(QStringView(b).split(u'\n'))
{
    numberLines();
    trimAndKeepShared();
}

void Differ::numberLines()
{
    // Equal lines get equal ids. An open-addressing table of the first line of each id: one
    // flat array, probed by the line's hash, for the tens of thousands of lines of a long note.
    size_t size = 16;
    while (size < size_t(m_a.size() + m_b.size()) * 2)
        size *= 2;
    const size_t mask = size - 1;
    // Per slot: the id plus one (0 for empty); the line it stands for is firstLine[id].
    std::vector<int> table(size, 0);
    std::vector<size_t> hashes(size, 0);
    std::vector<QStringView> firstLine;
    firstLine.reserve(size_t(m_a.size() + m_b.size()));
    auto number = [&](const QList<QStringView> &lines, std::vector<int> &out) {
        out.reserve(size_t(lines.size()));
        for (const QStringView line : lines) {
            const size_t h = qHash(line);
            size_t i = h & mask;
            while (table[i] != 0 && !(hashes[i] == h && firstLine[size_t(table[i] - 1)] == line))
                i = (i + 1) & mask;
            if (table[i] == 0) {
                table[i] = ++m_idCount;
                hashes[i] = h;
                firstLine.push_back(line);
            }
            out.push_back(table[i] - 1);
        }
    };
    number(m_a, m_idA);
    number(m_b, m_idB);
}

void Differ::trimAndKeepShared()
{
    const int n = int(m_idA.size());
    const int m = int(m_idB.size());
    while (m_prefix < n && m_prefix < m && m_idA[m_prefix] == m_idB[m_prefix])
        ++m_prefix;
    int suffix = 0;
    while (suffix < n - m_prefix && suffix < m - m_prefix
        && m_idA[n - 1 - suffix] == m_idB[m - 1 - suffix])
        ++suffix;
    m_aEnd = n - suffix;
    m_bEnd = m - suffix;

    std::vector<char> inA(m_idCount, 0);
    std::vector<char> inB(m_idCount, 0);
    for (int i = m_prefix; i < m_aEnd; ++i)
        inA[m_idA[i]] = 1;
    for (int j = m_prefix; j < m_bEnd; ++j)
        inB[m_idB[j]] = 1;
    auto keep = [this](const std::vector<int> &ids, int end, const std::vector<char> &inOther,
                    std::vector<char> &shared, std::vector<int> &kept, std::vector<int> &keptLine) {
        shared.resize(end - m_prefix);
        for (int i = m_prefix; i < end; ++i) {
            shared[i - m_prefix] = inOther[ids[i]];
            if (inOther[ids[i]]) {
                kept.push_back(ids[i]);
                keptLine.push_back(i);
            }
        }
    };
    keep(m_idA, m_aEnd, inB, m_sharedA, m_keptA, m_keptLineA);
    keep(m_idB, m_bEnd, inA, m_sharedB, m_keptB, m_keptLineB);
}

Result Differ::run(const Limits &limits)
{
    m_out.reserve(m_a.size() + m_b.size() - (m_a.size() - m_aEnd) - m_prefix);
    for (int i = 0; i < m_prefix; ++i)
        report(DiffOp::Equal, m_a[i]);

    const auto nKept = qsizetype(m_keptA.size());
    const auto mKept = qsizetype(m_keptB.size());
    if (nKept == 0 || mKept == 0) {
        // Nothing can match: L is zero everywhere.
        walk([](int, int, int) { return true; });
        return {std::move(m_out), Method::Table};
    }
    // Few edits make the frontiers far smaller and quicker than the table, so they are tried
    // first; they get no further than the table's size while the table is allowed.
    const bool tableAllowed
        = LcsTable::fits(nKept, mKept) && LcsTable::cellsFor(nKept, mKept) <= limits.tableCells;
    const qint64 frontierBudget = tableAllowed
        ? std::min(limits.frontierCells, LcsTable::cellsFor(nKept, mKept))
        : limits.frontierCells;
    LcsFrontiers frontiers;
    if (frontiers.build(m_keptA, m_keptB, frontierBudget)) {
        walk([&](int i, int j, int edits) {
            return frontiers.withinEdits(i + 1, j, frontiers.distance() - edits - 1);
        });
        return {std::move(m_out), Method::Frontiers};
    }
    if (tableAllowed) {
        const LcsTable table(m_keptA, m_keptB);
        walk([&](int i, int j, int) { return table.dropKeepsLength(i, j); });
        return {std::move(m_out), Method::Table};
    }
    const qint64 rounds = std::max<qint64>(limits.linearSteps / (nKept + mKept), 0);
    reportMatches(linearLcs(m_keptA, m_keptB, int(std::min<qint64>(rounds, INT_MAX))));
    return {std::move(m_out), Method::Linear};
}

// dropKeepsLength(i, j, edits): whether dropping the i-th shared line of a from the shared
// suffixes starting at (i, j) keeps their longest common subsequence as long; `edits` counts the
// shared lines removed or added so far.
template <typename DropKeepsLength>
void Differ::walk(DropKeepsLength dropKeepsLength)
{
    int i = m_prefix;
    int j = m_prefix;
    int iKept = 0;
    int jKept = 0;
    int edits = 0;
    while (i < m_aEnd && j < m_bEnd) {
        if (m_idA[i] == m_idB[j]) {
            report(DiffOp::Equal, m_a[i]);
            ++i, ++j, ++iKept, ++jKept;
        } else if (!m_sharedA[i - m_prefix]) {
            report(DiffOp::Removed, m_a[i]);
            ++i;
        } else if (dropKeepsLength(iKept, jKept, edits)) {
            report(DiffOp::Removed, m_a[i]);
            ++i, ++iKept, ++edits;
        } else {
            // NOTE: a line of b that a lacks is added only here, when a[i] cannot be dropped;
            // skipping it first would change which later line a[i] is matched with.
            report(DiffOp::Added, m_b[j]);
            if (m_sharedB[j - m_prefix])
                ++jKept, ++edits;
            ++j;
        }
    }
    walkTail(i, j);
}

// One side's middle is used up, so what is left of that text (the common suffix) is a suffix
// of what is left of the other, and it stays so: L then counts every line of the shorter rest,
// so the walk matches equal lines and otherwise skips a line of the longer rest.
void Differ::walkTail(int i, int j)
{
    const int n = int(m_a.size());
    const int m = int(m_b.size());
    const bool aLeftIsSuffix = i == m_aEnd;
    while (i < n && j < m) {
        if (m_idA[i] == m_idB[j]) {
            report(DiffOp::Equal, m_a[i]);
            ++i, ++j;
        } else if (aLeftIsSuffix) {
            report(DiffOp::Added, m_b[j++]);
        } else {
            report(DiffOp::Removed, m_a[i++]);
        }
    }
    while (i < n)
        report(DiffOp::Removed, m_a[i++]);
    while (j < m)
        report(DiffOp::Added, m_b[j++]);
}

// `matches` pairs indices into m_keptA and m_keptB.
void Differ::reportMatches(const std::vector<std::pair<int, int>> &matches)
{
    int i = m_prefix;
    int j = m_prefix;
    auto reportUpTo = [&](int iEnd, int jEnd) {
        while (i < iEnd)
            report(DiffOp::Removed, m_a[i++]);
        while (j < jEnd)
            report(DiffOp::Added, m_b[j++]);
    };
    for (const auto &[iKept, jKept] : matches) {
        reportUpTo(m_keptLineA[iKept], m_keptLineB[jKept]);
        report(DiffOp::Equal, m_a[i]);
        ++i, ++j;
    }
    reportUpTo(m_aEnd, m_bEnd);
    for (; i < m_a.size(); ++i)
        report(DiffOp::Equal, m_a[i]);
}

} // namespace

Result diff(const QString &a, const QString &b, const Limits &limits)
{
    return Differ(a, b).run(limits);
}

} // namespace LineDiff

QList<DiffLine> diffLines(const QString &a, const QString &b)
{
    return LineDiff::diff(a, b, LineDiff::Limits {}).lines;
}

} // namespace Folivra::Core
