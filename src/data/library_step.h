#pragma once

#include "data/sqlite.h"

#include <exception>

namespace Folivra::Core {

// One library operation as a single step: its rows and its files change together or not at
// all. rows() runs inside a transaction, files() after it and before the commit, so a file step
// that fails rolls the rows back; when the commit itself fails (a full disk, a lock held too
// long), undoFiles() puts the files back where they were. The failure then propagates.
template<typename Rows, typename FileStep, typename Undo>
void runAsOneStep(Sqlite::Database &db, Rows &&rows, FileStep &&files, Undo &&undoFiles)
{
    Sqlite::Transaction tx(db);
    rows();
    files();
    try {
        tx.commit();
    } catch (...) {
        try {
            undoFiles();
        } catch (const std::exception &) {
            // The commit's failure is the one to report; the rescan sees whatever is left.
        }
        throw;
    }
}

} // namespace Folivra::Core
