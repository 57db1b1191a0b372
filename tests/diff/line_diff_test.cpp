#include "diff/line_diff.h"

#include "diff/linear_lcs.h"
#include "diff/plain_table_walk.h"
#include "diff/reference_linear_lcs.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <ostream>
#include <random>

namespace Folivra::Core {
// Failures print lines as the diff view shows them.
void PrintTo(const DiffLine &line, std::ostream *os)
{
    static const char *const prefixes[] = {"  ", "- ", "+ "};
    *os << '"' << prefixes[int(line.op)] << line.text.toStdString() << '"';
}
} // namespace Folivra::Core

using namespace Folivra::Core;
using Folivra::Test::plainTableWalk;
using LineDiff::Limits;
using LineDiff::Method;

namespace {

const Limits kForceTable {.tableCells = qint64(1) << 40, .frontierCells = 0};
const Limits kForceFrontiers {.tableCells = 0, .frontierCells = qint64(1) << 40};
const Limits kForceLinear {.tableCells = 0, .frontierCells = 0};

DiffLine eq(const QString &t)
{
    return {DiffOp::Equal, t};
}
DiffLine rm(const QString &t)
{
    return {DiffOp::Removed, t};
}
DiffLine ad(const QString &t)
{
    return {DiffOp::Added, t};
}

qsizetype equalCount(const QList<DiffLine> &lines)
{
    return std::count_if(
        lines.begin(), lines.end(), [](const DiffLine &l) { return l.op == DiffOp::Equal; });
}

// What every method promises: each text's lines once and in order, and no added line directly
// above a removed one (a changed run shows its removed lines first).
::testing::AssertionResult isValidDiff(
    const QString &a, const QString &b, const QList<DiffLine> &lines)
{
    QStringList fromA;
    QStringList fromB;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        if (lines[k].op != DiffOp::Added)
            fromA << lines[k].text;
        if (lines[k].op != DiffOp::Removed)
            fromB << lines[k].text;
        if (k > 0 && lines[k - 1].op == DiffOp::Added && lines[k].op == DiffOp::Removed)
            return ::testing::AssertionFailure() << "added line above a removed one at " << k;
    }
    if (fromA != a.split(u'\n'))
        return ::testing::AssertionFailure() << "the lines of a are not reported in order";
    if (fromB != b.split(u'\n'))
        return ::testing::AssertionFailure() << "the lines of b are not reported in order";
    return ::testing::AssertionSuccess();
}

// Random texts over a few short lines, so that many lines repeat and the walk meets many ties;
// now and then a blank line, a line with a carriage return, or a line found nowhere else.
class TextGenerator
{
public:
    explicit TextGenerator(unsigned seed)
        : m_rng(seed)
    { }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_rng); }

    QString line(int alphabet)
    {
        switch (pick(24)) {
        case 0:
            return QStringLiteral("only %1").arg(m_unique++);
        case 1:
            return QStringLiteral("a\r");
        case 2:
            return QString();
        default:
            return QString(QChar(u'a' + pick(alphabet)));
        }
    }

    QStringList lines(int count, int alphabet)
    {
        QStringList out;
        for (int k = 0; k < count; ++k)
            out << line(alphabet);
        return out;
    }

    // A copy of `lines` with a few lines replaced, inserted or deleted.
    QStringList edited(QStringList lines, int edits, int alphabet)
    {
        for (int k = 0; k < edits; ++k) {
            const int at = pick(int(lines.size()) + 1);
            switch (pick(3)) {
            case 0:
                lines.insert(at, line(alphabet));
                break;
            case 1:
                if (at < lines.size())
                    lines.removeAt(at);
                break;
            default:
                if (at < lines.size())
                    lines[at] = line(alphabet);
            }
        }
        return lines;
    }

    // Either two unrelated texts or a text and an edited copy of it.
    std::pair<QString, QString> pair(int maxLines, int alphabet)
    {
        const QStringList a = lines(pick(maxLines + 1), alphabet);
        const QStringList b
            = pick(2) == 0 ? lines(pick(maxLines + 1), alphabet) : edited(a, 1 + pick(4), alphabet);
        return {a.join(u'\n'), b.join(u'\n')};
    }

private:
    std::mt19937 m_rng;
    int m_unique = 0;
};

