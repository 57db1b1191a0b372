/*
 * Tests for the application database and its SQLite layer. The AppDb tests open a temporary
 * library and check where the library root and database file go, the full table and index set, the
 * schema version, upgrading an old file while keeping its rows, foreign-key cascades, and refusing
 * corrupt, newer or uncreatable files without touching them. The Sqlite tests check that a write
 * waits out another connection's lock and that WalCheckpoints moves checkpointing off the writer
 * and gives it back. A last test covers Note::copyWith. The helpers below run raw SQL on a
 * Sqlite::Database.
 */
#include "core/error.h"
#include "data/db.h"
#include "data/models.h"
#include "data/notes_repo.h"
#include "data/sqlite.h"
#include "data/wal_checkpoints.h"
#include "support/temp_library.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Folivra::Core;
using Folivra::Test::TempLibrary;

namespace {
// Names of user tables or indexes, sorted; the NOT LIKE drops SQLite's own internal objects.
QStringList schemaNames(Sqlite::Database &db, const char *type)
{
    auto st = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND "
                                        "name NOT LIKE 'sqlite_%' ORDER BY name"));
    st.bind(1, QString::fromLatin1(type));
    QStringList out;
    while (st.step())
        out << st.text(0);
    return out;
}

// Inserts a note with fixed title, first line and times, and a file path built from the id, e.g.
// "/lib/n1.md"; folder may be empty for a note outside any folder.
void insertNote(Sqlite::Database &db, const QString &id, const std::optional<QString> &folder,
                qint64 locked = 0)
{
    db.run(QStringLiteral("INSERT INTO notes (id, folder_id, title, first_line, file_path, "
                          "created_at, updated_at, opened_at, locked) "
                          "VALUES (?, ?, 't', 'f', ?, 1, 2, 3, ?)"),
           id, folder, QStringLiteral("/lib/%1.md").arg(id), locked);
}

qint64 count(Sqlite::Database &db, const QString &sql)
{
    auto st = db.prepare(sql);
    st.step();
    return st.int64(0);
}
} // namespace

TEST(AppDb, FreshLibraryCreatesRootAndWholeSchema)
{
    TempLibrary lib;
    const QString docs = lib.dirs().documents;
    EXPECT_FALSE(QFileInfo::exists(docs));
    // Nothing exists before open: the root is only known once open has run.
    EXPECT_FALSE(lib.db().libraryRoot());

    Sqlite::Database &db = lib.db().open();
    EXPECT_EQ(*lib.db().libraryRoot(), docs + "/folivra_library");
    EXPECT_EQ(*lib.db().dbPath(), docs + "/folivra_library/folivra.db");
    EXPECT_TRUE(QFileInfo(*lib.db().dbPath()).isFile());

    EXPECT_EQ(schemaNames(db, "table"),
              (QStringList{"attachment_blobs", "attachments", "folders", "note_bodies",
                           "note_files", "note_tags", "notes", "sync_state", "tags",
                           "trash_names"}));
    EXPECT_EQ(schemaNames(db, "index"),
        (QStringList{"idx_note_tags_tag", "idx_notes_deleted", "idx_notes_folder",
            "idx_notes_live_opened"}));
    EXPECT_EQ(db.userVersion(), 4);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM note_bodies"), 0);
    // The database is created with 16 KiB pages.
    EXPECT_EQ(count(db, "PRAGMA page_size"), 16384);

    // Later calls yield the same connection.
    EXPECT_EQ(&lib.db().open(), &db);
}

