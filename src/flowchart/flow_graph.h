#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Folivra::Core {

enum class FlowDirection { TopDown, LeftRight };

struct FlowNode
{
    QString id;
    QString label;
};

struct FlowEdge
{
    QString from;
    QString to;
    QString label; // "" when the edge has none
};

// A parsed flowchart: the subset of the Mermaid language that notes embed.
struct FlowGraph
{
    FlowDirection direction = FlowDirection::TopDown;
    QList<FlowNode> nodes; // in order of first mention
    QList<FlowEdge> edges; // in source order, duplicates kept
    // The lines outside the subset (other arrows, subgraphs, styles), trimmed, in source order,
    // so a view can say what it left out. Comments ("%%") are not among them.
    QStringList ignoredLines;

    // Nothing when the text has no header line ("graph TD", "flowchart LR", …). Lines outside
    // the subset draw nothing; a header alone gives a graph without nodes.
    static std::optional<FlowGraph> parse(const QString &source);

    // -1 when the id was never mentioned.
    qsizetype indexOf(const QString &id) const { return m_index.value(id, -1); }

private:
    void ensureNode(const QString &id, const std::optional<QString> &label);

    QHash<QString, qsizetype> m_index;
};

} // namespace Folivra::Core
