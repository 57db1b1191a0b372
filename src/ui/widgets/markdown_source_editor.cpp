/*
 * A QPlainTextEdit set up as a frameless monospace Markdown field that exchanges text and
 * selections with the edit functions as plain offsets. m_hasCursor records whether focus, a mouse
 * press or setSelection has given the field a cursor. Until then, selection() reports an invalid
 * selection, so the edit functions act as on a field that never had one. event() lets the reserved
 * key combinations pass through to the screen's shortcuts.
 */
#include "ui/widgets/markdown_source_editor.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

namespace Folivra::Ui {

MarkdownSourceEditor::MarkdownSourceEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("sourceEditor"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(kFontPixelSize);
    setFont(mono);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(kPadding);
    setPlaceholderText(QStringLiteral("# \u2026"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A tab stop is four space widths of the monospace font.
    setTabStopDistance(QFontMetricsF(mono).horizontalAdvance(QLatin1Char(' ')) * 4);
}

QString MarkdownSourceEditor::sourceText() const
{
    // The raw text keeps every character; only the block separators need translating.
    QString text = document()->toRawText();
    // toRawText separates blocks with U+2029; mapping those back to '\n' gives the same line
    // breaks the user typed.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void MarkdownSourceEditor::setSourceText(const QString &text)
{
    setPlainText(text);
    // Reset after setPlainText, so a freshly loaded text reports no cursor even though the widget
    // keeps one internally.
    m_hasCursor = false;
}

TextSelection MarkdownSourceEditor::selection() const
{
    if (!m_hasCursor)
        return {};
    const QTextCursor cursor = textCursor();
    // The anchor becomes base and the position extent, so a selection made backwards keeps its
    // direction.
    return {cursor.anchor(), cursor.position()};
}

void MarkdownSourceEditor::setSelection(TextSelection selection)
{
    // characterCount includes the document's final block separator, so the last valid cursor
    // position is count - 1.
    const int last = document()->characterCount() - 1;
    QTextCursor cursor(document());
    cursor.setPosition(qBound(0, selection.base, last));
    cursor.setPosition(qBound(0, selection.extent, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    m_hasCursor = true;
}

void MarkdownSourceEditor::applyEdit(const TextEdit &edit)
{
    QTextCursor cursor(document());
    // The edit block makes the replacement a single undo step. Its offsets are not bounded here,
    // so they must fit the current text.
    cursor.beginEditBlock();
    cursor.setPosition(edit.from);
    cursor.setPosition(edit.to, QTextCursor::KeepAnchor);
    cursor.insertText(edit.replacement);
    cursor.endEditBlock();
    // Applying the selection afterwards also marks the field as having a cursor, so a following
    // edit works on it.
    setSelection(edit.selection);
}

bool MarkdownSourceEditor::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The exact-match test compares the whole combination, so a reserved Ctrl+K does not
        // capture Ctrl+Shift+K.
        const QKeySequence pressed(key->keyCombination());
        for (const QKeySequence &reserved : std::as_const(m_reserved)) {
            if (reserved.matches(pressed) == QKeySequence::ExactMatch) {
                // Ignored, the override goes on to the screen's shortcut.
                event->ignore();
                return true;
            }
        }
    }
    // Keys that are not reserved, and every other event, keep the editor's normal handling.
    return QPlainTextEdit::event(event);
}

void MarkdownSourceEditor::focusInEvent(QFocusEvent *event)
{
    // Focus alone counts as a cursor, so keyboard navigation into the field enables the edits.
    m_hasCursor = true;
    QPlainTextEdit::focusInEvent(event);
}

void MarkdownSourceEditor::mousePressEvent(QMouseEvent *event)
{
    m_hasCursor = true;
    QPlainTextEdit::mousePressEvent(event);
}

} // namespace Folivra::Ui
