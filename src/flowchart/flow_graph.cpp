/*
 * Parses flowchart text one line at a time into a FlowGraph. Each trimmed line is tried as a
 * header, then an edge, then a node, and the first match wins. Lines that match none go into
 * ignoredLines, except "%%" comments. ensureNode keeps nodes and m_index in step so that indexOf
 * gives a node's position; edges name their nodes by id.
 */
#include "flowchart/flow_graph.h"

#include <QRegularExpression>

namespace Folivra::Core {

namespace {
// \w stays ASCII: QRegularExpression only widens it with UseUnicodePropertiesOption.
const QRegularExpression &headerPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(graph|flowchart)\s+(TD|TB|LR|RL|BT)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Anchored at the start only: whatever follows the target node (a second arrow, a ";") is
// ignored.
const QRegularExpression &edgePattern()
{
    // Groups: 1 source id, 2 its label, 3 edge label, 4 target id, 5 its label. "A[Go] -->|ok| B"
    // gives A, "Go", "ok", B and no group 5.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\w+)(?:[\[(\{]([^\]\)\}]*)[\]\)\}])?\s*-->\s*(?:\|([^|]*)\|\s*)?(\w+)(?:[\[(\{]([^\]\)\}]*)[\]\)\}])?)"));
    return re;
}

const QRegularExpression &nodePattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\w+)\s*[\[(\{]([^\]\)\}]*)[\]\)\}]\s*$)"));
    return re;
}

std::optional<QString> optionalGroup(const QRegularExpressionMatch &m, int group)
{
    // Tells missing brackets from empty ones: "A" gives nothing, "A[]" gives "".
    if (!m.hasCaptured(group))
        return std::nullopt;
    return m.captured(group);
}
} // namespace

std::optional<FlowGraph> FlowGraph::parse(const QString &source)
{
    FlowGraph graph;
    bool hasHeader = false;
    for (const QString &rawLine : source.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        if (const auto m = headerPattern().match(line); m.hasMatch()) {
            hasHeader = true;
            const QString dir = m.captured(2).toUpper();
            // RL is drawn left to right and BT top-down; a later header line overrides an earlier
            // one.
            graph.direction
                = dir == u"LR" || dir == u"RL" ? FlowDirection::LeftRight : FlowDirection::TopDown;
            continue;
        }
        if (const auto m = edgePattern().match(line); m.hasMatch()) {
            graph.ensureNode(m.captured(1), optionalGroup(m, 2));
            graph.ensureNode(m.captured(4), optionalGroup(m, 5));
            graph.edges.append({m.captured(1), m.captured(4), m.captured(3).trimmed()});
            continue;
        }
        if (const auto m = nodePattern().match(line); m.hasMatch()) {
            graph.ensureNode(m.captured(1), m.captured(2));
            continue;
        }
        if (!line.startsWith(QLatin1String("%%")))
            graph.ignoredLines.append(line);
    }
    // Without a header, every node and edge read is dropped.
    if (!hasHeader)
        return std::nullopt;
    return graph;
}

void FlowGraph::ensureNode(const QString &id, const std::optional<QString> &label)
{
    qsizetype index = indexOf(id);
    if (index < 0) {
        index = nodes.size();
        m_index.insert(id, index);
        // NOTE: a first mention with empty brackets keeps its empty label; only a bare mention
        // falls back to the id.
        nodes.append({id, label.value_or(id)});
    }
    // A label is stored trimmed; a whitespace-only one never replaces another. "A[ Go ]" on first
    // mention ends as "Go".
    if (label && !label->trimmed().isEmpty())
        nodes[index].label = label->trimmed();
}

} // namespace Folivra::Core
