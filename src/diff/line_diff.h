#pragma once

#include <QList>
#include <QString>

namespace Folivra::Core {

// The order is relied on by the diff view.
enum class DiffOp { Equal, Removed, Added };

struct DiffLine
{
    DiffOp op;
    QString text; // without its line break

    bool operator==(const DiffLine &) const = default;
};

// Compares two texts split at every "\n" (a "\r" stays part of its line; the empty text is one
// empty line). Every line of `a` is reported once as Equal or Removed and every line of `b` once
// as Equal or Added, each text in its own order; within a changed run the removed lines come
// first. The result is that of the classic longest-common-subsequence table walk, which prefers
// removing the line of `a` on a tie, but memory stays bounded: see LineDiff::Limits.
QList<DiffLine> diffLines(const QString &a, const QString &b);

namespace LineDiff {

// Which way a diff was found.
enum class Method {
    Frontiers, // the edit frontiers from the end: exact, memory grows with the square of the edits
    Table, // the full table over the lines that can match: exact
    Linear, // linear memory: an equally long common subsequence, ties may be broken differently;
            // past Limits::linearSteps possibly a shorter one, see there
};

// How much work memory each exact method may use, in 16-bit table cells or 32-bit frontier
// entries. Only texts that are both large and very different (thousands of interleaved edits
// among repeated lines) exceed both and fall back to Method::Linear.
//
// Method::Linear is itself bounded in time. Its search grows with (n + m) * D, n and m the
// shared lines, D the edits; each of its rounds costs up to n + m steps and the whole needs about
// D / 2 rounds. A search allowed linearSteps / (n + m) rounds that needs more stops there, and
// that part is split at lines that occur once in each text, or else where the search got
// furthest. Below that many steps (about a third of a second) the result is the same as without
// the bound; above it, which takes long texts reordered or unrelated throughout, the diff may
// show more lines as removed and added than necessary, but it never takes seconds.
struct Limits
{
    qint64 tableCells = 4'000'000;
    qint64 frontierCells = 4'000'000;
    qint64 linearSteps = qint64(1) << 25;
};

struct Result
{
    QList<DiffLine> lines;
    Method method;
};

// diffLines with explicit limits, reporting the method used; tests force each method with it.
Result diff(const QString &a, const QString &b, const Limits &limits);

} // namespace LineDiff

} // namespace Folivra::Core
