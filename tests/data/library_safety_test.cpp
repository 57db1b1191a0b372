// The library under faults: derived data that fails, full disks, links, long and hidden names,
// stale rows and editors, files changed outside the app.

#include "core/error.h"
#include "core/log.h"
#include "data/db.h"
#include "data/sqlite.h"
#include "storage_fixture.h"
#include "support/small_disk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace Folivra::Core;
using Folivra::Test::FakeClock;
using Folivra::Test::StorageFixture;
using Folivra::Test::TempLibrary;

namespace {
class LibrarySafetyTest : public StorageFixture
{
protected:
    LibrarySafetyTest() { Log::setSink([this](const QString &line) { logged << line; }); }
    ~LibrarySafetyTest() override { Log::setSink({}); }

    Note registered(const QString &relative, const QByteArray &text)
    {
        lib.writeFile(relative, text);
        rescan();
        return *notes.byFilePath(abs(relative));
    }

    // Every file below the root but the database and the derived journals, relative.
    QStringList filesOnDisk()
    {
        QStringList out;
        QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString r = rel(it.next());
            if (!r.startsWith("folivra.db") && !r.startsWith(".history/"))
                out << r;
        }
        out.sort();
        return out;
    }

    QStringList logged;
};
} // namespace

TEST_F(LibrarySafetyTest, NoteOperationsStandWhenTheDerivedJournalsFail)
{
    for (const char *broken : {"history.db", "search.db"}) {
        SCOPED_TRACE(broken);
        TempLibrary other;
        FakeClock otherClock;
        NotesRepo otherNotes{other.db()};
        FoldersRepo otherFolders{other.db()};
        TagsRepo otherTags{other.db()};
        HistoryService otherHistory{other.db(), otherClock};
        SearchIndexService otherSearch{other.db()};
        LibraryStorage store{other.db(),   otherNotes, otherFolders, otherTags,
                             otherHistory, otherSearch, otherClock};
        // A directory where the file should be: every open of it fails.
        ASSERT_TRUE(QDir().mkpath(other.path(QStringLiteral(".history/") + broken)));

        const Note created = store.createNote(std::nullopt, "first");
        EXPECT_EQ(otherNotes.listActive().size(), 1);
        const Note saved = store.saveBody(created, "second");
        EXPECT_EQ(TempLibrary::readFile(saved.filePath), "second");
        EXPECT_EQ(otherNotes.byId(created.id)->title, "second");
        const Note trashed = store.moveToTrash(saved);
        EXPECT_TRUE(otherNotes.byId(created.id)->deletedAt);
        EXPECT_TRUE(QFileInfo(trashed.filePath).isFile());
        EXPECT_FALSE(logged.isEmpty());
        logged.clear();
    }
}

namespace {
// Makes every write of these tables fail as a full disk would, on this connection only.
void failWritesOf(Sqlite::Database &db, const QStringList &tables)
{
    for (const QString &table : tables) {
        for (const char *op : {"INSERT", "UPDATE", "DELETE"}) {
            db.execScript(QStringLiteral("CREATE TEMP TRIGGER full_%1_%2 BEFORE %2 ON main.%1 "
                                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); "
                                         "END")
                              .arg(table, QLatin1String(op)));
        }
    }
}

void writesWorkAgain(Sqlite::Database &db, const QStringList &tables)
{
    for (const QString &table : tables) {
        for (const char *op : {"INSERT", "UPDATE", "DELETE"})
            db.execScript(
                QStringLiteral("DROP TRIGGER temp.full_%1_%2").arg(table, QLatin1String(op)));
    }
}

QStringList rowsOf(Sqlite::Database &db, const QString &table)
{
    auto st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
    QStringList rows;
    while (st.step()) {
        QStringList cells;
        for (int c = 0; c < 10; ++c)
            cells << st.text(c);
        rows << cells.join('|');
    }
    return rows;
}
} // namespace

TEST_F(LibrarySafetyTest, AnOperationWhoseRowsCannotBeWrittenLeavesFilesAndRowsAsTheyWere)
{
    const Folder work = storage.createFolder("Work");
    storage.createFolder("Empty");
    const Note inRoot = storage.createNote(std::nullopt, "Root note");
    const Note trashed = storage.moveToTrash(storage.createNote(std::nullopt, "Trashed"));
    const QString outside = lib.writeFile("../outside.md", "imported");
    auto &db = lib.db().open();

    struct Case
    {
        const char *name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"moveToTrash", [&] { storage.moveToTrash(inRoot); }},
        {"restoreFromTrash", [&] { storage.restoreFromTrash(trashed); }},
        {"moveNote", [&] { storage.moveNote(inRoot, work.id, attachments); }},
        {"createNote", [&] { storage.createNote(work.id, "New"); }},
        {"importMarkdownFile", [&] { storage.importMarkdownFile(outside, work.id); }},
        {"saveBody", [&] { storage.saveBody(inRoot, "Changed"); }},
        {"renameFolder", [&] { storage.renameFolder(work, "Renamed"); }},
        {"moveFolder", [&] { storage.moveFolder(work, folders.byPath("Empty")->id); }},
    };
    const QStringList tables {"notes", "folders", "note_tags"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList files = filesOnDisk();
        const QStringList noteRows = rowsOf(db, "notes");
        const QStringList folderRows = rowsOf(db, "folders");
        failWritesOf(db, tables);
        EXPECT_THROW(c.run(), Error);
        writesWorkAgain(db, tables);
        EXPECT_EQ(filesOnDisk(), files);
        EXPECT_EQ(rowsOf(db, "notes"), noteRows);
        EXPECT_EQ(rowsOf(db, "folders"), folderRows);
    }
}

TEST_F(LibrarySafetyTest, FolderRenameOrMoveOntoAStaleRowIsRefusedBeforeTheDirectoryMoves)
{
    const Folder work = storage.createFolder("Work");
    const Note n = storage.createNote(work.id, "Kept");
    const Folder box = storage.createFolder("Box");
    const Folder old = storage.createFolder("Old", box.id);
    storage.createFolder("Old");
    ASSERT_TRUE(QDir(abs("Old")).removeRecursively()); // gone on disk, row still there
    EXPECT_THROW(storage.renameFolder(work, "Old"), Error);
    EXPECT_THROW(storage.moveFolder(old, std::nullopt), Error);
    EXPECT_TRUE(QFileInfo(n.filePath).isFile());
    EXPECT_TRUE(QFileInfo(abs("Box/Old")).isDir());
    EXPECT_EQ(*notes.byId(n.id), n);
    EXPECT_EQ(*folders.byId(work.id), work);
    EXPECT_EQ(*folders.byId(old.id), old);
}

TEST_F(LibrarySafetyTest, TrashingOnAFullDiskLeavesTheNoteWhereItWas)
{
    Folivra::Test::SmallDisk disk(AppDb::defaultLibraryRoot(lib.dirs()), 2 * 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    storage.moveToTrash(storage.createNote(std::nullopt, "Makes the trash"));
    const Note n = storage.createNote(std::nullopt, "Keep me");
    disk.fill();
    EXPECT_THROW(storage.moveToTrash(n), Error);
    disk.free();
    EXPECT_TRUE(QFileInfo(n.filePath).isFile());
    EXPECT_FALSE(notes.byId(n.id)->deletedAt);
    // And once there is room again it works.
    EXPECT_NO_THROW(storage.moveToTrash(n));
}
