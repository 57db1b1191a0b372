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
    Linear, // linear memory: an equally long common subsequence, ties may be broken differently
};

// How much work memory each exact method may use, in 16-bit table cells or 32-bit frontier
// entries. Only texts that are both large and very different (thousands of interleaved edits
// among repeated lines) exceed both and fall back to Method::Linear.
struct Limits
{
    qint64 tableCells = 4'000'000;
    qint64 frontierCells = 4'000'000;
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