TEST(AppDb, UpgradesVersionOneAndKeepsRows)
{
    TempLibrary lib;
    const QString root = AppDb::defaultLibraryRoot(lib.dirs());
    QDir().mkpath(root);
    {
        Sqlite::Database old(root + "/folivra.db");
        old.execScript("CREATE TABLE folders (id TEXT PRIMARY KEY, parent_id TEXT, name TEXT NOT "
                       "NULL, path TEXT NOT NULL UNIQUE, created_at INTEGER NOT NULL, updated_at "
                       "INTEGER NOT NULL);"
                       "CREATE TABLE notes (id TEXT PRIMARY KEY, folder_id TEXT, title TEXT NOT "
                       "NULL, first_line TEXT NOT NULL, file_path TEXT NOT NULL UNIQUE, "
                       "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL, opened_at "
                       "INTEGER NOT NULL, locked INTEGER NOT NULL DEFAULT 0, deleted_at INTEGER);"
                       "CREATE TABLE tags (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
                       "CREATE TABLE note_tags (note_id TEXT NOT NULL, tag_id TEXT NOT NULL, "
                       "PRIMARY KEY (note_id, tag_id));"
                       "INSERT INTO notes VALUES ('n1', NULL, 'Hello', 'Hello', '/x/a.md', 1, 2, "
                       "3, 0, NULL);"
                       "PRAGMA user_version = 1;");
    }
    Sqlite::Database &db = lib.db().open();
    EXPECT_EQ(db.userVersion(), 4);
    EXPECT_TRUE(schemaNames(db, "table").contains("note_bodies"));
    EXPECT_TRUE(schemaNames(db, "table").contains("attachment_blobs"));
    EXPECT_TRUE(schemaNames(db, "table").contains("trash_names"));
    EXPECT_TRUE(schemaNames(db, "table").contains("note_files"));
    EXPECT_TRUE(schemaNames(db, "index").contains("idx_notes_live_opened"));
    // The upgrade must keep the old row readable through the repository.
    auto note = NotesRepo(lib.db()).byId("n1");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, "Hello");
}

TEST(AppDb, ForeignKeysCascadeAndSetNull)
{
    TempLibrary lib;
    auto &db = lib.db().open();
    db.run(QStringLiteral("INSERT INTO folders VALUES ('f1', NULL, 'A', 'A', 1, 1)"));
    db.run(QStringLiteral("INSERT INTO folders VALUES ('f2', 'f1', 'B', 'A/B', 1, 1)"));
    insertNote(db, "n1", QStringLiteral("f1"));
    db.run(QStringLiteral("INSERT INTO tags VALUES ('t1', 'work')"));
    db.run(QStringLiteral("INSERT INTO note_tags VALUES ('n1', 't1')"));
    db.run(QStringLiteral("INSERT INTO attachments VALUES ('a1', 'n1', 'x.png', 1, NULL)"));

    // Deleting folder f1 must set its notes' folder_id and its child folder's parent_id to NULL
    // rather than delete them.
    db.run(QStringLiteral("DELETE FROM folders WHERE id = 'f1'"));
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM notes WHERE folder_id IS NULL"), 1);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM folders WHERE id = 'f2' AND parent_id IS NULL"), 1);

    // Deleting the note must cascade to its tag links and attachments while the tag itself stays.
    db.run(QStringLiteral("DELETE FROM notes WHERE id = 'n1'"));
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM note_tags"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM attachments"), 0);
    EXPECT_EQ(count(db, "SELECT COUNT(*) FROM tags"), 1);
}

TEST(AppDb, LockedTwoReadsAsLocked)
{
    TempLibrary lib;
    // A locked value of 2 must still read as locked, not just the value 1.
    insertNote(lib.db().open(), "n1", std::nullopt, 2);
    EXPECT_TRUE(NotesRepo(lib.db()).byId("n1")->locked);
}

TEST(AppDb, BadFilesFailWithoutBeingTouched)
{
    struct Case
    {
        const char *name;
        QByteArray content; // empty: newer schema made through SQLite
        const char *expected;
    };
    // Two cases: a text file that is no database, and a real database whose user_version 7 is
    // newer than the program's 4.
    const Case cases[] = {
        {"corrupt", QByteArray("this is not a database at all, just text").repeated(200),
         "Cannot read the database"},
        {"newer", {}, "newer version of Folivra"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempLibrary lib;
        const QString root = AppDb::defaultLibraryRoot(lib.dirs());
        QDir().mkpath(root);
        const QString path = root + "/folivra.db";
        if (c.content.isEmpty()) {
            Sqlite::Database newer(path);
            newer.execScript("CREATE TABLE future (x); PRAGMA user_version = 7;");
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // The bytes are read before opening so the test can prove open left the file exactly as it
        // was.
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();

        try {
            lib.db().open();
            FAIL() << "open succeeded";
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().contains(c.expected)) << e.text().toStdString();
            // The error must name the file using the platform's native separators.
            EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(path)))
                << e.text().toStdString();
        }
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), bytes);
        // A failed open leaves the library root unset.
        EXPECT_FALSE(lib.db().libraryRoot());
    }
}

TEST(AppDb, UncreatableRootFails)
{
    TempLibrary lib;
    // A file where the documents directory should be.
    QDir().mkpath(QFileInfo(lib.dirs().documents).absolutePath());
    QFile blocker(lib.dirs().documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        lib.db().open();
        FAIL() << "open succeeded";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains("folivra_library")) << e.text().toStdString();
    }
    // The blocking file must still be a file afterwards; open did not remove or replace it.
    EXPECT_TRUE(QFileInfo(lib.dirs().documents).isFile());
}

