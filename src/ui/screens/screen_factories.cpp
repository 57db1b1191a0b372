#include "ui/screens/screen_factories.h"

#include "ui/widgets/screen.h"

namespace Folivra::Ui {

ScreenFactories defaultScreenFactories(Core::AppState &state, const Core::AppL10n &l10n)
{
    Q_UNUSED(state);
    Q_UNUSED(l10n);
    ScreenFactories f;
    // TODO(merge): the notes list and the note editor take these places when they land.
    f.notesList = [](const NotesListInputs &) {
        return NotesListPane{new Screen, [](const NotesListInputs &) {}};
    };
    f.noteEditor = [](const NoteEditorInputs &) { return new Screen; };
    return f;
}

} // namespace Folivra::Ui
