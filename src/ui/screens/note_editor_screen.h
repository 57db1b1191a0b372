#pragma once

#include "data/models.h"
#include "ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace Folivra::Core {
class AppL10n;
class AppState;
class LibraryActions;
class LibraryListing;
} // namespace Folivra::Core

namespace Folivra::Ui {

class FormattingToolbar;
class MarkdownSourceEditor;
class NoteMarkdown;
class NoteEditorTitleBar;

// Shows and edits one note. The Markdown text in the source editor is the one truth: the
// preview renders it, the toolbar and the shortcuts edit it, and it is written to the note's
// file only on the occasions below (never while the user types).
//
// Saves on Ctrl+S, when the user leaves the screen, when the screen goes away, and before the
// mode toggle, the lock toggle, duplicate and move.
class NoteEditorScreen : public Screen
{
    Q_OBJECT

public:
    // onClosed, when given, is called instead of leaving the screen (the split view empties its
    // pane); onChanged after every save that wrote and after the note went to the trash.
    // Changes go through the actions, the note is read through the listing; of the settings
    // only the theme is read.
    NoteEditorScreen(Core::LibraryActions &actions, Core::LibraryListing &listing,
        const Core::AppState &settings, const Core::AppL10n &l10n, QString noteId,
        std::function<void()> onClosed = {}, std::function<void()> onChanged = {},
        QWidget *parent = nullptr);
    ~NoteEditorScreen() override;

    void aboutToLeave() override;

    // Absent until loaded, and again once the note went to the trash.
    const std::optional<Core::Note> &note() const { return m_note; }
    bool isPreview() const { return m_preview; }
    QString sourceText() const;
    MarkdownSourceEditor *sourceEditor() const { return m_source; }
    // The rendered view while the preview shows, otherwise null.
    NoteMarkdown *preview() const;

    // Inserts at the cursor of the source text (for the actions that add links and dictated
    // text).
    void insertAtCursor(const QString &text);

    // What the body shows.
    enum class Body { loading, preview, source };
    Body body() const;

signals:
    // The note and its text are in place.
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load();
    QCoro::Task<> fetchAttachments(Core::Note note);
    void save();
    // A sync trashed the note while it was open here: asks whether to bring it back and, when
    // so, restores it and saves the text.
    QCoro::Task<> offerRestore();
    void toggleMode();
    void toggleLock();
    QCoro::Task<> duplicate();
    QCoro::Task<> move();
    QCoro::Task<> trash();
    void leave();
    void close();

    void wrapSelection(const QString &open, const QString &close);
    void prefixLines(const QString &prefix);
    bool canEdit() const;

    void installShortcuts();
    QWidget *makeSourcePage();
    void refresh();
    void refreshTitle();
    void showBody();
    QString noteFolder() const;

    Core::LibraryActions &m_actions;
    Core::LibraryListing &m_listing;
    const Core::AppState &m_settings;
    const Core::AppL10n &m_l10n;
    const QString m_noteId;
    std::function<void()> m_onClosed;
    std::function<void()> m_onChanged;

    std::optional<Core::Note> m_note;
    bool m_preview = true;
    // The source text as last written to or read from the file.
    QString m_lastSaved;
    // The file had Windows line endings; the editor works with "\n" and writes them back.
    bool m_crlfFile = false;
    bool m_previewStale = true;
    bool m_focusTaken = false;
    bool m_offeringRestore = false;

    // All owned through the layouts.
    NoteEditorTitleBar *m_titleBar = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_previewPage = nullptr;
    QVBoxLayout *m_previewLayout = nullptr;
    NoteMarkdown *m_previewView = nullptr; // made when the preview is first shown
    QWidget *m_sourcePage = nullptr;
    FormattingToolbar *m_toolbar = nullptr;
    QWidget *m_toolbarDivider = nullptr;
    MarkdownSourceEditor *m_source = nullptr;
};

} // namespace Folivra::Ui
