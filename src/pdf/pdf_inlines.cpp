#include "pdf/pdf_inlines.h"

#include "pdf/pdf_markdown.h"

#include <cmark-gfm.h>

namespace Folivra::Core {

using namespace PdfMarkdown;

namespace {
const QColor kLink(0x19, 0x76, 0xD2);
const QColor kCodeBackground(0xEE, 0xEE, 0xEE);
} // namespace

bool PdfInlines::blank(const Spans &spans)
{
    for (const Span &s : spans) {
        if (!s.text.trimmed().isEmpty())
            return false;
    }
    return true;
}

QTextCharFormat PdfInlines::format(bool bold, bool italic, qreal size) const
{
    // Sizes are whole tenths of a point.
    const quint32 key = quint32(qRound(size * 10)) << 2 | quint32(bold) << 1 | quint32(italic);
    const auto cached = m_formats.constFind(key);
    if (cached != m_formats.constEnd())
        return *cached;
    QTextCharFormat f;
    f.setFontFamilies({m_family});
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontPointSize(size);
    // Hinted metrics at the writer's 720 dpi place every glyph on a whole tenth of a point: too
    // fine to see, and the writer prints whole numbers, a much shorter page to compress than
    // fractions to nine digits. The embedded outlines are not hinted; the reader draws them.
    f.setFontHintingPreference(QFont::PreferFullHinting);
    // Black is the painter's own text colour (renderNotePdf), so the format names none: Qt sets
    // the pen of every run that names a colour and puts the painter's back after it, and each
    // change writes the pen's whole state into the page again.
    m_formats.insert(key, f);
    return f;
}

QTextCharFormat PdfInlines::format(const Flags &flags) const
{
    QTextCharFormat f = format(flags.bold, flags.italic, flags.size);
    if (flags.strike)
        f.setFontStrikeOut(true);
    return f;
}

void PdfInlines::inlines(cmark_node *parent, Flags flags, Spans &out) const
{
    for (cmark_node *c = cmark_node_first_child(parent); c; c = cmark_node_next(c))
        this->node(c, flags, out);
}

void PdfInlines::node(cmark_node *node, Flags flags, Spans &out) const
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
        out.append({literal(node), format(flags)});
        return;
    case CMARK_NODE_SOFTBREAK:
        out.append({QStringLiteral(" "), format(flags)});
        return;
    case CMARK_NODE_LINEBREAK:
        out.append({QString(QChar::LineSeparator), format(false, false, flags.size)});
        return;
    case CMARK_NODE_STRONG:
        flags.bold = true;
        inlines(node, flags, out);
        return;
    case CMARK_NODE_EMPH:
        flags.italic = true;
        inlines(node, flags, out);
        return;
    case CMARK_NODE_CODE:
    case CMARK_NODE_CODE_BLOCK: {
        QTextCharFormat f = format(false, false, flags.size - 1);
        f.setBackground(kCodeBackground);
        QString text = literal(node);
        if (cmark_node_get_type(node) == CMARK_NODE_CODE_BLOCK) {
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        }
        out.append({text, f});
        return;
    }
    case CMARK_NODE_LINK: {
        Flags inner = flags;
        inner.strike = false;
        Spans children;
        inlines(node, inner, children);
        const QString href = QString::fromUtf8(cmark_node_get_url(node));
        for (Span &s : children) {
            QTextCharFormat f = format(s.format.fontWeight() >= QFont::Bold,
                s.format.fontItalic(), flags.size);
            f.setForeground(kLink);
            f.setFontUnderline(true);
            f.setAnchor(true);
            f.setAnchorHref(href);
            s.format = f;
            out.append(s);
        }
        if (!href.isEmpty() && href != textContent(node))
            out.append({QStringLiteral(" (") + href + QStringLiteral(")"),
                format(false, false, flags.size - 2)});
        return;
    }
    case CMARK_NODE_IMAGE: {
        QString alt = textContent(node);
        if (alt.isEmpty())
            alt = QString::fromUtf8(cmark_node_get_url(node));
        out.append({QStringLiteral("[") + alt + QStringLiteral("]"),
            format(false, false, flags.size)});
        return;
    }
    default:
        break;
    }
    if (isType(node, "strikethrough")) {
        flags.strike = true;
        inlines(node, flags, out);
        return;
    }
    if (isType(node, "footnote_reference")) {
        out.append({QStringLiteral("[") + literal(node) + QStringLiteral("]"), format(flags)});
        return;
    }
    inlines(node, flags, out);
}

} // namespace Folivra::Core
