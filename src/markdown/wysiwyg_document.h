#pragma once

#include <QList>
#include <QString>

#include <memory>

class QTextDocument;

namespace Folivra::Core {

// The rich-text state of one note: the editable document, and what it takes to give back the
// note's own text for every part the user left alone.
//
// The note is read in units: one line of text, a run of blank lines, a list item, a table or
// a fenced block. Every block of the document carries the number of the unit it came from;
// when a unit's blocks write the same Markdown as when they were read, the writer gives back
// the unit's original lines instead, so opening and saving a note never reformats it.
class WysiwygDocument
{
public:
    struct Unit
    {
        QString original; // the note's lines, joined by "\n"
        QString written; // what the blocks wrote when the note was read
    };

    WysiwygDocument();
    ~WysiwygDocument();
    WysiwygDocument(const WysiwygDocument &) = delete;
    WysiwygDocument &operator=(const WysiwygDocument &) = delete;

    QTextDocument &document() const { return *m_document; }
    const QList<Unit> &units() const { return m_units; }

private:
    friend std::unique_ptr<WysiwygDocument> stateFromMarkdown(
        const QString &text, const QString &folder);

    std::unique_ptr<QTextDocument> m_document;
    QList<Unit> m_units;
};

// Markdown → document: image targets made absolute, then each unit normalised and read with
// Qt's GitHub-dialect reader; fenced blocks become single code blocks.
std::unique_ptr<WysiwygDocument> stateFromMarkdown(const QString &text, const QString &folder);

// Document → Markdown: the original text of every unit whose blocks are unchanged, the written
// form (restored and with relative targets) of every other.
QString markdownFrom(const WysiwygDocument &state, const QString &folder);

} // namespace Folivra::Core
