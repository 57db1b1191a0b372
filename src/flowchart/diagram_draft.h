#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace Folivra::Core {

// One box of a diagram being built. Ids come from one counter for the whole process, so a block
// made by any builder, by import or by the add button never shares an id with another.
struct DiagramBlock
{
    qint64 id = 0;
    QString label;

    static DiagramBlock create(const QString &label);
};

// One arrow between two blocks, by id; "" for no label.
struct DiagramLink
{
    qint64 from = 0;
    qint64 to = 0;
    QString label;
};

// What the diagram builder edits: a direction and the blocks and links in the order they were
// made, which is also the order of the text it generates. Written ids of an imported text do
// not survive: every block is named after its own id ("N" + id).
class DiagramDraft
{
public:
    // Starts from a flowchart text when it holds anything recognisable, otherwise from the two
    // blocks Start and End (a direction read from the text stays).
    static DiagramDraft start(const std::optional<QString> &initialText);

    // Reads the text into this draft; true when at least one edge or node line was recognised.
    // RL reads as top-down here: only LR keeps its left-to-right direction.
    bool importText(const QString &text);

    // The flowchart text: the header, one node line per block, one edge line per link.
    QString mermaid() const;
    // The builder's result: a newline, then the text fenced as a "mermaid" code block.
    QString fencedBlock() const;
    // Square brackets would end a label early: they become round ones.
    static QString escape(QString label);
    static QString nodeId(qint64 id) { return QStringLiteral("N") + QString::number(id); }

    // The label of the block with this id, "?" when there is none.
    QString labelOf(qint64 id) const;

    const QString &direction() const { return m_direction; }
    void setDirection(const QString &direction) { m_direction = direction; }
    const QList<DiagramBlock> &blocks() const { return m_blocks; }
    const QList<DiagramLink> &links() const { return m_links; }

    const DiagramBlock &addBlock(const QString &label = QStringLiteral("..."));
    // Removes the block and every link from or to it.
    void removeBlock(qint64 id);
    // A label that is empty once trimmed changes nothing.
    void relabelBlock(qint64 id, const QString &label);
    void addLink(qint64 from, qint64 to, const QString &label);
    void removeLink(qsizetype index);

private:
    QString m_direction = QStringLiteral("TD");
    QList<DiagramBlock> m_blocks;
    QList<DiagramLink> m_links;
};

} // namespace Folivra::Core
