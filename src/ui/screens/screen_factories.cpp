#include "ui/screens/screen_factories.h"

#include "ui/screens/note_editor_screen.h"
#include "ui/widgets/screen.h"

namespace Folivra::Ui {

ScreenFactories defaultScreenFactories(Core::AppState &state, const Core::AppL10n &l10n)
{
    ScreenFactories f;
    // TODO(merge): the notes list takes this place when it lands.
    f.notesList = [](const NotesListInputs &) {
        return NotesListPane{new Screen, [](const NotesListInputs &) {}};
    };
    f.noteEditor = [&state, &l10n](const NoteEditorInputs &in) -> Screen * {
        return new NoteEditorScreen(state, l10n, in.noteId, in.onClosed, in.onChanged);
    };
    return f;
}

} // namespace Folivra::Ui
