#pragma once

#include "platform/directories.h"

#include <QString>

#include <memory>
#include <optional>

namespace Folivra::Core {

namespace Sqlite {
class Database;
}

// The main database of the library, "folivra.db", and where the library lives. One instance
// for the whole process, shared by reference.
//
// NOTE: SQLite runs synchronously on the UI thread, so opening and every statement are plain
// calls rather than asynchronous operations.
class AppDb
{
public:
    static constexpr int kSchemaVersion = 4;

    explicit AppDb(Directories dirs);
    ~AppDb();

    // The first call creates the library root and opens (creating or upgrading) the database;
    // later calls yield the same connection. Throws Error saying what failed and where; a file
    // it cannot use is never deleted or overwritten.
    Sqlite::Database &open();

    bool isOpen() const { return bool(m_db); }
    // Both absent until the first open has completed, fixed afterwards.
    const std::optional<QString> &libraryRoot() const { return m_libraryRoot; }
    const std::optional<QString> &dbPath() const { return m_dbPath; }

    // documents directory + "folivra_library"; creates nothing.
    static QString defaultLibraryRoot(const Directories &dirs);

private:
    static void configure(Sqlite::Database &db);
    static void create(Sqlite::Database &db);
    static void upgrade(Sqlite::Database &db, int from);

    Directories m_dirs;
    std::shared_ptr<Sqlite::Database> m_db;
    std::optional<QString> m_libraryRoot;
    std::optional<QString> m_dbPath;
};

} // namespace Folivra::Core
