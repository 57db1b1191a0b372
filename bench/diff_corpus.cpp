/*
 * Builds pairs of texts for the line-diff benchmarks. Writer draws whole lines from one seeded
 * std::mt19937, either Markdown-like prose or checklist items depending on the kind. diffCorpus
 * makes the first text and then derives the second by copying it, drawing fresh lines, shuffling
 * or editing at random positions. Every draw comes from that one generator, so the order of calls
 * fixes the output for a seed.
 */
#include "diff_corpus.h"

#include <QStringList>

#include <algorithm>
#include <random>

namespace Folivra::Bench {

namespace {

const char *const kWords[] = {
    "the",
    "note",
    "folder",
    "meeting",
    "draft",
    "review",
    "plan",
    "budget",
    "travel",
    "ticket",
    "garden",
    "recipe",
    "book",
    "chapter",
    "idea",
    "project",
    "release",
    "sync",
    "cloud",
    "diagram",
    "week",
    "monday",
    "friday",
    "call",
    "client",
    "invoice",
    "deadline",
    "summary",
    "and",
    "with",
    "for",
    "from",
    "about",
    "after",
    "before",
    "while",
    "quick",
    "long",
    "small",
    "large",
    "заметка",
    "папка",
    "встреча",
    "план",
    "бюджет",
    "поездка",
    "книга",
    "идея",
    "проект",
    "неделя",
    "звонок",
    "клиент",
    "срок",
    "итоги",
    "и",
    "для",
};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

// These lines recur verbatim in prose, so even Prose has repeated lines for the diff to match.
const char *const kCommonLines[] = {"```", "```mermaid", "---", "| --- | --- |", "- [ ] todo",
    "- [x] done", "> quote", "flowchart TD"};

class Writer
{
public:
    Writer(DiffCorpus kind, unsigned seed)
        : m_kind(kind)
        , m_rng(seed)
    { }

    // count must be at least 1, and the result lies in 0..count-1.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_rng); }

    QString words(int count)
    {
        QStringList out;
        for (int k = 0; k < count; ++k)
            out << QString::fromUtf8(kWords[pick(kWordCount)]);
        return out.join(u' ');
    }

    QString line()
    {
        // There are only 2 × 20 = 40 distinct lines, such as "- [x] item 7", so nearly every line
        // repeats.
        if (m_kind == DiffCorpus::Repetitive || m_kind == DiffCorpus::Unrelated)
            return QStringLiteral("- [%1] item %2").arg(pick(2) ? u'x' : u' ').arg(pick(20));
        // roll runs from 0 to 99: 22% blank, 8% heading, 15% bullet, 5% common line and 50% prose
        // of 6 to 16 words.
        const int roll = pick(100);
        if (roll < 22)
            return QString();
        if (roll < 30)
            return QStringLiteral("## ") + words(2 + pick(3));
        if (roll < 45)
            return QStringLiteral("- ") + words(2 + pick(5));
        if (roll < 50)
            return QString::fromUtf8(kCommonLines[pick(int(std::size(kCommonLines)))]);
        return words(6 + pick(11));
    }

    std::mt19937 &rng() { return m_rng; }

    QStringList lines(int count)
    {
        QStringList out;
        out.reserve(count);
        for (int k = 0; k < count; ++k)
            out << line();
        return out;
    }

private:
    DiffCorpus m_kind;
    std::mt19937 m_rng;
};

} // namespace

TextPair diffCorpus(DiffCorpus kind, int lines, int changes, unsigned seed)
{
    Writer writer(kind, seed);
    const QStringList a = writer.lines(lines);
    // Unrelated draws its second text further along the same stream, so it shares only the small
    // checklist vocabulary with the first.
    QStringList b = kind == DiffCorpus::Unrelated ? writer.lines(lines) : a;
    if (kind == DiffCorpus::Shuffled)
        std::shuffle(b.begin(), b.end(), writer.rng());
    const bool edited = kind == DiffCorpus::Prose || kind == DiffCorpus::Repetitive;
    for (int k = 0; edited && k < changes; ++k) {
        const int at = writer.pick(int(b.size()));
        // Positions come from the current b, so earlier edits shift later ones; pick(4) yields a
        // quarter inserts, a quarter deletes and half replacements.
        switch (writer.pick(4)) {
        case 0:
            b.insert(at, writer.line());
            break;
        case 1:
            b.removeAt(at);
            break;
        default:
            b[at] = writer.line();
        }
    }
    // Lines are joined with '\n' and no trailing newline.
    return {a.join(u'\n'), b.join(u'\n')};
}

} // namespace Folivra::Bench
