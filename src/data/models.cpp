/*
 * Builds an edited copy of a Note, replacing only the fields a NoteChanges carries.
 */
#include "data/models.h"

namespace Folivra::Core {

Note Note::copyWith(const NoteChanges &c) const
{
    Note n = *this;
    if (c.title)
        n.title = *c.title;
    if (c.firstLine)
        n.firstLine = *c.firstLine;
    if (c.filePath)
        n.filePath = *c.filePath;
    if (c.updatedAt)
        n.updatedAt = *c.updatedAt;
    if (c.openedAt)
        n.openedAt = *c.openedAt;
    if (c.locked)
        n.locked = *c.locked;
    // clearDeletedAt is tested first, so with both set the note comes out of the trash.
    if (c.clearDeletedAt)
        n.deletedAt.reset();
    else if (c.deletedAt)
        n.deletedAt = c.deletedAt;
    return n;
}

} // namespace Folivra::Core
