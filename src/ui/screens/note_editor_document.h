#pragma once

#include <QMetaObject>
#include <QString>

#include <memory>

namespace Folivra::Core {
class WysiwygDocument;
}

namespace Folivra::Ui {

// The rich-text document the note editor keeps for the note it shows, with the flag that says
// whether the user changed it. The flag is set by every change applied to the document and by
// the editor's insert operations, and is never cleared: once the user has written in rich
// text, every save writes the document back.
class NoteDocumentState
{
public:
    NoteDocumentState() = default;
    ~NoteDocumentState();
    NoteDocumentState(const NoteDocumentState &) = delete;
    NoteDocumentState &operator=(const NoteDocumentState &) = delete;

    // Keeps a document built from the text and listens to its changes instead of the previous
    // one's. The previous document is handed back: whoever still shows it lets go of it first.
    [[nodiscard]] std::unique_ptr<Core::WysiwygDocument> install(
        const QString &text, const QString &folder);
    // Forgets the document (the screen goes away).
    void release();

    Core::WysiwygDocument *document() const { return m_document.get(); }
    bool changed() const { return m_changed; }
    void markChanged() { m_changed = true; }
    // The document written back as the note's Markdown.
    QString markdown(const QString &folder) const;

    // Runs f while the document's changes do not count: the view styles each document it is
    // given, which is not the user's change.
    template <typename F>
    void quietly(F &&f)
    {
        const bool was = m_quiet;
        m_quiet = true;
        f();
        m_quiet = was;
    }

private:
    std::unique_ptr<Core::WysiwygDocument> m_document;
    QMetaObject::Connection m_subscription;
    bool m_changed = false;
    bool m_quiet = false;
};

} // namespace Folivra::Ui
