#pragma once

#include <QString>

namespace Folivra::Bench {

enum class DiffCorpus {
    Prose, // a Markdown note: paragraphs, blank lines, headings, lists, tables, fences
    Repetitive, // a checklist of a few dozen distinct lines, so nearly every line repeats
    Unrelated, // two independent checklists: the worst case, thousands of interleaved edits
    Shuffled, // a Markdown note and the same lines in a random order (no line changed)
};

struct TextPair
{
    QString a;
    QString b;
};

// Two versions of a text of `lines` lines, the second with `changes` scattered replaced,
// inserted or deleted lines (`changes` is ignored by Unrelated and Shuffled). Deterministic for a
// given seed.
TextPair diffCorpus(DiffCorpus kind, int lines, int changes, unsigned seed = 1);

} // namespace Folivra::Bench