TEST(Sqlite, WriteWaitsForAnotherConnectionsLockInsteadOfFailing)
{
    TempLibrary lib;
    auto &db = lib.db().open();
    const QString path = db.path();
    std::atomic<bool> holding = false;
    // Another writer (a second instance of the program) holds the write lock for a moment.
    std::thread other([&] {
        Sqlite::Database second(path);
        second.execScript(QStringLiteral("BEGIN IMMEDIATE; "
                                         "INSERT INTO sync_state (key, value) VALUES ('a', '1')"));
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        second.execScript(QStringLiteral("COMMIT"));
    });
    // Spins until the other thread holds its lock, so the insert below really meets it.
    while (!holding)
        std::this_thread::yield();
    EXPECT_NO_THROW(db.run(QStringLiteral("INSERT INTO sync_state (key, value) VALUES ('b', '2')")));
    other.join();
    auto st = db.prepare(QStringLiteral("SELECT count(*) FROM sync_state"));
    ASSERT_TRUE(st.step());
    // Both rows arrive: the other writer's after its COMMIT, and this one after waiting.
    EXPECT_EQ(st.int64(0), 2);
}

// The log's frames (all, and copied into the file), as a passive checkpoint that finds nothing
// to do reports them.
std::pair<qint64, qint64> walFrames(Sqlite::Database &db)
{
    auto st = db.prepare(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    st.step();
    return {st.int64(1), st.int64(2)};
}

TEST(Sqlite, CheckpointsMoveToAnotherThreadAndComeBackAfterwards)
{
    QTemporaryDir dir;
    Sqlite::Database db(dir.filePath(QStringLiteral("index.db")));
    db.execScript(QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE t (b BLOB)"));
    // Each insert is its own transaction carrying a blob of 4000 zero bytes.
    const auto commitPages = [&](int pages) {
        for (int i = 0; i < pages; ++i)
            db.run(QStringLiteral("INSERT INTO t (b) VALUES (zeroblob(4000))"));
    };
    {
        // While aside exists, checkpointing runs on another thread instead of the writer.
        Sqlite::WalCheckpoints aside(db, 20);
        commitPages(60);
        // The writer copied nothing itself: every page is still in the log.
        EXPECT_GE(aside.logPages(), 60);
        // Once the other thread has copied all of it, the next transaction starts it over.
        Folivra::Test::wait(aside.drained());
        commitPages(1);
        EXPECT_LT(aside.logPages(), 10);
    }
    // Afterwards the writer checkpoints by itself again: past SQLite's usual 1000 pages, the
    // log starts over instead of growing on.
    commitPages(1200);
    EXPECT_LT(walFrames(db).first, 1000);
    // 60 + 1 + 1200 = 1261 rows, visible through this connection and a fresh one on the same file.
    EXPECT_EQ(count(db, "SELECT count(*) FROM t"), 1261);
    Sqlite::Database other(db.path());
    EXPECT_EQ(count(other, "SELECT count(*) FROM t"), 1261);
}

TEST(Note, CopyWithReplacesGivenFieldsAndHandlesDeletedAt)
{
    const Note base{"id", QStringLiteral("f"), "T", "F", "/p.md", 1, 2, 3, false, 99};

    // Only the named fields change; every other field keeps base's value.
    const Note changed = base.copyWith({.title = "New", .updatedAt = 10, .locked = true});
    EXPECT_EQ(changed.title, "New");
    EXPECT_EQ(changed.updatedAt, 10);
    EXPECT_TRUE(changed.locked);
    EXPECT_EQ(changed.firstLine, "F");
    EXPECT_EQ(changed.deletedAt, 99);
    EXPECT_EQ(changed.id, "id");
    EXPECT_EQ(changed.folderId, "f");
    EXPECT_EQ(changed.createdAt, 1);

    // deletedAt changes only when given, and clearDeletedAt empties it even when a new value is
    // given alongside.
    EXPECT_EQ(base.copyWith({}).deletedAt, 99);
    EXPECT_EQ(base.copyWith({.deletedAt = 5}).deletedAt, 5);
    EXPECT_FALSE(base.copyWith({.deletedAt = 5, .clearDeletedAt = true}).deletedAt);
}
