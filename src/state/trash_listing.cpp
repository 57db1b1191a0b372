/*
 * Reads trashed notes through the note repository, given directly or taken from the app state.
 */
#include "state/trash_listing.h"

#include "data/notes_repo.h"
#include "state/app_state.h"

namespace Folivra::Core {

TrashListing TrashListing::forState(AppState &state)
{
    return TrashListing(state.notes());
}

QList<Note> TrashListing::trashed()
{
    return m_notes.listTrashed();
}

} // namespace Folivra::Core
