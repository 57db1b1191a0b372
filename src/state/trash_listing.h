#pragma once

#include "data/models.h"

#include <QList>

namespace Folivra::Core {

class AppState;
class NotesRepo;

// What the trash screen reads.
class TrashListing
{
public:
    explicit TrashListing(NotesRepo &notes) : m_notes(notes) {}
    static TrashListing forState(AppState &state);
    // The notes in the trash, most recently deleted first.
    QList<Note> trashed();

private:
    NotesRepo &m_notes;
};

} // namespace Folivra::Core
