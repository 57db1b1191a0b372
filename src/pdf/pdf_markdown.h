#pragma once

#include "markdown/gfm_parser.h"

#include <QString>

// The note's Markdown as the PDF reads it: parsed as everywhere (Gfm), with footnotes, and the
// one question of its nodes the PDF alone asks.
namespace Folivra::Core::PdfMarkdown {

using Gfm::IterPtr;
using Gfm::isType;
using Gfm::literal;
using Gfm::NodePtr;

// With footnotes, which the PDF sets at the end of the note.
NodePtr parse(const QString &text);

// The text content of a node, as the HTML it stands for would give it.
QString textContent(cmark_node *node);

} // namespace Folivra::Core::PdfMarkdown
