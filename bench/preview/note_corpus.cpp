/*
 * Builds a deterministic Markdown note for the benchmarks. A seeded linear congruential generator
 * picks words from a fixed list, and helpers turn them into sections, tables, flowcharts, task
 * lists and picture references. richNote runs the generator once to estimate sizes, then resets it
 * to the same seed and interleaves sections with the special blocks so each kind is spread in
 * proportion. The output depends only on the shape, because every call starts from the same
 * generator state.
 */
#include "note_corpus.h"

#include <array>
#include <cstdint>

namespace Folivra::Bench {
namespace {

// The non-ASCII entries make the text multi-byte UTF-8, so its byte count and character count
// differ.
constexpr std::array kWords = {
    "note",
    "folder",
    "sync",
    "cloud",
    "library",
    "markdown",
    "preview",
    "table",
    "diagram",
    "picture",
    "drawing",
    "history",
    "search",
    "index",
    "trash",
    "layout",
    "paint",
    "render",
    "parse",
    "text",
    "line",
    "word",
    "column",
    "row",
    "header",
    "cell",
    "task",
    "item",
    "link",
    "image",
    "quote",
    "block",
    "bullet",
    "number",
    "heading",
    "strong",
    "résumé",
    "naïve",
    "Straße",
    "тетрадь",
};

// A small fixed generator, so the corpus never depends on the standard library's engines.
class Lcg
{
public:
    int next(int bound)
    {
        // Unsigned 64-bit arithmetic wraps modulo 2^64, which is what the generator relies on.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The high bits are kept before reducing by bound, and bound must be positive because zero
        // would divide by zero.
        return int((m_state >> 33) % std::uint64_t(bound));
    }
    QByteArray word() { return kWords[std::size_t(next(int(kWords.size())))]; }

private:
    std::uint64_t m_state = 7;
};

QByteArray sentence(Lcg &rng, int words)
{
    QByteArray out;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            out += ' ';
        const QByteArray w = rng.word();
        // Every eleven words, positions 2, 5, 7 and 9 are formatted; an 8-word sentence gets bold
        // at 2, italic at 5 and code at 7.
        switch (i % 11) {
        case 2:
            out += "**" + w + "**";
            break;
        case 5:
            out += '*' + w + '*';
            break;
        case 7:
            out += '`' + w + "()`";
            break;
        case 9:
            out += '[' + w + "](https://example.com/" + w + ')';
            break;
        default:
            out += w;
        }
    }
    // With zero words the result is just ".".
    return out + '.';
}

QByteArray table(Lcg &rng, int n)
{
    QByteArray out = "| Name | Kind | Size | Notes |\n|---|:---:|---:|---|\n";
    // Each table has 6 to 10 rows; for example, n = 7 gives 8.
    for (int r = 0; r < 6 + n % 5; ++r)
        out += "| " + rng.word() + ' ' + QByteArray::number(r) + " | **" + rng.word() + "** | "
            + QByteArray::number(rng.next(100000)) + " | " + sentence(rng, 5) + " |\n";
    return out;
}

QByteArray flowchart(Lcg &rng, int n)
{
    QByteArray out = n % 2 ? "```mermaid\nflowchart LR\n" : "```mermaid\ngraph TD\n";
    for (int i = 0; i < 6; ++i)
        out += "    N" + QByteArray::number(i) + '[' + rng.word() + "] -->|" + rng.word() + "| N"
            + QByteArray::number(i + 1) + '(' + rng.word() + ")\n";
    // The extra edge adds a branch to the chain of nodes N0 to N6.
    out += "    N0 --> N3\n```\n";
    return out;
}

QByteArray tasks(Lcg &rng, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(i % 3 ? "- [ ] " : "- [x] ") + sentence(rng, 6) + '\n';
    return out;
}

QByteArray section(Lcg &rng, int n)
{
    QByteArray out = "## Section " + QByteArray::number(n) + ": " + rng.word() + "\n\n";
    for (int p = 0; p < 3; ++p) {
        for (int s = 0; s < 4; ++s)
            out += sentence(rng, 8 + rng.next(14)) + ' ';
        out += "\n\n";
    }
    for (int i = 0; i < 4; ++i)
        out += "- " + sentence(rng, 8) + '\n';
    out += '\n';
    for (int i = 1; i <= 3; ++i)
        out += QByteArray::number(i) + ". " + sentence(rng, 6) + '\n';
    out += "\n> " + sentence(rng, 14) + " ~~" + rng.word() + "~~\n\n";
    if (n % 4 == 0)
        out += "```cpp\nint " + rng.word() + "Count = " + QByteArray::number(n) + ";\n```\n\n";
    return out;
}

QByteArray picture(int i)
{
    // No generator draws happen here, so pictures never shift the word sequence.
    return "![Picture " + QByteArray::number(i) + "](" + pictureName(i) + ")\n\n";
}

} // namespace

QByteArray pictureName(int i)
{
    return "picture-" + QByteArray::number(i) + ".png";
}

QByteArray richNote(const NoteCorpusShape &shape)
{
    // A first pass sizes a plain section and the special blocks, so that the sections fill what
    // the specials leave and the specials land evenly across the whole note.
    Lcg rng;
    constexpr int kSample = 50;
    qsizetype sampleBytes = 0;
    for (int n = 1; n <= kSample; ++n)
        sampleBytes += section(rng, n).size();
    const qsizetype sectionBytes = sampleBytes / kSample;
    qsizetype specialBytes = 0;
    for (int i = 0; i < shape.tables; ++i)
        specialBytes += table(rng, i).size() + 1;
    for (int i = 0; i < shape.flowcharts; ++i)
        specialBytes += flowchart(rng, i).size() + 1;
    // One newline is counted per batch of ten, rounded up: 200 tasks give 20 batches and 205 give
    // 21.
    specialBytes += tasks(rng, shape.tasks).size() + (shape.tasks + 9) / 10;
    for (int i = 0; i < shape.pictures; ++i)
        specialBytes += picture(i).size();
    // The result is at least one section, even when the specials alone exceed shape.bytes.
    const int sections = int(qMax<qsizetype>(1, (shape.bytes - specialBytes) / sectionBytes));
    // The second pass draws in a different order from the first, so its sizes only approximate the
    // estimate.
    rng = Lcg();

    QByteArray out = "# A long note\n\n";
    out.reserve(shape.bytes + (1 << 16));
    const int taskBatches = (shape.tasks + 9) / 10;
    int tablesDone = 0, flowsDone = 0, batchesDone = 0, picturesDone = 0;
    // Sections keep being added past the planned count until the target size is reached.
    for (int n = 1; n <= sections || out.size() < shape.bytes; ++n) {
        out += section(rng, n);
        // How many of each kind belong before the end of section n (all of them at the end).
        const auto dueBy = [&](int total) { return n >= sections ? total : n * total / sections; };
        for (; tablesDone < dueBy(shape.tables); ++tablesDone)
            out += table(rng, tablesDone) + '\n';
        for (; flowsDone < dueBy(shape.flowcharts); ++flowsDone)
            out += flowchart(rng, flowsDone) + '\n';
        for (; batchesDone < dueBy(taskBatches); ++batchesDone)
            out += tasks(rng, qMin(10, shape.tasks - batchesDone * 10)) + '\n';
        for (; picturesDone < dueBy(shape.pictures); ++picturesDone)
            out += picture(picturesDone);
    }
    return out;
}

} // namespace Folivra::Bench
