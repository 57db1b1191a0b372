#include "ui/screens/note_preview.h"

#include <QTextEdit>

namespace Folivra::Ui {

// NOTE: a stand-in until the note's own Markdown view (NoteMarkdown) is in the tree: Qt's
// Markdown reader, read-only and not selectable, with the same 16-pixel margin.
QWidget *makeNotePreview(const QString &text, const QString &folder, QWidget *parent)
{
    Q_UNUSED(folder);
    auto *view = new QTextEdit(parent);
    view->setObjectName(QStringLiteral("notePreview"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    view->setFrameShape(QFrame::NoFrame);
    view->document()->setDocumentMargin(16);
    view->setMarkdown(text);
    return view;
}

} // namespace Folivra::Ui
