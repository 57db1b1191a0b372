#pragma once

#include <QString>

#include <memory>

struct cmark_node;
struct cmark_iter;

// The note's Markdown as cmark-gfm parses it, with the GitHub extensions the note dialect uses,
// and the few questions the PDF asks of its nodes.
namespace Folivra::Core::PdfMarkdown {

struct NodeDeleter
{
    void operator()(cmark_node *n) const;
};
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;
struct IterDeleter
{
    void operator()(cmark_iter *it) const;
};

NodePtr parse(const QString &text);

// Whether the node's type name (as the extensions name theirs: "table", "strikethrough", ...)
// is name.
bool isType(cmark_node *node, const char *name);
QString literal(cmark_node *node);
// The text content of a node, as the HTML it stands for would give it.
QString textContent(cmark_node *node);

} // namespace Folivra::Core::PdfMarkdown
