#pragma once

#include "ui/widgets/markdown_edits.h"

#include <QKeySequence>
#include <QList>
#include <QPlainTextEdit>

namespace Folivra::Ui {

// The multi-line monospace field over a note's Markdown text. It never saves: its owner reads
// sourceText() when it is time to.
class MarkdownSourceEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit MarkdownSourceEditor(QWidget *parent = nullptr);

    // The text exactly as the user sees it, with "\n" between lines. (QPlainTextEdit's own
    // toPlainText() turns non-breaking spaces into spaces, which would change a note on save.)
    QString sourceText() const;
    // Replaces the whole text and forgets the cursor, as a freshly loaded field has none.
    void setSourceText(const QString &text);

    // Invalid until the user has put a cursor into the field or an edit has set one.
    TextSelection selection() const;
    void setSelection(TextSelection selection);
    // Applies the change as one undo step and selects what it says.
    void applyEdit(const TextEdit &edit);

    // Key combinations the screen handles itself: the field lets them through even where the
    // platform would give them a text-editing meaning (Ctrl+K deletes to the line's end on X11).
    void setReservedShortcuts(const QList<QKeySequence> &keys) { m_reserved = keys; }

    static constexpr int kFontPixelSize = 14;
    static constexpr int kPadding = 12;

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<QKeySequence> m_reserved;
    bool m_hasCursor = false;
};

} // namespace Folivra::Ui