// Checks every method on one pair: the exact ones must give the table walk's result, the
// linear one a valid diff with a longest common subsequence.
void checkAllMethods(const QString &a, const QString &b)
{
    SCOPED_TRACE(::testing::Message() << "a = " << a.toStdString() << " | b = " << b.toStdString());
    const QList<DiffLine> expected = plainTableWalk(a, b);

    EXPECT_EQ(diffLines(a, b), expected);
    const LineDiff::Result table = LineDiff::diff(a, b, kForceTable);
    EXPECT_EQ(table.lines, expected);
    EXPECT_EQ(table.method, Method::Table);
    const LineDiff::Result frontiers = LineDiff::diff(a, b, kForceFrontiers);
    EXPECT_EQ(frontiers.lines, expected);
    EXPECT_NE(frontiers.method, Method::Linear);

    const LineDiff::Result linear = LineDiff::diff(a, b, kForceLinear);
    EXPECT_TRUE(isValidDiff(a, b, linear.lines));
    EXPECT_EQ(equalCount(linear.lines), equalCount(expected));
}

QString join(const QStringList &lines)
{
    return lines.join(u'\n');
}

} // namespace

struct ExampleCase
{
    const char *name;
    QString a;
    QString b;
    QList<DiffLine> expected;
};

TEST(LineDiff, ExamplesGiveTheTableWalkResult)
{
    const QList<ExampleCase> cases = {
        {"equal texts", "x\ny\nx", "x\ny\nx", {eq("x"), eq("y"), eq("x")}},
        {"empty against two lines", "", "x\ny", {rm(""), ad("x"), ad("y")}},
        {"changed middle line", "p\nq\nr", "p\nx\nr", {eq("p"), rm("q"), ad("x"), eq("r")}},
        {"swapped lines", "q\np", "p\nq", {rm("q"), eq("p"), ad("q")}},
        {"carriage return", "a\r\nb", "a\nb", {rm("a\r"), ad("a"), eq("b")}},
        {"trailing line break", "a\n", "a", {eq("a"), rm("")}},
        {"both empty", "", "", {eq("")}},
        {"changed run", "k\na\nb\nk", "k\nc\nd\nk",
            {eq("k"), rm("a"), rm("b"), ad("c"), ad("d"), eq("k")}},
        // Suffix trimming must not match the shared last line first.
        {"repeated line before the end", "x", "x\nx", {eq("x"), ad("x")}},
        {"repeated lines on both sides", "y\nx\nx", "x\ny\nx",
            {rm("y"), eq("x"), ad("y"), eq("x")}},
        // A line only b has does not stop the tie from removing a's line first.
        {"tie across a new line", "x\nx", "n\nx", {rm("x"), ad("n"), eq("x")}},
    };
    for (const ExampleCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plainTableWalk(c.a, c.b), c.expected);
        EXPECT_EQ(diffLines(c.a, c.b), c.expected);
        EXPECT_EQ(LineDiff::diff(c.a, c.b, kForceTable).lines, c.expected);
        EXPECT_EQ(LineDiff::diff(c.a, c.b, kForceFrontiers).lines, c.expected);
        EXPECT_TRUE(isValidDiff(c.a, c.b, LineDiff::diff(c.a, c.b, kForceLinear).lines));
    }
}

TEST(LineDiff, RandomSmallTextsMatchTheTableWalk)
{
    TextGenerator gen(20240611);
    for (int round = 0; round < 20000 && !::testing::Test::HasFailure(); ++round) {
        const auto [a, b] = gen.pair(10, 2 + gen.pick(3));
        checkAllMethods(a, b);
    }
}

TEST(LineDiff, RandomMediumTextsMatchTheTableWalk)
{
    TextGenerator gen(77);
    for (int round = 0; round < 300 && !::testing::Test::HasFailure(); ++round) {
        const auto [a, b] = gen.pair(150, 3 + gen.pick(6));
        checkAllMethods(a, b);
    }
}

// A long note with scattered edits among repeated lines, beyond the default table limit.
TEST(LineDiff, LongTextsWithFewEditsStayExact)
{
    TextGenerator gen(5);
    const QStringList a = gen.lines(3000, 12);
    const QString textA = join(a);
    const QString textB = join(gen.edited(a, 60, 12));

    const QList<DiffLine> expected = plainTableWalk(textA, textB);
    const LineDiff::Result result = LineDiff::diff(textA, textB, Limits {});
    EXPECT_EQ(result.method, Method::Frontiers);
    EXPECT_EQ(result.lines, expected);
    const LineDiff::Result table = LineDiff::diff(textA, textB, kForceTable);
    EXPECT_EQ(table.method, Method::Table);
    EXPECT_EQ(table.lines, expected);
}

