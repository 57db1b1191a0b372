#pragma once

#include "ui/screens/screen_factories.h"
#include "ui/widgets/screen.h"

#include <QList>
#include <QPointer>

namespace Folivra::Test {

// Stand-ins for the screens other parts own, recording what the frame hands them. Each made
// screen carries an object name saying what it stands for.
struct FakeScreens
{
    QList<Ui::NotesListInputs> listInputs; // the inputs at creation, then every update
    int listsMade = 0;
    QList<Ui::NoteEditorInputs> editors;   // every editor made, in order
    std::function<void(const Core::Note &)> historyOpen; // of the last history screen
    int historiesMade = 0;
    int profilesMade = 0;

    Ui::ScreenFactories factories(bool withHistory = true, bool withProfile = true)
    {
        Ui::ScreenFactories f;
        f.notesList = [this](const Ui::NotesListInputs &in) {
            ++listsMade;
            listInputs.append(in);
            return Ui::NotesListPane{named("fakeNotesList"),
                                     [this](const Ui::NotesListInputs &next) {
                                         listInputs.append(next);
                                     }};
        };
        f.noteEditor = [this](const Ui::NoteEditorInputs &in) {
            editors.append(in);
            return named("fakeEditor:" + in.noteId);
        };
        if (withHistory) {
            f.history = [this](std::function<void(const Core::Note &)> onOpen) {
                ++historiesMade;
                historyOpen = std::move(onOpen);
                return named("fakeHistory");
            };
        }
        if (withProfile) {
            f.profile = [this] {
                ++profilesMade;
                return named("fakeProfile");
            };
        }
        return f;
    }

    static Ui::Screen *named(const QString &name)
    {
        auto *screen = new Ui::Screen;
        screen->setObjectName(name);
        return screen;
    }

    static Core::Note note(const QString &id)
    {
        Core::Note n;
        n.id = id;
        n.title = id;
        return n;
    }
};

} // namespace Folivra::Test
