#include "ui/screens/screen_factories.h"

#include "ui/screens/note_editor_screen.h"
#include "ui/screens/notes_list_screen.h"

#include <QPointer>

namespace Folivra::Ui {

namespace {

void give(NotesListScreen &list, const NotesListInputs &in)
{
    list.setSelectedNoteId(in.selectedNoteId);
    list.setReloadToken(in.reloadToken);
    if (in.revealRequest)
        list.setRevealRequest(in.revealRequest->noteId, in.revealRequest->sequence);
}

} // namespace

ScreenFactories defaultScreenFactories(Core::AppState &state, const Core::AppL10n &l10n)
{
    ScreenFactories f;
    f.noteEditor = [&state, &l10n](const NoteEditorInputs &in) -> Screen * {
        return new NoteEditorScreen(state, l10n, in.noteId, in.onClosed, in.onChanged);
    };
    f.notesList = [&state, &l10n](const NotesListInputs &in) {
        auto *list = new NotesListScreen(state, l10n);
        if (in.onOpenNote) {
            list->setOnOpenNote(in.onOpenNote);
        } else {
            // Alone, the list opens notes itself, over the whole window.
            list->setEditorFactory([&state, &l10n](const QString &noteId) -> Screen * {
                return new NoteEditorScreen(state, l10n, noteId);
            });
        }
        give(*list, in);
        return NotesListPane{list, [guard = QPointer(list)](const NotesListInputs &next) {
                                 if (guard)
                                     give(*guard, next);
                             }};
    };
    return f;
}

} // namespace Folivra::Ui
