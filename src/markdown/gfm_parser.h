#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct cmark_node;
struct cmark_iter;

// The note's Markdown as cmark-gfm parses it, with the GitHub extensions the note dialect uses
// (tables, strikethrough, autolinks, task lists), and the questions every reader of its nodes
// asks.
namespace Folivra::Core::Gfm {

struct NodeDeleter
{
    void operator()(cmark_node *n) const;
};
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;
struct IterDeleter
{
    void operator()(cmark_iter *it) const;
};
using IterPtr = std::unique_ptr<cmark_iter, IterDeleter>;

enum class Footnotes { Off, On };

// Any thread may parse: cmark-gfm keeps the characters its extensions look for in one table for
// the whole process and changes it during every parse, so parses take turns.
NodePtr parse(const QByteArray &utf8, Footnotes footnotes = Footnotes::Off);

// Whether the node's type name (as the extensions name theirs: "table", "strikethrough", ...)
// is name.
bool isType(cmark_node *node, const char *name);
QString literal(cmark_node *node);

} // namespace Folivra::Core::Gfm