TEST(LineDiff, VeryDifferentLongTextsFallBackToAnEquallyLongDiff)
{
    TextGenerator gen(9);
    const QString a = join(gen.lines(3000, 200));
    const QString b = join(gen.lines(3000, 200));

    const LineDiff::Result result = LineDiff::diff(a, b, Limits {});
    EXPECT_EQ(result.method, Method::Linear);
    EXPECT_TRUE(isValidDiff(a, b, result.lines));
    EXPECT_EQ(equalCount(result.lines), equalCount(plainTableWalk(a, b)));
}

// The plain table for two 20 000-line versions of a note would take 1.6 GB.
TEST(LineDiff, TwentyThousandLineTextsUseBoundedMemory)
{
    TextGenerator gen(3);
    const QStringList a = gen.lines(20000, 20);
    const QString textA = join(a);
    const QString textB = join(gen.edited(a, 200, 20));

    const LineDiff::Result result = LineDiff::diff(textA, textB, Limits {});
    EXPECT_EQ(result.method, Method::Frontiers);
    EXPECT_TRUE(isValidDiff(textA, textB, result.lines));
}

// Where the round limit is never reached, the limited search is the one the diff had before.
TEST(LineDiff, LinearSearchUnchangedBelowItsRoundLimit)
{
    TextGenerator gen(41);
    for (int round = 0; round < 400 && !::testing::Test::HasFailure(); ++round) {
        // Ids over a small alphabet, either unrelated or an edited copy: many ties.
        const int alphabet = 2 + gen.pick(30);
        auto ids = [&](int count) {
            std::vector<int> out(count);
            for (int &id : out)
                id = gen.pick(alphabet);
            return out;
        };
        const std::vector<int> a = ids(gen.pick(300));
        std::vector<int> b = gen.pick(2) == 0 ? ids(gen.pick(300)) : a;
        for (int edits = gen.pick(40); edits > 0 && !b.empty(); --edits)
            b[gen.pick(int(b.size()))] = gen.pick(alphabet + 5);
        // maxD rounds always suffice, so a limit of that many is never reached.
        const int rounds = (int(a.size() + b.size()) + 1) / 2;
        EXPECT_EQ(
            LineDiff::linearLcs(a, b, rounds), Folivra::Test::ReferenceLinearLcs::linearLcs(a, b))
            << "round " << round;
        EXPECT_EQ(LineDiff::linearLcs(a, b), Folivra::Test::ReferenceLinearLcs::linearLcs(a, b))
            << "round " << round;
    }
}

// Past the limit the diff stays valid and finds what a patience split or the furthest point
// allows; tiny limits reach every branch on small texts.
TEST(LineDiff, LinearSearchPastItsRoundLimitStaysValid)
{
    TextGenerator gen(2026);
    for (int round = 0; round < 3000 && !::testing::Test::HasFailure(); ++round) {
        const auto [a, b] = gen.pair(60, 2 + gen.pick(40));
        const int steps = gen.pick(300);
        SCOPED_TRACE(::testing::Message()
            << "steps " << steps << " a = " << a.toStdString() << " | b = " << b.toStdString());
        const LineDiff::Result result
            = LineDiff::diff(a, b, {.tableCells = 0, .frontierCells = 0, .linearSteps = steps});
        EXPECT_TRUE(isValidDiff(a, b, result.lines));
    }
}

// A long note with its lines reordered: the case the unlimited search took seconds over. The
// lines that occur once on each side keep their longest common order, so every such line that
// could be shown equal in that order still is, and the rest are matched around them.
TEST(LineDiff, ReorderedLongTextIsSplitAtItsUniqueLines)
{
    QStringList a;
    for (int k = 0; k < 6000; ++k)
        a << QStringLiteral("line %1").arg(k) << QString();
    QStringList b = a;
    std::mt19937 rng(8);
    std::shuffle(b.begin(), b.end(), rng);
    const QString textA = join(a);
    const QString textB = join(b);

    // How long it takes is measured in bench/diff_bench, next to GNU diff.
    const LineDiff::Result result = LineDiff::diff(textA, textB, Limits {});
    EXPECT_EQ(result.method, Method::Linear);
    EXPECT_TRUE(isValidDiff(textA, textB, result.lines));

    // The longest increasing run of the unique lines' positions.
    std::vector<int> positions;
    for (const QString &line : a) {
        if (!line.isEmpty())
            positions.push_back(int(b.indexOf(line)));
    }
    std::vector<int> tails;
    for (int p : positions) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), p);
        if (at == tails.end())
            tails.push_back(p);
        else
            *at = p;
    }
    const auto equalUnique = std::count_if(result.lines.begin(), result.lines.end(),
        [](const DiffLine &l) { return l.op == DiffOp::Equal && !l.text.isEmpty(); });
    EXPECT_EQ(equalUnique, qsizetype(tails.size()));
}
