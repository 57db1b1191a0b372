/*
 * Parses a note's text into a cmark tree with footnotes on, and flattens any node's subtree into
 * plain text using the shared Gfm helpers.
 */
#include "pdf/pdf_markdown.h"

#include <cmark-gfm.h>

namespace Folivra::Core::PdfMarkdown {

NodePtr parse(const QString &text)
{
    return Gfm::parse(text.toUtf8(), Gfm::Footnotes::On);
}

QString textContent(cmark_node *node)
{
    QString out;
    IterPtr it(cmark_iter_new(node));
    // Walks the subtree depth first and acts only on enter events, so each text-bearing node adds
    // its literal once and containers add nothing themselves.
    for (cmark_event_type ev; (ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
        if (ev != CMARK_EVENT_ENTER)
            continue;
        cmark_node *n = cmark_iter_get_node(it.get());
        switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_INLINE:
        case CMARK_NODE_HTML_BLOCK:
            out += literal(n);
            break;
        // Soft and hard breaks both become a newline, e.g. "a", soft break, "b" gives "a\nb".
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            out += QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace Folivra::Core::PdfMarkdown
