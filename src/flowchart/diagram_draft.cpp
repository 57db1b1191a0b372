/*
 * Holds the diagram builder's editable model and converts it to and from flowchart text. start()
 * seeds a draft in one of two ways: either importText() turns each recognised edge or node line
 * into blocks and links, or the draft gets two default blocks. The editing methods then change
 * m_blocks and m_links in place, and mermaid() writes them back out with every block renamed to
 * "N" plus its id. Links refer to blocks only by id, and all ids come from one atomic counter, so
 * blocks made by different drafts never collide.
 */
#include "flowchart/diagram_draft.h"

#include <QRegularExpression>

#include <atomic>
#include <map>
#include <vector>

namespace Folivra::Core {

namespace {
// Never reset: fetch_add hands out each value once, even across threads, so the first block made
// gets 1, the next 2.
std::atomic<qint64> g_nextBlockId{1};

// The builder reads a little differently from the engine's parser: no word boundary after the
// direction, and a label written after a source id is matched but not taken.
const QRegularExpression &headerPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(graph|flowchart)\s+(TD|TB|LR|RL|BT))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &edgePattern()
{
    // The source's bracketed label is a non-capturing group. Group 1 is the source id, 2 the
    // optional |label|, 3 the target id and 4 the target's label: "A --> |yes| B[Done]" gives A,
    // "yes", B, "Done".
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\w+)(?:[\[(\{][^\]\)\}]*[\]\)\}])?\s*-->\s*(?:\|([^|]*)\|\s*)?(\w+)(?:[\[(\{]([^\]\)\}]*)[\]\)\}])?)"));
    return re;
}

const QRegularExpression &nodePattern()
{
    // Opening and closing bracket kinds are matched independently, so "A(Text]" is read as a node
    // too.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\w+)\s*[\[(\{]([^\]\)\}]*)[\]\)\}]\s*$)"));
    return re;
}
} // namespace

DiagramBlock DiagramBlock::create(const QString &label)
{
    return {g_nextBlockId.fetch_add(1), label};
}

// A header line read by a failed import has already set m_direction, which is why the direction
// survives the fallback.
DiagramDraft DiagramDraft::start(const std::optional<QString> &initialText)
{
    DiagramDraft draft;
    if (initialText && draft.importText(*initialText))
        return draft;
    // Assigns rather than appends; a failed import adds no blocks or links, since only recognised
    // lines create them.
    draft.m_blocks = {DiagramBlock::create(QStringLiteral("Start")),
        DiagramBlock::create(QStringLiteral("End"))};
    draft.m_links.clear();
    return draft;
}

// Appends to what the draft already holds. On first mention, each written id gets one new block
// labelled with its label, or with the id itself when there is none. A later non-empty label
// overwrites it: "A --> B[Yes]" then "B[No]" leaves blocks "A" and "No".
bool DiagramDraft::importText(const QString &text)
{
    // Written ids in the order first met, for this import only.
    std::vector<DiagramBlock> found;
    std::map<QString, std::size_t> byWrittenId;
    auto blockFor = [&](const QString &writtenId, const std::optional<QString> &label) {
        auto it = byWrittenId.find(writtenId);
        if (it == byWrittenId.end()) {
            // Empty brackets on first mention ("B[]") give an empty label, since value_or only
            // falls back when there are no brackets at all.
            found.push_back(DiagramBlock::create(label.value_or(writtenId)));
            it = byWrittenId.emplace(writtenId, found.size() - 1).first;
        }
        DiagramBlock &block = found[it->second];
        // Kept as written: only the engine trims labels.
        if (label && !label->isEmpty())
            block.label = *label;
        return block.id;
    };

    QList<DiagramLink> links;
    bool recognised = false;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (const auto m = headerPattern().match(line); m.hasMatch()) {
            // toUpper makes "lr" count; RL, TB and BT all become TD.
            m_direction = m.captured(2).toUpper() == u"LR" ? QStringLiteral("LR")
                                                           : QStringLiteral("TD");
            continue;
        }
        if (const auto m = edgePattern().match(line); m.hasMatch()) {
            // The source's label is not captured, so "A[Go] --> B" makes a block labelled "A".
            const qint64 from = blockFor(m.captured(1), std::nullopt);
            const qint64 to = blockFor(m.captured(3),
                m.hasCaptured(4) ? std::optional<QString>(m.captured(4)) : std::nullopt);
            // captured(2) is empty when there is no |label|, giving an unlabelled link.
            links.append({from, to, m.captured(2).trimmed()});
            recognised = true;
            continue;
        }
        if (const auto m = nodePattern().match(line); m.hasMatch()) {
            blockFor(m.captured(1), m.captured(2));
            recognised = true;
        }
    }
    // Moved in the order of first mention, which becomes the draft's and the generated text's
    // order.
    for (DiagramBlock &block : found)
        m_blocks.append(std::move(block));
    m_links.append(links);
    // A header alone gives false.
    return recognised && !m_blocks.isEmpty();
}

