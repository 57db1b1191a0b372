#pragma once

#include "data/models.h"

#include <QString>

#include <functional>
#include <optional>

namespace Folivra::Core {
class AppL10n;
class AppState;
} // namespace Folivra::Core

namespace Folivra::Ui {

class Screen;

// Asks the notes list to show the folder of a note and select it; a new sequence number makes
// the same note a new request.
struct RevealRequest
{
    QString noteId;
    qint64 sequence = 0;

    bool operator==(const RevealRequest &) const = default;
};

// What the split view hands the notes list in its left column. The narrow shell gives none of
// it: the list then opens notes by pushing the editor itself.
struct NotesListInputs
{
    std::function<void(const Core::Note &)> onOpenNote;
    std::optional<QString> selectedNoteId;
    qint64 reloadToken = 0;
    std::optional<RevealRequest> revealRequest;
    // The folder a new list starts in (only when it is made; later updates ignore it).
    std::optional<QString> startFolderId;
    // Before the list renames or trashes a note: the host closes the note's editor if it shows
    // one (the editor saves on its way out) and says whether it did.
    std::function<bool(const QString &noteId)> releaseNote;
};

// The notes list as its hosts hold it: the screen, and how to give it newer inputs.
struct NotesListPane
{
    Screen *screen = nullptr;
    std::function<void(const NotesListInputs &)> update;
    // The folder the list shows now (none: the library root).
    std::function<std::optional<QString>()> folderId;
};

// The note editor in the split view's right pane: closing it calls onClosed instead of leaving
// the screen, and every save or trashing calls onChanged.
struct NoteEditorInputs
{
    QString noteId;
    std::function<void()> onClosed;
    std::function<void()> onChanged;
};

// How the shell and the split view make the screens that other parts of the application own.
// A factory that is not set means that screen is not part of this build yet, and the section
// that would show it is not offered. Every factory hands over ownership of what it makes.
struct ScreenFactories
{
    std::function<NotesListPane(const NotesListInputs &)> notesList;
    std::function<Screen *(const NoteEditorInputs &)> noteEditor;
    // onOpenNote is set in the split view (open in the right pane) and empty in the narrow shell.
    std::function<Screen *(std::function<void(const Core::Note &)> onOpenNote)> history;
    std::function<Screen *()> profile;
    // The trash, pushed as a page of its own (from the notes list's menu, or the profile).
    std::function<Screen *()> trash;

    bool hasHistory() const { return bool(history); }
    bool hasProfile() const { return bool(profile); }
};

// The factories of the screens this build has.
ScreenFactories defaultScreenFactories(Core::AppState &state, const Core::AppL10n &l10n);

} // namespace Folivra::Ui
