#include "ui/screens/note_editor_document.h"

#include "markdown/wysiwyg_document.h"

#include <QObject>
#include <QTextDocument>

namespace Folivra::Ui {

NoteDocumentState::~NoteDocumentState()
{
    release();
}

std::unique_ptr<Core::WysiwygDocument> NoteDocumentState::install(
    const QString &text, const QString &folder)
{
    QObject::disconnect(m_subscription);
    std::unique_ptr<Core::WysiwygDocument> previous = std::move(m_document);
    m_document = Core::stateFromMarkdown(text, folder);
    // Text and formats alike: contentsChange reports both, and nothing else (a drawing edited
    // in its file only redraws its block).
    m_subscription = QObject::connect(&m_document->document(), &QTextDocument::contentsChange,
        [this](int, int, int) {
            if (!m_quiet)
                m_changed = true;
        });
    return previous;
}

void NoteDocumentState::release()
{
    QObject::disconnect(m_subscription);
    m_document.reset();
}

QString NoteDocumentState::markdown(const QString &folder) const
{
    return m_document ? Core::markdownFrom(*m_document, folder) : QString();
}

} // namespace Folivra::Ui
