#pragma once

#include "markdown/gfm_parser.h"

#include <QString>

// The note's Markdown as cmark-gfm parses it, with the GitHub extensions the note dialect uses,
// and the few questions the PDF asks of its nodes.
namespace Folivra::Core::PdfMarkdown {

using Gfm::IterDeleter;
using Gfm::isType;
using Gfm::literal;
using Gfm::NodeDeleter;
using Gfm::NodePtr;

// With footnotes, which the PDF sets at the end of the note.
NodePtr parse(const QString &text);

// The text content of a node, as the HTML it stands for would give it.
QString textContent(cmark_node *node);

} // namespace Folivra::Core::PdfMarkdown