QString DiagramDraft::escape(QString label)
{
    // Round and curly brackets and "|" pass through unchanged.
    label.replace(QLatin1Char('['), QLatin1Char('('));
    label.replace(QLatin1Char(']'), QLatin1Char(')'));
    return label;
}

QString DiagramDraft::mermaid() const
{
    QString text = QStringLiteral("graph ") + m_direction + QLatin1Char('\n');
    for (const DiagramBlock &block : m_blocks)
        text += QStringLiteral("  ") + nodeId(block.id) + QLatin1Char('[') + escape(block.label)
            + QStringLiteral("]\n");
    for (const DiagramLink &link : m_links) {
        // A label of only spaces counts as none; any other is written untrimmed: a link 3 → 4
        // "yes" gives "  N3 -->|yes| N4".
        if (!link.label.trimmed().isEmpty())
            text += QStringLiteral("  ") + nodeId(link.from) + QStringLiteral(" -->|")
                + escape(link.label) + QStringLiteral("| ") + nodeId(link.to) + QLatin1Char('\n');
        else
            text += QStringLiteral("  ") + nodeId(link.from) + QStringLiteral(" --> ")
                + nodeId(link.to) + QLatin1Char('\n');
    }
    return text;
}

QString DiagramDraft::fencedBlock() const
{
    // The leading newline puts the fence on its own line when appended after other text.
    return QStringLiteral("\n```mermaid\n") + mermaid() + QStringLiteral("```\n");
}

QString DiagramDraft::labelOf(qint64 id) const
{
    for (const DiagramBlock &block : m_blocks) {
        if (block.id == id)
            return block.label;
    }
    return QStringLiteral("?");
}

const DiagramBlock &DiagramDraft::addBlock(const QString &label)
{
    // The returned reference holds only until m_blocks changes again.
    m_blocks.append(DiagramBlock::create(label));
    return m_blocks.last();
}

void DiagramDraft::removeBlock(qint64 id)
{
    // An unknown id changes nothing.
    m_blocks.removeIf([id](const DiagramBlock &block) { return block.id == id; });
    m_links.removeIf([id](const DiagramLink &link) { return link.from == id || link.to == id; });
}

void DiagramDraft::relabelBlock(qint64 id, const QString &label)
{
    // Stored trimmed, unlike importText, which keeps labels as written.
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return;
    for (DiagramBlock &block : m_blocks) {
        if (block.id == id)
            block.label = trimmed;
    }
}

void DiagramDraft::addLink(qint64 from, qint64 to, const QString &label)
{
    // Ends are taken as given; an id with no block reads as "?" through labelOf.
    m_links.append({from, to, label.trimmed()});
}

void DiagramDraft::removeLink(qsizetype index)
{
    // An out-of-range index is ignored.
    if (index >= 0 && index < m_links.size())
        m_links.removeAt(index);
}

} // namespace Folivra::Core
