#pragma once

#include <QList>
#include <QString>

class QTextBlock;
class QTextDocument;

namespace Folivra::Core::Wysiwyg {

// A stretch of the document that is written together: the blocks of one unit that follow each
// other, or one whole table.
struct WrittenGroup
{
    int unit = -1; // -1 for blocks the user made
    QString markdown; // lines joined by "\n", U+200B paragraphs and absolute targets as they are
};

// Writes the document as Markdown, one line per paragraph (not Qt's writer: it wraps at 80
// columns, renumbers lists, and drops table alignment and custom blocks).
QList<WrittenGroup> writeDocument(const QTextDocument &document);

// An empty block outside a table that is not a rule: what the document keeps around tables and
// lists, or a paragraph the user emptied. It writes nothing: blank lines of the note are U+200B
// paragraphs, never empty ones.
bool isStructural(const QTextBlock &block);

} // namespace Folivra::Core::Wysiwyg
