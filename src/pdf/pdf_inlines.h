#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QTextCharFormat>

struct cmark_node;

namespace Folivra::Core {

// Inline Markdown as runs of formatted text, in the document's four faces.
class PdfInlines
{
public:
    // The flags carried down the inline tree.
    struct Flags
    {
        bool bold = false;
        bool italic = false;
        bool strike = false;
        qreal size = 11;
    };

    struct Span
    {
        QString text;
        QTextCharFormat format;
    };
    using Spans = QList<Span>;

    explicit PdfInlines(QString family)
        : m_family(std::move(family))
    { }

    // The regular, bold, italic or bold italic face at size, in the painter's text colour: black.
    QTextCharFormat format(bool bold, bool italic, qreal size) const;
    QTextCharFormat format(const Flags &flags) const;

    // The spans of the children of parent, or of one node.
    void inlines(cmark_node *parent, Flags flags, Spans &out) const;
    void node(cmark_node *node, Flags flags, Spans &out) const;

    // Whether the spans hold nothing but white space.
    static bool blank(const Spans &spans);

private:
    QString m_family;
    // A note uses a handful of formats many thousand times; each is made once.
    mutable QHash<quint32, QTextCharFormat> m_formats;
};

} // namespace Folivra::Core
